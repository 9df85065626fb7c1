// Members of the 3D boards: what a Sprite3D shows (colour, pivot, region,
// atlas sprite or texture, size in the world), how it is cut out, turned and
// filtered, and the clip and frame of an AnimatedSprite3D. Every write is
// checked first; a refused write leaves the board as it was.
#include <cmath>
#include <string>

#include "loader/scene_loader.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/materials/node_material_checks_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_members.h"
#include "script/api/members/sprite_source_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

Sprite3D* board(const NodeView& v) { return dynamic_cast<Sprite3D*>(v.node); }
AnimatedSprite3D* animated(const NodeView& v) { return dynamic_cast<AnimatedSprite3D*>(v.node); }

const ValueCheck kPixelSize{ValueCheck::kAbove, 0.0, 0.0, false, "Sprite3D.pixel_size (metres per texel)", nullptr};
const ValueCheck kAlphaThreshold{ValueCheck::kInterval, 0.0, 1.0, false, "Sprite3D.alpha_threshold", nullptr};

// The atlas sprite goes with everything it brought; the texture stays unless
// the caller drops it too.
void clear_atlas_sprite(Sprite3D& s) {
  s.sprite_id.clear();
  s.set_region(Rect2{});
}

int modulate_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, board(v)->modulate);
}
int modulate_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  board(v)->modulate = read_color_arg(L, 3);
  return 1;
}

template <Vec2 Sprite3D::*Field>
int vec2_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = board(v)->*Field;
  return push_vec2_table(L, p.x, p.y);
}
// Stored as written; a board whose numbers are not finite is not drawn.
template <Vec2 Sprite3D::*Field>
int vec2_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  board(v)->*Field = read_vec2_table_arg(L, 3);
  return 1;
}

int region_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_sprite_region(L, *board(v));
}
int region_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  write_sprite_region(L, 3, *board(v));
  return 1;
}

int sprite_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_sprite_id(L, *board(v));
}

int sprite_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Sprite3D* s = board(v);
  if (is_absent(L, 3)) {
    s->texture = nullptr;
    clear_atlas_sprite(*s);
    return 1;
  }
  const std::string id = read_string_arg(L, 3);
  SceneLoader* loader = node_members_loader();
  if (!loader) raise_script_error(L, "Sprite3D.sprite setter: SceneLoader not registered");
  const std::string refusal = check_board_normal_map(s->name(), s->normal_texture.get(), nullptr, true);
  if (!refusal.empty()) raise_script_error(L, "Sprite3D.sprite = '%s': %s", id.c_str(), refusal.c_str());
  SceneLoader::FoundSprite found;
  const bool known = loader->find_sprite(id, found);
  if (!known || !found.texture) {
    // Not a script error: the board shows nothing and the line says why.
    log_missing_atlas_sprite(known, id, s->name());
    s->texture = nullptr;
    clear_atlas_sprite(*s);
    return 1;
  }
  take_atlas_sprite(found, id, *s);
  return 1;
}

int texture_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  Sprite3D* s = board(v);
  if (is_absent(L, 3)) {
    s->texture = nullptr;
    clear_atlas_sprite(*s);
    return 1;
  }
  const std::string path = read_string_arg(L, 3);
  SceneLoader* loader = node_members_loader();
  if (!loader) raise_script_error(L, "Sprite3D.texture setter: SceneLoader not registered");
  // A texture that fails to load is logged by the loader and shows nothing.
  const Texture* t = loader->load_texture_by_path(path);
  if (t) {
    const std::string refusal = check_board_normal_map(s->name(), s->normal_texture.get(), t, false);
    if (!refusal.empty()) raise_script_error(L, "Sprite3D.texture = '%s': %s", path.c_str(), refusal.c_str());
  }
  clear_atlas_sprite(*s);
  s->texture = t;
  return 1;
}

// An enumerated row: the stored byte is a value `count` names; the name
// function reads any byte (one past the names as the default name).
struct EnumRow {
  uint8_t Sprite3D::*field;
  const char* (*name)(uint8_t value);
  uint8_t count;
  const char* message;  // one %s for the refused text
};

constexpr EnumRow kAlphaCut{&Sprite3D::alpha_cut, &alpha_cut_mode_name, 2,
                            "Sprite3D.alpha_cut must be 'discard' or 'disabled', got '%s'"};
constexpr EnumRow kBillboard{&Sprite3D::billboard, &billboard_mode_name, 3,
                             "Sprite3D.billboard must be 'disabled', 'enabled' or 'y_axis', got '%s'"};
constexpr EnumRow kFilter{&Sprite3D::texture_filter, &texture_filter_name, 2,
                          "Sprite3D.texture_filter must be 'nearest' or 'linear', got '%s'"};

template <const EnumRow& Row>
int enum_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, Row.name(board(v)->*Row.field));
  return 1;
}
template <const EnumRow& Row>
int enum_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string text = read_string_arg(L, 3);
  for (uint8_t i = 0; i < Row.count; ++i) {
    if (text == Row.name(i)) {
      board(v)->*Row.field = i;
      return 1;
    }
  }
  raise_script_error(L, Row.message, text.c_str());
}

int priority_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushnumber(L, board(v)->render_priority);
  return 1;
}
// The priority travels as a signed byte in the transparent sort key.
int priority_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const double value = luau::luaL_checknumber(L, 3);
  if (!(value >= -128.0 && value <= 127.0) || value != std::floor(value)) {
    raise_script_error(L,
                       "Sprite3D.render_priority must be an integer in [-128, 127] (lower draws first among "
                       "transparent 3D draws, got %f)",
                       value);
  }
  board(v)->render_priority = static_cast<int32_t>(value);
  return 1;
}

// ---- AnimatedSprite3D ----------------------------------------------------------

int animation_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string& a = animated(v)->animation;
  lua_pushlstring(L, a.data(), a.size());
  return 1;
}
// Plays a clip the frames know; any other name changes nothing (play itself
// would empty the current name and stop).
void play_known(AnimatedSprite3D* a, std::string name) {
  const auto it = a->find_animation(name);
  if (it == a->animations.end() || it->second.frames.empty()) return;
  a->play(name);
}

int animation_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  play_known(animated(v), std::string(s, len));
  return 1;
}

// A frame is an index: 1.5 names no frame, so it is refused rather than
// truncated to 1.
const ValueCheck kFrame{ValueCheck::kInteger, -2147483648.0, 2147483647.0, false, "AnimatedSprite3D.frame", nullptr};

// The index only, as on the 2D sprite: the board shows it at the next step
// that moves the clock, and one outside the clip is brought back then.
void set_frame(AnimatedSprite3D* a, int32_t frame) { a->frame = frame; }

int play(lua_State* L) {
  const char* name = "AnimatedSprite3D.play";
  check_max_method_args(L, 1);
  const NodeView view = check_node_receiver(L, name);
  AnimatedSprite3D* a = animated(view);
  if (!a) raise_script_error(L, "%s: receiver is not a %s", name, "AnimatedSprite3D");
  if (is_absent(L, 2)) {
    // Resumes the current clip, no reset (an unknown name advances nothing).
    if (!a->animation.empty()) a->playing = true;
    return 0;
  }
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 2, &len);
  play_known(a, std::string(s, len));
  return 0;
}

}  // namespace

void register_sprite3d_members() {
  {
    NodeClassBind b("Sprite3D", "Node3D", [](const NodeView& v) -> void* { return board(v); });
    const char* vec2 = "{ x: number, y: number }";
    b.raw_prop("modulate", color_luau_type(), modulate_get, modulate_set);
    b.raw_prop("pivot", vec2, vec2_get<&Sprite3D::pivot>, vec2_set<&Sprite3D::pivot>);
    b.typed_prop<Sprite3D, bool>(
        "centered", +[](Sprite3D* s) { return s->centered(); }, +[](Sprite3D* s, bool on) { s->set_centered(on); });
    b.raw_prop("offset", vec2, vec2_get<&Sprite3D::offset>, vec2_set<&Sprite3D::offset>);
    b.typed_prop<Sprite3D, bool>(
        "flip_h", +[](Sprite3D* s) { return s->flip_h; }, +[](Sprite3D* s, bool on) { s->flip_h = on; });
    b.typed_prop<Sprite3D, bool>(
        "flip_v", +[](Sprite3D* s) { return s->flip_v; }, +[](Sprite3D* s, bool on) { s->flip_v = on; });
    b.raw_prop("region", "{ number }", region_get, region_set);
    b.raw_prop("sprite", "string?", sprite_get, sprite_set);
    b.raw_prop("texture", "string?", nullptr, texture_set);
    b.typed_prop<Sprite3D, float>(
        "pixel_size", +[](Sprite3D* s) { return s->pixel_size(); },
        +[](Sprite3D* s, float value) { s->set_pixel_size(value); }, &kPixelSize);
    b.raw_prop("alpha_cut", "\"discard\" | \"disabled\"", enum_get<kAlphaCut>, enum_set<kAlphaCut>);
    b.typed_prop<Sprite3D, float>(
        "alpha_threshold", +[](Sprite3D* s) { return s->alpha_threshold; },
        +[](Sprite3D* s, float value) { s->alpha_threshold = value; }, &kAlphaThreshold);
    b.typed_prop<Sprite3D, bool>(
        "transparent", +[](Sprite3D* s) { return s->transparent; }, +[](Sprite3D* s, bool on) { s->transparent = on; });
    b.raw_prop("billboard", "\"disabled\" | \"enabled\" | \"y_axis\"", enum_get<kBillboard>, enum_set<kBillboard>);
    b.typed_prop<Sprite3D, bool>(
        "double_sided", +[](Sprite3D* s) { return s->double_sided; },
        +[](Sprite3D* s, bool on) { s->double_sided = on; });
    b.raw_prop("texture_filter", "\"nearest\" | \"linear\"", enum_get<kFilter>, enum_set<kFilter>);
    b.raw_prop("render_priority", "number", priority_get, priority_set);
  }
  NodeClassBind b("AnimatedSprite3D", "Sprite3D", [](const NodeView& v) -> void* { return animated(v); });
  b.raw_prop("animation", "string", animation_get, animation_set);
  b.typed_prop<AnimatedSprite3D, int32_t>(
      "frame", +[](AnimatedSprite3D* a) { return a->frame; }, set_frame, &kFrame);
  b.typed_prop<AnimatedSprite3D, bool>(
      "playing", +[](AnimatedSprite3D* a) { return a->playing; }, +[](AnimatedSprite3D* a, bool on) { a->playing = on; });
  b.typed_prop<AnimatedSprite3D, float>(
      "speed_scale", +[](AnimatedSprite3D* a) { return a->speed_scale; },
      +[](AnimatedSprite3D* a, float value) { a->speed_scale = value; });
  b.raw_method("play", play, "(self, name: string?): ()");
  b.typed_method<AnimatedSprite3D, void>("stop", {}, +[](AnimatedSprite3D* a) { a->playing = false; });
}

}  // namespace game
