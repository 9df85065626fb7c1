/*
 * Feeds literal JSON to the readers behind multimesh entries and compares both the returned bool
 * and what the output holds afterwards. The number, range and custom-vector tests fill the output
 * with a marker value first, so a refusal that still wrote something shows up. The key check
 * reports through a shared diagnostic instead, whose code, key, detail and fix are compared word
 * for word.
 */
#include "scene3d/meshes/multimesh_entry_readers.h"

#include <gtest/gtest.h>

#include <string_view>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

TEST(MultiMeshEntryReaders, NumberToFloat) {
  struct Case {
    const char* value;
    bool ok;
    float expected;
  };
  // 18446744073709551615 is the largest unsigned 64-bit integer and must survive as a float;
  // 3.4028235e38 is the largest finite float, so 1e39 is refused instead of becoming infinity.
  const Case cases[] = {
      {"3", true, 3.0f},         {"18446744073709551615", true, 18446744073709551615.0f},
      {"-2.5", true, -2.5f},     {"3.4028235e38", true, 3.4028235e38f},
      {"1e39", false, 0.0f},     {"true", false, 0.0f},
      {"\"1\"", false, 0.0f},    {"null", false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    float out = 7.0f;
    EXPECT_EQ(json_number_to_float(json::parse(c.value), out), c.ok);
    EXPECT_EQ(out, c.ok ? c.expected : 7.0f);
  }
}

TEST(MultiMeshEntryReaders, FloatRange) {
  struct Case {
    const char* object;
    bool ok;
    float lo, hi;  // what `out` holds afterwards
  };
  const Case cases[] = {
      {R"({})", true, -1, -1},                 // absent: unchanged
      {R"({"r": [2, 3]})", true, 2, 3},
      {R"({"r": [3, 3]})", true, 3, 3},
      {R"({"r": [3, 2]})", false, -1, -1},
      {R"({"r": [-1, 2]})", false, -1, -1},    // below low
      {R"({"r": [0, 11]})", false, -1, -1},    // above high
      {R"({"r": [0, 1, 2]})", false, -1, -1},
      {R"({"r": 1})", false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // The marker -1 lies outside the allowed 0 to 10, so it can't be mistaken for a value that was
    // read.
    float out[2] = {-1, -1};
    EXPECT_EQ(read_float_range(json::parse(c.object), "r", 0.0f, 10.0f, out), c.ok);
    EXPECT_EQ(out[0], c.lo);
    EXPECT_EQ(out[1], c.hi);
  }
}

TEST(MultiMeshEntryReaders, ColourAndCustomForms) {
  Color c;
  EXPECT_TRUE(read_color_value(json::parse(R"({"r": 2, "g": 0, "b": 0.5, "a": 1})"), c));
  EXPECT_EQ(c, (Color{2, 0, 0.5f, 1}));
  // Alpha stops at 1, while the red of 2 above passes: colour channels may exceed 1 but not go
  // below 0.
  EXPECT_FALSE(read_color_value(json::parse("[1, 1, 1, 1.5]"), c));
  EXPECT_FALSE(read_color_value(json::parse("[-0.5, 1, 1, 1]"), c));
  EXPECT_FALSE(read_color_value(json::parse("[1, 1, 1]"), c));

  float v[4] = {9, 9, 9, 9};
  EXPECT_TRUE(read_custom_vec4(json::parse("[0.5]"), v));
  EXPECT_EQ(v[0], 0.5f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[3], 0.0f);
  for (const char* bad : {"[]", "[1, 2, 3, 4, 5]", "[1, \"2\"]", "{\"x\": 1}"}) {
    SCOPED_TRACE(bad);
    float w[4] = {9, 9, 9, 9};
    EXPECT_FALSE(read_custom_vec4(json::parse(bad), w));
    EXPECT_EQ(w[0], 9.0f);
  }
}

TEST(MultiMeshEntryReaders, EntryKeysReportTheFirstInByteOrder) {
  constexpr std::string_view kKeys[] = {"position", "rotation", "scale", "color", "custom"};
  Scene3DDiag diag;
  EXPECT_TRUE(check_entry_keys(json::parse(R"({"scale": 1, "position": 2})"), kKeys, "instances", "instances[0]", diag));
  // Upper case sorts before lower case in byte order, so 'Size' is reported although 'size' is
  // written first.
  ASSERT_FALSE(check_entry_keys(json::parse(R"({"size": 1, "Size": 2, "position": [0, 0, 0]})"), kKeys, "instances",
                                "instances[4]", diag));
  EXPECT_EQ(diag.code, "scene3d.instances.invalid");
  EXPECT_EQ(diag.key, "instances[4].Size");
  EXPECT_EQ(diag.detail, "'Size' is not a key of a instances entry");
  EXPECT_EQ(diag.fix, "use one of: position, rotation, scale, color, custom");
}

}  // namespace
}  // namespace game
