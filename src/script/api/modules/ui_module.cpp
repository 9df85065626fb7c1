/*
 * Provides UI.dispatch, which calls a script function named by a "module:function" text with one
 * argument. Registration stores the ScriptVM pointer as the closure's upvalue; each call has that
 * VM fetch the module's script class, looks the function up in its methods table and runs it under
 * a protected call. A failure on the way is raised again as a script error that quotes the
 * handler, the path or the names.
 */
#include "script/api/modules/ui_module.h"

#include <cstring>
#include <string>

#include "assets/asset_resolver.h"
#include "script/bind/bind_table.h"
#include "script/bind/script_error.h"
#include "script/host/script_class.h"
#include "script/host/script_vm.h"
#include "ui/input/ui_input.h"

namespace game {

using namespace game::luau;

namespace {

int ui_dispatch(lua_State* L) {
  // Covers both nil and a missing argument, whose type is below nil; like an empty text, they mean
  // there is no handler and nothing is called.
  if (lua_type(L, 1) <= LUA_TNIL) return 0;
  size_t length = 0;
  const char* handler = luau::luaL_checklstring(L, 1, &length);
  if (length == 0) return 0;
  const std::string text(handler, length);
  if (text[0] == ':') {
    raise_script_error(L,
                       "UI.dispatch: ':method' form is not allowed — call the component method directly via "
                       "self:%s(...)",
                       text.c_str() + 1);
  }
  // The first colon splits the text: "menu/main:open:now" gives module "menu/main" and function
  // "open:now".
  const size_t colon = text.find(':');
  if (colon == std::string::npos) raise_script_error(L, "UI.dispatch: handler '%s' missing ':function'", text.c_str());
  auto* vm = static_cast<ScriptVM*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (!vm) raise_script_error(L, "UI.dispatch: ScriptVM not bound");
  const std::string module = text.substr(0, colon);
  const std::string function = text.substr(colon + 1);
  const std::string path = resolve_project_path("scripts/" + module);
  // The module text is checked first, so a refused one never reaches get_script and ends in the
  // same error as a script that did not load.
  ScriptClass* script = handler_module_in_project(module) ? vm->get_script(path) : nullptr;
  if (!script) raise_script_error(L, "UI.dispatch: failed to register script '%s'", path.c_str());
  lua_getref(L, script->methods_ref);
  if (!lua_istable(L, -1)) raise_script_error(L, "UI.dispatch: '%s' is not a function in '%s'", function.c_str(), module.c_str());
  lua_pushlstring(L, function.data(), function.size());
  lua_rawget(L, -2);
  if (!lua_isfunction(L, -1)) {
    raise_script_error(L, "UI.dispatch: '%s' is not a function in '%s'", function.c_str(), module.c_str());
  }
  // The call below is told to expect one argument, so a nil is pushed when none was given.
  if (lua_type(L, 2) > LUA_TNIL) {
    lua_pushvalue(L, 2);
  } else {
    lua_pushnil(L);
  }
  if (luau::lua_pcall(L, 1, 0, 0) != 0) {
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<no msg>";
    const std::string copy = message;
    raise_script_error(L, "UI.dispatch '%s' error: %s", text.c_str(), copy.c_str());
  }
  return 0;
}

}  // namespace

void register_ui_dispatch(lua_State* L, BindTable& table, ScriptVM* vm) {
  // The single upvalue, which ui_dispatch reads back at upvalue index 1. A null vm registers
  // without complaint and raises only when a well-formed handler is dispatched.
  lua_pushlightuserdata(L, vm);
  table.add_function("dispatch", ui_dispatch, 1, "(handler: string?, args: any?) -> ()");
}

}  // namespace game
