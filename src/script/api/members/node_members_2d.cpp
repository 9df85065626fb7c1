// Members of Node, Node2D and the 2D sprite classes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/sorting_layers.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/node.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/api/arg_readers.h"
#include "script/api/material_handle.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_members.h"
#include "script/api/members/node_members_2d.h"
#include "script/api/members/sprite_source_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"
#include "script/host/signal_hub.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Borrowed and null until set_node_members_loader runs. The sprite and texture setters raise an
// error when they need it and it is null.
SceneLoader* g_loader = nullptr;
void no_2d_sync(Node2D&) {}
// Holds a callable function at all times: it starts as the no-op, and set_node2d_physics_sync
// turns null back into it. The write functions can therefore call it without a test.
Node2DPhysicsSync g_sync_2d = no_2d_sync;

// ---- Node ---------------------------------------------------------------------

// get_node and get_node_or_null share one body; both name "get_node" in errors.
int resolve_path(lua_State* L, bool raise_on_miss) {
  // A receiver of the wrong kind gets an error that says what get_node expects. A script self or
  // node handle whose node is not live passes this test and is left to check_node_receiver.
  if (!live_node_at(L, 1)) {
    const int tag = lua_userdatatag(L, 1);
    if (tag != kTagScriptSelf && tag != kTagNodeHandle) {
      raise_script_error(L, "get_node: arg 1 must be a script self or a node handle");
    }
  }
  const NodeView view = check_node_receiver(L, "get_node");
  size_t len = 0;
  const char* path = luau::luaL_checklstring(L, 2, &len);
  Node* found = view.node->get_node(std::string_view(path, len));
  if (found) {
    push_node_or_nil(L, found);
    return 1;
  }
  if (!raise_on_miss) {
    lua_pushnil(L);
    return 1;
  }
  // Explains a common mistake instead of only reporting the miss. For "/root/Main/Player", path +
  // 6 is "Main/Player", so the message suggests "/Main/Player". This runs only after the lookup
  // failed, so a path that does resolve under a node named root is unaffected.
  if (len >= 6 && std::strncmp(path, "/root/", 6) == 0) {
    raise_script_error(L,
                       "get_node: path '%s' did not resolve \xE2\x80\x94 Tavric's absolute path starts at the scene's "
                       "top nodes ('/%s'; Godot's '/root/' window is not part of it). Prefer refs: X.refs = { name = "
                       "\"Type\" } + the scene's \"refs\"",
                       path, path + 6);
  }
  // This call must not return: the function has no return value after it.
  raise_script_error(L, "get_node: path '%s' did not resolve", path);
}

int node_get_node(lua_State* L) { return resolve_path(L, true); }
int node_get_node_or_null(lua_State* L) { return resolve_path(L, false); }

int node_get_children(lua_State* L) {
  // The count includes the receiver, so node:get_children() has a top of 1 and any extra argument
  // makes it larger.
  if (lua_gettop(L) > 1) raise_script_error(L, "get_children: takes no arguments");
  const int tag = lua_userdatatag(L, 1);
  if (tag != kTagScriptSelf && tag != kTagNodeHandle) {
    raise_script_error(L, "get_children: arg 1 must be a script self or a node handle");
  }
  const NodeView view = check_node_receiver(L, "get_children");
  const auto& children = view.node->children();
  // A new list is built on each call, in child order and counted from 1. Children added or removed
  // afterwards do not show in a list the script already holds.
  lua_createtable(L, static_cast<int>(children.size()), 0);
  int i = 1;
  for (const auto& child : children) {
    push_node_or_nil(L, child.get());
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// The tree does the freeing, so a node outside a tree cannot be queued. That case logs a warning
// and leaves the node as it is, without a script error.
void node_queue_free(Node* node) {
  if (SceneTree* tree = node->tree()) {
    tree->queue_free(node);
    return;
  }
  platform::log_warning("queue_free: node '%s' is not in a tree", node->name().c_str());
}

// ---- Node2D -------------------------------------------------------------------

Node2D* n2d(const NodeView& v) { return v.casts.as_node2d; }

}  // namespace

// The six position, rotation and scale accessors stay outside the anonymous namespace because the
// member fast path names them and compares their addresses with the registered ones. This one
// hands out plain numbers, so changing x in the returned table does not move the node.
int node2d_position_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = n2d(v)->position();
  return push_vec2_table(L, p.x, p.y);
}
int node2d_position_set(lua_State* L, void*, const NodeView& v, const NodeClassMember& m) {
  // Stack slot 3 is the written value, after the receiver and the key. The check runs first and
  // raises on a bad component, so a refused write leaves the node and the physics hook untouched.
  write_node2d_position(*n2d(v), check_finite_vec2_arg(L, 3, m.qualified_name));
  return 1;
}
int node2d_rotation_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, n2d(v)->rotation());
  return 1;
}
int node2d_rotation_set(lua_State* L, void*, const NodeView& v, const NodeClassMember& m) {
  // Checked as the float it is stored as: 1e300 would turn the transform NaN.
  const float angle = static_cast<float>(luau::luaL_checknumber(L, 3));
  if (!std::isfinite(angle)) check_finite_number(L, m.qualified_name, angle);
  write_node2d_rotation(*n2d(v), angle);
  return 1;
}
int node2d_scale_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 s = n2d(v)->scale();
  return push_vec2_table(L, s.x, s.y);
}
int node2d_scale_set(lua_State* L, void*, const NodeView& v, const NodeClassMember& m) {
  write_node2d_scale(*n2d(v), check_finite_vec2_arg(L, 3, m.qualified_name));
  return 1;
}
// The one write path for both the C setter and the fast path, so a change here reaches both. The
// hook runs after the node has its new position, so that it can read it from the node.
void write_node2d_position(Node2D& node, Vec2 position) {
  node.set_position(position);
  g_sync_2d(node);
}
void write_node2d_rotation(Node2D& node, float rotation) {
  node.set_rotation(rotation);
  g_sync_2d(node);
}
// Scale does not go through the physics hook; only position and rotation writes call it.
void write_node2d_scale(Node2D& node, Vec2 scale) { node.set_scale(scale); }

namespace {

// Takes the origin of the composed transform, so the result includes the parents, unlike position.
// It is computed on each read.
int node2d_global_position_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Transform2D t = n2d(v)->get_global_transform();
  return push_vec2_table(L, t.origin.x, t.origin.y);
}

int node2d_sorting_layer_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const SortingLayerTable& table = sorting_layers();
  int32_t index = n2d(v)->effective_sorting_layer();
  // An index past the end falls back to the table's default: with 3 layers and a default of 1,
  // index 5 reads as the name of layer 1.
  if (index >= static_cast<int32_t>(table.layers.size())) index = table.default_index;
  // Catches what the fallback cannot repair: a negative index, or a default that is itself outside
  // the table, as any index is when the table is empty. The getter then still answers with a
  // string.
  if (index < 0 || index >= static_cast<int32_t>(table.layers.size())) {
    lua_pushstring(L, "default");
    return 1;
  }
  const std::string& name = table.layers[static_cast<size_t>(index)].name;
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}
int node2d_sorting_layer_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string name = read_string_arg(L, 3);
  // The node stores the index, not the name. A negative result means the name is not in the table,
  // and the error is raised before the node changes.
  const int32_t index = sorting_layers().index_of(name);
  if (index < 0) {
    raise_script_error(L,
                       "sorting_layer: unknown layer '%s' (declare it in project.json sorting_layers, or use a "
                       "SortingLayer.* constant)",
                       name.c_str());
  }
  n2d(v)->set_sorting_layer(index);
  return 1;
}

// The position in this array is the value stored on the node, and both the getter and the setter
// rely on it. Reordering the names would change what stored values mean; adding one also needs the
// two limits of 3 and the declared type raised to match.
const char* const kFilterNames[] = {"inherit", "linear", "nearest"};

int node2d_texture_filter_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const uint8_t f = n2d(v)->texture_filter();
  // A stored value of 3 or more reads as "inherit" instead of indexing past the array.
  lua_pushstring(L, kFilterNames[f < 3 ? f : 0]);
  return 1;
}
int node2d_texture_filter_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string name = read_string_arg(L, 3);
  for (uint8_t i = 0; i < 3; ++i) {
    // The match is exact and case-sensitive: "Linear" is refused.
    if (name == kFilterNames[i]) {
      n2d(v)->set_texture_filter(i);
      return 1;
    }
  }
  raise_script_error(L, "texture_filter must be 'inherit', 'linear' or 'nearest', got '%s'", name.c_str());
}

// ---- Sprite2D -----------------------------------------------------------------

Sprite2D* spr(const NodeView& v) { return v.casts.as_sprite2d; }

int sprite_modulate_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, spr(v)->modulate);
}
// The sprite's own values are stored as written (a non-finite number too):
// the draw skips a sprite whose quad or colour is not finite.
int sprite_modulate_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  spr(v)->modulate = read_color_arg(L, 3);
  return 1;
}
int sprite_pivot_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_vec2_table(L, spr(v)->pivot.x, spr(v)->pivot.y);
}
int sprite_pivot_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  spr(v)->pivot = read_vec2_table_arg(L, 3);
  return 1;
}
int sprite_offset_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_vec2_table(L, spr(v)->offset.x, spr(v)->offset.y);
}
int sprite_offset_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  spr(v)->offset = read_vec2_table_arg(L, 3);
  return 1;
}
int sprite_region_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_sprite_region(L, *spr(v));
}
int sprite_region_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  float f[4];
  read_rect_arg(L, 3, f);
  // The four numbers go in the order they were read, through set_region and not straight into a
  // field as pivot and offset do.
  spr(v)->set_region(Rect2{f[0], f[1], f[2], f[3]});
  return 1;
}
int sprite_material_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // Pushes exactly one value in both cases, a handle or nil, so the count of 1 below holds.
  push_material_handle(L, *spr(v));
  return 1;
}
int sprite_sprite_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_sprite_id(L, *spr(v));
}
int sprite_sprite_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Sprite2D* s = spr(v);
  // nil, or an id no atlas shows: the texture and the id go, the region stays
  // (as with a texture write).
  if (is_absent(L, 3)) {
    s->texture = nullptr;
    s->sprite_id.clear();
    return 1;
  }
  const std::string id = read_string_arg(L, 3);
  // Tested only after the nil case, so a sprite can be cleared without a loader, while a lookup
  // needs one.
  if (!g_loader) raise_script_error(L, "sprite setter: SceneLoader not registered");
  SceneLoader::FoundSprite found;
  const bool known = g_loader->find_sprite(id, found);
  // Two failures share this branch: an id that was not found, and one that was found but has no
  // texture. The log call receives known so that it can tell them apart.
  if (!known || !found.texture) {
    // Not a script error: the sprite shows nothing and the line says why.
    log_missing_atlas_sprite(known, id, std::string());
    // Without this the sprite would keep showing its previous picture after a write that named
    // another one.
    s->texture = nullptr;
    s->sprite_id.clear();
    return 1;
  }
  take_atlas_sprite(found, id, *s);
  return 1;
}
// What came from an atlas sprite goes with any texture write.
void clear_atlas_reference(Sprite2D& s) {
  // These values describe a picture cut from an atlas page. Left in place, they would apply the
  // old sprite's trim, size, pivot and rotation to a texture they were not measured on.
  s.sprite_id.clear();
  s.trim_offset = {};
  s.source_size = {};
  s.has_atlas_pivot = false;
  s.rotated = false;
}

int sprite_texture_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Sprite2D* s = spr(v);
  if (is_absent(L, 3)) {
    // The region stays.
    s->texture = nullptr;
    clear_atlas_reference(*s);
    return 1;
  }
  const std::string path = read_string_arg(L, 3);
  if (!g_loader) raise_script_error(L, "texture setter: SceneLoader not registered");
  // A texture that cannot be loaded is logged by the loader and the sprite
  // shows nothing: an old atlas page under a cleared sprite id would be a
  // picture nothing names.
  s->texture = g_loader->load_texture_by_path(path);
  // The old region was measured on the old texture, so it is reset once a new one is in place. A
  // failed load keeps the region, as the nil write does.
  if (s->texture) s->set_region(Rect2{});
  // Runs after a failed load too, so the sprite id does not go on naming a picture that is gone.
  clear_atlas_reference(*s);
  return 1;
}

// ---- AnimatedSprite2D ---------------------------------------------------------

AnimatedSprite2D* anim(const NodeView& v) { return v.casts.as_animated_sprite2d; }

int anim_animation_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string& a = anim(v)->animation;
  lua_pushlstring(L, a.data(), a.size());
  return 1;
}
int anim_animation_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // A write to animation takes the same route as calling play with a name; it does not just
  // replace the string.
  anim(v)->play(read_string_arg(L, 3));
  return 1;
}

int anim_play(lua_State* L) {
  // The limit leaves out the receiver: play takes at most a name.
  check_max_method_args(L, 1);
  const NodeView view = check_node_receiver(L, "AnimatedSprite2D.play");
  AnimatedSprite2D* a = view.casts.as_animated_sprite2d;
  // The receiver check accepts any node, and a script can take play from one node and call it on
  // another. A plain Sprite2D has a null cast here and is refused before it is used.
  if (!a) raise_script_error(L, "%s: receiver is not a %s", "AnimatedSprite2D.play", "AnimatedSprite2D");
  if (is_absent(L, 2)) {
    // Resumes the current animation, no reset (an unknown name advances nothing).
    if (!a->animation.empty()) a->playing = true;
    return 0;
  }
  a->play(read_string_arg(L, 2));
  return 0;
}

// ---- ParallaxLayer ----------------------------------------------------------------

ParallaxLayer* para(const NodeView& v) { return dynamic_cast<ParallaxLayer*>(v.node); }

// One body serves several Vec2 fields. The field is a template argument, not a runtime value, so
// each instantiation is an ordinary function whose address raw_prop can store.
template <Vec2 ParallaxLayer::*Field>
int para_vec_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = para(v)->*Field;
  return push_vec2_table(L, p.x, p.y);
}
template <Vec2 ParallaxLayer::*Field>
int para_vec_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  para(v)->*Field = read_vec2_table_arg(L, 3);
  return 1;
}
// repeat_size is written through its setter, so it does not use the template that stores straight
// into the field; its getter still does.
int para_repeat_size_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  para(v)->set_repeat_size(read_vec2_table_arg(L, 3));
  return 1;
}

}  // namespace

// Ownership stays with the caller: nothing here deletes the loader. It must outlive its use by the
// setters, or be replaced with null, after which they raise an error instead of reaching it.
void set_node_members_loader(SceneLoader* loader) { g_loader = loader; }
SceneLoader* node_members_loader() { return g_loader; }
void set_node2d_physics_sync(Node2DPhysicsSync fn) { g_sync_2d = fn ? fn : no_2d_sync; }

void register_node2d_members() {
  NodeClassBind b("Node2D", "Node", [](const NodeView& v) -> void* { return v.casts.as_node2d; });
  const char* vec2 = "{ x: number, y: number }";
  // Position, rotation and scale must stay raw props with exactly these accessors. The fast path
  // compares the registered functions with its own table and, on a mismatch, leaves the member to
  // the slower C path.
  b.raw_prop("position", vec2, node2d_position_get, node2d_position_set);
  b.raw_prop("rotation", "number", node2d_rotation_get, node2d_rotation_set);
  b.raw_prop("scale", vec2, node2d_scale_get, node2d_scale_set);
  {
    // Filled in by hand instead of through raw_prop, so that the entry can carry its own message
    // pointing the script to position. The getter is kept as an untyped pointer that
    // raw_prop_get_thunk calls, so its signature must stay that of the other raw getters.
    NodeClassMember e;
    e.push = raw_prop_get_thunk;
    e.getter = reinterpret_cast<void*>(&node2d_global_position_get);
    e.read_only_message = "global_position is read-only (write to position instead)";
    b.prop("global_position", e, vec2, true);
  }
  b.raw_prop("sorting_layer", "string", node2d_sorting_layer_get, node2d_sorting_layer_set);
  // The unary plus turns each captureless lambda into a plain function pointer, the form the typed
  // registrations take.
  b.typed_prop<Node2D, int32_t>(
      "order_in_layer", +[](Node2D* n) { return n->order_in_layer(); },
      +[](Node2D* n, int32_t v) { n->set_order_in_layer(v); });
  // Needs a method of its own because -1 cannot be written through sorting_layer, which takes a
  // name and refuses negative indices.
  b.typed_method<Node2D, void>("reset_sorting_layer", {}, +[](Node2D* n) { n->set_sorting_layer(-1); });
  b.typed_prop<Node2D, int32_t>(
      "canvas_layer", +[](Node2D* n) { return n->canvas_layer(); },
      +[](Node2D* n, int32_t v) { n->set_canvas_layer(v); });
  // Values out of range are adjusted without an error: 1.5 is stored as 1 and -0.2 as 0.
  b.typed_prop<Node2D, float>(
      "opacity", +[](Node2D* n) { return n->opacity(); },
      // Every number is clamped into [0, 1]; fmax drops a NaN to 0.
      +[](Node2D* n, float v) { n->set_opacity(std::fmin(1.0f, std::fmax(0.0f, v))); });
  // The declared type repeats the strings of kFilterNames and must be changed together with them.
  b.raw_prop("texture_filter", "\"inherit\" | \"linear\" | \"nearest\"", node2d_texture_filter_get,
             node2d_texture_filter_set);
}

void register_parallax_members() {
  NodeClassBind b("ParallaxLayer", "Sprite2D", [](const NodeView& v) -> void* { return para(v); });
  const char* vec2 = "{ x: number, y: number }";
  b.raw_prop("motion_scale", vec2, para_vec_get<&ParallaxLayer::motion_scale>,
             para_vec_set<&ParallaxLayer::motion_scale>);
  b.raw_prop("scroll_offset", vec2, para_vec_get<&ParallaxLayer::scroll_offset>,
             para_vec_set<&ParallaxLayer::scroll_offset>);
  b.raw_prop("repeat_size", vec2, para_vec_get<&ParallaxLayer::repeat_size>, para_repeat_size_set);
  b.typed_prop<ParallaxLayer, bool>(
      "repeat_mirror_x", +[](ParallaxLayer* p) { return p->repeat_mirror_x; },
      +[](ParallaxLayer* p, bool v) { p->repeat_mirror_x = v; });
  b.typed_prop<ParallaxLayer, bool>(
      "repeat_mirror_y", +[](ParallaxLayer* p) { return p->repeat_mirror_y; },
      +[](ParallaxLayer* p, bool v) { p->repeat_mirror_y = v; });
  b.raw_prop("autoscroll", vec2, para_vec_get<&ParallaxLayer::autoscroll>, para_vec_set<&ParallaxLayer::autoscroll>);
}

void register_sprite2d_members() {
  NodeClassBind b("Sprite2D", "Node2D", [](const NodeView& v) -> void* { return v.casts.as_sprite2d; });
  const char* vec2 = "{ x: number, y: number }";
  b.raw_prop("modulate", color_luau_type(), sprite_modulate_get, sprite_modulate_set);
  b.raw_prop("pivot", vec2, sprite_pivot_get, sprite_pivot_set);
  b.typed_prop<Sprite2D, bool>(
      "centered", +[](Sprite2D* s) { return s->centered(); }, +[](Sprite2D* s, bool v) { s->set_centered(v); });
  b.raw_prop("offset", vec2, sprite_offset_get, sprite_offset_set);
  b.typed_prop<Sprite2D, bool>(
      "flip_h", +[](Sprite2D* s) { return s->flip_h; }, +[](Sprite2D* s, bool v) { s->flip_h = v; });
  b.typed_prop<Sprite2D, bool>(
      "flip_v", +[](Sprite2D* s) { return s->flip_v; }, +[](Sprite2D* s, bool v) { s->flip_v = v; });
  b.raw_prop("region", "{ number }", sprite_region_get, sprite_region_set);
  b.raw_prop("sprite", "string?", sprite_sprite_get, sprite_sprite_set);
  // Registered without a getter: texture can be assigned, but there is no function here to read it
  // back. material below is the reverse, with a getter and no setter.
  b.raw_prop("texture", "string?", nullptr, sprite_texture_set);
  b.raw_prop("material", "MaterialHandle?", sprite_material_get, nullptr);
}

void register_animated_sprite2d_members() {
  NodeClassBind b("AnimatedSprite2D", "Sprite2D",
                  [](const NodeView& v) -> void* { return v.casts.as_animated_sprite2d; });
  b.raw_prop("animation", "string", anim_animation_get, anim_animation_set);
  // Goes straight to the field and leaves playing as it was, so a script can set the frame of a
  // stopped sprite without starting it.
  b.typed_prop<AnimatedSprite2D, int32_t>(
      "frame", +[](AnimatedSprite2D* a) { return a->frame; }, +[](AnimatedSprite2D* a, int32_t v) { a->frame = v; });
  b.typed_prop<AnimatedSprite2D, bool>(
      "playing", +[](AnimatedSprite2D* a) { return a->playing; },
      +[](AnimatedSprite2D* a, bool v) { a->playing = v; });
  b.typed_prop<AnimatedSprite2D, float>(
      "speed_scale", +[](AnimatedSprite2D* a) { return a->speed_scale; },
      +[](AnimatedSprite2D* a, float v) { a->speed_scale = v; });
  // Registered raw because the name is optional and its absence has a meaning: play() resumes,
  // while play(name) passes the name on.
  b.raw_method("play", anim_play, "(self, name: string?): ()");
  // Only clears the flag. The animation and its frame stay, so a later play() without a name
  // continues from there.
  b.typed_method<AnimatedSprite2D, void>("stop", {}, +[](AnimatedSprite2D* a) { a->playing = false; });
}

void register_node_members() {
  // The empty base name marks the root of the class chain, and the cast hands back the node
  // itself, so these members suit a node of any class.
  NodeClassBind b("Node", "", [](const NodeView& v) -> void* { return v.node; });
  b.typed_prop<Node, std::string>(
      "name", +[](Node* n) { return n->name(); }, +[](Node* n, std::string v) { n->set_name(std::move(v)); });
  // Both lookups share resolve_path and differ only on a miss: get_node raises an error and
  // get_node_or_null returns nil. A bad receiver or a path that is not a string raises in both.
  b.raw_method("get_node", node_get_node, "(self, path: string): any");
  b.raw_method("get_node_or_null", node_get_node_or_null, "(self, path: string): any");
  b.raw_method("get_children", node_get_children, "(self): {any}");
  b.typed_method<Node, void>("queue_free", {}, node_queue_free);
  // The three signal members take any number of arguments, which a fixed typed signature cannot
  // express, so they are raw and read the stack themselves.
  b.raw_method("connect", node_member_connect, "(self, ...: any): ...any");
  b.raw_method("disconnect", node_member_disconnect, "(self, ...: any): ...any");
  b.raw_method("emit", node_member_emit, "(self, ...: any): ...any");
}

}  // namespace game
