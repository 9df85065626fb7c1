// Names from files turned into the identifiers scripts see them under.
#include "core/script_identifier.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(ScriptIdentifier, RunsOfOtherBytesBecomeOneUnderscoreAndReservedWordsAndDigitsAreGuarded) {
  const struct {
    const char* name;
    const char* identifier;
  } cases[] = {
      {"Run Fast", "Run_Fast"},
      {"Run-Fast", "Run_Fast"},
      {"a - b", "a_b"},
      {"a_-b", "a__b"},  // an input '_' is copied and never merges with a run
      {"3d walk", "_3d_walk"},
      {"end", "end_"},
      {"End", "End"},  // case-sensitive
      {"continue", "continue"},
      {"", "_"},
      {"---", "_"},
      {"caf\xc3\xa9 walk", "caf_walk"},  // every byte of a multi-byte character is one run
      {"walk!", "walk_"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_script_identifier(c.name), c.identifier) << "'" << c.name << "'";
}

}  // namespace
}  // namespace game
