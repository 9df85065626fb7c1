#include "script/api/members/node_member_fast_path.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "scene/nodes2d/node2d.h"
#include "script/api/members/node_members_2d.h"
#include "script/bind/node_class_bind.h"
#include "script/nodes/node_handle.h"

namespace game {

using namespace game::luau;

namespace {

// Member ids shared with the chunk below.
enum FastMemberId : int { kPosition = 0, kScale = 1, kRotation = 2, kFastMemberCount };

struct FastMember {
  const char* key;
  MemberThunk get;
  MemberThunk set;
};

const FastMember kMembers[kFastMemberCount] = {
    {"position", node2d_position_get, node2d_position_set},
    {"scale", node2d_scale_get, node2d_scale_set},
    {"rotation", node2d_rotation_get, node2d_rotation_set},
};

// Whether the registry takes a read or write of the member on a node of
// this class to the thunk above; kept per class, good while the registry
// does not change.
struct Reach {
  const std::type_info* type = nullptr;
  uint64_t generation = 0;
  bool ok = false;
};

constexpr size_t kReachSlots = 16;
thread_local Reach g_reach[2][kFastMemberCount][kReachSlots];

bool reaches(const NodeHandleData* h, int member, bool write) {
  const std::type_info* type = &typeid(*h->node);
  Reach& r = g_reach[write][member][(reinterpret_cast<uintptr_t>(type) >> 4) & (kReachSlots - 1)];
  const uint64_t generation = node_class_registry_generation();
  if (r.type == type && r.generation == generation) return r.ok;
  const NodeView view{h->node, h->casts};
  void* object = nullptr;
  const FastMember& f = kMembers[member];
  const NodeClassMember* m = write ? find_member_for_set(f.key, view, &object) : find_member_for_get(f.key, view, &object);
  // The transform members are raw props: the thunk calls the accessor kept
  // in the member.
  const bool ok = m && h->casts.as_node2d &&
                  (write ? m->read == raw_prop_set_thunk && m->setter == reinterpret_cast<void*>(f.set)
                         : m->push == raw_prop_get_thunk && m->getter == reinterpret_cast<void*>(f.get));
  r = Reach{type, generation, ok};
  return ok;
}

bool usable(const NodeHandleData* h, int member, bool write) {
  return member >= 0 && member < kFastMemberCount && node_data_is_live(h) && reaches(h, member, write);
}

// The FFI entry points: 1 when done, 0 when the C path must answer. They
// never raise and never touch the Lua state.
int fast_member_get(const NodeHandleData* h, int member, float* out) {
  if (!usable(h, member, false)) return 0;
  const Node2D* n = h->casts.as_node2d;
  switch (member) {
    case kPosition:
      out[0] = n->position().x;
      out[1] = n->position().y;
      return 1;
    case kScale:
      out[0] = n->scale().x;
      out[1] = n->scale().y;
      return 1;
    default:
      out[0] = n->rotation();
      return 1;
  }
}

int fast_member_set(const NodeHandleData* h, int member, double x, double y) {
  if (!usable(h, member, true)) return 0;
  Node2D* n = h->casts.as_node2d;
  if (member == kRotation) {
    // Checked as the float it is stored as, like the C path.
    const float angle = static_cast<float>(x);
    if (!std::isfinite(angle)) return 0;
    write_node2d_rotation(*n, angle);
    return 1;
  }
  // Vec2 components are narrowed first, then checked.
  const Vec2 v{static_cast<float>(x), static_cast<float>(y)};
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return 0;
  if (member == kPosition) {
    write_node2d_position(*n, v);
  } else {
    write_node2d_scale(*n, v);
  }
  return 1;
}

// Only a value of the handle metatable reaches the FFI calls (scripts can
// call a metatable's functions with anything). The C functions are reached
// by tail calls, so their errors name the script's line as before. A write
// reads the components raw: where both are numbers, lua_getfield would read
// the same; anything else (a string number, a proxy) is the C reader's.
const char kChunk[] = R"LUA(
local MT, index, newindex, get_address, set_address = ...
local getmetatable, type, rawget = getmetatable, type, rawget
local get = ffi.cast("int (*)(void *, int, float *)", get_address)
local set = ffi.cast("int (*)(void *, int, double, double)", set_address)
local out = ffi.new("float[2]")
local VEC2 = { position = 0, scale = 1 }
local NUMBER = { rotation = 2 }
local function fast_index(h, key)
  local id = VEC2[key]
  if id then
    if getmetatable(h) == MT and get(h, id, out) ~= 0 then return { x = out[0], y = out[1] } end
  else
    id = NUMBER[key]
    if id and getmetatable(h) == MT and get(h, id, out) ~= 0 then return out[0] end
  end
  return index(h, key)
end
local function fast_newindex(h, key, v)
  local id = VEC2[key]
  if id then
    if type(v) == "table" and getmetatable(h) == MT then
      local x, y = rawget(v, "x"), rawget(v, "y")
      if type(x) == "number" and type(y) == "number" and set(h, id, x, y) ~= 0 then return end
    end
  else
    id = NUMBER[key]
    if id and type(v) == "number" and getmetatable(h) == MT and set(h, id, v, 0) ~= 0 then return end
  end
  return newindex(h, key, v)
end
return fast_index, fast_newindex
)LUA";

// Registry key of {index, newindex, fast_index, fast_newindex}.
char g_saved_key;

void push_saved(lua_State* L) {
  lua_pushlightuserdata(L, &g_saved_key);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace

bool install_node_member_fast_path(lua_State* L) {
  lua_getuserdatametatable(L, kTagNodeHandle);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  const int mt = lua_gettop(L);
  lua_getfield(L, mt, "__index");
  lua_getfield(L, mt, "__newindex");
  if (!lua_iscfunction(L, -2) || !lua_iscfunction(L, -1)) {
    // Already installed (or someone else's functions): leave them.
    push_saved(L);
    bool installed = false;
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, 3);
      installed = lua_rawequal(L, -1, mt + 1) != 0;
      lua_pop(L, 1);
    }
    lua_settop(L, mt - 1);
    return installed;
  }
  if (load_engine_chunk(L, kChunk, sizeof kChunk - 1, "=[node members]") != 0) {
    lua_settop(L, mt - 1);
    return false;
  }
  lua_pushvalue(L, mt);
  lua_pushvalue(L, mt + 1);
  lua_pushvalue(L, mt + 2);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&fast_member_get));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&fast_member_set));
  if (::lua_pcall(L, 5, 2, 0) != 0 || !lua_isfunction(L, -2) || !lua_isfunction(L, -1)) {
    lua_settop(L, mt - 1);
    return false;
  }
  // mt, index, newindex, fast_index, fast_newindex
  lua_createtable(L, 4, 0);
  for (int i = 1; i <= 4; ++i) {
    lua_pushvalue(L, mt + i);
    lua_rawseti(L, -2, i);
  }
  lua_pushlightuserdata(L, &g_saved_key);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  set_stand_in(L, mt + 3, mt + 1);
  set_stand_in(L, mt + 4, mt + 2);
  lua_pushvalue(L, mt + 3);
  lua_setfield(L, mt, "__index");
  lua_pushvalue(L, mt + 4);
  lua_setfield(L, mt, "__newindex");
  lua_settop(L, mt - 1);
  return true;
}

void remove_node_member_fast_path(lua_State* L) {
  lua_getuserdatametatable(L, kTagNodeHandle);
  push_saved(L);
  if (lua_istable(L, -2) && lua_istable(L, -1)) {
    lua_rawgeti(L, -1, 1);
    lua_setfield(L, -3, "__index");
    lua_rawgeti(L, -1, 2);
    lua_setfield(L, -3, "__newindex");
  }
  lua_pop(L, 2);
}

}  // namespace game
