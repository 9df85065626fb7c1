// string.pack, string.packsize and string.unpack (binary serialisation with
// Lua 5.3's format language, numbers as doubles).
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "luau/runtime/luau_state.h"

namespace game::luau {
namespace {

// Walks a format string one option at a time and writes, measures or reads the matching bytes.
// str_pack, str_packsize and str_unpack share getdetails, which turns the next option into a kind,
// a byte size and the padding before it, so the three agree on layout. A Header carries byte order
// and maximum alignment through one call, and options in the format change it for those after
// them. When unpacking, alignment counts from the start of the data string, even if reading begins
// later.
constexpr int kMaxIntSize = 16;
constexpr int kMaxAlign = 8;

enum class Kind { Int, Uint, Float, Double, Fixed, String, Zstr, Padding, PadAlign, Nop };

struct Header {
  lua_State* L;
  bool little = true;
  int maxalign = 1;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// A size whose digits do not fit an int is refused rather than cut short:
// the digits left over would read as options of their own.
int getnum(Header* h, const char** fmt, int df) {
  if (!digit(**fmt)) return df;
  int a = 0;
  do {
    // The loop goes on only while a is at most 214748363, so the next step reaches at most
    // 2147483639 and cannot overflow. A digit still waiting after that raises the error below.
    a = a * 10 + (*((*fmt)++) - '0');
  } while (digit(**fmt) && a <= (INT32_MAX - 9) / 10);
  if (digit(**fmt)) luaL_error(h->L, "size specifier is too large");
  return a;
}

// The number may be left out, but a written 0 or 17 is refused: packint's buffer holds 16 bytes.
int getnumlimit(Header* h, const char** fmt, int df) {
  int sz = getnum(h, fmt, df);
  if (sz > kMaxIntSize || sz <= 0) luaL_error(h->L, "integral size (%d) out of limits [1,%d]", sz, kMaxIntSize);
  return sz;
}

// Moves fmt past the option and its digits. A space and the options that only change the header
// come back as Nop with size 0, so callers step over them without touching data.
Kind getoption(Header* h, const char** fmt, int* size) {
  int opt = *((*fmt)++);
  *size = 0;
  switch (opt) {
    case 'b': *size = 1; return Kind::Int;
    case 'B': *size = 1; return Kind::Uint;
    case 'h': *size = 2; return Kind::Int;
    case 'H': *size = 2; return Kind::Uint;
    case 'l': case 'j': *size = 8; return Kind::Int;
    case 'L': case 'J': case 'T': *size = 8; return Kind::Uint;
    case 'f': *size = 4; return Kind::Float;
    case 'd': case 'n': *size = 8; return Kind::Double;
    case 'i': *size = getnumlimit(h, fmt, 4); return Kind::Int;
    case 'I': *size = getnumlimit(h, fmt, 4); return Kind::Uint;
    case 's': *size = getnumlimit(h, fmt, 8); return Kind::String;
    case 'c':
      *size = getnum(h, fmt, -1);
      // A format cannot spell -1, so it marks a missing number; c0 is accepted.
      if (*size == -1) luaL_error(h->L, "missing size for format option 'c'");
      return Kind::Fixed;
    case 'z': return Kind::Zstr;
    case 'x': *size = 1; return Kind::Padding;
    case 'X': return Kind::PadAlign;
    case ' ': break;
    case '<': case '=': h->little = true; break;
    case '>': h->little = false; break;
    case '!': h->maxalign = getnumlimit(h, fmt, kMaxAlign); break;
    default: luaL_error(h->L, "invalid format option '%c'", opt);
  }
  return Kind::Nop;
}

Kind getdetails(Header* h, size_t total, const char** fmt, int* psize, int* ntoalign) {
  Kind opt = getoption(h, fmt, psize);
  int align = *psize;
  if (opt == Kind::PadAlign) {
    // X borrows the size of the option after it and consumes that option; psize keeps its 0, so
    // only padding results. Options without a size, such as z or <, are refused, and so is c.
    if (**fmt == '\0' || getoption(h, fmt, &align) == Kind::Fixed || align == 0)
      game::luau::luaL_argerror(h->L, 1, "invalid next option for option 'X'");
  }
  if (align <= 1 || opt == Kind::Fixed) {
    *ntoalign = 0;
  } else {
    if (align > h->maxalign) align = h->maxalign;
    // The mask gives the remainder only for a power of two: total 5 with align 4 leaves 1, so 3
    // bytes of padding, while total 8 leaves 0 and the outer mask turns 4 into 0. The check
    // follows the cap, so i3 passes while maxalign is 1 and fails under !4.
    if ((align & (align - 1)) != 0) game::luau::luaL_argerror(h->L, 1, "format asks for alignment not power of 2");
    *ntoalign = (align - static_cast<int>(total & (align - 1))) & (align - 1);
  }
  return opt;
}

// Works from the lowest byte up: 258 in two bytes is 02 01 in little-endian order and 01 02 in
// big-endian.
void packint(std::string& out, uint64_t n, bool little, int size, bool negative) {
  unsigned char buff[kMaxIntSize];
  buff[little ? 0 : size - 1] = static_cast<unsigned char>(n & 0xff);
  for (int i = 1; i < size; ++i) {
    n >>= 8;
    buff[little ? i : size - 1 - i] = static_cast<unsigned char>(n & 0xff);
  }
  // The shifts have used up the 64-bit n by now and left zeros above its eight bytes; a negative
  // value needs ff there to keep its sign in two's complement.
  if (negative && size > 8) {
    for (int i = 8; i < size; ++i) buff[little ? i : size - 1 - i] = 0xff;
  }
  out.append(reinterpret_cast<char*>(buff), size);
}

void copy_ordered(char* dest, const char* src, int size, bool little) {
  // the host is little-endian
  if (little) {
    std::memcpy(dest, src, size);
  } else {
    for (int i = 0; i < size; ++i) dest[i] = src[size - 1 - i];
  }
}

int str_pack(lua_State* L) {
  size_t flen = 0;
  const char* fmt = game::luau::luaL_checklstring(L, 1, &flen);
  Header h{L};
  std::string out;
  int arg = 1;
  size_t total = 0;
  while (*fmt != '\0') {
    int size, ntoalign;
    Kind opt = getdetails(&h, total, &fmt, &size, &ntoalign);
    // total has to equal out.size() once the option is written, since later padding is computed
    // from it; String and Zstr therefore add their variable bytes themselves.
    total += ntoalign + size;
    out.append(ntoalign, '\0');
    arg++;
    switch (opt) {
      case Kind::Int:
      case Kind::Uint: {
        double d = game::luau::luaL_checknumber(L, arg);
        int64_t n = static_cast<int64_t>(d);
        if (size < 8) {
          int64_t lim = static_cast<int64_t>(1) << ((size * 8) - 1);
          // For one byte lim is 128: signed accepts -128 to 127, unsigned 0 to 255. A negative n
          // turns into a huge unsigned number and so fails the unsigned test. From 8 bytes up no
          // range is tested.
          if (opt == Kind::Int ? !(-lim <= n && n < lim) : !(static_cast<uint64_t>(n) < static_cast<uint64_t>(lim) * 2))
            game::luau::luaL_argerror(L, arg, opt == Kind::Int ? "integer overflow" : "unsigned overflow");
        }
        packint(out, static_cast<uint64_t>(n), h.little, size, n < 0);
        break;
      }
      case Kind::Float: {
        float f = static_cast<float>(game::luau::luaL_checknumber(L, arg));
        char buff[4];
        copy_ordered(buff, reinterpret_cast<const char*>(&f), 4, h.little);
        out.append(buff, 4);
        break;
      }
      case Kind::Double: {
        double f = game::luau::luaL_checknumber(L, arg);
        char buff[8];
        copy_ordered(buff, reinterpret_cast<const char*>(&f), 8, h.little);
        out.append(buff, 8);
        break;
      }
      case Kind::Fixed: {
        size_t len = 0;
        const char* s = game::luau::luaL_checklstring(L, arg, &len);
        if (len > static_cast<size_t>(size)) game::luau::luaL_argerror(L, arg, "string longer than given size");
        out.append(s, len);
        // c5 with "abc" gives abc and two zero bytes, and unpacking returns all five.
        out.append(size - len, '\0');
        break;
      }
      case Kind::String: {
        size_t len = 0;
        const char* s = game::luau::luaL_checklstring(L, arg, &len);
        // s1 takes at most 255 bytes. Sizes from 8 up skip the test, because shifting a 64-bit
        // value by 64 or more is undefined.
        if (size < 8 && len >= (static_cast<size_t>(1) << (size * 8)))
          game::luau::luaL_argerror(L, arg, "string length does not fit in given size");
        packint(out, len, h.little, size, false);
        out.append(s, len);
        total += len;
        break;
      }
      case Kind::Zstr: {
        size_t len = 0;
        const char* s = game::luau::luaL_checklstring(L, arg, &len);
        // An inner zero would end the string early when it is unpacked.
        if (std::strlen(s) != len) game::luau::luaL_argerror(L, arg, "string contains zeros");
        out.append(s, len);
        out.push_back('\0');
        total += len + 1;
        break;
      }
      // The option's size of 1 has already counted this byte in total. None of these three kinds
      // takes a value, so the argument index steps back.
      case Kind::Padding: out.push_back('\0'); [[fallthrough]];
      case Kind::PadAlign:
      case Kind::Nop: arg--; break;
    }
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int str_packsize(lua_State* L) {
  const char* fmt = game::luau::luaL_checklstring(L, 1, nullptr);
  Header h{L};
  size_t total = 0;
  while (*fmt != '\0') {
    int size, ntoalign;
    Kind opt = getdetails(&h, total, &fmt, &size, &ntoalign);
    if (opt == Kind::String || opt == Kind::Zstr) game::luau::luaL_argerror(L, 1, "variable-length format");
    // The sum stays far from wrapping, because total is at most 1 GB before each step and a size
    // fits an int.
    total += ntoalign + size;
    // strings are at most 1 GB, so a larger packed size could never be built
    if (total > 0x40000000) game::luau::luaL_argerror(L, 1, "format result too large");
  }
  lua_pushinteger(L, static_cast<lua_Integer>(total));
  return 1;
}

double unpackint(lua_State* L, const char* str, bool little, int size, bool issigned) {
  uint64_t res = 0;
  int limit = size <= 8 ? size : 8;
  for (int i = limit - 1; i >= 0; --i) {
    res <<= 8;
    res |= static_cast<unsigned char>(str[little ? i : size - 1 - i]);
  }
  if (size < 8) {
    if (issigned) {
      uint64_t mask = static_cast<uint64_t>(1) << (size * 8 - 1);
      // Sign extension: the byte fe gives 254, 254 ^ 128 is 126, and 126 - 128 is -2.
      res = ((res ^ mask) - mask);
    }
  } else if (size > 8) {
    for (int i = limit; i < size; ++i) {
      // Bytes beyond the eighth may only repeat the sign: 0 for unsigned or non-negative values,
      // ff for negative ones.
      unsigned char expected = (!issigned || static_cast<int64_t>(res) >= 0) ? 0 : 0xff;
      if (static_cast<unsigned char>(str[little ? i : size - 1 - i]) != expected)
        luaL_error(L, "%d-byte integer does not fit into Lua Integer", size);
    }
  }
  // Magnitudes above 2^53 may be rounded by the conversion to double.
  return issigned ? static_cast<double>(static_cast<int64_t>(res)) : static_cast<double>(res);
}

int str_unpack(lua_State* L) {
  const char* fmt = game::luau::luaL_checklstring(L, 1, nullptr);
  size_t ld = 0;
  const char* data = game::luau::luaL_checklstring(L, 2, &ld);
  double init = game::luau::luaL_optnumber(L, 3, 1);
  long long pos = static_cast<long long>(init);
  // 0 and positions before the start read from the first byte
  if (pos == 0) pos = 1;
  else if (pos < 0) pos = -pos > static_cast<long long>(ld) ? 1 : static_cast<long long>(ld) + pos + 1;
  pos -= 1;
  // pos is zero-based by now and may equal ld, so a call can start at the very end of the data.
  if (pos < 0 || static_cast<size_t>(pos) > ld) game::luau::luaL_argerror(L, 3, "initial position out of string");
  Header h{L};
  int n = 0;
  while (*fmt != '\0') {
    int size, ntoalign;
    Kind opt = getdetails(&h, static_cast<size_t>(pos), &fmt, &size, &ntoalign);
    // pos never passes ld, so the subtraction cannot wrap. Padding and the fixed-size part are
    // both covered before a byte is read.
    if (static_cast<size_t>(ntoalign) + size > ld - pos) game::luau::luaL_argerror(L, 2, "data string too short");
    pos += ntoalign;
    luaL_checkstack(L, 2, "too many results");
    n++;
    switch (opt) {
      case Kind::Int:
      case Kind::Uint:
        lua_pushnumber(L, unpackint(L, data + pos, h.little, size, opt == Kind::Int));
        break;
      case Kind::Float: {
        float f;
        copy_ordered(reinterpret_cast<char*>(&f), data + pos, 4, h.little);
        lua_pushnumber(L, f);
        break;
      }
      case Kind::Double: {
        double f;
        copy_ordered(reinterpret_cast<char*>(&f), data + pos, 8, h.little);
        lua_pushnumber(L, f);
        break;
      }
      case Kind::Fixed:
        lua_pushlstring(L, data + pos, size);
        break;
      case Kind::String: {
        double len = unpackint(L, data + pos, h.little, size, false);
        // Compared as a double before the cast, so a huge length prefix is refused rather than
        // converted. The prefix's own size joins pos at the end of the loop.
        if (len > static_cast<double>(ld - pos - size)) game::luau::luaL_argerror(L, 2, "data string too short");
        lua_pushlstring(L, data + pos + size, static_cast<size_t>(len));
        pos += static_cast<long long>(len);
        break;
      }
      case Kind::Zstr: {
        size_t len = std::strlen(data + pos);
        // Lua keeps a zero after a string's last byte, so strlen stops at data + ld at the latest;
        // getting that far means the data held no terminator.
        if (static_cast<size_t>(pos) + len >= ld) game::luau::luaL_argerror(L, 2, "unfinished string for format 'z'");
        lua_pushlstring(L, data + pos, len);
        pos += len + 1;
        break;
      }
      case Kind::PadAlign:
      case Kind::Padding:
      case Kind::Nop:
        n--;
        break;
    }
    pos += size;
  }
  // One-based again: the position of the first unread byte, which can serve as the third argument
  // of a following unpack.
  lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
  return n + 1;
}

}  // namespace

namespace detail {

// Expects the receiving table on top of the stack and leaves it there; it sits at -2 while each
// function is above it.
void add_pack_functions(lua_State* L) {
  lua_pushcclosurek(L, str_pack, "pack", 0, nullptr);
  lua_setfield(L, -2, "pack");
  lua_pushcclosurek(L, str_packsize, "packsize", 0, nullptr);
  lua_setfield(L, -2, "packsize");
  lua_pushcclosurek(L, str_unpack, "unpack", 0, nullptr);
  lua_setfield(L, -2, "unpack");
}

}  // namespace detail
}  // namespace game::luau
