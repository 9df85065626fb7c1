#pragma once
// Locale tags as the engine compares them: language, optional script and
// region, separated by "-" or "_" in any case ("en_us" is "en-US").
#include <string>
#include <string_view>
#include <vector>

namespace game {

struct LocaleTag {
  std::string language;  // lower case
  std::string script;    // "Hant": first letter upper case; empty when absent
  std::string region;    // upper case; empty when absent
};

// The pieces between "-" and "_"; empty pieces are dropped.
std::vector<std::string> split_locale_subtags(std::string_view tag);

// Non-empty and ASCII letters only.
bool is_alpha_subtag(std::string_view subtag);

// Variants, extensions and a second region are ignored.
LocaleTag parse_locale_tag(std::string_view tag);

// 10 for the same locale; 0 for another language; 3..6 in between (a shared
// script and a shared region each count for more). Above 0 is a match.
int locale_match_score(std::string_view a, std::string_view b);

}  // namespace game
