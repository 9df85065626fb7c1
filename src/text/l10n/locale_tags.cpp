/*
 * Breaks locale tags into language, script and region and scores how close two of them are.
 * Parsing brings each part to one fixed letter case, so the comparison can use plain string
 * equality. The score builds on the parsed forms, except that identical strings skip the parsing.
 */
#include "text/l10n/locale_tags.h"

namespace game {

namespace {

// These helpers handle ASCII only and do not depend on the C locale. They also accept negative
// `char` values, which the <cctype> functions do not.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_region_subtag(const std::string& s) {
  if (s.size() == 2) return is_ascii_letter(s[0]) && is_ascii_letter(s[1]);
  if (s.size() == 3) return is_ascii_digit(s[0]) && is_ascii_digit(s[1]) && is_ascii_digit(s[2]);
  return false;
}

}  // namespace

std::vector<std::string> split_locale_subtags(std::string_view tag) {
  std::vector<std::string> out;
  std::string piece;
  for (char c : tag) {
    if (c == '-' || c == '_') {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so it is cleared before the next piece is
      // collected.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

bool is_alpha_subtag(std::string_view subtag) {
  if (subtag.empty()) return false;
  for (char c : subtag) {
    if (!is_ascii_letter(c)) return false;
  }
  return true;
}

LocaleTag parse_locale_tag(std::string_view tag) {
  LocaleTag out;
  const std::vector<std::string> subtags = split_locale_subtags(tag);
  if (subtags.empty()) return out;
  for (char c : subtags[0]) out.language += lower(c);
  for (size_t k = 1; k < subtags.size(); ++k) {
    const std::string& s = subtags[k];
    // Subtags are told apart by shape, not by position: "zh_hant_tw" gives "zh", "Hant" and "TW".
    // The first subtag of each shape wins, and others are passed over.
    if (out.script.empty() && s.size() == 4 && is_alpha_subtag(s)) {
      out.script += upper(s[0]);
      for (size_t j = 1; j < 4; ++j) out.script += lower(s[j]);
    } else if (out.region.empty() && is_region_subtag(s)) {
      for (char c : s) out.region += upper(c);
    }
  }
  return out;
}

int locale_match_score(std::string_view a, std::string_view b) {
  if (a == b) return a.empty() ? 0 : 10;
  const LocaleTag ta = parse_locale_tag(a);
  const LocaleTag tb = parse_locale_tag(b);
  if (ta.language.empty() || ta.language != tb.language) return 0;
  if (ta.script == tb.script && ta.region == tb.region) return 10;
  // Starts at 5 for a shared language. A part moves the score only when both tags have it, so a
  // missing script or region is neutral. Against "zh-Hant-TW", "zh-Hant" scores 6, "zh-Hant-HK" 6
  // - 1 = 5, and "zh-Hans-HK" 4 - 1 = 3.
  int score = 5;
  if (!ta.script.empty() && !tb.script.empty()) score = ta.script == tb.script ? 6 : 4;
  if (!ta.region.empty() && !tb.region.empty()) score += ta.region == tb.region ? 1 : -1;
  return score;
}

}  // namespace game
