// The L10n functions, the Text leaves, the argument lookup over a script
// table and the registry's Luau port.
#include <string>
#include <utility>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/number_text.h"
#include "script/host/luau_script_instance.h"
#include "script/l10n/l10n_functions.h"
#include "script/l10n/l10n_module.h"

namespace game {

namespace {

LocaleRegistry* upvalue_registry(lua_State* L) {
  // Yields null when upvalue 1 is not a light userdata, which is why each caller tests the result.
  // Closures must be created with the registry's address as their first upvalue.
  return static_cast<LocaleRegistry*>(luau::lua_tolightuserdata(L, lua_upvalueindex(1)));
}

void push_text(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

void port_release(lua_State* L, int32_t ref) { luau::lua_unref(L, ref); }

bool port_call(lua_State* L, int32_t ref, const std::string& locale, std::string& error) {
  // Space is reserved before anything is pushed, so a full stack becomes an error text for the
  // caller instead of an overflow.
  if (!lua_checkstack(L, 3)) {
    error = "stack overflow";
    return false;
  }
  luau::lua_getref(L, ref);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    // A reference that no longer yields a function counts as success: there is nothing to run and
    // nothing to report.
    return true;
  }
  lua_pushlstring(L, locale.data(), locale.size());
  if (luau::lua_pcall(L, 1, 0, 0) == LUA_OK) return true;
  // The type is tested first because `lua_tolstring` would convert a number in place; numbers go
  // through Luau's own formatting instead.
  const int type = lua_type(L, -1);
  if (type == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    error.assign(s, len);
  } else if (type == LUA_TNUMBER) {
    error = luau::number_to_text(lua_tonumber(L, -1));
  } else {
    error = "(non-string error)";
  }
  // Removes the error value, so the stack is as high as before the call on this path too.
  lua_pop(L, 1);
  return false;
}

// The function and context must be the same pair that `bind_luau` registered.
void port_remove_hook(LocaleRegistry* registry) { remove_instance_release_hook(&drop_callbacks_of_instance, registry); }

const LocaleScriptPort kPort{&port_release, &port_call, &port_remove_hook};

}  // namespace

const LocaleScriptPort& locale_script_port() { return kPort; }

l10n::ArgLookup lookup_script_arg(lua_State* L, int index) {
  // The lookup pushes a key before it reads the table, which would shift a relative index. With
  // three values on the stack, -1 becomes 3; pseudo-indices stay as they are. The table must
  // remain in that slot for as long as the lookup is used.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  return [L, index](const std::string& name, l10n::ArgValue& out) {
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, index);  // may run __index, and raise through the formatter
    bool found = false;
    const int type = lua_type(L, -1);
    // Testing the exact type keeps a numeric string such as "12" as text. For values of other
    // types `out` is left untouched.
    if (type == LUA_TNUMBER) {
      out.is_number = true;
      out.number = lua_tonumber(L, -1);
      out.text = luau::number_to_text(out.number);
      found = true;
    } else if (type == LUA_TSTRING) {
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      out.is_number = false;
      out.number = 0;
      out.text.assign(s, len);
      found = true;
    }
    lua_pop(L, 1);
    return found;
  };
}

int l10n_resolve(lua_State* L) {
  LocaleRegistry* registry = upvalue_registry(L);
  if (registry == nullptr) luaL_error(L, "L10n.resolve: LocaleRegistry not registered");
  size_t len = 0;
  const char* key = luau::luaL_checklstring(L, 1, &len);
  std::string text;
  // A second argument that is not a table is ignored, and the message resolves without arguments.
  if (lua_type(L, 2) == LUA_TTABLE) {
    const l10n::ArgLookup lookup = lookup_script_arg(L, 2);
    text = registry->resolve(std::string(key, len), &lookup);
  } else {
    text = registry->resolve(std::string(key, len));
  }
  push_text(L, text);
  return 1;
}

int l10n_on_locale_changed(lua_State* L) {
  LocaleRegistry* registry = upvalue_registry(L);
  if (registry == nullptr) luaL_error(L, "L10n.on_locale_changed: LocaleRegistry not registered");
  luau::luaL_checktype(L, 1, LUA_TFUNCTION);
  std::vector<ScriptSelfData*> owners = collect_callback_owners(L, 1, "L10n.on_locale_changed");
  lua_pushvalue(L, 1);
  // The reference keeps the function alive after this call returns. Luau's `lua_ref` leaves the
  // value on the stack, hence the pop that follows.
  const int32_t ref = luau::lua_ref(L, -1);
  lua_pop(L, 1);
  const int32_t handle = registry->add_locale_callback(ref, std::move(owners));
  lua_pushnumber(L, handle);
  return 1;
}

int l10n_off_locale_changed(lua_State* L) {
  LocaleRegistry* registry = upvalue_registry(L);
  // Without a registry there is no callback to remove, so this returns quietly, whereas
  // registering one raises an error.
  if (registry == nullptr) return 0;
  const int handle = luau::luaL_checkinteger(L, 1);
  registry->remove_locale_callback(handle);
  return 0;
}

int text_leaf_resolve(lua_State* L) {
  LocaleRegistry* registry = upvalue_registry(L);
  // A leaf without a registry or a string key returns empty text rather than raising.
  if (registry == nullptr || lua_type(L, lua_upvalueindex(2)) != LUA_TSTRING) {
    lua_pushliteral(L, "");
    return 1;
  }
  size_t len = 0;
  const char* key = lua_tolstring(L, lua_upvalueindex(2), &len);
  std::string text;
  // The key sits in an upvalue, so the arguments table comes first here, not second as in
  // `l10n_resolve`.
  if (lua_type(L, 1) == LUA_TTABLE) {
    const l10n::ArgLookup lookup = lookup_script_arg(L, 1);
    text = registry->resolve(std::string(key, len), &lookup);
  } else {
    text = registry->resolve(std::string(key, len));
  }
  push_text(L, text);
  return 1;
}

void drop_callbacks_of_instance(void* context, lua_State*, ScriptSelfData* self) {
  if (context != nullptr) static_cast<LocaleRegistry*>(context)->drop_callbacks_of_owner(self);
}

}  // namespace game
