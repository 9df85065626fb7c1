/*
 * Serves the cell requests of world streaming from the scene loader, and starts and advances the
 * streaming of a scene that has a world manifest. make_loader_cell_source takes the manifest out
 * of the loader, builds the cell source and then the WorldStreaming that is given a reference to
 * it; update_world_streaming runs its frames afterwards. For a cell, start_load only prefetches,
 * while instantiate builds the nodes.
 */
#include "loader/terrain/loader_cell_source.h"

#include <utility>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "loader/scene_loader.h"
#include "scene/node.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/meshes/visibility_range_keys_3d.h"
#include "world/world_manifest.h"
#include "world/world_streaming.h"

namespace game {

std::unique_ptr<WorldCellLoad> LoaderCellSource::start_load(const std::string& path, int32_t priority) {
  return std::make_unique<LoaderCellLoad>(loader_.prefetch_cell(path, priority), loader_.asset_loader());
}

std::unique_ptr<Node> LoaderCellSource::instantiate(const std::string& path) {
  return loader_.instantiate(resolve_project_path(path), "");
}

bool LoaderCellSource::check_cell(Node& root, const std::string& path) {
  const std::vector<Node*> roots{&root};
  // Both run, so one look at the log shows every problem of the cell.
  const bool scatter = report_scatter_failures(roots, path);
  const bool links = resolve_visibility_parents(roots, path);
  return scatter && links;
}

void LoaderCellSource::report_settle_waits(const std::vector<Node*>& roots) {
  report_scatter_waits(roots, "world settle", true, true);
}

bool LoaderCellSource::pump(double budget_ms) { return loader_.asset_loader().drain(budget_ms); }

bool LoaderCellSource::cell_exists(const std::string& path) { return asset_exists(resolve_project_path(path)); }

bool make_loader_cell_source(SceneLoader& loader, SceneTree& tree) {
  // Cleared before start(): load_directory reads this flag to decide whether a terrain's regions
  // load at the streamed priority.
  loader.world_pending = false;
  if (!loader.world_manifest) return true;
  WorldManifest manifest = std::move(*loader.world_manifest);
  loader.world_manifest.reset();
  // Copied now, because the manifest is moved into the WorldStreaming below and the diagnostics
  // still need its path.
  const std::string path = manifest.path;
  loader.world_source = std::make_unique<LoaderCellSource>(loader);
  loader.world_streaming =
      std::make_unique<WorldStreaming>(std::move(manifest), *loader.world_source, tree, loader.attach_budget_ms);
  std::vector<WorldDiag> diags;
  bool ok = loader.world_streaming->start(diags);
  if (ok && loader.validate_mode) ok = loader.world_streaming->validate_cells(diags);
  // Printed whatever the outcome, so findings of a successful start are logged too.
  print_world_diags(diags, path);
  if (!ok) loader.reset_world_streaming();
  return ok;
}

void SceneLoader::update_world_streaming() {
  // Null when the scene has no world, which makes this call a no-op.
  if (world_streaming) world_streaming->frame();
}

}  // namespace game
