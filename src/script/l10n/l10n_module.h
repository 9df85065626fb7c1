#pragma once
// The script side of localisation: the `L10n` table (resolve, and the
// locale-changed callbacks) and the `Text` tree of one function per
// catalogue key, installed once at start-up over the locale registry. Every
// closure holds the registry's address, so the registry outlives the VM.
#include <string>

#include "script/api/modules/engine_module.h"
#include "text/l10n/locale_registry.h"
#include "text/l10n/message_format.h"

struct lua_State;

namespace game {

class ScriptVM;
struct ScriptSelfData;
struct TextKeyNode;

// Installs `Text` and `L10n` into the VM's globals (read-only globals stay
// read-only; an existing `Text` table is refreshed in place) and registers
// the release hook that drops callbacks of released script instances. False,
// with nothing installed, when the registry is disabled or there is no state.
bool bind_luau(LocaleRegistry& registry, ScriptVM* vm);

// Pushes the table of `node`: a leaf closure per key, a table per namespace.
// Built without C recursion; a level the Luau stack cannot hold is left out
// with one error per key under it. The caller leaves room for the root level.
void build_text_table(lua_State* L, LocaleRegistry& registry, const TextKeyNode& node);

// The arguments of a message read from the script table at `index`: numbers
// (with Luau's text of them) and strings; anything else is missing. The read
// honours __index, whose error then travels as the script's error.
l10n::ArgLookup lookup_script_arg(lua_State* L, int index);

// The release hook: removes the callbacks that capture `self`.
void drop_callbacks_of_instance(void* context, lua_State* L, ScriptSelfData* self);

// Engine.locale and Engine.set_locale over the registry.
class RegistryEngineLocale final : public EngineLocale {
 public:
  explicit RegistryEngineLocale(LocaleRegistry& registry) : registry_(registry) {}
  std::string locale() const override { return registry_.active_locale(); }
  void set_locale(const std::string& tag) override { registry_.set_locale(tag); }

 private:
  LocaleRegistry& registry_;
};

}  // namespace game
