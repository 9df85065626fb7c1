#pragma once
// The world cells of a streamed scene through the scene loader and its
// asset loader, and the loader's entry points of a running world.
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "world/world_cell_source.h"

namespace game {

class SceneLoader;
class SceneTree;

class LoaderCellLoad : public WorldCellLoad {
 public:
  LoaderCellLoad(AssetHandleList handles, AssetLoader& loader) : handles_(std::move(handles)), loader_(loader) {}
  bool is_ready() const override { return handles_.all_done(); }
  // A load other cells share is only ever raised.
  void set_priority(int32_t priority) override { handles_.set_priority(priority); }
  void wait() override { loader_.wait(handles_.handles); }

 private:
  AssetHandleList handles_;
  AssetLoader& loader_;
};

class LoaderCellSource : public WorldCellSource {
 public:
  explicit LoaderCellSource(SceneLoader& loader) : loader_(loader) {}
  std::unique_ptr<WorldCellLoad> start_load(const std::string& path, int32_t priority) override;
  std::unique_ptr<Node> instantiate(const std::string& path) override;
  bool check_cell(Node& root, const std::string& path) override;
  void report_settle_waits(const std::vector<Node*>& roots) override;
  bool pump(double budget_ms) override;
  bool cell_exists(const std::string& path) override;

 private:
  SceneLoader& loader_;
};

// After a scene's nodes are built: starts the pending world (checks, its
// containers, the settle; in validate mode every cell built once). True
// when the scene has no world or it started; on false nothing is left
// running and every finding was logged with the manifest as file.
bool make_loader_cell_source(SceneLoader& loader, SceneTree& tree);

}  // namespace game
