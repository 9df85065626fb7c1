#include "script/bind/script_error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace game {

void raise_script_error(lua_State* L, const char* fmt, ...) {
  {
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
    va_end(ap);
    luaL_where(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    lua_concat(L, 2);
  }  // the text is freed before the error unwinds past this frame
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace game
