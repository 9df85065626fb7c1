#pragma once
// Doubles for the world streaming tests: a cell source whose loads finish
// when the test says so, a steady clock the test drives, and cell roots that
// write their entering and leaving into a shared log.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "world/world_cell_source.h"
#include "world/world_manifest.h"
#include "world/world_streaming.h"

namespace game::world_test {

// "<layer node>/<cell name>" as the cell root enters ("+") and leaves ("-").
class ProbeCell : public Node3D {
 public:
  ProbeCell(std::vector<std::string>* log) : Node3D("from_file"), log_(log) {}
  void ready() override { log_->push_back("+" + label()); }
  void exit_tree() override { log_->push_back("-" + label()); }

 private:
  std::string label() const { return (parent() ? parent()->name() : std::string("?")) + "/" + name(); }
  std::vector<std::string>* log_;
};

struct FakeLoadState {
  std::string path;
  int32_t priority = 0;
  bool ready = false;
  bool released = false;
};

class FakeLoad : public WorldCellLoad {
 public:
  explicit FakeLoad(std::shared_ptr<FakeLoadState> s) : state(std::move(s)) {}
  ~FakeLoad() override { state->released = true; }
  bool is_ready() const override { return state->ready; }
  void set_priority(int32_t p) override { state->priority = p; }
  void wait() override { state->ready = true; }
  std::shared_ptr<FakeLoadState> state;
};

class FakeCellSource : public WorldCellSource {
 public:
  // Loads start finished unless the test holds them back.
  bool ready_at_start = true;
  std::set<std::string> missing;     // cell_exists false
  std::set<std::string> unbuildable;  // instantiate gives nothing
  std::set<std::string> failing_check;
  std::vector<std::shared_ptr<FakeLoadState>> loads;
  std::vector<std::string> built;  // instantiate calls, in order
  std::vector<std::string> events;  // the cell roots' "+" / "-" lines
  std::function<void()> on_pump;
  int settle_reports = 0;

  std::unique_ptr<WorldCellLoad> start_load(const std::string& path, int32_t priority) override {
    auto state = std::make_shared<FakeLoadState>();
    state->path = path;
    state->priority = priority;
    state->ready = ready_at_start;
    loads.push_back(state);
    return std::make_unique<FakeLoad>(state);
  }
  std::unique_ptr<Node> instantiate(const std::string& path) override {
    built.push_back(path);
    if (unbuildable.contains(path)) return nullptr;
    return std::make_unique<ProbeCell>(&events);
  }
  bool check_cell(Node&, const std::string& path) override { return !failing_check.contains(path); }
  void report_settle_waits(const std::vector<Node*>&) override { ++settle_reports; }
  bool pump(double) override {
    for (auto& load : loads) load->ready = true;
    if (on_pump) on_pump();
    return true;
  }
  bool cell_exists(const std::string& path) override { return !missing.contains(path); }

  std::vector<std::string> requested_paths() const {
    std::vector<std::string> out;
    for (const auto& load : loads) out.push_back(load->path);
    return out;
  }
};

// The manifest of worlds/field.world.json; the test's JSON must be valid.
inline WorldManifest manifest_from(const nlohmann::json& document) {
  WorldManifest manifest;
  std::vector<WorldDiag> diags;
  parse_world_manifest(document, "worlds/field.world.json", manifest, diags);
  return manifest;
}

// A list of [x, z] cells for a manifest: every cell of the rectangle.
inline nlohmann::json cell_block(int x0, int x1, int z0, int z1) {
  nlohmann::json cells = nlohmann::json::array();
  for (int x = x0; x <= x1; ++x)
    for (int z = z0; z <= z1; ++z) cells.push_back({x, z});
  return cells;
}

}  // namespace game::world_test
