// Locale tags: splitting, parsing into language, script and region, and the
// match score that picks a supported locale for a wanted one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/l10n/locale_tags.h"

namespace {

TEST(LocaleTags, SplitDropsEmptyPiecesAndParseNormalisesCase) {
  // Hyphen and underscore both separate, and leading, trailing or doubled separators leave no
  // empty piece. Case is untouched here; parsing changes it later.
  EXPECT_EQ(game::split_locale_subtags("-zh__Hant-TW-"), (std::vector<std::string>{"zh", "Hant", "TW"}));
  EXPECT_TRUE(game::split_locale_subtags("").empty());
  EXPECT_TRUE(game::split_locale_subtags("-_-").empty());
  EXPECT_TRUE(game::is_alpha_subtag("Hant"));
  EXPECT_FALSE(game::is_alpha_subtag(""));
  EXPECT_FALSE(game::is_alpha_subtag("Ha1t"));

  struct Case {
    const char* tag;
    const char* language;
    const char* script;
    const char* region;
  };
  // Language goes to lower case, script to a capital and small letters, region to upper case. Four
  // letters make a script; two letters or three digits make a region, so the 12 of en-12 is
  // neither.
  const Case cases[] = {
      {"en_us", "en", "", "US"},
      {"ZH-hANT-tw", "zh", "Hant", "TW"},
      {"es-419", "es", "", "419"},
      {"sr-Latn-RS-variant", "sr", "Latn", "RS"},
      {"en-US-GB", "en", "", "US"},       // a second region is ignored
      {"de-CH-1996", "de", "", "CH"},     // a variant is ignored
      {"en-Latn-Cyrl", "en", "Latn", ""}, // a second script is neither script nor region
      {"en-12", "en", "", ""},
      {"qps-ploc", "qps", "Ploc", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const game::LocaleTag tag = game::parse_locale_tag(c.tag);
    EXPECT_EQ(tag.language, c.language) << c.tag;
    EXPECT_EQ(tag.script, c.script) << c.tag;
    EXPECT_EQ(tag.region, c.region) << c.tag;
  }
}

TEST(LocaleTags, MatchScoreRanksSharedScriptAndRegion) {
  struct Case {
    const char* a;
    const char* b;
    int score;
  };
  // Identical tags give 10 after case folding, and different or empty languages 0. The other rows
  // fit 3 for the language plus, for script and region each, 2 if equal, 1 if absent on a side and
  // 0 if they clash: zh-Hant-TW with zh-Hant is 3 + 2 + 1 = 6, with zh-Hans-HK 3 + 0 + 0 = 3.
  const Case cases[] = {
      {"en_us", "en-US", 10},
      {"en-US", "en-US", 10},
      {"en", "EN", 10},
      {"", "", 0},
      {"", "en", 0},
      {"en-US", "en", 5},
      {"en", "en-US", 5},
      {"en-US", "en-GB", 4},
      {"zh-Hant-TW", "zh-Hant-HK", 5},
      {"zh-Hant-TW", "zh-Hant", 6},
      {"zh-Hant-TW", "zh-Hans", 4},
      {"zh-Hant-TW", "zh-Hans-TW", 5},
      {"zh-Hant-TW", "zh-Hans-HK", 3},
      {"zh-Hant", "zh-TW", 5},
      {"pt", "es", 0},
      {"fr-CA", "fr", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(game::locale_match_score(c.a, c.b), c.score) << c.a << " / " << c.b;
}

}  // namespace
