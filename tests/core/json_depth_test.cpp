// The nesting limit every project JSON reader parses under.
#include "core/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(static_cast<size_t>(levels), open) + std::string(static_cast<size_t>(levels), close);
}

TEST(JsonDepth, DeeperThanTheLimitIsTheFilesParseError) {
  struct Case {
    const char* name;
    std::string text;
    bool parses;
  };
  std::string objects;
  for (int i = 0; i < 257; ++i) objects += "{\"a\":";
  objects += "1" + std::string(257, '}');
  const Case cases[] = {
      {"256 arrays", nested(256), true},
      {"257 arrays", nested(257), false},
      {"100000 arrays", nested(100000), false},
      {"257 objects", objects, false},
      {"brackets in strings do not count", "[\"" + std::string(1000, '[') + "\\\"[\"]", true},
      {"siblings do not add up", "[" + nested(200) + "," + nested(200) + "]", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_nesting_overflow(c.text) == std::string::npos, c.parses) << c.name;
    const nlohmann::json quiet = parse_project_json<nlohmann::json>(c.text, false);
    EXPECT_EQ(!quiet.is_discarded(), c.parses) << c.name;
    if (c.parses) {
      EXPECT_NO_THROW(parse_project_json<nlohmann::ordered_json>(c.text)) << c.name;
      continue;
    }
    try {
      parse_project_json<nlohmann::ordered_json>(c.text);
      ADD_FAILURE() << c.name << " parsed";
    } catch (const nlohmann::json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("nesting deeper than 256 levels"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(json_nesting_overflow(nested(300)), 256u);
}

}  // namespace
}  // namespace game
