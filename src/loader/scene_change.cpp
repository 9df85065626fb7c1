// Spawning prefabs, scene changes at the frame boundary and forced reloads.
#include "loader/asset_prefetch.h"
#include "loader/loader_paths.h"
#include "loader/node_factory.h"
#include "loader/prefab_expansion.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "platform/log.h"
#include "scene/node.h"
#include "scene/scene_tree.h"
#include "core/json_depth.h"

namespace game {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;

std::unique_ptr<Node> SceneLoader::instantiate(const std::string& path, const std::string& overrides) {
  SceneLoaderState& st = *state_;
  // A spawn path comes from a script: it stays inside the project.
  if (!is_resolved_path_inside_project(path)) {
    report_unsafe_asset_path(path);
    return nullptr;
  }
  const TextureRequestScope requests(*this);
  std::vector<std::string> loading_stack;
  const OJson& document = load_prefab_document(st, path, loading_stack);
  if (!document.is_object()) {
    platform::log_error("SceneLoader::instantiate: '%s' did not resolve to a node descriptor", path.c_str());
    return nullptr;
  }
  OJson descriptor = document;
  const PrefabDocumentLoader prefabs = make_prefab_loader(st, loading_stack);
  if (!overrides.empty()) {
    OJson parsed;
    try {
      parsed = parse_project_json<OJson>(overrides);
    } catch (const std::exception& e) {
      platform::log_error("SceneLoader::instantiate: overrides parse error: %s", e.what());
      return nullptr;
    }
    if (parsed.is_object() && !parsed.empty()) {
      std::vector<ExpansionDiagnostic> findings;
      descriptor = apply_spawn_overrides(document, parsed, prefabs, findings, true);
      for (ExpansionDiagnostic& f : findings) f.message = "spawn overrides: " + f.message;
      print_expansion_diagnostics(findings, path);
      if (!findings.empty()) return nullptr;
    }
  }
  std::vector<ExpansionDiagnostic> findings;
  const Json expanded = expand_node_descriptor(descriptor, prefabs, findings, "");
  print_expansion_diagnostics(findings, path);

  refresh_asset_snapshot();
  std::vector<uint64_t> handles;
  prefetch_assets(*this, expanded, 0, handles);

  auto pins = std::make_shared<AssetPins>();
  AssetPins* previous = active_pins_;
  active_pins_ = pins.get();
  SceneBuildContext context;
  context.file_path = path;
  // Appended rather than "/" + name: GCC 12 warns falsely (-Wrestrict) on that form.
  std::string node_path = "/";
  node_path += descriptor_node_name(expanded);
  std::unique_ptr<Node> node = build_node(*this, expanded, context, node_path);
  active_pins_ = previous;
  release_handles(handles);

  if (node && !pins->empty()) instance_pins_.push_back({node->ensure_lifetime_token(), std::move(pins)});
  if (!context.current_cameras_2d.empty() || !context.current_cameras_3d.empty()) {
    platform::log_warning(
        "SceneLoader::instantiate: 'current: true' on a spawned camera is not yet supported (call "
        "cam:make_current() from script after attach)");
  }
  // A detached subtree: its root has no parent, so a root link is only warned about.
  if (node) check_sub_emitters(*node, path);
  return node;
}

bool SceneLoader::change_scene() {
  SceneLoaderState& st = *state_;
  if (st.pending_scene_path.empty()) return false;
  const std::string pending = std::move(st.pending_scene_path);
  st.pending_scene_path.clear();
  if (!st.scene_tree || st.current_scene_path.empty()) return false;
  if (pending != st.current_scene_path) {
    platform::log_info("[scene-change] %s -> %s", st.current_scene_path.c_str(), pending.c_str());
    st.current_scene_path = pending;
  }
  return reload_scene();
}

bool SceneLoader::reload_scene() {
  SceneLoaderState& st = *state_;
  if (!st.scene_tree || st.current_scene_path.empty()) return false;
  platform::log_info("[scene-reload] %s (force_reload)", st.current_scene_path.c_str());
  SceneTree& tree = *st.scene_tree;
  reset_world_streaming();
  tree.clear_scene_nodes();
  clear_scene_materials();
  st.prefab_documents.clear();
  st.file_stamps.clear();
  st.top_level_names.clear();
  st.ui_root_records.clear();
  st.frames_documents.clear();
  st.particles_documents.clear();
  clear_caches();
  drop_scene_pins();
  if (hooks_.script_bindings_forget_node) hooks_.script_bindings_forget_node(tree);
  tree.clear_hit_stops();
  const std::string path = st.current_scene_path;
  return load_scene(path, tree);
}

}  // namespace game
