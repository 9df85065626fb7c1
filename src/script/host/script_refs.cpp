/*
 * Fills the `refs` table of a script instance with node handles. For each ref the class declares,
 * resolve_script_refs looks up an assignment from the scene or the UI, finds the node, checks its
 * type and stores a handle; a failed ref is logged as one JSON line and stays unset while the
 * others go on. Types are tried as engine classes first, then as script class names. Three
 * function pointers let the UI layer supply its refs, its type names and its own type test, with
 * built-in behaviour while they are null.
 */
#include "script/host/script_refs.h"

#include <algorithm>
#include <map>

#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "core/json_line.h"
#include "luau/runtime/luau_state.h"
#include "platform/log.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/node.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "script/host/luau_script_instance.h"
#include "script/host/script_class.h"
#include "script/host/script_vm.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Process-wide and unsynchronised. Null is a valid value for all three and selects the fallback at
// the place of use.
UiDataRefCollector g_ui_refs = nullptr;
NodeTypeNamer g_type_namer = nullptr;
NodeTypeTester g_type_tester = nullptr;

// Callers add the keys in alphabetical order, so keep to that when adding a report.
void log_ref(const JsonLine& line, bool warning) {
  const std::string text = line.build();
  if (warning) {
    platform::log_warning("%s", text.c_str());
  } else {
    platform::log_error("%s", text.c_str());
  }
}

}  // namespace

void set_ui_data_ref_collector(UiDataRefCollector fn) { g_ui_refs = fn; }
void set_node_type_namer(NodeTypeNamer fn) { g_type_namer = fn; }
void set_node_type_tester(NodeTypeTester fn) { g_type_tester = fn; }

// Each pair is a class and its direct base, with an empty base for the root. Following the pairs
// gives the ancestry: AnimatedSprite2D, Sprite2D, Node2D, Node. A class has to be listed here for
// a ref to be checked as an engine type; otherwise its name is treated as a script class.
const std::vector<std::pair<std::string, std::string>>& engine_class_bases() {
  // The engine's node and UI classes with their bases (the lookup order of
  // the node-class registry plus the UI element classes).
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"Node", ""},
      {"Node2D", "Node"},
      {"Node3D", "Node"},
      {"AudioPlayer", "Node"},
      {"AudioPlayer2D", "Node2D"},
      {"AudioPlayer3D", "Node3D"},
      {"InteractiveMusic", "Node"},
      {"WorldUI", "Node2D"},
      {"Sprite2D", "Node2D"},
      {"ParallaxLayer", "Sprite2D"},
      {"AnimatedSprite2D", "Sprite2D"},
      {"Camera2D", "Node2D"},
      {"FadeRegion2D", "Node2D"},
      {"Particles2D", "Node2D"},
      {"Polygon2D", "Node2D"},
      {"Line2D", "Node2D"},
      {"VideoPlayer2D", "Node2D"},
      {"AudioPlayer", "Node"},
      {"AudioPlayer2D", "Node2D"},
      {"AudioPlayer3D", "Node3D"},
      {"InteractiveMusic", "Node"},
      {"PhysicsCollisionObject2D", "Node2D"},
      {"CollisionShape2D", "Node2D"},
      {"CharacterBody2D", "PhysicsCollisionObject2D"},
      {"RigidBody2D", "PhysicsCollisionObject2D"},
      {"StaticBody2D", "PhysicsCollisionObject2D"},
      {"Area2D", "PhysicsCollisionObject2D"},
      {"UINode", "Node"},
      {"UIPanel", "UINode"},
      {"UIScrollView", "UIPanel"},
      {"UICheckbox", "UINode"},
      {"UIRoot", "UINode"},
      {"UIText", "UINode"},
      {"UIButton", "UINode"},
      {"UIImage", "UINode"},
      {"UIInput", "UINode"},
      {"UISlider", "UINode"},
      {"UIList", "UINode"},
      {"Camera3D", "Node3D"},
      {"Sprite3D", "Node3D"},
      {"AnimatedSprite3D", "Sprite3D"},
      {"MeshInstance3D", "Node3D"},
      {"Light3D", "Node3D"},
      {"DirectionalLight3D", "Light3D"},
      {"OmniLight3D", "Light3D"},
      {"SpotLight3D", "Light3D"},
      {"PhysicsCollisionObject3D", "Node3D"},
      {"CharacterBody3D", "PhysicsCollisionObject3D"},
      {"RigidBody3D", "PhysicsCollisionObject3D"},
      {"StaticBody3D", "PhysicsCollisionObject3D"},
      {"Area3D", "PhysicsCollisionObject3D"},
      {"CollisionShape3D", "Node3D"},
      {"RayCast3D", "Node3D"},
      {"GridMap", "Node3D"},
      {"Terrain3D", "Node3D"},
      {"Particles3D", "Node3D"},
      {"Decal", "Node3D"},
      {"AnimationPlayer3D", "Node3D"},
      {"BoneAttachment3D", "Node3D"},
      {"NavigationRegion3D", "Node3D"},
      {"NavigationAgent3D", "Node3D"},
      {"RaycastHitbox3D", "Node3D"},
      {"Trail3D", "Node3D"},
      {"SkeletonModifier3D", "Node3D"},
      {"TwoBoneIK3D", "SkeletonModifier3D"},
      {"LookAtModifier3D", "SkeletonModifier3D"},
      {"AlignUpModifier3D", "SkeletonModifier3D"},
      {"SpringBoneSimulator3D", "SkeletonModifier3D"},
      {"SpringBoneCollision3D", "Node3D"},
      {"SpringBoneCollisionSphere3D", "SpringBoneCollision3D"},
      {"SpringBoneCollisionCapsule3D", "SpringBoneCollision3D"},
      {"SpringBoneCollisionPlane3D", "SpringBoneCollision3D"},
      {"TileMap", "Node2D"},
      {"AnimatableBody3D", "PhysicsCollisionObject3D"},
      {"Joint3D", "Node3D"},
      {"HingeJoint3D", "Joint3D"},
      {"SliderJoint3D", "Joint3D"},
      {"MultiMeshInstance3D", "MeshInstance3D"},
  };
  return table;
}

bool is_engine_class_name(const std::string& name) {
  const auto& t = engine_class_bases();
  return std::any_of(t.begin(), t.end(), [&](const auto& p) { return p.first == name; });
}

// The installed namer is asked first, and a null answer from it falls through to the casts. The
// result feeds the texts of the ref errors.
std::string node_type_name(Node* node) {
  if (!node) return "Node";
  if (g_type_namer) {
    if (const char* n = g_type_namer(node)) return n;
  }
  // A dynamic_cast also succeeds for derived classes, so a subclass must be tested before its
  // base. AnimatedSprite2D and ParallaxLayer come before Sprite2D, and Node2D follows the 2D
  // classes; tested earlier, it would hide them all.
  if (dynamic_cast<AudioPlayer*>(node)) return "AudioPlayer";
  if (dynamic_cast<AudioPlayer2D*>(node)) return "AudioPlayer2D";
  if (dynamic_cast<AudioPlayer3D*>(node)) return "AudioPlayer3D";
  if (dynamic_cast<InteractiveMusic*>(node)) return "InteractiveMusic";
  if (dynamic_cast<AnimatedSprite2D*>(node)) return "AnimatedSprite2D";
  if (dynamic_cast<ParallaxLayer*>(node)) return "ParallaxLayer";
  if (dynamic_cast<Sprite2D*>(node)) return "Sprite2D";
  if (dynamic_cast<Camera2D*>(node)) return "Camera2D";
  if (dynamic_cast<FadeRegion2D*>(node)) return "FadeRegion2D";
  if (dynamic_cast<Polygon2D*>(node)) return "Polygon2D";
  if (dynamic_cast<Line2D*>(node)) return "Line2D";
  if (dynamic_cast<CharacterBody2D*>(node)) return "CharacterBody2D";
  if (dynamic_cast<RigidBody2D*>(node)) return "RigidBody2D";
  if (dynamic_cast<Area2D*>(node)) return "Area2D";
  if (dynamic_cast<StaticBody2D*>(node)) return "StaticBody2D";
  if (dynamic_cast<CollisionShape2D*>(node)) return "CollisionShape2D";
  if (dynamic_cast<Node2D*>(node)) return "Node2D";
  if (dynamic_cast<Camera3D*>(node)) return "Camera3D";
  if (dynamic_cast<Node3D*>(node)) return "Node3D";
  return "Node";
}

// Looks for the name in the node's class chain, so a ref declared as Sprite2D accepts an
// AnimatedSprite2D, while one declared as AnimatedSprite2D refuses a plain Sprite2D. A null node
// matches nothing.
bool node_is_of_type(Node* node, const std::string& class_name) {
  if (!node) return false;
  const std::vector<std::string> chain = node_class_chain(node);
  return std::find(chain.begin(), chain.end(), class_name) != chain.end();
}

Node* resolve_node_path(Node* node, const std::string& path) { return node ? node->get_node(path) : nullptr; }

// Rebuilds the table from scratch on each call, so resolving again drops handles that no longer
// apply. With no declared refs it returns early and leaves the instance's `refs` field as it was.
void resolve_script_refs(ScriptVM* vm, Node* node, const ScriptClass* script, int32_t instance_ref,
                         const std::vector<std::pair<std::string, std::string>>& scene_bindings) {
  if (!vm || !node || !script || instance_ref == -1 || script->refs.empty()) return;
  lua_State* L = vm->state();
  if (!L) return;
  std::map<std::string, std::string> scene_map;
  // emplace keeps the first entry, so a name bound twice uses its earlier path. The UI map below
  // follows the same rule.
  for (const auto& [name, path] : scene_bindings) scene_map.emplace(name, path);
  std::map<std::string, Node*> html_map;
  if (g_ui_refs) {
    for (const auto& [name, ui] : g_ui_refs(node)) html_map.emplace(name, ui);
  }
  // Remembered so that the final lua_settop can drop everything pushed from here on, whichever
  // branches the loop took.
  const int top = lua_gettop(L);
  lua_getref(L, instance_ref);
  const int inst = lua_gettop(L);
  lua_getfield(L, inst, "refs");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setfield consumes one copy; the other stays on the stack and is the table filled below.
    lua_pushvalue(L, -1);
    lua_setfield(L, inst, "refs");
  }
  const int refs = lua_gettop(L);
  // Empty the table (an earlier resolution's refs, or the script's own values).
  lua_pushnil(L);
  while (lua_next(L, refs) != 0) {
    // The value is dropped and the key duplicated, because lua_rawset consumes one key and
    // lua_next needs the other. Assigning nil to an existing field is permitted during a
    // traversal, whereas adding new keys is not.
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, refs);
  }

  for (const ScriptRefDecl& ref : script->refs) {
    auto scene = scene_map.find(ref.name);
    auto html = html_map.find(ref.name);
    Node* candidate = nullptr;
    if (scene == scene_map.end() && html == html_map.end()) {
      // An optional ref may stay unassigned without a message. Once it is assigned, a bad path or
      // a wrong type is reported just as for a required one.
      if (!ref.optional) {
        log_ref(JsonLine()
                    .str("code", "ref.missing")
                    .str("fix", "add this ref to the node's scene 'refs' map or a child element's data-ref")
                    .str("message", "ref '" + ref.name + "' (" + ref.type +
                                        ") is declared by the script but the node " + node->name() +
                                        " assigns it nowhere")
                    .str("ref", ref.name)
                    .str("script", script->path)
                    .str("type", ref.type),
                false);
      }
      continue;
    }
    if (scene != scene_map.end()) {
      // A double assignment is a warning, not an error, because the ref is still resolved through
      // the scene path.
      if (html != html_map.end()) {
        log_ref(JsonLine()
                    .str("code", "ref.ambiguous")
                    .str("fix", "assign this ref via scene 'refs' OR HTML data-ref, not both (scene wins)")
                    .str("message", "ref '" + ref.name +
                                        "' is assigned by both the scene 'refs' and an HTML data-ref (the scene's wins)")
                    .str("ref", ref.name)
                    .str("script", script->path),
                true);
      }
      candidate = resolve_node_path(node, scene->second);
      if (!candidate) {
        log_ref(JsonLine()
                    .str("code", "ref.unresolved")
                    .str("fix", "point the scene 'refs' entry at an existing child node name/path")
                    .str("message", "ref '" + ref.name + "': the scene 'refs' path '" + scene->second +
                                        "' (relative to the node the script is on, " + node->name() + ") names no node")
                    .str("path", scene->second)
                    .str("ref", ref.name)
                    .str("script", script->path),
                false);
        // The UI assignment is not tried as a substitute when the scene path fails, even if both
        // exist.
        continue;
      }
    } else {
      candidate = html->second;
    }
    // Engine names take precedence: a script class that shares its name with a listed engine class
    // can't be matched by script class here.
    if (is_engine_class_name(ref.type)) {
      // An installed tester replaces the built-in check entirely, unlike the namer, whose null
      // answer falls back. It therefore has to handle the non-UI classes as well.
      if (g_type_tester ? g_type_tester(candidate, ref.type) : node_is_of_type(candidate, ref.type)) {
        push_node_handle(L, candidate);
        lua_setfield(L, refs, ref.name.c_str());
      } else {
        log_ref(JsonLine()
                    .str("actual", node_type_name(candidate))
                    .str("code", "ref.type_mismatch")
                    .str("expected", ref.type)
                    .str("fix", "assign a node whose type matches the M.refs declaration")
                    .str("message", "ref '" + ref.name + "' expects a " + ref.type + " but " + candidate->name() +
                                        " is a " + node_type_name(candidate))
                    .str("ref", ref.name)
                    .str("script", script->path),
                false);
      }
      continue;
    }
    // The cast yields null both for a node without a script and for an instance of another kind,
    // and either way the node counts as unscripted.
    auto* other = dynamic_cast<LuauScriptInstance*>(candidate->script());
    // A self_ref of -1 marks an instance that has no Lua side to refer to, so its class is not
    // considered.
    const bool scripted = other && other->self_ref() != -1 && other->script();
    // Script classes are compared by exact name, with no notion of inheritance. For a ref declared
    // as "Door", the candidate's class_name must be "Door".
    if (scripted && other->script()->class_name == ref.type) {
      push_node_handle(L, candidate);
      lua_setfield(L, refs, ref.name.c_str());
      continue;
    }
    // For the message, a script class name is preferred and the engine type is the fallback, so a
    // scripted Sprite2D without a class name is reported as "Sprite2D".
    const std::string actual =
        scripted && !other->script()->class_name.empty() ? other->script()->class_name : node_type_name(candidate);
    // Separates two mistakes: if the VM knows a class of this name, the wrong node was assigned;
    // if not, the declared type itself is unknown, perhaps through a typing error in M.refs.
    if (vm->has_class_named(ref.type)) {
      log_ref(JsonLine()
                  .str("actual", actual)
                  .str("code", "ref.type_mismatch")
                  .str("expected", ref.type)
                  .str("fix", "assign a node whose attached script class matches the M.refs declaration")
                  .str("message", "ref '" + ref.name + "' expects a node with the script class " + ref.type + " but " +
                                      candidate->name() + " is a " + actual)
                  .str("ref", ref.name)
                  .str("script", script->path),
              false);
    } else {
      log_ref(JsonLine()
                  .str("code", "ref.unknown_type")
                  .str("fix",
                       "use a known engine node/UI type (e.g. Sprite2D) or an attached script class name in M.refs")
                  .str("message", "ref '" + ref.name + "' declares the type '" + ref.type +
                                      "', which is neither an engine node type nor a script class")
                  .str("ref", ref.name)
                  .str("script", script->path)
                  .str("type", ref.type),
              false);
    }
  }
  // Removes the instance table and its `refs` table, restoring the caller's stack height.
  lua_settop(L, top);
}

}  // namespace game
