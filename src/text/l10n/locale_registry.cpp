/*
 * Sets up the registry once from the parsed block and settles which locale is active before the
 * catalogues are loaded. The system lookup compares the player's preferred locales with
 * `supported_`, so that list has to be in place before detection runs.
 */
#include "text/l10n/locale_registry.h"

#include <SDL.h>

#include <algorithm>

#include "platform/log.h"

namespace game {

bool LocaleRegistry::is_supported(const std::string& tag) const {
  return std::find(supported_.begin(), supported_.end(), tag) != supported_.end();
}

std::string LocaleRegistry::detect_system_locale() const {
  SDL_Locale* preferred = SDL_GetPreferredLocales();
  if (preferred == nullptr) return {};
  std::string result;
  int best = 0;
  // The player's order outranks the score: the first preferred locale with any match ends the
  // search, even if a later one would match exactly. SDL ends the array with an entry whose
  // language is null.
  for (const SDL_Locale* entry = preferred; entry->language != nullptr; ++entry) {
    if (entry->language[0] == '\0') continue;
    std::string tag = entry->language;
    if (entry->country != nullptr && entry->country[0] != '\0') {
      tag += '-';
      tag += entry->country;
    }
    for (const std::string& candidate : supported_) {
      const int score = locale_match_score(tag, candidate);
      // The strict comparison keeps the earlier `supported_` entry on a tie and rejects a score of
      // 0.
      if (score > best) {
        best = score;
        result = candidate;
      }
    }
    if (best > 0) break;
  }
  // SDL allocates the list for the caller, so it is released here. `result` is a copy of a
  // supported tag and does not point into it.
  SDL_free(preferred);
  return result;
}

bool LocaleRegistry::initialize(const LocaleConfig& config, const std::string& locale_option) {
  enabled_ = config.enabled;
  source_ = config.source;
  supported_ = config.supported;
  fallback_ = config.fallback;
  initial_ = config.initial;
  catalogue_.clear();
  reported_.clear();
  active_.clear();
  if (!enabled_) return false;

  if (!locale_option.empty()) {
    active_ = locale_option;
    // An unlisted tag only draws a warning. It stays active, and keys then resolve through
    // whatever it matches or through the fallback chain.
    if (!is_supported(locale_option) && locale_option != kPseudoLocale) {
      platform::log_warning("[l10n] --locale=%s is not in project.json locale.supported", locale_option.c_str());
    }
  } else if (!initial_.empty() && initial_ != "system") {
    active_ = initial_;
  } else {
    active_ = detect_system_locale();
  }
  // Reached when detection found no match. An explicit option or `initial` is never empty here.
  if (active_.empty()) active_ = fallback_;

  LocaleCatalogue loaded;
  load_locale_catalogs(*this, loaded);
  catalogue_ = std::move(loaded);
  platform::log_info("[l10n] %zu keys, active locale=%s (source=%s, fallback=%s)", catalogue_.size(),
                     active_.c_str(), source_.c_str(), fallback_.c_str());
  return true;
}

}  // namespace game
