// Section payload bytes: compact sorted JSON, strict parse, depth limit.
#include "save/json_bytes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "save_test_support.h"

using namespace game::save;
using savetest::bytes;
using savetest::text;

TEST(SaveJsonBytes, DumpsCompactSortedUtf8) {
  nlohmann::json v = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}, {"名前", "ä"}};
  // The buffer starts with old content to show that the result replaces it and is not appended.
  Bytes out = {'o', 'l', 'd'};
  serialize_json_to_bytes(v, out);
  EXPECT_EQ(text(out), "{\"a\":{\"b\":null,\"y\":true},\"z\":1,\"名前\":\"ä\"}");
  nlohmann::json back;
  deserialize_bytes_to_json(out.data(), out.size(), back);
  EXPECT_EQ(back, v);
}

TEST(SaveJsonBytes, AStringThatIsNotUtf8IsRefusedNotReplaced) {
  Bytes out = {'o', 'l', 'd'};
  // The byte 0xFF cannot occur in UTF-8. The literal is split because B is a hex digit and would
  // otherwise become part of the escape.
  EXPECT_THROW(serialize_json_to_bytes(nlohmann::json{{"name", "A\xff" "B"}}, out), std::exception);
  EXPECT_EQ(text(out), "old") << "nothing is written";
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
  // A number too large for any type is the parse error at that number.
  const Bytes huge = bytes("{\"a\":1e999}");
  try {
    deserialize_bytes_to_json(huge.data(), huge.size(), v);
    FAIL();
  } catch (const nlohmann::json::parse_error& e) {
    // The column counts up to the end of the number: five characters for {"a": and five for 1e999
    // make 10.
    EXPECT_STREQ(e.what(), "[json.exception.parse_error.406] parse error at line 1, column 10: number overflow parsing '1e999'");
  }
}

TEST(SaveJsonBytes, NestingDeeperThanTheLimitIsRefusedBothWays) {
  const int limit = kMaxSaveDataDepth;
  auto nested_text = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  nlohmann::json v;
  const Bytes ok = bytes(nested_text(limit));
  EXPECT_NO_THROW(deserialize_bytes_to_json(ok.data(), ok.size(), v));
  EXPECT_TRUE(is_valid_json_bytes(ok.data(), ok.size()));
  // The exception type matters: a parser error is not an invalid_argument, so the catch below
  // proves that the depth check refused the text.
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
  // A thousand brackets are far past the limit, but the real nesting is one level. The string ends
  // in an escaped quote, which must not be taken for its end.
  EXPECT_NO_THROW(deserialize_bytes_to_json(in_string.data(), in_string.size(), v));

  nlohmann::json built = 1;
  // The explicit array() call makes sure each pass adds a level. The scalar at the start counts as
  // 0, so limit + 1 passes give depth limit + 1.
  for (int i = 0; i < limit + 1; ++i) built = nlohmann::json::array({built});
  EXPECT_EQ(json_depth(built), limit + 1);
  Bytes out;
  EXPECT_THROW(serialize_json_to_bytes(built, out), std::invalid_argument);
}

TEST(SaveJsonBytes, ValidatorAgreesWithTheParser) {
  // No expected result is listed: the verdict comes from the library's own accept(), and the
  // "refused" mark is just a heading. Keep new cases within the depth limit, which accept()
  // doesn't know.
  const std::vector<std::string> cases = {
      "{}",
      "[]",
      " {\"a\" : [1, -2.5e+3, true, false, null, \"x\"]} ",
      "0",
      "-0",
      "1.0",
      "\"\\u00e9\\ud83d\\ude00\\n\"",
      "\"é😀\"",
      "{\"a\":{}}",
      "[[],[[]]]",
      // refused
      "",
      " ",
      "{",
      "}",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{1:2}",
      "01",
      "1.",
      ".5",
      "1e",
      "-",
      "+1",
      "tru",
      "nul",
      "\"abc",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\x01\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xE2\x82\"",
      "{} {}",
      "[1 2]",
      "{\"a\" 1}",
      "/*c*/{}",
      "NaN",
      "[\"a\"]]",
  };
  for (const std::string& c : cases) {
    const auto* d = reinterpret_cast<const uint8_t*>(c.data());
    EXPECT_EQ(is_valid_json_bytes(d, c.size()), !c.empty() && nlohmann::json::accept(c)) << c;
  }
  // Every single-byte change of a real payload.
  const std::string base = R"({"list":[1,2.5,-3e2],"name":"Åsa \"q\"","ok":true,"sub":{"n":null}})";
  for (size_t at = 0; at < base.size(); ++at) {
    // These bytes break structure, strings or encoding: a NUL, a quote, a comma, a backslash,
    // closing brackets, a lone continuation byte and 0xFF. Some changes still leave valid JSON, so
    // the test asks for agreement and not for refusal.
    for (int b : {0x00, 0x22, 0x2C, 0x5C, 0x5D, 0x7D, 0x80, 0xFF}) {
      std::string m = base;
      m[at] = static_cast<char>(b);
      const auto* d = reinterpret_cast<const uint8_t*>(m.data());
      EXPECT_EQ(is_valid_json_bytes(d, m.size()), nlohmann::json::accept(m)) << at << " " << b;
    }
    const auto* d = reinterpret_cast<const uint8_t*>(base.data());
    // Also tries the text cut off after its first "at" bytes, which covers ends inside a string, a
    // number or a two-byte character.
    EXPECT_EQ(is_valid_json_bytes(d, at), at > 0 && nlohmann::json::accept(base.substr(0, at)))
        << at;
  }
}
