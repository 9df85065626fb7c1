// Error texts in Luau's wording at the places where errors are caught.
#include <cstring>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace {

// Rewrites one "bad argument #N to 'F' (detail)" starting at `at`; returns the
// position after the rewritten part, or npos when the text there is not one.
size_t rewrite_argument_error(std::string& s, size_t at) {
  static constexpr std::string_view kBad = "bad argument #";
  size_t p = at + kBad.size();
  size_t digits = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p == digits) return std::string::npos;
  std::string number = s.substr(digits, p - digits);
  std::string fname;
  if (s.compare(p, 5, " to '") == 0) {
    size_t q = s.find('\'', p + 5);
    if (q == std::string::npos) return std::string::npos;
    fname = s.substr(p + 5, q - p - 5);
    p = q + 1;
  }
  if (s.compare(p, 2, " (") != 0) return std::string::npos;
  size_t close = s.find(')', p + 2);  // the detail holds no parentheses of its own
  if (close == std::string::npos) return std::string::npos;
  std::string detail = s.substr(p + 2, close - p - 2);
  std::string name = fname.empty() || fname == "?" ? "" : " to '" + fname + "'";
  std::string out;
  static constexpr std::string_view kNoValue = ", got no value";
  if (detail.size() > kNoValue.size() &&
      detail.compare(detail.size() - kNoValue.size(), kNoValue.size(), kNoValue) == 0) {
    out = "missing argument #" + number + name + " (" +
          detail.substr(0, detail.size() - kNoValue.size()) + ")";
  } else {
    static constexpr std::string_view kCdata = "got cdata";
    size_t c = detail.find(kCdata);
    if (c != std::string::npos) detail.replace(c, kCdata.size(), "got vector");
    if (detail == "no value") detail = "value expected";
    out = "invalid argument #" + number + name + " (" + detail + ")";
  }
  s.replace(at, close + 1 - at, out);
  return at + out.size();
}

// "attempt to call global 'f' (a nil value)" -> "attempt to call a nil value".
// Method calls keep LuaJIT's text: it names the method, which the Luau form
// would need the receiver's type for.
void rewrite_call_error(std::string& s) {
  static constexpr std::string_view kCall = "attempt to call ";
  size_t at = s.find(kCall);
  if (at == std::string::npos) return;
  size_t p = at + kCall.size();
  bool named = false;
  for (std::string_view kind : {"global '", "local '", "field '", "upvalue '", "constant '"}) {
    if (s.compare(p, kind.size(), kind) == 0) {
      p += kind.size();
      named = true;
      break;
    }
  }
  if (!named) return;
  size_t q = s.find("' (a ", p);
  if (q == std::string::npos) return;
  size_t end = s.find(" value)", q);
  if (end == std::string::npos) return;
  std::string type = s.substr(q + 5, end - q - 5);
  s.replace(at, end + 7 - at, "attempt to call a " + type + " value");
}

// LuaJIT: "invalid value (table) at index 1 in table for 'concat'";
// Luau: "invalid value (at index 1) in table for 'concat'".
void rewrite_concat_error(std::string& s) {
  static constexpr std::string_view kStart = "invalid value (";
  size_t at = s.find(kStart);
  if (at == std::string::npos) return;
  size_t close = s.find(") at index ", at);
  if (close == std::string::npos) return;
  size_t digits = close + 11;
  size_t end = digits;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  if (end == digits || s.compare(end, 23, " in table for 'concat'") != 0) return;
  s.replace(at, end - at, "invalid value (at index " + s.substr(digits, end - digits) + ")");
}

// LuaJIT raises "unbalanced pattern" only for a %b without its two bytes.
void rewrite_pattern_error(std::string& s) {
  static constexpr std::string_view kUnbalanced = "unbalanced pattern";
  if (s.size() < kUnbalanced.size() || s.compare(s.size() - kUnbalanced.size(), kUnbalanced.size(), kUnbalanced) != 0)
    return;
  s.replace(s.size() - kUnbalanced.size(), kUnbalanced.size(), "malformed pattern (missing arguments to '%b')");
}

// A yield that no coroutine can take: Luau names metamethods too.
void rewrite_yield_error(std::string& s) {
  static constexpr std::string_view kYield = "attempt to yield across C-call boundary";
  const size_t at = s.find(kYield);
  if (at != std::string::npos) s.replace(at, kYield.size(), "attempt to yield across metamethod/C-call boundary");
}

}  // namespace

std::string luau_error_text(std::string_view message) {
  std::string s(message);
  rewrite_pattern_error(s);
  rewrite_yield_error(s);
  size_t at = s.find("bad argument #");
  if (at != std::string::npos) rewrite_argument_error(s, at);
  rewrite_call_error(s);
  rewrite_concat_error(s);
  return s;
}

namespace {

// Replaces a string error on top of L with its Luau wording.
void reword_top(lua_State* L) {
  if (lua_type(L, -1) != LUA_TSTRING) return;
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  std::string worded = luau_error_text(std::string_view(text, len));
  if (worded == std::string_view(text, len)) return;
  lua_pop(L, 1);
  lua_pushlstring(L, worded.data(), worded.size());
}

}  // namespace

int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc) {
  if (errfunc != 0) {
    int status = ::lua_pcall(L, nargs, nresults, errfunc);
    if (status != 0) reword_top(L);
    return status;
  }
  // The runtime's message handler words an error from its faulting frame
  // (pcall in scripts does the same).
  int fn = lua_gettop(L) - nargs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, detail::kSlotPcallHandler);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    int status = ::lua_pcall(L, nargs, nresults, 0);
    if (status != 0) reword_top(L);
    return status;
  }
  lua_insert(L, fn);
  int status = ::lua_pcall(L, nargs, nresults, fn);
  lua_remove(L, fn);
  if (status != 0) {
    // a handler cut off for lack of stack kept the message it was given
    lua_rawgeti(L, LUA_REGISTRYINDEX, detail::kSlotTakePending);
    if (lua_isfunction(L, -1) && ::lua_pcall(L, 0, 1, 0) == 0 && !lua_isnil(L, -1)) {
      lua_replace(L, -2);
    } else {
      lua_pop(L, 1);
    }
    reword_top(L);
  }
  return status;
}

int lua_resume(lua_State* co, lua_State* from, int nargs) {
  int status = ::lua_resume(co, nargs);
  if (status != 0 && status != LUA_YIELD) {
    // the dead coroutine keeps its frames: word the error from them, on the
    // resuming thread (co itself can run nothing more)
    lua_State* M = from ? from : lua_mainthread(co);
    if (M != co && lua_checkstack(M, 4)) {
      lua_rawgeti(M, LUA_REGISTRYINDEX, detail::kSlotCoroutineError);
      if (lua_isfunction(M, -1)) {
        lua_pushthread(co);
        lua_xmove(co, M, 1);
        lua_pushvalue(co, -1);
        lua_xmove(co, M, 1);
        if (::lua_pcall(M, 2, 1, 0) == 0) {
          lua_pop(co, 1);
          lua_xmove(M, co, 1);
        } else {
          lua_pop(M, 1);
        }
      } else {
        lua_pop(M, 1);
      }
    }
    reword_top(co);
  }
  return status;
}

}  // namespace game::luau
