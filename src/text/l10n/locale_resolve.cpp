// Resolving a key through the fallback chain, with its once-only reports.
#include <string>

#include "platform/log.h"
#include "text/l10n/locale_registry.h"
#include "text/l10n/locale_tags.h"
#include "text/l10n/message_format.h"

namespace game {

std::string missing_key_text(const std::string& key) { return "\u27E6" + key + "\u27E7"; }

// `insert` reports whether the key was new, so a single set lookup both tests and records it.
// Callers prefix the key with "miss|", "untr|" or "arg|" so that the different kinds of report on
// one key do not silence each other.
bool LocaleRegistry::first_report(std::string report_key) { return reported_.insert(std::move(report_key)).second; }

std::string LocaleRegistry::resolve(const std::string& key, const l10n::ArgLookup* lookup) {
  const auto entry = catalogue_.find(key);
  if (entry == catalogue_.end()) {
    if (first_report("miss|" + key)) {
      platform::log_error("[l10n] missing key=%s locale=%s (no catalog entry)", key.c_str(), active_.c_str());
    }
    return missing_key_text(key);
  }
  const std::vector<Translation>& translations = entry->second;
  const Translation* chosen = nullptr;
  // The order of the chain decides before the score does: a weak match for the active locale beats
  // an exact one for the fallback. Within one link the best score wins, and the earlier
  // translation wins a tie. For active "pt-BR", "pt-PT" scores 4 and "pt" scores 5, so "pt" is
  // used.
  for (const std::string* candidate : {&active_, &fallback_, &source_}) {
    if (candidate->empty()) continue;
    const Translation* kept = nullptr;
    int best = 0;
    for (const Translation& t : translations) {
      const int score = locale_match_score(*candidate, t.locale);
      if (score > best) {
        best = score;
        kept = &t;
        if (score == 10) break;
      }
    }
    if (kept != nullptr) {
      chosen = kept;
      break;
    }
  }
  if (chosen == nullptr) {
    if (first_report("untr|" + key)) {
      platform::log_error("[l10n] missing key=%s locale=%s (no usable translation)", key.c_str(), active_.c_str());
    }
    return missing_key_text(key);
  }
  // The translation's own language picks the plural and digit rules.
  const std::string language = parse_locale_tag(chosen->locale).language;
  // Tested on the active tag, not on the chosen one. With qps-ploc active and no translation
  // matching it, the text comes from the fallback or source and is still shown in pseudo form.
  const bool pseudo = active_ == kPseudoLocale;
  std::string missing;
  std::string text = l10n::format_message(chosen->message, language, lookup, &missing, pseudo);
  if (!missing.empty() && first_report("arg|" + key + "|" + missing)) {
    platform::log_error("[l10n] key=%s: missing/non-stringifiable arg '%s'", key.c_str(), missing.c_str());
  }
  return text;
}

}  // namespace game
