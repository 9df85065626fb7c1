// The Environment members: one setter and getter per live parameter row, the
// fog switch and mode, the two sky members that also need a sky to act on,
// and reset. Every check runs before anything is written.
#include "script/api/modules/environment_module.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "renderer/render3d/environment_settings.h"
#include "scene/scene_tree.h"
#include "scene3d/environment/environment_properties.h"
#include "core/json_line.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_enum_records.h"
#include "script/bind/value_conversion.h"

namespace game {

using namespace game::luau;

namespace {

// These two ids must match the positions of the sky entries in kRowMembers, since the hand-written
// setters below use them to pick the row they write.
constexpr uint8_t kSkyEnergyRow = 16;
constexpr uint8_t kSkyRotationRow = 17;

SceneTree& tree_of(lua_State* L) { return *static_cast<SceneTree*>(lua_touserdata(L, lua_upvalueindex(1))); }
// A reference to the tree's own record, so writing through it changes the running environment at
// once.
EnvironmentSettings& live(lua_State* L) { return tree_of(L).environment(); }

const char* row_name(uint8_t id) { return environment_property_by_id(id).name; }

// Reads argument 1 in the row's form (the VM's own argument errors for a
// wrong type), as the floats that will be stored.
EnvironmentValue read_row_value(lua_State* L, uint8_t id) {
  // Every kind shares one value of four floats; a kind that needs fewer leaves the rest alone or
  // sets them to zero. A Vector2 of (1, 2) is stored as 1, 2, 0, 0.
  EnvironmentValue value;
  switch (environment_property_by_id(id).kind) {
    case EnvironmentPropertyKind::Number:
      // The number is narrowed to float before it is checked, so the range check judges the value
      // that will be stored and not the double the script passed.
      value.v[0] = static_cast<float>(luau::luaL_checknumber(L, 1));
      break;
    case EnvironmentPropertyKind::Color: {
      const Color c = read_color_arg(L, 1);
      value.v = {c.r, c.g, c.b, c.a};
      break;
    }
    case EnvironmentPropertyKind::Vector2: {
      const Vec2 v = read_vec2_table_arg(L, 1);
      value.v = {v.x, v.y, 0.0f, 0.0f};
      break;
    }
    case EnvironmentPropertyKind::Vector3: {
      const Vec3 v = check_vec3_arg(L, 1);
      value.v = {v.x, v.y, v.z, 0.0f};
      break;
    }
  }
  return value;
}

// An empty text from the property check means the value is accepted. Otherwise an error is raised
// under the setter's script name, and the caller does not go on to its write.
void check_row_value(lua_State* L, uint8_t id, const EnvironmentValue& value) {
  const std::string problem = check_environment_property_value(id, value);
  if (!problem.empty()) raise_script_error(L, "Environment.set_%s: %s", row_name(id), problem.c_str());
}

// The text already starts with the row's name and a colon, so the format adds only the prefix:
// "sky_rotation: an atmosphere sky ..." becomes "Environment.set_sky_rotation: an atmosphere sky
// ...".
void check_sky_can_take(lua_State* L, uint8_t id) {
  const std::string problem = environment_set_error_text(live(L), id);
  if (!problem.empty()) raise_script_error(L, "Environment.set_%s", problem.c_str());
}

// The way back from read_row_value: the row's kind decides how many of the four floats are used
// and which script type they become. It pushes one value and returns 1, so a getter can return its
// result directly.
int push_row_value(lua_State* L, uint8_t id) {
  const EnvironmentValue value = get_environment_property(live(L), id);
  const auto& v = value.v;
  switch (environment_property_by_id(id).kind) {
    case EnvironmentPropertyKind::Number: lua_pushnumber(L, v[0]); break;
    case EnvironmentPropertyKind::Color: push_color_table(L, Color{v[0], v[1], v[2], v[3]}); break;
    case EnvironmentPropertyKind::Vector2: push_vec2_table(L, v[0], v[1]); break;
    case EnvironmentPropertyKind::Vector3: lua_pushvector(L, v[0], v[1], v[2]); break;
  }
  return 1;
}

// One instance exists for each row id because a Lua C function takes no extra argument; the id is
// built into the function. Reading and checking come before the write, so a refused value leaves
// the record as it was.
template <uint8_t Id>
int row_setter(lua_State* L) {
  check_max_args(L, 1);
  const EnvironmentValue value = read_row_value(L, Id);
  check_row_value(L, Id, value);
  set_environment_property(live(L), Id, value);
  return 0;
}

template <uint8_t Id>
int row_getter(lua_State* L) {
  check_max_args(L, 0);
  return push_row_value(L, Id);
}

// The two sky members are plain functions with their own argument-count
// texts; both also need a sky that can take the value.
int set_sky_energy(lua_State* L) {
  if (lua_gettop(L) > 1) raise_script_error(L, "Environment.set_sky_energy: too many arguments");
  const EnvironmentValue value = read_row_value(L, kSkyEnergyRow);
  // The value is judged before the sky, so a bad number is reported as such even in a scene that
  // has no sky.
  check_row_value(L, kSkyEnergyRow, value);
  check_sky_can_take(L, kSkyEnergyRow);
  set_environment_property(live(L), kSkyEnergyRow, value);
  return 0;
}

int set_sky_rotation(lua_State* L) {
  if (lua_gettop(L) > 1) raise_script_error(L, "Environment.set_sky_rotation: too many arguments");
  // check_vec3_arg already refuses a non-finite vector.
  const EnvironmentValue value = read_row_value(L, kSkyRotationRow);
  // There is no separate row check in this setter; what remains to ask is whether the sky can turn
  // at all.
  check_sky_can_take(L, kSkyRotationRow);
  set_environment_property(live(L), kSkyRotationRow, value);
  return 0;
}

int set_fog_enabled(lua_State* L) {
  check_max_args(L, 1);
  // The switch and the mode are written straight to the record, as they are not parameter rows and
  // have no range to check.
  live(L).fog.enabled = luau::luaL_checkboolean(L, 1) != 0;
  return 0;
}

int fog_enabled(lua_State* L) {
  check_max_args(L, 0);
  lua_pushboolean(L, live(L).fog.enabled);
  return 1;
}

int set_fog_mode(lua_State* L) {
  check_max_args(L, 1);
  size_t len = 0;
  const char* text = luau::luaL_checklstring(L, 1, &len);
  // The view keeps the string's full length, so text with a zero byte after "depth" does not
  // match. The match is exact, and "Depth" is refused too.
  const std::string_view mode(text, len);
  if (mode == "depth") {
    live(L).fog.mode = 0;
  } else if (mode == "exponential") {
    live(L).fog.mode = 1;
  } else {
    raise_script_error(L, "Environment.set_fog_mode: mode must be \"depth\" or \"exponential\", got '%s'", text);
  }
  return 0;
}

int fog_mode(lua_State* L) {
  check_max_args(L, 0);
  // Mode 0 reads as "depth" and anything else as "exponential", the reverse of the mapping in
  // set_fog_mode.
  lua_pushstring(L, live(L).fog.mode != 0 ? "exponential" : "depth");
  return 1;
}

// Every field goes back, the fog switch and mode included; running tweens
// of the environment keep going from there.
int reset(lua_State* L) {
  check_max_args(L, 0);
  SceneTree& tree = tree_of(L);
  // Assigning the whole record means a field added to it later is reset as well, with no list to
  // keep up here.
  tree.environment() = tree.scene_environment();
  return 0;
}

using RecordMember = void (BindTable::*)(const char*, std::initializer_list<const char*>, lua_CFunction, int);

// A row's setter is declared from `set` (void(T)) and its getter from `get`
// (T()); a setter with its own reader has a written signature instead.
struct RowMember {
  // Either `set` or `own_setter_signature` is filled, never both. add_row tests the signature
  // first, so the null `set` of a row with its own reader is not called.
  lua_CFunction setter;
  lua_CFunction getter;
  const char* arg;
  RecordMember set;
  RecordMember get;
  const char* own_setter_signature;
};

// Builds an entry whose functions and script types come from one id and one type. Id 4 with float
// gives row_setter<4> and row_getter<4>, declared as void(float) and float().
#define TAVRIC_ROW(id, arg, T)                                                                                  \
  RowMember {                                                                                                  \
    row_setter<id>, row_getter<id>, arg, &BindTable::add_recorded<void(T)>, &BindTable::add_recorded<T()>, nullptr \
  }

// By row id; rows 16 and 17 have their own setters.
const RowMember kRowMembers[] = {
    TAVRIC_ROW(0, "color", Color),
    TAVRIC_ROW(1, "energy", float),
    TAVRIC_ROW(2, "color", Color),
    TAVRIC_ROW(3, "color", Color),
    TAVRIC_ROW(4, "density", float),
    TAVRIC_ROW(5, "metres", float),
    TAVRIC_ROW(6, "metres", float),
    TAVRIC_ROW(7, "curve", float),
    TAVRIC_ROW(8, "metres", float),
    TAVRIC_ROW(9, "density", float),
    TAVRIC_ROW(10, "direction", Vec2),
    TAVRIC_ROW(11, "strength", float),
    TAVRIC_ROW(12, "amplitude", float),
    TAVRIC_ROW(13, "hz", float),
    TAVRIC_ROW(14, "wetness", float),
    TAVRIC_ROW(15, "amount", float),
    RowMember{set_sky_energy, row_getter<16>, "energy", nullptr, &BindTable::add_recorded<float()>,
              "(energy: number) -> ()"},
    RowMember{set_sky_rotation, row_getter<17>, "degrees", nullptr, &BindTable::add_recorded<Vec3()>,
              "(degrees: vector) -> ()"},
};

#undef TAVRIC_ROW

// The table is indexed by row id, so a new property needs an entry here. This catches a missing or
// extra entry but not two in the wrong order, which would bind a name to another row's functions.
static_assert(sizeof kRowMembers / sizeof kRowMembers[0] == kEnvironmentPropertyCount);

// Stops registration on a null tree and names the member being added. It runs before each add
// because the functions dereference the tree with no check of their own.
void require_tree(SceneTree* tree, const char* name) {
  if (!tree) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.null_ctx")
                   .str("fn", std::string("Environment.") + name)
                   .str("fix", "guard the registration on the host object instead of passing null"));
  }
}

// For a setter whose signature is written by hand. The tree must be pushed just before
// add_function, which is told to take one upvalue; tree_of later reads it from there.
void add_member(BindTable& t, lua_State* L, SceneTree* tree, const char* name, lua_CFunction fn,
                const char* signature) {
  require_tree(tree, name);
  lua_pushlightuserdata(L, tree);
  t.add_function(name, fn, 1, signature);
}

// For members whose script signature is derived from the C++ type in Sig; here the tree is passed
// on as the host and not pushed by hand.
template <class Sig>
void add_recorded_member(BindTable& t, SceneTree* tree, const char* name,
                         std::initializer_list<const char*> arg_names, lua_CFunction fn) {
  require_tree(tree, name);
  t.add_hosted<Sig>(name, arg_names, tree, fn);
}

// Adds a row's setter, then its getter. Both names come from the property's own name, so a row
// named "x" gives "set_x" and "x", and renaming the property renames the script members.
void add_row(BindTable& t, lua_State* L, SceneTree* tree, uint8_t id) {
  const RowMember& m = kRowMembers[id];
  const std::string getter = row_name(id);
  const std::string setter = "set_" + getter;
  if (m.own_setter_signature) {
    add_member(t, L, tree, setter.c_str(), m.setter, m.own_setter_signature);
  } else {
    require_tree(tree, setter.c_str());
    // The one upvalue announced by the last argument of the call below; without this push the call
    // would take whatever lay on top of the stack.
    lua_pushlightuserdata(L, tree);
    (t.*m.set)(setter.c_str(), {m.arg}, m.setter, 1);
  }
  require_tree(tree, getter.c_str());
  lua_pushlightuserdata(L, tree);
  (t.*m.get)(getter.c_str(), {}, m.getter, 1);
}

}  // namespace

std::string environment_set_error_text(const EnvironmentSettings& environment, uint8_t id) {
  // The other rows do not depend on the sky, so they are answered before its type is looked at.
  if (id != kSkyEnergyRow && id != kSkyRotationRow) return {};
  const std::string name = row_name(id);
  // Only rotation is refused for an atmosphere sky. Its energy passes this test and the next one
  // and ends with the empty text.
  if (id == kSkyRotationRow && environment.sky.type == SkyType::Atmosphere) {
    return name +
           ": an atmosphere sky has no rotation (its up is the world's +Y and its sun is the DirectionalLight3D: turn "
           "the light to move the sun)";
  }
  if (environment.sky.type == SkyType::None) {
    return name +
           ": the scene has no environment.sky (declare {\"type\": \"panorama\", \"path\": ..} or {\"type\": "
           "\"procedural\"} in the scene JSON, or add one with set-environment)";
  }
  return {};
}

void register_environment_table(lua_State* L, SceneTree* tree) {
  BindTable t(L, "Environment");
  // Each setter before its getter; the switches sit among the fog rows.
  add_row(t, L, tree, 0);
  add_row(t, L, tree, 1);
  add_row(t, L, tree, 2);
  add_recorded_member<void(bool)>(t, tree, "set_fog_enabled", {"enabled"}, set_fog_enabled);
  add_recorded_member<bool()>(t, tree, "fog_enabled", {}, fog_enabled);
  add_recorded_member<void(FogModeName)>(t, tree, "set_fog_mode", {"mode"}, set_fog_mode);
  add_recorded_member<FogModeName()>(t, tree, "fog_mode", {}, fog_mode);
  // Rows 0 to 2 were added above, so this loop and the two sky rows after it add each remaining id
  // once.
  for (uint8_t id = 3; id <= 15; ++id) add_row(t, L, tree, id);
  add_row(t, L, tree, kSkyEnergyRow);
  add_row(t, L, tree, kSkyRotationRow);
  add_recorded_member<void()>(t, tree, "reset", {}, reset);
  // The table is published last, when its members are all in place.
  t.publish();
}

}  // namespace game
