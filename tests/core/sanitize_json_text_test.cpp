/*
 * Checks that text is made fit for a JSON string: bytes below 0x20 are dropped, so neighbouring
 * words join, quotes and backslashes gain a backslash, and UTF-8 sequences and 0x7f pass
 * unchanged.
 */
#include "core/sanitize_json_text.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(SanitizeJsonText, DropsControlBytesAndEscapesQuotesAndBackslashes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"'sky/a b.hdr' could not be read", "'sky/a b.hdr' could not be read"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"line\none\ttab\r\x01\x1f", "lineonetab"},
      {"h\xC3\xA9llo \xE6\x97\xA5", "h\xC3\xA9llo \xE6\x97\xA5"},
      {"\x7f", "\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_json_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace game
