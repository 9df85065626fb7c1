// Luau's buffer type and library: a fixed-size block of bytes with bounds-checked
// little-endian reads and writes.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace {

using namespace detail;

// 2^30 bytes. b_create and b_fromstring test it before calling new_buffer, which does no check of
// its own.
constexpr size_t kMaxBufferSize = 1u << 30;

// A view into a userdata block that owns nothing. It is valid while the buffer stays reachable
// from Lua, which its place among the call's arguments ensures.
struct Buf {
  unsigned char* data;
  size_t size;
};

Buf check_buffer(lua_State* L, int narg) {
  size_t size = 0;
  // The tag must be tested before the block is read, as another userdata need not begin with a
  // size.
  if (block_tag(L, narg, &size) != kBufferTag) luaL_typeerror(L, narg, "buffer");
  // the block holds the size first, then the bytes
  auto* block = static_cast<unsigned char*>(lua_touserdata(L, narg));
  uint64_t n;
  std::memcpy(&n, block, sizeof n);
  return Buf{block + sizeof n, static_cast<size_t>(n)};
}

// Leaves the new userdata on top of the stack and returns its first data byte. A size of 16 takes
// a 24-byte block with the data at byte 8. open_buffer_lib must have run, since the metatable
// comes from the registry slot it fills.
unsigned char* new_buffer(lua_State* L, size_t size) {
  auto* block = static_cast<unsigned char*>(new_tagged_block(L, sizeof(uint64_t) + size, kBufferTag));
  uint64_t n = size;
  std::memcpy(block, &n, sizeof n);
  // New userdata memory is not cleared by Lua, and scripts can read these bytes before writing
  // them.
  std::memset(block + sizeof n, 0, size);
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotBufferMeta);
  lua_setmetatable(L, -2);
  return block + sizeof n;
}

// An offset (or count) argument: an integer; fractions are cut toward zero.
long long check_offset(lua_State* L, int narg) {
  double d = game::luau::luaL_checknumber(L, narg);
  // Written as a negation so that NaN fails as well. The -1 is rejected by callers as out of
  // range. The limits lie below 2^53, so the cast is exact; -0.5 is cut to 0.
  if (!(d > -9.0e15 && d < 9.0e15)) return -1;
  return static_cast<long long>(d);
}

// The count is compared with what remains after the offset, as adding the two could overflow. With
// size 8, offset 6 and count 4, 4 exceeds the remaining 2 and raises. An offset equal to the size
// passes with count 0.
void check_range(lua_State* L, const Buf& b, long long offset, long long count) {
  if (offset < 0 || count < 0 || static_cast<unsigned long long>(offset) > b.size ||
      static_cast<unsigned long long>(count) > b.size - static_cast<size_t>(offset)) {
    luaL_error(L, "buffer access out of bounds");
  }
}

int b_create(lua_State* L) {
  long long size = check_offset(L, 1);
  if (size < 0 || static_cast<unsigned long long>(size) > kMaxBufferSize) game::luau::luaL_argerror(L, 1, "size");
  new_buffer(L, static_cast<size_t>(size));
  return 1;
}

int b_fromstring(lua_State* L) {
  size_t len = 0;
  const char* s = game::luau::luaL_checklstring(L, 1, &len);
  if (len > kMaxBufferSize) game::luau::luaL_argerror(L, 1, "size");
  unsigned char* data = new_buffer(L, len);
  // Copies by length, so zero bytes inside the string are kept.
  std::memcpy(data, s, len);
  return 1;
}

int b_tostring(lua_State* L) {
  Buf b = check_buffer(L, 1);
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data), b.size);
  return 1;
}

int b_len(lua_State* L) {
  Buf b = check_buffer(L, 1);
  lua_pushnumber(L, static_cast<double>(b.size));
  return 1;
}

template <typename T>
int b_read(lua_State* L) {
  Buf b = check_buffer(L, 1);
  long long offset = check_offset(L, 2);
  check_range(L, b, offset, sizeof(T));
  T v;
  // memcpy allows offsets that are not aligned for T. It copies in the host's byte order, so the
  // little-endian layout relies on a little-endian host.
  std::memcpy(&v, b.data + offset, sizeof v);
  lua_pushnumber(L, static_cast<double>(v));
  return 1;
}

template <typename T>
int b_write(lua_State* L) {
  Buf b = check_buffer(L, 1);
  long long offset = check_offset(L, 2);
  double d = game::luau::luaL_checknumber(L, 3);
  check_range(L, b, offset, sizeof(T));
  T v;
  if constexpr (std::is_floating_point_v<T>) {
    v = static_cast<T>(d);
  } else {
    // integers wrap modulo 2^32 as Luau's unsigned conversion does
    double wrapped = std::isfinite(d) ? std::fmod(std::trunc(d), 4294967296.0) : 0.0;
    // fmod has already brought the value within range of int64_t. The casts then keep the low
    // bits: writing 300 as uint8_t stores 44, and -1 goes through 4294967295 to 255. NaN and
    // infinities store 0.
    v = static_cast<T>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
  }
  std::memcpy(b.data + offset, &v, sizeof v);
  return 0;
}

int b_readstring(lua_State* L) {
  Buf b = check_buffer(L, 1);
  long long offset = check_offset(L, 2);
  long long count = check_offset(L, 3);
  check_range(L, b, offset, count);
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data + offset), static_cast<size_t>(count));
  return 1;
}

int b_writestring(lua_State* L) {
  Buf b = check_buffer(L, 1);
  long long offset = check_offset(L, 2);
  size_t len = 0;
  const char* s = game::luau::luaL_checklstring(L, 3, &len);
  long long count = lua_isnoneornil(L, 4) ? static_cast<long long>(len) : check_offset(L, 4);
  // A count below the string's length writes just its beginning. A larger one is refused here,
  // before memcpy could read past the string.
  if (count < 0 || static_cast<unsigned long long>(count) > len) game::luau::luaL_argerror(L, 4, "string length overflow");
  check_range(L, b, offset, count);
  std::memcpy(b.data + offset, s, static_cast<size_t>(count));
  return 0;
}

int b_copy(lua_State* L) {
  Buf target = check_buffer(L, 1);
  long long toff = check_offset(L, 2);
  Buf source = check_buffer(L, 3);
  long long soff = lua_isnoneornil(L, 4) ? 0 : check_offset(L, 4);
  // Must come before the default count below, where an offset beyond the size would make the
  // unsigned subtraction wrap.
  if (soff < 0 || static_cast<unsigned long long>(soff) > source.size) luaL_error(L, "buffer access out of bounds");
  // Defaults to the rest of the source: size 10 and offset 4 give 6. It is not cut to fit the
  // target, so a target with less room raises an error.
  long long count = lua_isnoneornil(L, 5) ? static_cast<long long>(source.size - soff) : check_offset(L, 5);
  check_range(L, source, soff, count);
  check_range(L, target, toff, count);
  // memmove, because source and target may be the same buffer with overlapping ranges.
  std::memmove(target.data + toff, source.data + soff, static_cast<size_t>(count));
  return 0;
}

int b_fill(lua_State* L) {
  Buf b = check_buffer(L, 1);
  long long offset = check_offset(L, 2);
  unsigned value = game::luau::luaL_checkunsigned(L, 3);
  // Tested ahead of the subtraction that gives the default count, as in b_copy.
  if (offset < 0 || static_cast<unsigned long long>(offset) > b.size) luaL_error(L, "buffer access out of bounds");
  long long count = lua_isnoneornil(L, 4) ? static_cast<long long>(b.size - offset) : check_offset(L, 4);
  check_range(L, b, offset, count);
  // Only the low byte is used, so 0x1ff fills with 0xff.
  std::memset(b.data + offset, static_cast<int>(value & 0xff), static_cast<size_t>(count));
  return 0;
}

// Serves as both __index and __newindex, so reading or assigning a field raises the same error.
// Both paths end in luaL_error, which does not return.
int b_index(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) luaL_error(L, "attempt to index buffer with '%s'", lua_tostring(L, 2));
  return luaL_error(L, "attempt to index buffer with %s", game::luau::luau_typename(L, 2));
}

struct Entry {
  const char* name;
  lua_CFunction fn;
};

// The signed and unsigned rows differ in how the same bytes are read: a byte of 255 is -1 through
// readi8 and 255 through readu8.
const Entry kFunctions[] = {
    {"create", b_create},           {"fromstring", b_fromstring},     {"tostring", b_tostring},
    {"len", b_len},                 {"readi8", b_read<int8_t>},       {"readu8", b_read<uint8_t>},
    {"readi16", b_read<int16_t>},   {"readu16", b_read<uint16_t>},    {"readi32", b_read<int32_t>},
    {"readu32", b_read<uint32_t>},  {"readf32", b_read<float>},       {"readf64", b_read<double>},
    {"writei8", b_write<int8_t>},   {"writeu8", b_write<uint8_t>},    {"writei16", b_write<int16_t>},
    {"writeu16", b_write<uint16_t>}, {"writei32", b_write<int32_t>},  {"writeu32", b_write<uint32_t>},
    {"writef32", b_write<float>},   {"writef64", b_write<double>},    {"readstring", b_readstring},
    {"writestring", b_writestring}, {"copy", b_copy},                 {"fill", b_fill},
};

}  // namespace

namespace detail {

// Stores the metatable in the registry, where new_buffer looks for it, and leaves the library
// table on top of the stack for the caller.
void open_buffer_lib(lua_State* L) {
  lua_createtable(L, 0, 4);
  lua_pushcclosurek(L, b_index, "__index", 0, nullptr);
  lua_setfield(L, -2, "__index");
  lua_pushcclosurek(L, b_index, "__newindex", 0, nullptr);
  lua_setfield(L, -2, "__newindex");
  lua_pushliteral(L, "buffer");
  lua_setfield(L, -2, "__type");
  lua_rawseti(L, LUA_REGISTRYINDEX, kSlotBufferMeta);

  lua_createtable(L, 0, sizeof kFunctions / sizeof kFunctions[0]);
  for (const Entry& e : kFunctions) {
    lua_pushcclosurek(L, e.fn, e.name, 0, nullptr);
    lua_setfield(L, -2, e.name);
  }
}

}  // namespace detail
}  // namespace game::luau
