// The rows a Sprite3D board and a MeshInstance3D share: how they are lit
// (a board's shading, a mesh's cast shadow), their render layers, blend
// mode, UV motion, fog opt-out and the four lit material numbers. A lit
// number or a shading change is tried on a copy first: a board or mesh
// that is not lit per pixel cannot take a normal map, a highlight or a wet
// response, and the refusal says which switch to flip first.
#include <cmath>
#include <string>

#include "renderer/rendering_settings.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/node_material_checks_3d.h"
#include "scene3d/boards/sprite_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// The dynamic_cast yields null for a node of another class, and board_cast and mesh_cast hand that
// same null on to the binder.
Sprite3D* board(const NodeView& v) { return dynamic_cast<Sprite3D*>(v.node); }
MeshInstance3D* mesh(const NodeView& v) { return dynamic_cast<MeshInstance3D*>(v.node); }

const char* const kLayersMessage =
    "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer 1; got %f)";
// The upper bound is 2^20 - 1, the mask with all 20 bits set. Layers 1 and 20 together are 1 +
// 524288 = 524289, which is in range, while 1048576 would need a 21st bit.
const ValueCheck kLayers{ValueCheck::kMask, 0.0, 1048575.0, false, "", kLayersMessage};

// A name's index is the number shading_set stores in the board, so the order has to agree with the
// kBoardShading constants and with shading_mode_name, which turns the number back into text.
const char* const kShadingNames[] = {"unshaded", "flat", "per_pixel"};
// The index is the stored blend_mode: blend_set writes it and blend_get looks it up, so reordering
// the names changes what existing values mean.
const char* const kBlendNames[] = {"normal", "additive", "multiply", "screen"};

// What the shared rows of either class act on, found from the node itself.
struct SurfaceTarget {
  // While this is null the pointers below are null too, so it has to be tested before they are
  // followed on a node of unknown class.
  const char* class_name = nullptr;  // null: neither class
  MeshInstance3D* mesh = nullptr;
  uint8_t shading = kBoardShadingPerPixel;
  // Changing this copy leaves the node untouched, which lets number_set try a value before
  // committing it through the pointers.
  NormalMapBinding3D lit;  // a copy of the material numbers and the normal map
  uint32_t* blend_mode = nullptr;
  Vec2* uv_offset = nullptr;
  Vec2* uv_scroll = nullptr;
  bool* disable_fog = nullptr;
  uint8_t* cast_shadow = nullptr;
  // The slot order here is shared with lit_slot, kNumberRanges and the template arguments in
  // bind_number_rows; all four must change together.
  float* numbers[4] = {};  // normal_scale, specular, roughness, wet_response
};

// Gathers the class differences in one place so the rows below need no branches of their own. The
// pointers lead into the node itself, so a target is built anew for each call and must not outlive
// the node.
SurfaceTarget surface_target(Node* node) {
  SurfaceTarget t;
  if (auto* s = dynamic_cast<Sprite3D*>(node)) {
    BoardSurface3D& b = s->board;
    t.class_name = "Sprite3D";
    t.shading = b.shading;
    // The values are given by position, so they must follow the field order of NormalMapBinding3D;
    // two swapped floats would still compile.
    t.lit = {s->normal_texture, b.normal_scale, b.specular, b.roughness, b.wet_response};
    t.blend_mode = &b.blend_mode;
    t.uv_offset = &b.uv_offset;
    t.uv_scroll = &b.uv_scroll;
    t.disable_fog = &b.disable_fog;
    t.cast_shadow = &s->cast_shadow;
    t.numbers[0] = &b.normal_scale;
    t.numbers[1] = &b.specular;
    t.numbers[2] = &b.roughness;
    t.numbers[3] = &b.wet_response;
  } else if (auto* m = dynamic_cast<MeshInstance3D*>(node)) {
    MeshMaterialSettings3D& mat = m->material;
    t.class_name = "MeshInstance3D";
    t.mesh = m;
    // A mesh has only an unshaded flag, so it maps to two of the three board modes and is never
    // reported as flat.
    t.shading = mat.unshaded ? kBoardShadingUnshaded : kBoardShadingPerPixel;
    t.lit = {mat.normal_texture, mat.normal_scale, mat.specular, mat.roughness, mat.wet_response};
    t.blend_mode = &mat.blend_mode;
    t.uv_offset = &mat.uv_offset;
    t.uv_scroll = &mat.uv_scroll;
    t.disable_fog = &mat.disable_fog;
    t.cast_shadow = &mat.cast_shadow;
    t.numbers[0] = &mat.normal_scale;
    t.numbers[1] = &mat.specular;
    t.numbers[2] = &mat.roughness;
    t.numbers[3] = &mat.wet_response;
  }
  return t;
}

// Gives a reference into the trial copy, so assigning to the result edits that copy. Any slot
// other than 0, 1 or 2 lands on wet_response.
float& lit_slot(NormalMapBinding3D& lit, int slot) {
  return slot == 0 ? lit.normal_scale : slot == 1 ? lit.specular : slot == 2 ? lit.roughness : lit.wet_response;
}

// ---- shading, cast shadow, layers ---------------------------------------------

int shading_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, shading_mode_name(board(v)->board.shading));
  return 1;
}
int shading_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string text = read_string_arg(L, 3);
  // Stays -1 when no name matches. The comparison is exact, so 'Flat' is refused.
  int mode = -1;
  for (int i = 0; i < 3; ++i) {
    if (text == kShadingNames[i]) mode = i;
  }
  if (mode < 0) {
    raise_script_error(L, "Sprite3D.shading must be 'flat', 'per_pixel' or 'unshaded', got '%s'", text.c_str());
  }
  // The board's present numbers and normal map are tested against the requested mode, before it is
  // stored. A refusal raises an error, so the board keeps its old shading.
  const SurfaceTarget t = surface_target(v.node);
  const std::string refusal = check_lit_material_keys(t.lit, static_cast<uint8_t>(mode), "Sprite3D");
  if (!refusal.empty()) raise_script_error(L, "Sprite3D.shading = '%s': %s", text.c_str(), refusal.c_str());
  board(v)->board.shading = static_cast<uint8_t>(mode);
  return 1;
}

int cast_shadow_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushstring(L, on_off_name(*surface_target(v.node).cast_shadow));
  return 1;
}
template <const char* ClassName>
int cast_shadow_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const std::string text = read_string_arg(L, 3);
  // Only the two exact words pass, and the test comes before the write, so a bad value leaves the
  // flag as it was.
  if (text != "on" && text != "off") {
    raise_script_error(L, "%s.cast_shadow must be 'on' or 'off', got '%s'", ClassName, text.c_str());
  }
  *surface_target(v.node).cast_shadow = text == "on" ? 1 : 0;
  return 1;
}

// These are named arrays because a string literal cannot be a template argument; the setters take
// them as ClassName to put the right class in their errors.
constexpr char kSprite3DName[] = "Sprite3D";
constexpr char kMesh3DName[] = "MeshInstance3D";

// The cast_shadow row finds its field through surface_target, while layers reads render_layers
// straight from Obj, so Obj must be the class that the binder's cast function returns.
template <class Obj, const char* ClassName>
void bind_light_rows(NodeClassBind& b) {
  b.raw_prop("cast_shadow", "\"on\" | \"off\"", cast_shadow_get, cast_shadow_set<ClassName>);
  b.typed_prop<Obj, uint32_t>(
      "layers", +[](Obj* o) { return o->render_layers; }, +[](Obj* o, uint32_t mask) { o->render_layers = mask; },
      &kLayers);
}

// ---- blend mode, UV motion, fog -------------------------------------------------

int blend_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const uint32_t mode = *surface_target(v.node).blend_mode;
  // A stored number outside the table reads as "normal" instead of indexing past its end: 7
  // becomes index 0.
  lua_pushstring(L, kBlendNames[mode <= 3 ? mode : 0]);
  return 1;
}
template <const char* ClassName>
int blend_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  size_t len = 0;
  const char* s = luau::luaL_checklstring(L, 3, &len);
  // Built with the explicit length, so a string with a zero byte after "normal" keeps its full
  // size and does not match.
  const std::string text(s, len);
  for (uint32_t i = 0; i < 4; ++i) {
    if (text == kBlendNames[i]) {
      *surface_target(v.node).blend_mode = i;
      return 1;
    }
  }
  // Reached only when no name matched; a match has already stored its index and returned.
  raise_script_error(L, "%s.blend_mode must be 'normal', 'additive', 'multiply' or 'screen', got '%s'", ClassName,
                     text.c_str());
}

// Field selects which Vec2 pointer of the target to use, so one getter serves both uv_offset and
// uv_scroll. The .* picks the pointer and the outer * follows it into the node.
template <Vec2* SurfaceTarget::*Field>
int uv_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = *(surface_target(v.node).*Field);
  return push_vec2_table(L, p.x, p.y);
}
template <Vec2* SurfaceTarget::*Field>
int uv_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const Vec2 p = read_xy_table_arg(L, 3);
  // One NaN or infinity on either axis refuses the whole pair, so the field never ends up half
  // updated.
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    raise_script_error(L, "uv_offset / uv_scroll must be finite UV numbers, got (%f, %f)", static_cast<double>(p.x),
                       static_cast<double>(p.y));
  }
  *(surface_target(v.node).*Field) = p;
  return 1;
}

int fog_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushboolean(L, *surface_target(v.node).disable_fog);
  return 1;
}
// luaL_checkboolean raises an error for anything but a boolean, so nil or 0 is not taken as a
// truth value.
int fog_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  *surface_target(v.node).disable_fog = luau::luaL_checkboolean(L, 3) != 0;
  return 1;
}

template <const char* ClassName>
void bind_blend_rows(NodeClassBind& b) {
  const char* vec2 = "{ x: number, y: number }";
  b.raw_prop("blend_mode", "\"normal\" | \"additive\" | \"multiply\" | \"screen\"", blend_get, blend_set<ClassName>);
  b.raw_prop("uv_offset", vec2, uv_get<&SurfaceTarget::uv_offset>, uv_set<&SurfaceTarget::uv_offset>);
  b.raw_prop("uv_scroll", vec2, uv_get<&SurfaceTarget::uv_scroll>, uv_set<&SurfaceTarget::uv_scroll>);
  b.raw_prop("disable_fog", "boolean", fog_get, fog_set);
}

// ---- material numbers ---------------------------------------------------------------

struct NumberRange {
  // The name and hint go into the error text, and the name also goes to the mesh's shading model
  // check. Both bounds are inclusive.
  const char* name;
  double lo;
  double hi;
  const char* hint;
};
// Indexed by Slot, so the rows must stay in the order of SurfaceTarget::numbers.
constexpr NumberRange kNumberRanges[] = {
    {"normal_scale", -16.0, 16.0, "1 = the map as drawn, negative inverts it"},
    {"specular", 0.0, 1.0, "0 = no highlight"},
    {"roughness", 0.0, 1.0, "0 = a tight highlight, 1 = spread out"},
    {"wet_response", 0.0, 1.0, "how much Environment.wetness reaches it"},
};

// One getter and setter serve both classes; any other node reads 0 and
// ignores writes.
template <int Slot>
int number_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  const SurfaceTarget t = surface_target(v.node);
  lua_pushnumber(L, t.class_name ? *t.numbers[Slot] : 0.0f);
  return 1;
}
// Runs three tests in turn: the range, the shading model for a mesh, then the lit material keys.
// The first to fail is the one reported, and the node is written only after all have passed.
template <int Slot>
int number_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  SurfaceTarget t = surface_target(v.node);
  if (!t.class_name) return 1;
  const NumberRange& r = kNumberRanges[Slot];
  const double value = luau::luaL_checknumber(L, 3);
  // The test uses the double, before narrowing: 1.00000001 is refused for specular although it
  // would round to exactly 1 as a float.
  if (!std::isfinite(value) || value < r.lo || value > r.hi) {
    raise_script_error(L, "%s.%s must be a finite number in [%g, %g] (%s), got %f", t.class_name, r.name, r.lo, r.hi,
                       r.hint, value);
  }
  // Boards skip this test, which looks at the mesh and the project-wide shading model rather than
  // at the trial copy.
  if (t.mesh) {
    const std::string refusal = check_specular_vs_shading_model(*t.mesh, r.name, project_shading_model());
    if (!refusal.empty()) raise_script_error(L, "%s", refusal.c_str());
  }
  // Only this slot of the copy changes, so the check sees the new number beside the node's other
  // current values.
  lit_slot(t.lit, Slot) = static_cast<float>(value);
  const std::string refusal = check_lit_material_keys(t.lit, t.shading, t.class_name);
  if (!refusal.empty()) raise_script_error(L, "%s", refusal.c_str());
  *t.numbers[Slot] = static_cast<float>(value);
  return 1;
}

// Each template argument picks the row's slot, and must be the index of the same name in
// kNumberRanges.
void bind_number_rows(NodeClassBind& b) {
  b.raw_prop("normal_scale", "number", number_get<0>, number_set<0>);
  b.raw_prop("specular", "number", number_get<1>, number_set<1>);
  b.raw_prop("roughness", "number", number_get<2>, number_set<2>);
  b.raw_prop("wet_response", "number", number_get<3>, number_set<3>);
}

// The conversion to void* starts from the class pointer, not from Node*, because the typed rows
// work on that class.
void* board_cast(const NodeView& v) { return board(v); }
void* mesh_cast(const NodeView& v) { return mesh(v); }

}  // namespace

// The inner braces end the Sprite3D binder before the MeshInstance3D one is made.
void register_board_mesh3d_light_members() {
  {
    NodeClassBind b("Sprite3D", "Node3D", board_cast);
    // Bound on Sprite3D alone, which is why its getter and setter go through board() without a
    // class test.
    b.raw_prop("shading", "\"flat\" | \"per_pixel\" | \"unshaded\"", shading_get, shading_set);
    bind_light_rows<Sprite3D, kSprite3DName>(b);
  }
  NodeClassBind b("MeshInstance3D", "Node3D", mesh_cast);
  bind_light_rows<MeshInstance3D, kMesh3DName>(b);
}

// Adds the same four rows to Sprite3D and to MeshInstance3D; only the class name in the blend_mode
// error differs.
void register_sprite3d_blend_members() {
  {
    NodeClassBind b("Sprite3D", "Node3D", board_cast);
    bind_blend_rows<kSprite3DName>(b);
  }
  NodeClassBind b("MeshInstance3D", "Node3D", mesh_cast);
  bind_blend_rows<kMesh3DName>(b);
}

// Both classes share the very same number functions, since those take the class name from the
// target at run time.
void register_sprite3d_material_members() {
  {
    NodeClassBind b("Sprite3D", "Node3D", board_cast);
    bind_number_rows(b);
  }
  NodeClassBind b("MeshInstance3D", "Node3D", mesh_cast);
  bind_number_rows(b);
}

}  // namespace game
