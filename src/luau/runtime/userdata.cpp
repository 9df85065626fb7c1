// Tagged userdata, tagged light userdata, registry references, thread data.
#include <cstring>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace detail {

// Marks full userdata with a type by writing a magic number and a tag in a trailer behind the
// payload, so the pointer handed out is the payload itself. block_tag recognises such blocks by
// reading the trailer back, and the tag queries build on it. Fixed registry slots hold a metatable
// per tag, the main thread and the function that makes a blank vector; the last two are filled by
// open_all. Vectors are cdata instead, told apart by their first four bytes.
void* new_tagged_block(lua_State* L, size_t size, int tag) {
  size_t off = trailer_offset(size);
  auto* block = static_cast<unsigned char*>(lua_newuserdata(L, off + sizeof(UserdataTrailer)));
  UserdataTrailer trailer{kUserdataMagic, tag};
  std::memcpy(block + off, &trailer, sizeof trailer);
  return block;
}

// Returns -1 for a value of another type, a block too short for a trailer, or one without the
// magic. The size reported is the trailer's offset.
int block_tag(lua_State* L, int idx, size_t* size_out, void** block_out) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return -1;
  size_t len = lua_objlen(L, idx);
  if (len < sizeof(UserdataTrailer)) return -1;
  auto* block = static_cast<unsigned char*>(lua_touserdata(L, idx));
  UserdataTrailer trailer;
  std::memcpy(&trailer, block + len - sizeof trailer, sizeof trailer);
  if (trailer.magic != kUserdataMagic) return -1;
  if (size_out) *size_out = len - sizeof trailer;
  if (block_out) *block_out = block;
  return trailer.tag;
}

}  // namespace detail

using namespace detail;

void* lua_newuserdatatagged(lua_State* L, size_t size, int tag) {
  if (tag < 0 || tag >= LUA_UTAG_LIMIT) luaL_error(L, "userdata tag %d is out of range", tag);
  return new_tagged_block(L, size, tag);
}

void* lua_newuserdatataggedwithmetatable(lua_State* L, size_t size, int tag) {
  void* p = lua_newuserdatatagged(L, size, tag);
  // The slot reads nil until lua_setuserdatametatable fills it, and the block then stays without a
  // metatable; a later registration does not reach it.
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotTagMetaFirst + tag);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
  return p;
}

int lua_userdatatag(lua_State* L, int idx) {
  int tag = block_tag(L, idx, nullptr);
  // new_tagged_block itself checks no range, so a block can carry a tag at or above the limit;
  // here it reads as untagged.
  return tag >= LUA_UTAG_LIMIT ? -1 : tag;
}

void* lua_touserdatatagged(lua_State* L, int idx, int tag) {
  void* block = nullptr;
  return block_tag(L, idx, nullptr, &block) == tag ? block : nullptr;
}

void lua_setuserdatametatable(lua_State* L, int tag) {
  if (tag < 0 || tag >= LUA_UTAG_LIMIT) luaL_error(L, "userdata tag %d is out of range", tag);
  lua_rawseti(L, LUA_REGISTRYINDEX, kSlotTagMetaFirst + tag);
}

void lua_getuserdatametatable(lua_State* L, int tag) {
  if (tag < 0 || tag >= LUA_UTAG_LIMIT) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotTagMetaFirst + tag);
}

// luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays as it was. Nil
// takes no registry entry.
int lua_ref(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return LUA_REFNIL;
  lua_pushvalue(L, idx);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void lua_unref(lua_State* L, int ref) {
  if (ref >= 0) luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void lua_setthreaddata(lua_State* L, void* data) { lua_setexdata(L, data); }
void* lua_getthreaddata(lua_State* L) { return lua_getexdata(L); }

lua_State* lua_mainthread(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotMainThread);
  lua_State* main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main ? main : L;
}

void lua_pushvector(lua_State* L, float x, float y, float z) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotVectorNew);
  lua_call(L, 0, 1);
  // The fields are const only to scripts; nothing has seen this value yet.
  auto* p = static_cast<unsigned char*>(const_cast<void*>(lua_topointer(L, -1)));
  const uint32_t tag = kVectorTag;
  const float xyz[3] = {x, y, z};
  // Fills the blank in place: the tag at byte 0, then x, y and z at bytes 4, 8 and 12.
  std::memcpy(p, &tag, sizeof tag);
  std::memcpy(p + sizeof tag, xyz, sizeof xyz);
}

// The result points into the cdata itself, so it is valid only while that value is alive.
const float* lua_tovector(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TCDATA) return nullptr;
  const auto* p = static_cast<const uint32_t*>(lua_topointer(L, idx));
  if (!p || p[0] != kVectorTag) return nullptr;
  return reinterpret_cast<const float*>(p + 1);
}

int lua_isvector(lua_State* L, int idx) { return lua_tovector(L, idx) != nullptr; }

}  // namespace game::luau
