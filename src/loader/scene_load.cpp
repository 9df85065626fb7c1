// SceneLoader::load_scene: one scene file into nodes under the tree's root,
// in a fixed order of stages.
#include <array>
#include <chrono>

#include "assets/asset_loader.h"
#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "loader/asset_prefetch.h"
#include "loader/terrain/loader_cell_source.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/meshes3d/material_block.h"
#include "loader/node_factory.h"
#include "loader/prefab_expansion.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "loader/terrain/world_scene_key.h"
#include "loader/ui_roots.h"
#include "platform/log.h"
#include "renderer/post/post_block.h"
#include "renderer/post/post_settings.h"
#include "renderer/renderer.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/meshes/visibility_range_keys_3d.h"
#include "core/json_depth.h"

namespace game {

namespace {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Resumes auto-save on every way out of the load.
struct AutoSavePause {
  explicit AutoSavePause(const SceneLoaderHooks& h) : hooks(h) {
    if (hooks.pause_auto_save) hooks.pause_auto_save();
  }
  ~AutoSavePause() {
    if (hooks.resume_auto_save) hooks.resume_auto_save();
  }
  const SceneLoaderHooks& hooks;
};

// The four numbers of a "postprocess" object's "params"; four zeros unless
// it holds exactly four numbers.
std::array<float, 4> postprocess_params_of(const Json& postprocess) {
  std::array<float, 4> out{0, 0, 0, 0};
  const auto it = postprocess.find("params");
  if (it == postprocess.end() || !it->is_array() || it->size() != 4) return out;
  for (const Json& v : *it) {
    if (!v.is_number()) return {0, 0, 0, 0};
  }
  for (size_t i = 0; i < 4; ++i) out[i] = static_cast<float>((*it)[i].get<double>());
  return out;
}

}  // namespace

bool SceneLoader::apply_scene_post(const Json& settings, const std::string& path) {
  // A bad block never stops the load: the scene runs on the project's
  // settings and the load reports false.
  PostOverrides layer;
  bool good = true;
  const PostSettings base = post_stack_ ? post_stack_->base : PostSettings{};
  if (settings.is_object() && settings.contains("post")) {
    ConfigDiagnostics errors;
    const PostBlockContext context = scene_post_context(errors);
    PostSettings layered = base;
    good = parse_post_block(settings["post"], context, layer);
    if (good) {
      layered.apply_overrides(layer);
      good = check_dof_complete(layered, context);
    }
    if (good) {
      ConfigDiagnostics warnings;
      check_tonemap_unused(layer, layered, scene_post_context(warnings));
      print_config_diagnostics(warnings, path, DiagnosticSeverity::Warning);
    } else {
      print_config_diagnostics(errors, path, DiagnosticSeverity::Error);
      layer.clear();
    }
  }
  if (good && settings.is_object()) {
    const auto pp = settings.find("postprocess");
    if (pp != settings.end() && pp->is_object() && pp->contains("shader") && (*pp)["shader"].is_string()) {
      layer.postprocess_params = postprocess_params_of(*pp);
    }
  }
  // Run-time values never survive a scene change or reload.
  if (post_stack_) {
    post_stack_->scene = std::move(layer);
    post_stack_->clear_runtime_overrides();
    if (renderer_) renderer_->set_post_settings(post_stack_->resolve());
  }
  return good;
}

bool SceneLoader::load_scene(const std::string& path, SceneTree& tree) {
  const AutoSavePause pause(hooks_);
  const TextureRequestScope requests(*this);
  SceneLoadTimings timings;
  const Clock::time_point parse_start = Clock::now();
  refresh_asset_snapshot();
  if (renderer_) {
    renderer_->set_postprocess_material(nullptr);
    renderer_->set_screen_material(nullptr, nullptr);
  }

  SceneLoaderState& st = *state_;
  OJson document;
  const bool from_text = !st.scene_text_path.empty() && st.scene_text_path == path;
  if (from_text) {
    try {
      document = parse_project_json<OJson>(st.scene_text);
    } catch (const std::exception& e) {
      platform::log_error("SceneLoader: JSON parse error in the scene text for '%s': %s", path.c_str(), e.what());
      return false;
    }
  } else {
    st.scene_text_path.clear();
    st.scene_text.clear();
    if (!open_json_file(path, document, "scene file")) return false;
  }
  timings.parse_ms = ms_since(parse_start);

  // The settings object: every top-level key but "nodes".
  Json settings;
  if (document.is_object()) {
    for (const auto& item : document.items()) {
      if (item.key() != "nodes") settings[item.key()] = Json(item.value());
    }
  }

  bool result = apply_scene_post(settings, path);

  if (renderer_) {
    renderer_->clear_3d_resources();
    std::string probe = asset_key_path(path);
    renderer_->set_probe_scene(probe);
  }
  if (hooks_.kill_render_post_tweens) hooks_.kill_render_post_tweens(tree);
  // A bad environment keeps the previous one and fails the load; the nodes
  // are still built.
  if (!load_scene_3d_settings(settings, path, tree)) result = false;
  tree.begin_scene_generation();
  st.current_scene_path = path;
  st.scene_tree = &tree;
  if (!from_text) watch_path(path);
  {
    // Checked before any node is built, so the scene's own checks and any
    // refusal below still leave the renderer its LUT and screen Material. A
    // broken strip never stops the scene: it runs without them.
    std::string lut_path;
    if (!apply_screen_post(path, post_stack_ ? post_stack_->scene : PostOverrides{}, lut_path)) result = false;
    if (!lut_path.empty()) watch_path(lut_path);
  }
  st.top_level_names.clear();
  st.ui_root_records.clear();
  // The "world" key is read before any node is built, so a refused manifest
  // fails the load.
  if (!read_world_scene_key(*this, document, path)) result = false;
  // The terrains of this load alone read the flag: every way out clears it.
  struct ClearWorldPending {
    SceneLoader& loader;
    ~ClearWorldPending() { loader.world_pending = false; }
  } clear_world_pending{*this};

  auto nodes_it = document.is_object() ? document.find("nodes") : document.end();
  if (!document.is_object() || nodes_it == document.end() || !nodes_it->is_array()) {
    platform::log_error("SceneLoader: scene '%s' missing 'nodes' array", path.c_str());
    return false;
  }
  const OJson& nodes = *nodes_it;
  const Clock::time_point load_start = Clock::now();

  std::vector<std::string> loading_stack;
  const PrefabDocumentLoader prefabs = make_prefab_loader(st, loading_stack);
  std::vector<Json> expanded;
  std::vector<std::vector<ExpansionDiagnostic>> findings(nodes.size());
  expanded.reserve(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    expanded.push_back(expand_node_descriptor(nodes[i], prefabs, findings[i], "nodes[" + std::to_string(i) + "]"));
  }
  timings.expand_ms = ms_since(load_start);

  const Clock::time_point prefetch_start = Clock::now();
  std::vector<uint64_t> handles;
  for (const Json& d : expanded) prefetch_assets(*this, d, 0, handles);
  timings.prefetch_ms = ms_since(prefetch_start);

  // Every top-level node is built before any enters the tree, so a refused
  // scene never runs half-built: its nodes are destroyed unseen.
  const Clock::time_point build_start = Clock::now();
  SceneBuildContext context;
  context.file_path = path;
  std::vector<std::unique_ptr<Node>> built;
  std::vector<std::string> names;
  for (size_t i = 0; i < expanded.size(); ++i) {
    print_expansion_diagnostics(findings[i], path);
    const std::string name = descriptor_node_name(expanded[i]);
    if (std::unique_ptr<Node> node = build_node(*this, expanded[i], context, "/" + name)) {
      names.push_back(name);
      built.push_back(std::move(node));
    }
  }
  if (context.rejected) {
    platform::log_error("SceneLoader: scene '%s' rejected by draw-order migration diagnostics (see errors above)",
                        path.c_str());
    context.current_cameras_2d.clear();
    built.clear();
    release_handles(handles);
    return false;
  }
  std::vector<Node*> top_level;
  for (size_t i = 0; i < built.size(); ++i) {
    st.top_level_names.push_back(names[i]);
    Node* node = tree.root()->add_child(std::move(built[i]));
    top_level.push_back(node);
    // After entering the tree, so the record carries the node's id.
    record_top_level_ui_root(*this, context, *node, names[i]);
  }
  // Sub-emitter links are checked once the top-level nodes have their parent.
  for (Node* node : top_level) check_sub_emitters(*node, path);
  // Documents no top-level record watches (nested roots) get their stamps here.
  for (const UIRootSource& source : context.ui_roots) {
    bool recorded = false;
    for (const UIRootRecord& r : st.ui_root_records) recorded = recorded || r.document_path == source.document_path;
    if (recorded) continue;
    st.file_stamps[source.document_path] = asset_stamp(source.document_path);
    for (const std::string& p : source.source_paths) st.file_stamps[p] = asset_stamp(p);
  }
  timings.build_ms = ms_since(build_start);

  // A 3D node that failed was dropped with its children; the rest loaded.
  if (context.node_errors) result = false;

  // Scene checks. In list order, so the last descriptor that asked to be
  // current ends as the current camera.
  for (Camera2D* camera : context.current_cameras_2d) camera->make_current();
  for (Camera3D* camera : context.current_cameras_3d) camera->make_current();
  // The 3D checks run only for a scene with 3D nodes; the first that fails
  // ends the load before any world streaming is set up.
  if (context.has_3d) {
    if (!resolve_camera_follow_targets(top_level, path) || !report_scatter_failures(top_level, path) ||
        !resolve_visibility_parents(top_level, path)) {
      // A scene that failed its checks keeps no prepared world either.
      reset_world_streaming();
      release_handles(handles);
      return false;
    }
    if (!tree.current_camera_3d()) {
      JsonLine line;
      line.str("code", "scene3d.camera.none_current")
          .str("file", path)
          .str("fix",
               "add a Camera3D with \"current\": true (or call camera:make_current() from a script): the 3D nodes "
               "of this scene are not drawn without one");
      log_json_warning(line);
    }
  }
  // The world starts once the scene stands and passed its checks, its current
  // camera included (a world without a focus node is measured from it).
  if (result) result = make_loader_cell_source(*this, tree);
  // Scatter jobs are finished here, so the first frame draws them.
  if (context.has_3d && !report_scatter_waits(top_level, path, true, true)) result = false;

  if (auto pp = settings.is_object() ? settings.find("postprocess") : settings.end();
      settings.is_object() && pp != settings.end() && pp->is_object()) {
    if (ShaderMaterial* m = parse_material_block(*this, *pp)) {
      for (auto it = postprocess_materials_.begin(); it != postprocess_materials_.end(); ++it) {
        if (it->get() == m) {
          scene_postprocess_material_ = std::move(*it);
          postprocess_materials_.erase(it);
          break;
        }
      }
      if (renderer_) renderer_->set_postprocess_material(scene_postprocess_material_.get());
    }
  } else if (renderer_) {
    renderer_->set_postprocess_material(nullptr);
  }
  scan_atlas_sources();

  release_handles(handles);
  asset_loader_->enforce_memory_budget();
  timings.total_ms = ms_since(load_start) + timings.parse_ms;
  set_last_load(ms_since(load_start), timings);
  return result;
}

}  // namespace game
