// World-cell loads: the start of a cell's load is the scene loader's
// expansion and asset pre-pass, without building any node.
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "loader/asset_prefetch.h"
#include "loader/prefab_expansion.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"

namespace game {

AssetHandleList SceneLoader::prefetch_cell(const std::string& path, int priority) {
  const std::string resolved = resolve_project_path(path);
  refresh_asset_snapshot();
  std::vector<std::string> loading_stack;
  const nlohmann::ordered_json& document = load_prefab_document(*state_, resolved, loading_stack);
  const PrefabDocumentLoader prefabs = make_prefab_loader(*state_, loading_stack);
  // One findings list for the cell; the build expands again and prints them.
  std::vector<ExpansionDiagnostic> findings;
  std::vector<uint64_t> handles;
  if (!document.is_object()) return AssetHandleList(asset_loader_.get(), {});
  auto nodes = document.find("nodes");
  if (nodes != document.end() && nodes->is_array()) {
    for (size_t i = 0; i < nodes->size(); ++i) {
      const nlohmann::json expanded =
          expand_node_descriptor((*nodes)[i], prefabs, findings, "nodes[" + std::to_string(i) + "]");
      prefetch_assets(*this, expanded, priority, handles);
    }
  } else if (!document.empty()) {
    const nlohmann::json expanded = expand_node_descriptor(document, prefabs, findings, "");
    prefetch_assets(*this, expanded, priority, handles);
  }
  return AssetHandleList(asset_loader_.get(), std::move(handles));
}

}  // namespace game
