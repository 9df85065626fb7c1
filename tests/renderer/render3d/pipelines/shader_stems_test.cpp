// The surface shader stem table and the check of project shader names.
#include "renderer/render3d/pipelines/shader_stems.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

TEST(ShaderStems, ValidationNamesTheFirstProblem) {
  const std::string project_only =
      "a surface shader is a project shader: \"project/<name>.frag\" (the runtime name of "
      "<project>/shaders/<name>.frag.hlsl), got \"";
  const std::string ending =
      "a surface shader stem ends in \".frag\" (<project>/shaders/<name>.frag.hlsl is \"project/<name>.frag\"), got "
      "\"";
  const std::string chars = "a shader stem uses ASCII letters, digits, '_', '-', '/' and '.', got \"";
  const std::string segments =
      "a surface shader stem names a file under <project>/shaders/ with no empty, \".\" or \"..\" segment, got "
      "\"";
  struct Case {
    const char* stem;
    std::string error;  // the message before the stem; empty = valid
  };
  const Case cases[] = {
      {"project/moss.frag", ""},
      {"project/fx/lava-2_b.frag", ""},
      {"project/a.frag", ""},  // 14 characters: one name character is enough
      {"", project_only},
      {"mesh3d_water.frag", project_only},
      {"Project/moss.frag", project_only},
      {"project/", segments},  // names no file at all
      {"project/.frag", ending},  // 13 characters: nothing between the two
      {"project/moss", ending},
      {"project/moss.frag.hlsl", ending},
      {"project/my moss.frag", chars},
      // A stem may not climb out of the project's shader folder.
      {"project/../../x.frag", segments},
      {"project/fx/../moss.frag", segments},
      {"project/./moss.frag", segments},
      {"project//moss.frag", segments},
      {"project/fx/moss.frag/", segments},
      {"project/..moss.frag", ""},  // dots inside a name are no segment
      {"project/m\xc3\xb6s.frag", chars},
  };
  for (const Case& c : cases) {
    const std::string expected = c.error.empty() ? "" : c.error + c.stem + "\"";
    EXPECT_EQ(validate_surface_shader_stem(c.stem), expected) << c.stem;
  }
}

TEST(ShaderStems, InterningGivesOneStableIdPerStem) {
  EXPECT_EQ(intern_shader_stem(""), 0);
  EXPECT_EQ(shader_stem_by_id(0), "");
  const size_t before = surface_shader_stem_count();
  const uint16_t a = intern_shader_stem("project/stem_table_a.frag");
  const uint16_t b = intern_shader_stem("project/stem_table_b.frag");
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(intern_shader_stem("project/stem_table_a.frag"), a);
  EXPECT_EQ(surface_shader_stem_count(), before + 2);
  EXPECT_EQ(shader_stem_by_id(a), "project/stem_table_a.frag");
  EXPECT_EQ(shader_stem_by_id(b), "project/stem_table_b.frag");
  EXPECT_EQ(shader_stem_by_id(static_cast<uint16_t>(b + 1000)), "");
}

}  // namespace
}  // namespace game
