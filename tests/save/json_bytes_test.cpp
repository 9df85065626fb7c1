// Section payload bytes: compact sorted JSON, strict parse, depth limit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "save/json_bytes.h"
#include "save_test_support.h"

using namespace game::save;
using savetest::bytes;
using savetest::text;

TEST(SaveJsonBytes, DumpsCompactSortedUtf8) {
  nlohmann::json v = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}, {"名前", "ä"}};
  Bytes out = {'o', 'l', 'd'};
  serialize_json_to_bytes(v, out);
  EXPECT_EQ(text(out), "{\"a\":{\"b\":null,\"y\":true},\"z\":1,\"名前\":\"ä\"}");
  nlohmann::json back;
  deserialize_bytes_to_json(out.data(), out.size(), back);
  EXPECT_EQ(back, v);
}

TEST(SaveJsonBytes, ParseErrors) {
  nlohmann::json v;
  try {
    deserialize_bytes_to_json(nullptr, 0, v);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "save::deserialize_bytes_to_json: empty bytes");
  }
  const Bytes comment = bytes("{/*x*/}");
  EXPECT_THROW(deserialize_bytes_to_json(comment.data(), comment.size(), v), std::exception);
  const Bytes trailing = bytes("{} x");
  EXPECT_THROW(deserialize_bytes_to_json(trailing.data(), trailing.size(), v), std::exception);
}

TEST(SaveJsonBytes, NestingDeeperThanTheLimitIsRefusedBothWays) {
  const int limit = kMaxSaveDataDepth;
  auto nested_text = [](int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  nlohmann::json v;
  const Bytes ok = bytes(nested_text(limit));
  EXPECT_NO_THROW(deserialize_bytes_to_json(ok.data(), ok.size(), v));
  EXPECT_TRUE(is_valid_json_bytes(ok.data(), ok.size()));
  const Bytes deep = bytes(nested_text(100000));
  try {
    deserialize_bytes_to_json(deep.data(), deep.size(), v);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("nesting deeper than 256 levels"), std::string::npos);
  }
  EXPECT_FALSE(is_valid_json_bytes(deep.data(), deep.size()));
  // Brackets inside strings do not count.
  const Bytes in_string = bytes("{\"k\":\"" + std::string(1000, '[') + "\\\"\"}");
  EXPECT_NO_THROW(deserialize_bytes_to_json(in_string.data(), in_string.size(), v));

  nlohmann::json built = 1;
  for (int i = 0; i < limit + 1; ++i) built = nlohmann::json::array({built});
  EXPECT_EQ(json_depth(built), limit + 1);
  Bytes out;
  EXPECT_THROW(serialize_json_to_bytes(built, out), std::invalid_argument);
}
