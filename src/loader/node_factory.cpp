/*
 * Turns one JSON descriptor into a node and, by recursion through build_children, its whole
 * subtree. build_node looks the type up among the built-in rows, then the 3D types, then the
 * registered factories; it applies the keys, attaches the script and builds the descriptor's
 * children last. A null result drops that node with its children while its siblings go on loading.
 * The shared SceneBuildContext carries failures upwards: `rejected` for refused keys,
 * `node_errors` for a 3D node that could not be finished.
 */
#include "loader/node_factory.h"

#include <mutex>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "core/feature_manifest.h"
#include "core/json_line.h"
#include "core/log_once.h"
#include "core/vocab/vocab_hint.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "loader/node_keys_audio.h"
#include "loader/nodes2d/node_keys_particles_2d.h"
#include "loader/nodes2d/node_keys_physics_2d.h"
#include "loader/nodes2d/node_keys_shapes_2d.h"
#include "loader/nodes2d/node_keys_tilemap.h"
#include "loader/nodes3d/node_types_3d.h"
#include "loader/scene_loader.h"
#include "loader/nodes3d/sprite3d_keys.h"
#include "loader/ui_roots.h"
#include "platform/log.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/script_instance.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/tile_map.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "particles/particles_2d.h"
#include "ui/world_ui.h"
#include "video/video_player_2d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Keys of one node family, read after the keys every 2D node shares (or
// before them, as construction keys); false refuses the node.
using FamilyKeys = bool (*)(Node& node, const Json& d, const KeyTarget& t);

// Gives every node class a function of the same signature, so the table can hold a plain function
// pointer for each type.
template <class T>
std::unique_ptr<Node> make_node(std::string name) {
  return std::make_unique<T>(std::move(name));
}

// The cast is unchecked here and in the wrappers below: it holds only because the table pairs each
// wrapper with a matching node class. Wrappers that end in a plain `return true` never refuse the
// node.
bool sprite_keys(Node& n, const Json& d, const KeyTarget& t) {
  apply_sprite_keys(static_cast<Sprite2D&>(n), d, t);
  return true;
}
// The shared sprite keys run first, and the frame keys then work on the same texture member. Only
// the frame keys can refuse the node.
bool animated_sprite_keys(Node& n, const Json& d, const KeyTarget& t) {
  auto& animated = static_cast<AnimatedSprite2D&>(n);
  apply_sprite_keys(animated, d, t);
  return apply_sprite_frames_keys(animated, animated.texture, d, t);
}
bool parallax_keys(Node& n, const Json& d, const KeyTarget& t) {
  auto& layer = static_cast<ParallaxLayer&>(n);
  apply_sprite_keys(layer, d, t);
  apply_parallax_keys(layer, d, t);
  return true;
}
bool line_keys(Node& n, const Json& d, const KeyTarget& t) {
  return apply_line2d_keys(static_cast<Line2D&>(n), d, t);
}
bool polygon_keys(Node& n, const Json& d, const KeyTarget& t) {
  return apply_polygon2d_keys(static_cast<Polygon2D&>(n), d, t);
}
bool fade_region_keys(Node& n, const Json& d, const KeyTarget& t) {
  apply_fade_region_keys(static_cast<FadeRegion2D&>(n), d, t);
  return true;
}
bool camera_keys(Node& n, const Json& d, const KeyTarget& t) {
  apply_camera2d_keys(static_cast<Camera2D&>(n), d, t);
  return true;
}
bool particles_keys(Node& n, const Json& d, const KeyTarget& t) {
  apply_particles2d_keys(static_cast<Particles2D&>(n), d, t);
  return true;
}
bool world_ui_keys(Node& n, const Json& d, const KeyTarget& t) {
  return apply_world_ui_keys(static_cast<WorldUI&>(n), d, t);
}
// Takes the node without a cast because one function serves five rows: the collision shape, the
// three bodies and the area.
bool physics_keys(Node& n, const Json& d, const KeyTarget& t) {
  apply_physics_2d_keys(n, d, t);
  return true;
}

// One row per built-in type. A row without a factory is a type whose node
// class comes with another subsystem: until it lands a plain node stands in,
// so the subtree and its transforms still load.
struct BuiltinType {
  const char* type;
  std::unique_ptr<Node> (*make)(std::string name);
  // Null when the table has no family keys to run. TileMap is such a row, yet it has keys:
  // build_node applies them itself.
  FamilyKeys keys;
  // Only picks the plain node that stands in for a missing factory. Whether the shared 2D keys are
  // applied is decided in build_node by a dynamic_cast on the finished node.
  bool is_2d;
  // The keys are the node's construction keys, read before the keys every
  // 2D node shares (a refusal among them ends the build before those).
  bool construction = false;
};
// To add a type, add a row: lookup and the list of type names both walk this table. The last
// column matters when a family's keys must be read before the shared 2D keys.
constexpr BuiltinType kBuiltinTypes[] = {
    {"Node", make_node<Node>, nullptr, false},
    {"Node2D", make_node<Node2D>, nullptr, true},
    {"Sprite2D", make_node<Sprite2D>, sprite_keys, true},
    {"AnimatedSprite2D", make_node<AnimatedSprite2D>, animated_sprite_keys, true},
    {"ParallaxLayer", make_node<ParallaxLayer>, parallax_keys, true},
    {"Line2D", make_node<Line2D>, line_keys, true},
    {"Polygon2D", make_node<Polygon2D>, polygon_keys, true},
    {"FadeRegion2D", make_node<FadeRegion2D>, fade_region_keys, true},
    {"Camera2D", make_node<Camera2D>, camera_keys, true},
    {"CollisionShape2D", make_node<CollisionShape2D>, physics_keys, true},
    {"StaticBody2D", make_node<StaticBody2D>, physics_keys, true},
    {"CharacterBody2D", make_node<CharacterBody2D>, physics_keys, true},
    {"RigidBody2D", make_node<RigidBody2D>, physics_keys, true},
    {"Area2D", make_node<Area2D>, physics_keys, true},
    {"Particles2D", make_node<Particles2D>, particles_keys, true},
    {"TileMap", make_node<TileMap>, nullptr, true},
    {"AudioPlayer", make_node<AudioPlayer>, apply_audio_player_keys, false, true},
    {"AudioPlayer2D", make_node<AudioPlayer2D>, apply_audio_player_keys, true, true},
    {"InteractiveMusic", make_node<InteractiveMusic>, apply_interactive_music_keys, false, true},
    {"VideoPlayer2D", make_node<VideoPlayer2D>, apply_video_player_keys, true, true},
    {"WorldUI", make_node<WorldUI>, world_ui_keys, true, true},
    // Built by build_ui_root_node: the document it loads becomes the node.
    {"UIRoot", nullptr, nullptr, false},
};

// Compares the text exactly, including case. The returned row lives in the static table, so the
// pointer stays valid; null means the type is not built in.
const BuiltinType* find_builtin(const std::string& type) {
  for (const BuiltinType& row : kBuiltinTypes) {
    if (type == row.type) return &row;
  }
  return nullptr;
}

std::unique_ptr<Node> construct_builtin(const BuiltinType& row, const std::string& name) {
  if (row.make) return row.make(name);
  if (log_once(std::string("loader.pending_type.") + row.type)) {
    platform::log_warning("SceneLoader: node type '%s' is not built in yet; a plain %s stands in (its keys are not read)",
                          row.type, row.is_2d ? "Node2D" : "Node");
  }
  if (row.is_2d) return std::make_unique<Node2D>(name);
  return std::make_unique<Node>(name);
}

// For a type the engine knows but this build lacks. If the feature maps to a build option X, the
// advice reads "rebuild engine with -DX=ON"; otherwise it stays general.
void report_unavailable(const std::string& type, const char* feature, const std::string& path) {
  const char* option = feature_build_option(feature);
  const std::string fix =
      option ? std::string("rebuild engine with -D") + option + "=ON" : "enable the required engine feature in this build";
  JsonLine line;
  line.str("code", "scene.node_type.unavailable")
      .str("fix", fix)
      .str("path", path)
      .str("required_feature", feature)
      .str("type", type);
  log_json_error(line);
}

// Prefers a hint from the vocabulary for the written type and falls back to pointing at the schema
// when there is none.
void report_unknown(const std::string& type, const std::string& path, const std::string& name) {
  const std::string hint = vocab_hint("node_type", type);
  JsonLine line;
  line.str("code", "scene.node_type.unknown")
      .str("detail", "'" + type + "' is not a Tavric node type (the node and its children are not built)")
      .str("fix", hint.empty() ? "use a node type of schemas/scene.json (definitions/node: the `type` enum)" : hint)
      .str("node", name)
      .str("path", path)
      .str("type", type);
  log_json_error(line);
}

// Nothing here drops the node: with no script, no host or a failed class it stays in the scene
// without a script. Class, props and refs go in that order, because the last two need the instance
// that the class gives.
void attach_script(SceneLoader& loader, Node& node, const Json& d, const std::string& path) {
  if (loader.scripts_disabled) return;
  const Json* script = find_member(d, "script");
  if (!script || !script->is_string()) return;
  const std::string written = script->get<std::string>();
  const SceneLoaderHooks& hooks = loader.hooks();
  if (!hooks.get_script) {
    if (log_once("loader.no_script_host")) {
      platform::log_warning("SceneLoader: no script host in this run; 'script' keys are not attached");
    }
    return;
  }
  // Stays null both when the path is not project-relative and when the host gives no class, so the
  // error below covers both. An unsafe path is therefore reported twice, first for the path and
  // then for the script.
  const ScriptClass* cls = nullptr;
  if (is_project_relative_path(written)) {
    cls = hooks.get_script(resolve_project_path(written));
  } else {
    report_unsafe_asset_path(written);
  }
  if (!cls) {
    platform::log_error("SceneLoader: failed to register script '%s' for node '%s'", written.c_str(), path.c_str());
    log_json_error(JsonLine()
                       .str("code", "script.class.load_failed")
                       .str("file", written)
                       .str("path", path)
                       .str("message", "the script did not load or register a class (the reason is logged above)")
                       .str("fix", "fix the script's error, and return a table with a \"class\" name from it"));
    return;
  }
  // The class must be set before the instance is asked for; without an instance there is nothing
  // to receive props or refs.
  node.set_script(cls);
  ScriptInstance* instance = node.script();
  if (!instance) return;
  if (const Json* props = find_member(d, "props"); props && props->is_object() && hooks.set_script_prop) {
    for (const auto& item : props->items()) hooks.set_script_prop(*instance, item.key(), compact_json(item.value()));
  }
  if (const Json* refs = find_member(d, "refs"); refs && refs->is_object()) {
    for (const auto& item : refs->items()) {
      if (!item.value().is_string()) {
        JsonLine line;
        line.str("code", "ref.binding_invalid")
            .str("fix", "scene 'refs' values must be a child node name or relative path string")
            .str("message", "scene 'refs' entry '" + item.key() + "' is not a string (" + compact_json(item.value()) + ")")
            .str("node", path)
            .str("ref", item.key());
        log_json_error(line);
        // Only this entry is skipped; the other refs of the node are still bound.
        continue;
      }
      // Recorded as written, not looked up: the descriptor's children are built after the script
      // is attached, so a child named here may not exist yet.
      instance->add_scene_prop(item.key(), item.value().get<std::string>());
    }
  }
}

// Adds children in the order they are written. A child without a name takes its type in the path,
// so an unnamed Sprite2D under "Root" becomes "Root/Sprite2D". One that gives null is left out and
// the loop goes on.
void build_children(SceneLoader& loader, Node& node, const Json& d, SceneBuildContext& context, const std::string& path) {
  const Json* children = find_member(d, "children");
  if (!children || !children->is_array()) return;
  for (const Json& child : *children) {
    const std::string child_path = path + "/" + descriptor_node_name(child);
    if (std::unique_ptr<Node> built = build_node(loader, child, context, child_path)) node.add_child(std::move(built));
  }
}

// A 3D descriptor: built whole or dropped with its children. A failed node
// marks the build as having errors; the rest of the scene still loads.
std::unique_ptr<Node> build_node_3d_subtree(SceneLoader& loader, const Json& d, SceneBuildContext& context,
                                            const std::string& path, const std::string& name,
                                            const std::string& type) {
  // Two different empty results can come back: `failed` marks the scene as having errors, while a
  // null node without it is dropped without setting any flag.
  Node3DBuildResult result;
  loader.build_node_3d(result, d, path, name, type, context.file_path);
  if (result.failed) {
    context.node_errors = true;
    return nullptr;
  }
  if (!result.node) return nullptr;
  context.has_3d = true;
  if (result.current_camera) context.current_cameras_3d.push_back(result.current_camera);
  // Moving the unique_ptr does not move the node in memory, so the frames player and texture
  // pointers in `result` can still be used below.
  std::unique_ptr<Node> node = std::move(result.node);
  if (result.frames_player) {
    const KeyTarget target{loader, context, path, name};
    // The same frame reader as for AnimatedSprite2D, here given the player and texture that the 3D
    // build handed back.
    if (!apply_sprite_frames_keys(*result.frames_player, *result.frames_texture, d, target)) {
      context.node_errors = true;
      return nullptr;
    }
  }
  // The board's normal map is checked against its finished texture and frames.
  if (!check_sprite3d_board(loader, *node, path, name)) {
    context.node_errors = true;
    return nullptr;
  }
  // Reached only when all checks have passed, so a refused 3D node never gets a script and none of
  // its children are built.
  attach_script(loader, *node, d, path);
  build_children(loader, *node, d, context, path);
  return node;
}

}  // namespace

// Returns the one shared registry by reference, so a type added through it is seen by later
// lookups in build_node.
NodeTypeRegistry& node_type_registry() {
  // Built on first use (thread-safe static) and destroyed at process exit.
  static NodeTypeRegistry registry = [] {
    NodeTypeRegistry r(8);
    r.max_load_factor(1.0f);
    return r;
  }();
  return registry;
}

// The pointer leads into the registry itself, so it is good only while that entry stays there.
// Null means no factory has this name.
const NodeTypeFactory* node_type_registry_find(const std::string& type) {
  NodeTypeRegistry& r = node_type_registry();
  auto it = r.find(type);
  return it == r.end() ? nullptr : &it->second;
}

// Lists the built-in types, UIRoot included, and then the 3D ones. Types added through the
// registry are not in it. The built-in views point at string literals and need no owner.
std::vector<std::string_view> node_factory_types() {
  std::vector<std::string_view> out;
  for (const BuiltinType& row : kBuiltinTypes) out.push_back(row.type);
  for (std::string_view t : node3d_type_names()) out.push_back(t);
  return out;
}

// Takes the first of three: a non-empty name, the type, or "Node". build_node falls back from name
// to type in the same way, so the path and the node's name agree.
std::string descriptor_node_name(const Json& d) {
  const std::string name = string_member(d, "name");
  if (!name.empty()) return name;
  if (const Json* type = find_member(d, "type"); type && type->is_string()) return type->get<std::string>();
  return "Node";
}

// The caller owns the result. Every early return frees the partly built node through its
// unique_ptr, and no child has been built by the time keys are refused.
std::unique_ptr<Node> build_node(SceneLoader& loader, const Json& d, SceneBuildContext& context,
                                 const std::string& path) {
  const Json* type_member = find_member(d, "type");
  // Without a type no builder can be chosen, so the node is logged and dropped. The context flags
  // stay as they were.
  if (!type_member || !type_member->is_string()) {
    platform::log_error("SceneLoader: node at '%s' missing 'type'", path.c_str());
    return nullptr;
  }
  const std::string type = type_member->get<std::string>();
  std::string name = string_member(d, "name");
  if (name.empty()) name = type;
  const KeyTarget target{loader, context, path, name};

  // The 2D key sets read floats that would take a number beyond the float
  // range as an infinity: each is reported, and the node is built with that
  // key on its default. (The 3D keys refuse such a value themselves.) Keys
  // read as integers, booleans or names keep their own answer to it.
  if (!is_node3d_type(type)) {
    Json cleaned;
    const std::vector<FloatOverflow> overflows = strip_float_overflows(d, cleaned);
    if (!overflows.empty()) {
      for (const FloatOverflow& f : overflows) {
        JsonLine line;
        line.str("code", "scene." + f.member + ".out_of_range")
            .str("fix", f.key + " is a number within the 32-bit float range (about +-3.4e38); the value is not used")
            .str("key", f.key)
            .str("node", name)
            .str("path", path)
            .raw("value", f.value);
        log_json_error(line);
      }
      // Starts again from the top so that every later step sees the cleaned copy. This ends only
      // because the copy leaves nothing to strip the second time. A value of 1e39, for example, is
      // above the float limit of about 3.4e38: it is reported once and its key is gone on the
      // second pass.
      return build_node(loader, cleaned, context, path);
    }
  }

  // Used where keys refuse the node. It sets `rejected`, which the returns for an unknown or
  // unavailable type do not.
  auto refused = [&context]() -> std::unique_ptr<Node> {
    context.rejected = true;
    return nullptr;
  };

  // Built-in names win, then 3D names, then registered ones. A factory registered under a built-in
  // or 3D name is therefore never called from here.
  const BuiltinType* row = find_builtin(type);
  if (!row) {
    if (is_node3d_type(type)) return build_node_3d_subtree(loader, d, context, path, name, type);
    if (const NodeTypeFactory* factory = node_type_registry_find(type)) {
      NodeFactoryContext fctx{&loader};
      std::unique_ptr<Node> node = (*factory)(name, d, fctx);
      if (!node) return nullptr;
      // The factory's class is not known here, so the type is tested at run time; only nodes
      // derived from Node2D get the shared 2D keys, after the factory has finished.
      if (auto* n2d = dynamic_cast<Node2D*>(node.get())) {
        if (!apply_node2d_keys(*n2d, d, target)) return refused();
      }
      attach_script(loader, *node, d, path);
      build_children(loader, *node, d, context, path);
      return node;
    }
    // Asked only after every lookup has failed, to tell a type left out of this build from a name
    // that is simply wrong.
    if (const char* feature = feature_for_node_type(type.c_str())) {
      report_unavailable(type, feature, path);
      return nullptr;
    }
    report_unknown(type, path, name);
    return nullptr;
  }

  // UIRoot has a row, so the lookup accepts it, but its builder needs the descriptor and the
  // context, which the table's factories do not take.
  std::unique_ptr<Node> node =
      type == "UIRoot" ? build_ui_root_node(loader, d, context, path, name) : construct_builtin(*row, name);
  if (!node) return nullptr;
  // Construction keys come before the keys every 2D node shares.
  if (auto* map = dynamic_cast<TileMap*>(node.get())) apply_tilemap_keys(*map, d, target);
  // The construction flag makes this test and the one after the shared keys exclude each other, so
  // a family's keys run once. An AudioPlayer2D reads its player keys and then the shared 2D keys;
  // a Sprite2D reads the shared keys first and its sprite keys after.
  if (row->construction && row->keys && !row->keys(*node, d, target)) return refused();
  if (auto* n2d = dynamic_cast<Node2D*>(node.get())) {
    if (!apply_node2d_keys(*n2d, d, target)) return refused();
  }
  if (!row->construction && row->keys && !row->keys(*node, d, target)) return refused();
  // The script is attached to a node whose own keys are all applied, and before its descriptor's
  // children exist.
  attach_script(loader, *node, d, path);
  build_children(loader, *node, d, context, path);
  return node;
}

}  // namespace game
