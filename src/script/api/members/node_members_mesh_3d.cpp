// Members of MeshInstance3D: the node's colour, shading switch and UV
// scale, the four numbers its project surface shader reads, and where a
// bone of its skeleton is in the world (to hang a prop on a hand or aim at
// a head). The renderer reads the material fields at the next draw.
#include <cmath>
#include <string>

#include "assets/skin_data_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/materials/node_material_checks_3d.h"
#include "scene3d/skeleton/skeleton_instance_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// Null for a node of another class. The property accessors dereference the result untested, so
// they need a receiver that mesh_cast accepts; the methods further down test it themselves.
MeshInstance3D* mesh(const NodeView& v) { return dynamic_cast<MeshInstance3D*>(v.node); }
void* mesh_cast(const NodeView& v) { return mesh(v); }

int albedo_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  return push_color_table(L, mesh(v)->material.albedo_color);
}
int albedo_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  mesh(v)->material.albedo_color = read_color_arg(L, 3);
  return 1;
}

int unshaded_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  lua_pushboolean(L, mesh(v)->material.unshaded);
  return 1;
}
// Switching the lighting off is refused while a lit-only feature is on.
int unshaded_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  MeshMaterialSettings3D& mat = mesh(v)->material;
  const bool on = luau::luaL_checkboolean(L, 3) != 0;
  // Turning the switch off needs no test, as going back to lit shading cannot clash with a feature
  // that needs light.
  if (on) {
    // Filled by position, so the order of these values has to follow the fields of
    // NormalMapBinding3D.
    const NormalMapBinding3D lit{mat.normal_texture, mat.normal_scale, mat.specular, mat.roughness,
                                 mat.wet_response};
    // Asks about the mode being requested while mat.unshaded still holds the old one. A non-empty
    // answer is the reason for refusing, and the raise leaves the material unchanged.
    const std::string refusal = check_lit_material_keys(lit, kBoardShadingUnshaded, "MeshInstance3D");
    if (!refusal.empty()) raise_script_error(L, "MeshInstance3D.unshaded = true: %s", refusal.c_str());
  }
  mat.unshaded = on;
  return 1;
}

int uv_scale_get(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  // The script gets two numbers in a table with no link to the material, so setting x on the
  // result changes nothing here; the pair has to be assigned whole.
  const Vec2 s = mesh(v)->material.uv_scale;
  return push_vec2_table(L, s.x, s.y);
}
int uv_scale_set(lua_State* L, void*, const NodeView& v, const NodeClassMember&) {
  mesh(v)->material.uv_scale = read_xy_table_arg(L, 3);
  return 1;
}

// ---- surface-shader parameters ------------------------------------------------------

constexpr int kLastShaderParam = 3;

// The receiver, which must draw with a surface shader, and its checked index.
MeshInstance3D& shader_receiver(lua_State* L, const char* fn, int& index) {
  const NodeView view = check_node_receiver(L, fn);
  MeshInstance3D* m = mesh(view);
  if (!m) raise_script_error(L, "%s: receiver is not a MeshInstance3D", fn);
  // Shader id 0 stands for no surface shader. Reading and writing parameters both pass through
  // this test, so shader_param raises on such a mesh rather than returning four numbers.
  if (m->material.shader.id == 0) {
    raise_script_error(L,
                       "%s: this MeshInstance3D's material names no surface shader \xE2\x80\x94 add \"shader\": "
                       "\"project/<name>.frag\" to its scene JSON `material` (docs/3d-general.md\xE3\x80\x8CSSHADER"
                       "\xE3\x80\x8D)",
                       fn);
  }
  const double i = luau::luaL_checknumber(L, 2);
  // Written as a negated range so that NaN, which fails both comparisons, is refused. It has to
  // come before the cast to int, which is undefined for a double outside the int range. A value
  // such as 1.5 is caught by the floor test.
  if (!(i >= 0.0 && i <= kLastShaderParam) || i != std::floor(i)) {
    raise_script_error(L, "%s: index must be an integer 0..%d (shader_params[i] in the shader), got %f", fn,
                       kLastShaderParam, i);
  }
  index = static_cast<int>(i);
  return *m;
}

int set_shader_param(lua_State* L) {
  const char* fn = "MeshInstance3D.set_shader_param";
  int index = 0;
  MeshInstance3D& m = shader_receiver(L, fn, index);
  // The four values wait here until all arguments have passed, so an infinite w does not leave x,
  // y and z already written.
  float values[4];
  for (int k = 0; k < 4; ++k) {
    // Stack slot 1 is the node and 2 the index, so x to w sit in 3 to 6; that is also why a top
    // above 6 means extra arguments.
    const double x = luau::luaL_checknumber(L, 3 + k);
    const auto f = static_cast<float>(x);
    // A number past the float range turns infinite in the shader.
    if (!std::isfinite(x) || !std::isfinite(f)) {
      raise_script_error(L, "%s: the four values must be finite numbers (x, y, z, w), got %f at %d", fn, x, k + 1);
    }
    values[k] = f;
  }
  if (lua_gettop(L) > 6) raise_script_error(L, "%s: too many arguments (expected index, x, y, z, w)", fn);
  // params is flat, with four floats to an index: index 2 fills params[8] to params[11].
  for (int k = 0; k < 4; ++k) m.material.shader.params[index * 4 + k] = values[k];
  return 0;
}

int shader_param(lua_State* L) {
  const char* fn = "MeshInstance3D.shader_param";
  int index = 0;
  const MeshInstance3D& m = shader_receiver(L, fn, index);
  if (lua_gettop(L) > 2) raise_script_error(L, "%s: too many arguments (expected index)", fn);
  // The values were stored as floats, so a script that set 0.1 reads back about 0.1000000015.
  for (int k = 0; k < 4; ++k) lua_pushnumber(L, m.material.shader.params[index * 4 + k]);
  return 4;
}

// ---- bones ------------------------------------------------------------------------------

constexpr size_t kListedBones = 24;

// Joins bone names for the error text of get_bone_global_position; bones with no name are skipped
// and do not count toward the limit.
std::string bone_list(const SkinData3D& skin) {
  std::string out;
  size_t listed = 0;
  bool more = false;
  for (const SkinBone3D& bone : skin.bones) {
    if (bone.name.empty()) continue;
    // Tested when a further named bone turns up, so exactly 24 names end without dots, and a 25th
    // is replaced by ", ...".
    if (listed == kListedBones) {
      more = true;
      break;
    }
    if (listed++ > 0) out += ", ";
    out += bone.name;
  }
  if (more) out += ", ...";
  return out;
}

int get_bone_global_position(lua_State* L) {
  const char* fn = "MeshInstance3D:get_bone_global_position";
  const NodeView view = check_node_receiver(L, fn);
  MeshInstance3D* m = mesh(view);
  if (!m) raise_script_error(L, "%s: receiver is not a MeshInstance3D", fn);
  // A number would pass Luau's string check; a bone is never named by one.
  if (lua_gettop(L) != 2 || lua_type(L, 2) != LUA_TSTRING) raise_script_error(L, "%s takes one bone name (a string)", fn);
  size_t len = 0;
  const char* s = lua_tolstring(L, 2, &len);
  const std::string name(s, len);
  const SkeletonInstance3D* skeleton = m->skeleton();
  if (!skeleton || !skeleton->skin) {
    raise_script_error(L, "%s: '%s' draws no glTF skeleton (its \"mesh\" has no skin / animation)", fn,
                       m->name().c_str());
  }
  const SkinData3D& skin = *skeleton->skin;
  // Under modifiers the animated pose, before they ran: a script placing a
  // modifier's target from a bone must not read the modifier's own result.
  const std::vector<Transform3D>& globals =
      skeleton->modified ? skeleton->animated_global_poses : skeleton->global_poses;
  const int32_t bone = skin.find_bone(name);
  // A negative index means the lookup failed, with -2 for a name that several nodes share. The
  // upper bound is tested against globals, the array indexed below, and not against the skin's
  // bone list.
  if (bone < 0 || static_cast<size_t>(bone) >= globals.size()) {
    const char* what = bone == -2 ? "the name of more than one node" : "not a bone of the mesh";
    raise_script_error(L, "%s: '%s' is %s (bones: %s)", fn, name.c_str(), what, bone_list(skin).c_str());
  }
  const Vec3d model = globals[static_cast<size_t>(bone)].origin;
  // The pose is in the mesh's own space, so the node's global transform carries it to the world: a
  // bone at (0, 1.5, 0) on an unrotated, unscaled node at (10, 0, 0) gives (10, 1.5, 0). Narrowing
  // to float waits until after the transform.
  const Vec3d world = m->get_global_transform().xform(model);
  lua_pushvector(L, static_cast<float>(world.x), static_cast<float>(world.y), static_cast<float>(world.z));
  return 1;
}

}  // namespace

void register_mesh_instance3d_members() {
  NodeClassBind b("MeshInstance3D", "Node3D", mesh_cast);
  b.raw_prop("albedo_color", color_luau_type(), albedo_get, albedo_set);
  b.raw_prop("unshaded", "boolean", unshaded_get, unshaded_set);
  b.raw_prop("uv_scale", "{ x: number, y: number }", uv_scale_get, uv_scale_set);
}

void register_mesh_instance3d_shader_members() {
  NodeClassBind b("MeshInstance3D", "Node3D", mesh_cast);
  b.typed_prop_read_only<MeshInstance3D, std::string>(
      "shader", +[](MeshInstance3D* m) { return shader_stem_by_id(m->material.shader.id); },
      "MeshInstance3D.shader is read-only (the surface shader is the scene JSON material's `shader`; set its numbers "
      "with set_shader_param)");
  b.raw_method("set_shader_param", set_shader_param,
               "(self, index: number, x: number, y: number, z: number, w: number): ()");
  b.raw_method("shader_param", shader_param, "(self, index: number): (number, number, number, number)");
  b.raw_method("get_bone_global_position", get_bone_global_position, "(self, bone: string): vector");
}

}  // namespace game
