#pragma once
// A project's locales: the `locale` block of project.json, the catalogues
// locale/*.json parsed once at start-up, and the active locale. The
// application owns exactly one registry; a project without a usable block
// runs with it disabled (no catalogue read, nothing logged).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "text/l10n/locale_tags.h"
#include "text/l10n/message.h"
#include "text/l10n/message_format.h"

struct lua_State;

namespace game {

// A script instance's self, as the script host names it; the registry only
// compares these pointers.
struct ScriptSelfData;
class LocaleRegistry;

// The `locale` block as read.
struct LocaleConfig {
  bool enabled = false;  // the block is an object with a non-empty `source`
  std::string source;    // the last link of the fallback chain
  std::vector<std::string> supported;  // never empty when enabled
  std::string fallback;  // `source` when the block gives none
  std::string initial;   // "system" when absent
};

// The block of the project file at `project_json_path`. A file that cannot be
// read or parsed, or has no `locale` object, gives the disabled block without
// a message; a block without a string `source` says so and is disabled.
LocaleConfig read_locale_block(const std::string& project_json_path);

// One locale's text of a key, parsed.
struct Translation {
  std::string locale;  // the tag exactly as the catalogue writes it
  l10n::Message message;
};

// Full key ("menu.start") to its translations, in the catalogue's tag order.
using LocaleCatalogue = std::map<std::string, std::vector<Translation>>;

// A script function called after the locale changed.
struct LocaleCallback {
  int32_t handle = 0;
  int32_t function_ref = -1;  // -1: none
  std::vector<ScriptSelfData*> owners;  // the selves the function captures
};

// What the registry asks of the script layer, which knows Luau; the script
// interface installs it with its tables (the registry's library knows none).
struct LocaleScriptPort {
  // Releases a function reference of the state.
  void (*release_ref)(lua_State* L, int32_t ref);
  // Calls the referenced value with the locale when it is a function, under
  // protection; false with the error's text when the call raised.
  bool (*call)(lua_State* L, int32_t ref, const std::string& locale, std::string& error);
  // Unregisters the release hook registered for this registry.
  void (*remove_release_hook)(LocaleRegistry* registry);
};

// "⟦key⟧": what a key without usable text shows.
std::string missing_key_text(const std::string& key);

// The pseudo-locale, accepted by --locale whether the project lists it or not.
inline constexpr const char* kPseudoLocale = "qps-ploc";

class LocaleRegistry {
 public:
  LocaleRegistry() = default;
  // Unregisters the release hook and frees the callback records without
  // releasing their references: the script VM may already be gone.
  ~LocaleRegistry();
  LocaleRegistry(const LocaleRegistry&) = delete;
  LocaleRegistry& operator=(const LocaleRegistry&) = delete;

  // Copies the block, chooses the active locale (the --locale value when not
  // empty, else `initial`, else the player's system, else `fallback`) and
  // loads the catalogues. Returns `enabled`. Called once.
  bool initialize(const LocaleConfig& config, const std::string& locale_option);

  bool enabled() const { return enabled_; }
  // Whether `tag` equals a `supported` entry byte for byte.
  bool is_supported(const std::string& tag) const;
  // The supported tag that best matches the player's preferred locales; empty
  // when none matches or the system gives none.
  std::string detect_system_locale() const;
  // Empty while disabled.
  std::string active_locale() const { return active_; }

  const std::string& fallback() const { return fallback_; }
  const LocaleCatalogue& catalogue() const { return catalogue_; }

  // The text of `key` in the active locale through the chain active,
  // fallback, source; "⟦key⟧" when there is none. Never fails; each missing
  // key, translation or argument is logged once while a locale stays active.
  std::string resolve(const std::string& key, const l10n::ArgLookup* lookup = nullptr);
  std::string resolve_plain(const std::string& key) { return resolve(key, nullptr); }
  std::string resolve_with(const std::string& key, const l10n::ArgLookup& lookup) { return resolve(key, &lookup); }

  // True when the active locale changed; the callbacks run on the next
  // frame's dispatch. Refusals are logged.
  bool set_locale(const std::string& tag);
  // Whether a change happened since the last call; clears the flag.
  bool take_locale_changed();
  // Calls every locale-changed callback once with the active locale. Null
  // state or no callbacks: nothing.
  void dispatch_locale_changed(lua_State* L);

  // The script side's calls and the state its references live in.
  void attach_script(const LocaleScriptPort* port, lua_State* L);
  bool release_hook_registered() const { return release_hook_registered_; }
  void set_release_hook_registered(bool on) { release_hook_registered_ = on; }

  // Appends a callback record; returns its handle (1, 2, ...; never reused).
  int32_t add_locale_callback(int32_t function_ref, std::vector<ScriptSelfData*> owners);
  // Removes the first record with that handle; false when there is none.
  bool remove_locale_callback(int32_t handle);
  // Removes every record that captures `owner`.
  void drop_callbacks_of_owner(const ScriptSelfData* owner);
  const std::vector<LocaleCallback>& callbacks() const { return callbacks_; }

 private:
  // Erases callbacks_[index]; its reference is released after the pass when
  // one is running, else at once.
  void erase_callback(size_t index);
  void release_ref(int32_t ref);
  // True the first time `report_key` is seen since the locale became active.
  bool first_report(std::string report_key);

  bool enabled_ = false;
  std::string source_;
  std::vector<std::string> supported_;
  std::string fallback_;
  std::string initial_;
  std::string active_;
  LocaleCatalogue catalogue_;
  std::set<std::string> reported_;  // once-only report keys
  std::vector<LocaleCallback> callbacks_;
  int32_t next_handle_ = 1;
  bool changed_ = false;
  bool dispatching_ = false;
  std::vector<int32_t> deferred_releases_;
  bool release_hook_registered_ = false;
  const LocaleScriptPort* script_port_ = nullptr;
  lua_State* script_state_ = nullptr;
};

// Fills `out` (cleared first) from every locale/*.json the asset listing
// gives, reporting each bad file, entry or translation once and leaving it
// out; whatever loads is kept.
void load_locale_catalogs(const LocaleRegistry& registry, LocaleCatalogue& out);

}  // namespace game
