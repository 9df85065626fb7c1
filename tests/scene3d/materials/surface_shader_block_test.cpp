// The `shader` and `shader_params` keys of a 3D material.
#include "scene3d/materials/surface_shader_block.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "renderer/render3d/pipelines/shader_stems.h"
#include "scene3d/materials/material_block_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Used in two places: inside the detail for a list that is too long, and inside the fix of every
// malformed shader_params. The wording has to match the parser's letter for letter.
constexpr const char* kList =
    "a list of at most 4 float4s \u2014 each an array of 1..4 finite numbers, the missing components 0 \u2014 so "
    "shader_params[i] in the JSON is shader_params[i] in the shader (e.g. [[0.05, 0.2, 0.3, 1], [0.5]])";
// Appended only when an element is a bare number: the row with 0.5 expects it, the row with true
// does not.
constexpr const char* kBareTail =
    " (a bare number: shader_params is a list of float4s, not of numbers \u2014 [0.5, 1] would be two float4s)";

TEST(SurfaceShaderBlock, RefusedBlocksLeaveTheRecord) {
  struct Case {
    const char* block;
    bool pbr;
    const char* code;
    const char* key;
    std::string detail;  // empty: not checked
  };
  // The rows also fix the order of the checks. Parameters without a shader are refused under
  // either shading model. A malformed stem is "invalid" even when pbr is false, so the stem is
  // checked before the model, and only a good stem gets as far as needs_pbr. A bad element is
  // reported by its index, as in shader_params[1], but a list of five or an object is reported on
  // the key itself. 1e39 is a finite double yet too large for a float, so it is refused too.
  const Case cases[] = {
      {R"({"shader_params": [[1]]})", true, "scene3d.shader_params.needs_shader", "material.shader_params",
       "'material.shader_params' are the numbers of a surface shader, but the block names no 'shader'"},
      {R"({"shader_params": [[1]]})", false, "scene3d.shader_params.needs_shader", "material.shader_params", ""},
      {R"({"shader": "project/moss.frag"})", false, "scene3d.shader.needs_pbr", "material.shader", ""},
      {R"({"shader": "project/moss"})", false, "scene3d.material.invalid", "material.shader",
       "'material.shader': a surface shader stem ends in \".frag\" (<project>/shaders/<name>.frag.hlsl is "
       "\"project/<name>.frag\"), got \"project/moss\""},
      {R"({"shader": "project/moss"})", true, "scene3d.material.invalid", "material.shader", ""},
      {R"({"shader": 5})", true, "scene3d.material.invalid", "material.shader",
       "'material.shader' must be a string \"project/<name>.frag\", got 5"},
      {R"({"shader": "project/moss.frag", "shader_params": [0.5, 1]})", true, "scene3d.material.invalid",
       "material.shader_params[0]",
       std::string("'material.shader_params[0]' must be an array of 1..4 finite numbers (one float4), got 0.5") +
           kBareTail},
      {R"({"shader": "project/moss.frag", "shader_params": [[1], true]})", true, "scene3d.material.invalid",
       "material.shader_params[1]",
       "'material.shader_params[1]' must be an array of 1..4 finite numbers (one float4), got true"},
      {R"({"shader": "project/moss.frag", "shader_params": [[1], []]})", true, "scene3d.material.invalid",
       "material.shader_params[1]", ""},
      {R"({"shader": "project/moss.frag", "shader_params": [[1, 2, 3, 4, 5]]})", true, "scene3d.material.invalid",
       "material.shader_params[0]", ""},
      {R"({"shader": "project/moss.frag", "shader_params": [["1"]]})", true, "scene3d.material.invalid",
       "material.shader_params[0]", ""},
      {R"({"shader": "project/moss.frag", "shader_params": [[1e39]]})", true, "scene3d.material.invalid",
       "material.shader_params[0]", ""},
      {R"({"shader": "project/moss.frag", "shader_params": [[1], [2], [3], [4], [5]]})", true,
       "scene3d.material.invalid", "material.shader_params",
       std::string("'material.shader_params' must be ") + kList + ", got [[1],[2],[3],[4],[5]]"},
      {R"({"shader": "project/moss.frag", "shader_params": {"0": [1]}})", true, "scene3d.material.invalid",
       "material.shader_params", ""},
  };
  for (const Case& c : cases) {
    SurfaceShaderRef3D ref;
    // Values that none of the blocks would produce, so that even a partial write into the record
    // is noticed.
    ref.shader_id = 9;
    ref.shader_params[0][0] = 7.0f;
    Scene3DDiag d;
    // The prefix goes in front of the key in the diagnostic, dot included: "material." and
    // "shader" give "material.shader".
    EXPECT_FALSE(parse_surface_shader(Json::parse(c.block), "material.", c.pbr, ref, d)) << c.block;
    EXPECT_EQ(d.code, c.code) << c.block;
    EXPECT_EQ(d.key, c.key) << c.block;
    if (!c.detail.empty()) {
      EXPECT_EQ(d.detail, c.detail) << c.block;
    }
    // The prefix test also matches keys with an index, so a bad element is expected to carry the
    // fix for the whole list. Testing the code as well leaves out the needs_shader rows.
    if (d.key.starts_with("material.shader_params") && d.code == "scene3d.material.invalid") {
      EXPECT_EQ(d.fix, std::string("fix material.shader_params (") + kList + ")") << c.block;
    }
    // In several rows the shader is valid and only the parameters fail. The id must still be the
    // old one, so nothing may be stored before both keys have been checked.
    EXPECT_EQ(ref.shader_id, 9) << c.block;
    EXPECT_EQ(ref.shader_params[0][0], 7.0f) << c.block;
  }
}

TEST(SurfaceShaderBlock, AcceptedBlocksReplaceTheRecord) {
  struct Case {
    const char* block;
    float first[4];  // float4 0 after the read
  };
  // Missing components and a missing or empty list all read as 0: [[0.5, 1]] gives 0.5, 1, 0, 0.
  const Case cases[] = {
      {R"({"shader": "project/moss.frag"})", {0, 0, 0, 0}},
      {R"({"shader": "project/moss.frag", "shader_params": []})", {0, 0, 0, 0}},
      {R"({"shader": "project/moss.frag", "shader_params": [[0.5, 1]]})", {0.5f, 1.0f, 0, 0}},
      {R"({"shader": "project/moss.frag", "shader_params": [[3, -2, 1, 4]]})", {3, -2, 1, 4}},
  };
  for (const Case& c : cases) {
    SurfaceShaderRef3D ref;
    ref.shader_params[2][3] = 5.0f;  // a float4 the list leaves out becomes 0
    Scene3DDiag d;
    ASSERT_TRUE(parse_surface_shader(Json::parse(c.block), "material.", true, ref, d)) << c.block << d.detail;
    // Compared with the id that interning returns and not with a fixed number, since ids may
    // depend on which stems were interned before.
    EXPECT_EQ(ref.shader_id, intern_shader_stem("project/moss.frag")) << c.block;
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(ref.shader_params[0][j], c.first[j]) << c.block << " [0][" << j << "]";
    }
    EXPECT_EQ(ref.shader_params[2][3], 0.0f) << c.block;
  }

  SurfaceShaderRef3D untouched;
  untouched.shader_id = 3;
  Scene3DDiag d;
  // Neither key is present, so there is nothing to refuse even with pbr false.
  EXPECT_TRUE(parse_surface_shader(Json::parse(R"({"albedo_color": [1, 1, 1, 1]})"), "material.", false, untouched, d));
  EXPECT_EQ(untouched.shader_id, 3) << "without either key the record keeps what it held";
}

TEST(SurfaceShaderBlock, TwoMaterialsNamingOneShaderShareItsId) {
  MaterialSpec3D a, b, c;
  Scene3DDiag d;
  ASSERT_TRUE(parse_material_3d(Json::parse(R"({"shader": "project/shared_rock.frag"})"), a, d, true));
  ASSERT_TRUE(parse_material_3d(Json::parse(R"({"shader": "project/shared_rock.frag", "roughness": 0.2})"), b, d,
                                true));
  ASSERT_TRUE(parse_material_3d(Json::parse(R"({"shader": "project/other_rock.frag"})"), c, d, true));
  // 0 is the id of the built-in shading, so a named shader must never receive it.
  EXPECT_NE(a.shader.shader_id, 0);
  // The second block also writes a roughness, which has no influence on the id.
  EXPECT_EQ(a.shader.shader_id, b.shader.shader_id);
  EXPECT_NE(a.shader.shader_id, c.shader.shader_id);
}

TEST(SurfaceShaderBlock, FiniteFloatsOnly) {
  struct Case {
    const char* value;
    bool ok;
  };
  // The long integer is the largest unsigned 64-bit value. It cannot be held exactly in a float,
  // but it rounds to a finite one and passes, so the rule is about being finite and not about
  // being exact.
  const Case cases[] = {{"3", true},      {"-3", true},      {"18446744073709551615", true}, {"0.25", true},
                        {"1e39", false},  {"-1e39", false},  {"true", false},                {"\"1\"", false},
                        {"null", false},  {"[1]", false},
                        // the float maximum written in decimal rounds to it; from half a step above, to an infinity
                        {"3.4028235e38", true}, {"-3.4028235e38", true}, {"3.4028235677973366e38", false}};
  for (const Case& c : cases) {
    // None of the rows holds -7, so finding it afterwards proves that a refused value left the
    // output alone.
    float f = -7.0f;
    EXPECT_EQ(read_finite_float(Json::parse(c.value), f), c.ok) << c.value;
    if (!c.ok) {
      EXPECT_EQ(f, -7.0f) << c.value;
    } else {
      // The expected number is the JSON value read as a double and then rounded to float, so 0.25
      // stays exact and larger values round as the cast does.
      EXPECT_EQ(f, static_cast<float>(Json::parse(c.value).get<double>())) << c.value;
    }
  }
}

}  // namespace
}  // namespace game
