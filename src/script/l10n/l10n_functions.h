#pragma once
// The C functions behind the L10n members and the Text leaves (upvalue 1:
// the registry; a leaf's upvalue 2: its key), and the registry's Luau port.
struct lua_State;

namespace game {

struct LocaleScriptPort;

int l10n_resolve(lua_State* L);
int l10n_on_locale_changed(lua_State* L);
int l10n_off_locale_changed(lua_State* L);
int text_leaf_resolve(lua_State* L);

const LocaleScriptPort& locale_script_port();

}  // namespace game
