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

namespace game {

class ScriptInstance;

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
  std::vector<ScriptInstance*> owners;
};

// The pseudo-locale, accepted by --locale whether the project lists it or not.
inline constexpr const char* kPseudoLocale = "qps-ploc";

class LocaleRegistry {
 public:
  LocaleRegistry() = default;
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

  const std::string& source() const { return source_; }
  const std::vector<std::string>& supported() const { return supported_; }
  const std::string& fallback() const { return fallback_; }
  const std::string& initial() const { return initial_; }
  const LocaleCatalogue& catalogue() const { return catalogue_; }

 private:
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
};

// Fills `out` (cleared first) from every locale/*.json the asset listing
// gives, reporting each bad file, entry or translation once and leaving it
// out; whatever loads is kept.
void load_locale_catalogs(const LocaleRegistry& registry, LocaleCatalogue& out);

}  // namespace game
