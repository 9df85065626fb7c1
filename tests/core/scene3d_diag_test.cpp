// The typed key readers of 3D scene data and the invalid-value record.
#include "core/scene3d_diag.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

TEST(Scene3DReaders, ResultsAndUntouchedOutputs) {
  const Json o = Json::parse(R"({"b": true, "n": 7, "f": 7.0, "big": 4294967296, "neg": -3, "s": "inverse",
                                 "huge": 1e39, "null": null, "ratio": 0.25})");
  bool b = false;
  EXPECT_EQ(json_read_bool(o, "b", &b), kJsonRead);
  EXPECT_TRUE(b);
  b = false;
  EXPECT_EQ(json_read_bool(o, "n", &b), kJsonInvalid);
  EXPECT_EQ(json_read_bool(o, "missing", &b), kJsonAbsent);
  EXPECT_EQ(json_read_bool(o, "null", &b), kJsonInvalid) << "null counts as present";
  EXPECT_FALSE(b);

  int32_t i = 99;
  EXPECT_EQ(json_read_int_in_range(o, "n", &i, 1, 7), kJsonRead) << "the bound itself reads";
  EXPECT_EQ(i, 7);
  EXPECT_EQ(json_read_int_in_range(o, "f", &i, 0, 100), kJsonInvalid) << "7.0 is a float-kind number";
  EXPECT_EQ(json_read_int_in_range(o, "big", &i, 0, 2147483647), kJsonInvalid);
  EXPECT_EQ(json_read_int_in_range(o, "neg", &i, -3, 0), kJsonRead);
  EXPECT_EQ(i, -3);
  EXPECT_EQ(json_read_int_in_range(o, "neg", &i, 0, 5), kJsonInvalid);
  EXPECT_EQ(i, -3);

  float f = 5.0f;
  EXPECT_EQ(json_read_float_in_range(o, "ratio", &f, 0.0f, 0.25f), kJsonRead);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(json_read_float_in_range(o, "n", &f, 0.0f, 1.0f), kJsonInvalid);
  EXPECT_EQ(json_read_float_in_range(o, "huge", &f, -1e38f, 3e38f), kJsonInvalid) << "overflows when narrowed";
  EXPECT_EQ(json_read_float_in_range(o, "s", &f, 0.0f, 1.0f), kJsonInvalid);
  EXPECT_EQ(f, 0.25f);

  const std::vector<std::string> names = {"inverse", "inverse_square"};
  int32_t e = -1;
  EXPECT_EQ(json_read_enum(o, "s", names, &e), kJsonRead);
  EXPECT_EQ(e, 0);
  e = -1;
  EXPECT_EQ(json_read_enum(o, "n", names, &e), kJsonInvalid);
  EXPECT_EQ(json_read_enum(Json::parse(R"({"s": "Inverse"})"), "s", names, &e), kJsonInvalid);
  EXPECT_EQ(e, -1);

  // A parent that is no object is "absent" for every reader.
  for (const char* parent : {"[1, 2]", "\"text\"", "null"}) {
    const Json p = Json::parse(parent);
    EXPECT_EQ(json_read_bool(p, "b", &b), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_int_in_range(p, "n", &i, 0, 9), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_float_in_range(p, "n", &f, 0, 9), kJsonAbsent) << parent;
    EXPECT_EQ(json_read_enum(p, "s", names, &e), kJsonAbsent) << parent;
  }
}

TEST(Scene3DReaders, InvalidValueRecord) {
  Scene3DDiag d;
  make_invalid_value_diag(d, Json::parse(R"({"tint": {"r": 1, "g": "x"}})"), "tint", "a colour");
  EXPECT_EQ(d.code, "scene3d.tint.invalid");
  EXPECT_EQ(d.key, "tint");
  EXPECT_EQ(d.detail, "'tint' must be a colour, got {\"g\":\"x\",\"r\":1}");
  EXPECT_EQ(d.fix, "write 'tint' as a colour");
  make_invalid_value_diag(d, Json::parse("{}"), "mesh", "a path");
  EXPECT_EQ(d.detail, "'mesh' must be a path, got (absent)");
}

}  // namespace
}  // namespace game
