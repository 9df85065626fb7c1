// The typed key readers of 3D scene data and the invalid-value record.
#include "core/scene3d_diag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// The output variables carry their last accepted value from call to call, so a refused or absent
// read that wrote something would show in the next check. The order of the calls therefore
// matters: moving one changes what the checks after it prove.
TEST(Scene3DReaders, ResultsAndUntouchedOutputs) {
  const Json o = Json::parse(R"({"b": true, "n": 7, "f": 7.0, "big": 4294967296, "neg": -3, "s": "inverse",
                                 "huge": 1e39, "null": null, "ratio": 0.25})");
  bool b = false;
  EXPECT_EQ(json_read_bool(o, "b", &b), kJsonRead);
  EXPECT_TRUE(b);
  // Back to false, so the check after the next three calls shows that none of them wrote. A reader
  // that took 7 as truthy would turn it true.
  b = false;
  EXPECT_EQ(json_read_bool(o, "n", &b), kJsonInvalid);
  EXPECT_EQ(json_read_bool(o, "missing", &b), kJsonAbsent);
  EXPECT_EQ(json_read_bool(o, "null", &b), kJsonInvalid) << "null counts as present";
  EXPECT_FALSE(b);

  int32_t i = 99;
  EXPECT_EQ(json_read_int_in_range(o, "n", &i, 1, 7), kJsonRead) << "the bound itself reads";
  EXPECT_EQ(i, 7);
  EXPECT_EQ(json_read_int_in_range(o, "f", &i, 0, 100), kJsonInvalid) << "7.0 is a float-kind number";
  // 4294967296 is 2^32, whose low 32 bits are 0. A reader that narrowed first and compared
  // afterwards would accept it as 0 here, so the range check has to see the full value.
  EXPECT_EQ(json_read_int_in_range(o, "big", &i, 0, 2147483647), kJsonInvalid);
  EXPECT_EQ(json_read_int_in_range(o, "neg", &i, -3, 0), kJsonRead);
  EXPECT_EQ(i, -3);
  // The same -3 passed just above with the range -3 to 0. Only the bounds differ here, and i keeps
  // what that read gave it.
  EXPECT_EQ(json_read_int_in_range(o, "neg", &i, 0, 5), kJsonInvalid);
  EXPECT_EQ(i, -3);

  float f = 5.0f;
  // 0.25 is exact in binary and is also the upper bound, so this covers the inclusive limit and
  // allows an exact comparison.
  EXPECT_EQ(json_read_float_in_range(o, "ratio", &f, 0.0f, 0.25f), kJsonRead);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(json_read_float_in_range(o, "n", &f, 0.0f, 1.0f), kJsonInvalid);
  EXPECT_EQ(json_read_float_in_range(o, "huge", &f, -1e38f, 3e38f), kJsonInvalid) << "overflows when narrowed";
  EXPECT_EQ(json_read_float_in_range(o, "s", &f, 0.0f, 1.0f), kJsonInvalid);
  EXPECT_EQ(f, 0.25f);

  // The value read is the position of the matching name in this list, so inverse gives 0.
  // Reordering the names would change the result for the same data.
  const std::vector<std::string> names = {"inverse", "inverse_square"};
  int32_t e = -1;
  EXPECT_EQ(json_read_enum(o, "s", names, &e), kJsonRead);
  EXPECT_EQ(e, 0);
  e = -1;
  EXPECT_EQ(json_read_enum(o, "n", names, &e), kJsonInvalid);
  // Names match by case, so Inverse is refused. Both refusals leave e at the -1 set before them.
  EXPECT_EQ(json_read_enum(Json::parse(R"({"s": "Inverse"})"), "s", names, &e), kJsonInvalid);
  EXPECT_EQ(e, -1);

  // A parent that is no object is "absent" for every reader.
  for (const char* parent : {"[1, 2]", "\"text\"", "null"}) {
    // These parents hold no members at all, so the outputs do not matter here and only the result
    // is checked.
    const Json p = Json::parse(parent);
    EXPECT_EQ(json_read_bool(p, "b", &b), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_int_in_range(p, "n", &i, 0, 9), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_float_in_range(p, "n", &f, 0, 9), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_enum(p, "s", names, &e), kJsonAbsent) << parent;
  }
}

TEST(Scene3DReaders, InvalidValueRecord) {
  Scene3DDiag d;
  // nlohmann::json keeps object keys sorted, so r, written first, still prints after g in the
  // detail below. Code, detail and fix are built from the key name, the last two also from the
  // phrase.
  make_invalid_value_diag(d, Json::parse(R"({"tint": {"r": 1, "g": "x"}})"), "tint", "a colour");
  EXPECT_EQ(d.code, "scene3d.tint.invalid");
  EXPECT_EQ(d.key, "tint");
  EXPECT_EQ(d.detail, "'tint' must be a colour, got {\"g\":\"x\",\"r\":1}");
  EXPECT_EQ(d.fix, "write 'tint' as a colour");
  make_invalid_value_diag(d, Json::parse("{}"), "mesh", "a path");
  EXPECT_EQ(d.detail, "'mesh' must be a path, got (absent)");
}

// Runs one reader on {"k": ...} (or on a parent given whole) with an output
// that starts from a sentinel, and gives the result and the output's text.
struct ReaderRun {
  JsonReadResult result;
  // Held as text so that one table can compare outputs of different types.
  std::string out;
};

// Comparisons through this see only what the format shows: 0.0000001f prints as 0, for example.
std::string text_of(float f) { return format_diag_number(f); }

// Picks the reader by name and runs it on key k. A name that matches no branch ends at the vec3
// reader at the bottom, so a new reader needs its own branch before that. The branches set a
// sentinel first and turn the output into text whatever the result was, which lets the caller see
// an unwanted write.
ReaderRun run_reader(const std::string& reader, const Json& object) {
  if (reader == "u32") {
    uint32_t v = 99;
    const JsonReadResult r = json_read_u32(object, "k", &v);
    return {r, std::to_string(v)};
  }
  if (reader == "int") {
    int32_t v = 99;
    // The fixed range 0 to 10 leaves out the sentinel 99, and the table's rows for 0 and 10 are
    // its two inclusive ends.
    const JsonReadResult r = json_read_int_in_range(object, "k", &v, 0, 10);
    return {r, std::to_string(v)};
  }
  if (reader == "float") {
    float v = 99.0f;
    const JsonReadResult r = json_read_float_in_range(object, "k", &v, -3e38f, 3e38f);
    return {r, text_of(v)};
  }
  if (reader == "blend") {
    uint32_t v = 99;
    const JsonReadResult r = json_read_blend_mode(object, "k", &v);
    return {r, std::to_string(v)};
  }
  if (reader == "enum") {
    int32_t v = 99;
    const JsonReadResult r = json_read_enum(object, "k", {"a", "b"}, &v);
    return {r, std::to_string(v)};
  }
  if (reader == "bool") {
    // A bool has no spare value to serve as a sentinel. Starting from true exposes a reader that
    // converts the string "false", since the output would flip.
    bool v = true;
    const JsonReadResult r = json_read_bool(object, "k", &v);
    return {r, v ? "true" : "false"};
  }
  if (reader == "color") {
    // Alpha starts at 0.5, apart from the 9s, so a write to any one channel shows in the joined
    // text.
    Color v{9, 9, 9, 0.5f};
    const JsonReadResult r = json_read_color(object, "k", &v);
    return {r, text_of(v.r) + "," + text_of(v.g) + "," + text_of(v.b) + "," + text_of(v.a)};
  }
  if (reader == "vec2") {
    Vec2 v{9, 9};
    const JsonReadResult r = json_read_vec2(object, "k", &v);
    return {r, text_of(v.x) + "," + text_of(v.y)};
  }
  Vec3d v{9, 9, 9};
  const JsonReadResult r = json_read_vec3(object, "k", &v);
  // Three numbers of at most 24 characters, two commas and the end byte need 75 bytes, so 96 is
  // enough.
  char buf[96];
  // Vec3d holds doubles, and 17 significant digits tell any two of them apart. That is why 0.1
  // appears as 0.10000000000000001 in the table.
  std::snprintf(buf, sizeof buf, "%.17g,%.17g,%.17g", v.x, v.y, v.z);
  return {r, buf};
}

TEST(Scene3DReaders, EdgeCaseTable) {
  struct Case {
    const char* reader;
    const char* object;  // the whole parent value
    JsonReadResult result;
    const char* out;  // the sentinel stays after 0 and 2
  };
  // Colour channels may go above 1 but not below 0, while alpha must stay within 0 to 1. The
  // object forms need exactly their own keys, in any order: an extra w or z is refused, and so is
  // z in place of y. The u32 reader takes 7.0 because its value is whole, where the int reader
  // refuses it by kind. 4294967295.5 would pass as 4294967295 if it were cut to an integer before
  // the check. Blend names match exactly, with no trimming of spaces and no case folding.
  const Case cases[] = {
      {"color", R"({"k": [1, 0.5, 0, 1]})", kJsonRead, "1,0.5,0,1"},
      {"color", R"({"k": [1, 0.5, 0]})", kJsonInvalid, "9,9,9,0.5"},
      {"color", R"({"k": {"r": 1, "g": 1, "b": 1, "a": 1}})", kJsonRead, "1,1,1,1"},
      {"color", R"({"k": {"r": 1, "g": 1, "b": 1, "a": 1, "w": 1}})", kJsonInvalid, "9,9,9,0.5"},
      {"color", R"({"k": [2, 2, 2, 1]})", kJsonRead, "2,2,2,1"},
      {"color", R"({"k": [-0.1, 0, 0, 1]})", kJsonInvalid, "9,9,9,0.5"},
      {"color", R"({"k": [1, 1, 1, 1.5]})", kJsonInvalid, "9,9,9,0.5"},
      {"color", R"({"k": [1, 1, 1, 0]})", kJsonRead, "1,1,1,0"},
      {"color", R"({"k": [1, 1, 1e39, 1]})", kJsonInvalid, "9,9,9,0.5"},
      {"color", R"({"k": [1, true, 1, 1]})", kJsonInvalid, "9,9,9,0.5"},
      {"vec2", R"({"k": {"y": 2, "x": 1}})", kJsonRead, "1,2"},
      {"vec2", R"({"k": {"x": 1, "y": 2, "z": 3}})", kJsonInvalid, "9,9"},
      {"vec2", R"({"k": {"x": 1, "z": 2}})", kJsonInvalid, "9,9"},
      {"vec2", R"({"k": [1, "2"]})", kJsonInvalid, "9,9"},
      {"vec2", R"({"k": null})", kJsonInvalid, "9,9"},
      {"vec2", R"({"k": 3})", kJsonInvalid, "9,9"},
      {"vec3", R"({"k": [0.1, -2, 1e300]})", kJsonRead, "0.10000000000000001,-2,1.0000000000000001e+300"},
      {"vec3", R"({"k": {"z": 3, "y": 2, "x": 1}})", kJsonRead, "1,2,3"},
      {"vec3", R"({"k": [1, 2]})", kJsonInvalid, "9,9,9"},
      {"u32", R"({"k": 7})", kJsonRead, "7"},
      {"u32", R"({"k": 7.0})", kJsonRead, "7"},
      {"u32", R"({"k": 4294967295})", kJsonRead, "4294967295"},
      {"u32", R"({"k": 4294967296})", kJsonInvalid, "99"},
      {"u32", R"({"k": 4294967295.5})", kJsonInvalid, "99"},
      {"u32", R"({"k": -1})", kJsonInvalid, "99"},
      {"u32", R"({"k": 7.5})", kJsonInvalid, "99"},
      {"u32", R"({"k": "7"})", kJsonInvalid, "99"},
      {"int", R"({"k": 7.0})", kJsonInvalid, "99"},
      {"int", R"({"k": 10})", kJsonRead, "10"},
      {"int", R"({"k": 0})", kJsonRead, "0"},
      {"int", R"({"k": 18446744073709551615})", kJsonInvalid, "99"},
      {"float", R"({"k": 1e39})", kJsonInvalid, "99"},
      {"float", R"({"k": -2.5})", kJsonRead, "-2.5"},
      {"blend", R"({"k": "screen"})", kJsonRead, "3"},
      {"blend", R"({"k": "additive"})", kJsonRead, "1"},
      {"blend", R"({"k": "Normal"})", kJsonInvalid, "99"},
      {"blend", R"({"k": " screen"})", kJsonInvalid, "99"},
      {"blend", R"({"k": 0})", kJsonInvalid, "99"},
      {"enum", R"({"k": 1})", kJsonInvalid, "99"},
      {"enum", R"({"k": "b"})", kJsonRead, "1"},
      {"bool", R"({"k": 1})", kJsonInvalid, "true"},
      {"bool", R"({"k": "false"})", kJsonInvalid, "true"},
  };
  for (const Case& c : cases) {
    const ReaderRun run = run_reader(c.reader, Json::parse(c.object));
    EXPECT_EQ(run.result, c.result) << c.reader << " " << c.object;
    EXPECT_EQ(run.out, c.out) << c.reader << " " << c.object;
  }

  // A number that rounds to the float maximum is read as it; one from half a
  // float step above the maximum on rounds to an infinity and is refused.
  const std::string max = text_of(std::numeric_limits<float>::max());
  // 3.4028235e38 already lies a little above the float maximum of about 3.40282347e38 and still
  // rounds down to it. The two long numbers are neighbouring doubles: the one ending in 362 falls
  // just short of the halfway point and reads as the maximum, the one ending in 366 reaches it and
  // is refused. The expected text is a std::string because it is put together from max at run
  // time.
  const struct {
    const char* reader;
    const char* object;
    JsonReadResult result;
    std::string out;
  } near_max[] = {
      {"color", R"({"k": [3.4028235e38, 0, 0, 1]})", kJsonRead, max + ",0,0,1"},
      {"color", R"({"k": [3.4e38, 0, 0, 1]})", kJsonRead, text_of(3.4e38f) + ",0,0,1"},
      {"vec2", R"({"k": [-3.4028235e38, 3.4028235677973362e38]})", kJsonRead, "-" + max + "," + max},
      {"vec2", R"({"k": [1, 3.4028235677973366e38]})", kJsonInvalid, "9,9"},
      {"vec2", R"({"k": [-3.4028235677973366e38, 1]})", kJsonInvalid, "9,9"},
  };
  for (const auto& c : near_max) {
    const ReaderRun run = run_reader(c.reader, Json::parse(c.object));
    EXPECT_EQ(run.result, c.result) << c.reader << " " << c.object;
    EXPECT_EQ(run.out, c.out) << c.reader << " " << c.object;
  }

  // For every reader: null is present and invalid; a missing key and a
  // parent that is no object are absent; the output keeps its sentinel.
  for (const char* reader : {"u32", "int", "float", "blend", "enum", "bool", "color", "vec2", "vec3"}) {
    // Reading from an empty object leaves the key absent, so this run yields the reader's own
    // starting text without repeating the sentinels of run_reader here.
    const std::string sentinel = run_reader(reader, Json::object()).out;
    // The array wraps an object that does have k, and the string equals the key itself. Neither
    // counts as holding the key, since a reader looks only at members of the parent.
    for (const auto& [object, result] : std::vector<std::pair<const char*, JsonReadResult>>{
             {R"({"k": null})", kJsonInvalid}, {R"({"other": 1})", kJsonAbsent}, {R"([{"k": 1}])", kJsonAbsent},
             {R"("k")", kJsonAbsent}, {"null", kJsonAbsent}}) {
      const ReaderRun run = run_reader(reader, Json::parse(object));
      EXPECT_EQ(run.result, result) << reader << " " << object;
      EXPECT_EQ(run.out, sentinel) << reader << " " << object;
    }
  }
}

TEST(Scene3DReaders, NumberArraysAndPlainIntegers) {
  // The names give the keys of the object form in output order, while an array is matched by
  // position.
  static constexpr const char* kXy[] = {"x", "y"};
  float f[2] = {0, 0};
  EXPECT_TRUE(read_json_float_array(Json::parse("[1.5, -2]"), kXy, f));
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[1], -2.0f);
  EXPECT_FALSE(read_json_float_array(Json::parse("[1, 1e39]"), kXy, f)) << "overflows a float";
  double d[2] = {0, 0};
  EXPECT_TRUE(read_json_double_array(Json::parse("[1, 1e39]"), kXy, d)) << "a double holds it";
  // The parsed number and the literal are both the double nearest to 1e39, so exact equality
  // holds.
  EXPECT_EQ(d[1], 1e39);
  // Without y the object is incomplete, and a partial set of members is refused.
  EXPECT_FALSE(read_json_double_array(Json::parse(R"({"x": 1})"), kXy, d));

  struct Case {
    const char* value;
    // The bounds are 64-bit although the output is an int32_t, so a caller has to choose a range
    // that fits the output.
    int64_t min, max;
    bool ok;
  };
  // Both ends are inclusive, as 0, 65535 and the one-value range -5 to -5 show. 3.0 is refused by
  // kind although its value is in range. 18446744073709551615 is 2^64 - 1, above even INT64_MAX.
  const Case cases[] = {
      {"0", 0, 65535, true},      {"65535", 0, 65535, true},  {"65536", 0, 65535, false},
      {"-1", 0, 65535, false},    {"3.0", 0, 65535, false},   {"\"3\"", 0, 65535, false},
      {"18446744073709551615", 0, INT64_MAX, false},           {"-5", -5, -5, true},
  };
  for (const Case& c : cases) {
    int32_t out = 42;
    EXPECT_EQ(json_value_int_in_range(Json::parse(c.value), c.min, c.max, &out), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_EQ(out, 42) << c.value;
    }
  }
}

TEST(Scene3DReaders, DiagNumbersAndMeshlibRecord) {
  // The format drops trailing zeros and the exponent, hides the rounding error of 0.1f, and
  // shortens values too small for its digits to 0. The sign of a negative zero survives.
  const std::pair<float, const char*> numbers[] = {{0.25f, "0.25"}, {2.0f, "2"},     {100.0f, "100"},
                                                   {1e10f, "10000000000"}, {0.0000001f, "0"}, {-0.0f, "-0"},
                                                   {0.1f, "0.1"},   {1.5f, "1.5"},   {0.05f, "0.05"},
                                                   {0.0f, "0"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(format_diag_number(value), text) << text;

  // Unlike the invalid-value record, this one has a fixed code and takes the dotted key, detail
  // and fix just as the caller words them.
  Scene3DDiag d;
  make_meshlib_diag(d, "items.0.id", "'id' must be an integer", "write 'id' as 0 to 65535");
  EXPECT_EQ(d.code, "meshlib.invalid");
  EXPECT_EQ(d.key, "items.0.id");
  EXPECT_EQ(d.detail, "'id' must be an integer");
  EXPECT_EQ(d.fix, "write 'id' as 0 to 65535");
}

}  // namespace
}  // namespace game
