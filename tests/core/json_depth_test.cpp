// The nesting limit every project JSON reader parses under.
#include "core/json_depth.h"
#include "core/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

// Builds a text whose depth equals levels, with nothing inside the innermost pair: nested(3) is
// "[[[]]]".
std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(static_cast<size_t>(levels), open) + std::string(static_cast<size_t>(levels), close);
}

// Runs each text through the depth scan, the quiet parse and the throwing parse, which must agree
// on whether it is accepted.
TEST(JsonDepth, DeeperThanTheLimitIsTheFilesParseError) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  std::string objects;
  // Opens 257 objects, each the value of the one before, so the depth matches that of the 257
  // arrays case.
  for (int i = 0; i < 257; ++i) objects += "{\"a\":";
  objects += "1" + std::string(257, '}');
  // Depth counts brackets open at the same time, not brackets seen. The siblings case opens 401
  // arrays but is never deeper than 1 + 200 = 201.
  const Case cases[] = {
      {"256 arrays", nested(256), true},
      {"257 arrays", nested(257), false},
      {"100000 arrays", nested(100000), false},
      {"257 objects", objects, false},
      {"brackets in strings do not count", "[\"" + std::string(1000, '[') + "\\\"[\"]", true},
      {"siblings do not add up", "[" + nested(200) + "," + nested(200) + "]", true},
  };
  for (const Case& c : cases) {
    // npos means that the text stays within the limit; any other result is an offset into it.
    EXPECT_EQ(json_nesting_overflow(c.text) == std::string::npos, c.parses) << c.name;
    // The false argument turns exceptions off, so a failure comes back as a discarded value.
    const nlohmann::json quiet = parse_project_json<nlohmann::json>(c.text, false);
    EXPECT_EQ(!quiet.is_discarded(), c.parses) << c.name;
    if (c.parses) {
      EXPECT_NO_THROW(parse_project_json<nlohmann::ordered_json>(c.text)) << c.name;
      continue;
    }
    try {
      parse_project_json<nlohmann::ordered_json>(c.text);
      // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the loop go
      // on to the next case.
      ADD_FAILURE() << c.name << " parsed";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("nesting deeper than 256 levels"), std::string::npos) << e.what();
    }
  }
  // The offset is that of the first bracket too many: the 257th, at zero-based index 256.
  EXPECT_EQ(json_nesting_overflow(nested(300)), 256u);
}

TEST(JsonDepth, AParseErrorRepeatingAHugeTokenIsCutAndKeepsItsPlace) {
  struct Case {
    const char* name;
    std::string text;
    const char* start;  // how the cut text begins
  };
  const Case cases[] = {
      {"an unclosed string", "{\"a\": \"" + std::string(1000000, 'x'),
       "[json.exception.parse_error.101] parse error at line 1, column 1000008: syntax error while parsing value - "
       "invalid string: missing closing quote; last read: '\"xxx"},
      {"a bad escape at the end of a long string", "{\"a\":\n \"" + std::string(1000000, 'y') + "\\q\"}",
       "[json.exception.parse_error.101] parse error at line 2, column 1000004: syntax error while parsing value - "
       "invalid string: forbidden character after backslash; last read: '\"yyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_project_json<nlohmann::json>(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const nlohmann::json::parse_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(e.id, 101);
      // The limit leaves room for the position and reason in front of the shortened token, while a
      // message repeating the whole token would exceed a million bytes.
      EXPECT_LT(what.size(), 600u);
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(what.rfind(c.start, 0), 0u) << what.substr(0, 300);
      EXPECT_NE(what.find("... ("), std::string::npos) << what.substr(0, 300);
    }
  }
  // a number too large for any type is a parse error at the number, cut like the others
  try {
    // The bracket and a million digits put the number's last digit at column 1000001.
    parse_project_json<nlohmann::json>("[" + std::string(1000000, '1') + "]");
    ADD_FAILURE() << "parsed";
  } catch (const nlohmann::json::parse_error& e) {
    EXPECT_EQ(e.id, 406);
    EXPECT_LT(std::string(e.what()).size(), 600u);
    EXPECT_EQ(std::string(e.what()).rfind(
                  "[json.exception.parse_error.406] parse error at line 1, column 1000001: number overflow parsing '1111",
                  0),
              0u)
        << std::string(e.what()).substr(0, 200);
  }
  // a short error stays exactly as the parser wrote it
  try {
    parse_project_json<nlohmann::json>("{\"a\": tru}");
  } catch (const nlohmann::json::parse_error& e) {
    EXPECT_STREQ(e.what(),
                 "[json.exception.parse_error.101] parse error at line 1, column 10: syntax error while parsing value - "
                 "invalid literal; last read: '\"a\": tru}'");
  }
}

// Every reader that handles the parser's parse errors handles a number beyond
// the double range with them, in either form of the call and for both object kinds.
TEST(JsonDepth, ANumberTooLargeForAnyTypeIsAParseErrorAtTheNumber) {
  // The JSON library itself reports number overflow as out_of_range 406, which a handler for
  // parse_error would not catch. These cases require the same id to arrive as a parse_error.
  struct Case {
    const char* name;
    std::string text;
    const char* what;
  };
  const Case cases[] = {
      {"a float", "{\"spacing\": {\"huge\": 1e999}}",
       "[json.exception.parse_error.406] parse error at line 1, column 26: number overflow parsing '1e999'"},
      {"a negative one on line 3", "{\n  \"a\": 1,\n  \"b\": [2, -1e400]\n}",
       "[json.exception.parse_error.406] parse error at line 3, column 17: number overflow parsing '-1e400'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The quiet form must not let the overflow escape as an exception either.
    EXPECT_TRUE(parse_project_json<nlohmann::json>(c.text, false).is_discarded());
    try {
      parse_project_json<nlohmann::json>(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
    try {
      parse_project_json<nlohmann::ordered_json>(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const nlohmann::ordered_json::parse_error& e) {
      EXPECT_STREQ(e.what(), c.what);
    }
  }
  // the largest double still parses
  EXPECT_NO_THROW(parse_project_json<nlohmann::json>("[1.7976931348623157e308]"));
}

TEST(MessageText, LongTextsAreCutAtACharacterWithTheirLength) {
  EXPECT_EQ(cut_for_message("short"), "short");
  // Exactly 300 bytes still passes whole; the cut starts at 301.
  EXPECT_EQ(cut_for_message(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(cut_for_message(std::string(301, 'a')), std::string(300, 'a') + "... (301 bytes)");
  // "é" is two bytes: a cut between them backs off to the character's start
  const std::string accents = std::string(299, 'a') + "\xC3\xA9" + "b";
  // The text has 299 + 2 + 1 = 302 bytes. The number reported is the full length, not the length
  // kept.
  EXPECT_EQ(cut_for_message(accents), std::string(299, 'a') + "... (302 bytes)");
  // The value is cut after it is written as JSON, so the quotes count: 1002 bytes in total, and
  // the 300 kept are the opening quote and 299 z's.
  EXPECT_EQ(value_for_message(nlohmann::json(std::string(1000, 'z'))), "\"" + std::string(299, 'z') + "... (1002 bytes)");
  EXPECT_EQ(value_for_message(nlohmann::json{{"k", 1}}), "{\"k\":1}");
}

}  // namespace
}  // namespace game
