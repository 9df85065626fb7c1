// The import sidecar's checks: what each wrong value is called, which of
// several wrong keys is named, and what a valid file leaves in force.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/gltf/mesh_import_options.h"

namespace game {
namespace {

// Each row starts from default-built options, so a value its text leaves out has to come back as
// the default, levels off and an angle of 20. That is why empty blocks expect the same result as
// the bare {}.
TEST(MeshImportOptions, ValidSidecarsFillTheOptions) {
  struct Case {
    const char* text;
    bool generate_lods;
    float angle;
  };
  // The blocks are read independently: an angle given alone is kept although levels stay off. Both
  // ends of the angle's range, 0 and 180, pass, whole and fractional numbers alike, and a
  // top-level "$schema" is let through without being an option.
  const Case cases[] = {
      {"{}", false, 20.0f},
      {R"({"$schema": "../schemas/mesh_import.json"})", false, 20.0f},
      {R"({"meshes": {"generate_lods": true}})", true, 20.0f},
      {R"({"meshes": {}, "lods": {}})", false, 20.0f},
      {R"({"lods": {"normal_merge_angle": 30}})", false, 30.0f},  // levels stay off
      {R"({"meshes": {"generate_lods": true}, "lods": {"normal_merge_angle": 180}})", true, 180.0f},
      {R"({"lods": {"normal_merge_angle": 0}})", false, 0.0f},
      {R"({"lods": {"normal_merge_angle": 12.5}})", false, 12.5f},
  };
  for (const Case& c : cases) {
    MeshImportOptions options;
    std::string code, message, fix;
    // nlohmann's parse throws on malformed text, so a row here has to be well-formed JSON. A
    // refusal ends the test at once and prints the parser's message.
    ASSERT_TRUE(parse_mesh_import_options(nlohmann::json::parse(c.text), options, code, message, fix))
        << c.text << ": " << message;
    EXPECT_EQ(options.generate_lods, c.generate_lods) << c.text;
    // Exact comparison works because 0, 12.5, 20, 30 and 180 are all exact as floats.
    EXPECT_EQ(options.normal_merge_angle, c.angle) << c.text;
  }
}

// One call reports one problem, so the rows also fix the order of the checks. nlohmann's default
// object keeps its keys sorted, which is why 'alpha' is named although 'zeta' is written first.
TEST(MeshImportOptions, TheFirstProblemIsReportedWithItsCodeMessageAndFix) {
  struct Case {
    const char* text;
    const char* code;
    const char* message;
    const char* fix;
  };
  // Values are not converted: 1 is no bool and "20" is no number. The message prints the value as
  // JSON, so a string keeps its quotes. 180.5 and -1 lie outside either end of the closed range.
  const Case cases[] = {
      {"[]", "mesh_import.file.invalid", "the import sidecar must be a JSON object",
       "write {\"meshes\": {\"generate_lods\": true}}"},
      {R"("lods")", "mesh_import.file.invalid", "the import sidecar must be a JSON object",
       "write {\"meshes\": {\"generate_lods\": true}}"},
      {R"({"zeta": 1, "alpha": 2})", "mesh_import.key.unknown", "'alpha' is not an import option (meshes / lods)",
       "remove it; the options are meshes.generate_lods and lods.normal_merge_angle (godot's per-file import "
       "options of a 3D scene)"},
      {R"({"meshes": true})", "mesh_import.meshes.invalid", "'meshes' must be an object",
       "write \"meshes\": {\"generate_lods\": true}"},
      {R"({"meshes": {"generate_lods": true, "scale": 2}})", "mesh_import.key.unknown",
       "'meshes.scale' is not an import option", "remove it; 'meshes' takes generate_lods (bool)"},
      {R"({"meshes": {"generate_lods": "yes"}})", "mesh_import.generate_lods.invalid",
       "'meshes.generate_lods' must be true or false, got \"yes\"", "write \"generate_lods\": true"},
      {R"({"meshes": {"generate_lods": 1}})", "mesh_import.generate_lods.invalid",
       "'meshes.generate_lods' must be true or false, got 1", "write \"generate_lods\": true"},
      {R"({"lods": [20]})", "mesh_import.lods.invalid", "'lods' must be an object",
       "write \"lods\": {\"normal_merge_angle\": 20}"},
      {R"({"lods": {"normal_merge_angle": 20, "angle": 20}})", "mesh_import.key.unknown",
       "'lods.angle' is not an import option", "remove it; 'lods' takes normal_merge_angle (degrees)"},
      {R"({"lods": {"normal_merge_angle": 180.5}})", "mesh_import.normal_merge_angle.invalid",
       "'lods.normal_merge_angle' must be a number in [0, 180] (degrees), got 180.5",
       "write \"normal_merge_angle\": 20 (godot's default)"},
      {R"({"lods": {"normal_merge_angle": -1}})", "mesh_import.normal_merge_angle.invalid",
       "'lods.normal_merge_angle' must be a number in [0, 180] (degrees), got -1",
       "write \"normal_merge_angle\": 20 (godot's default)"},
      {R"({"lods": {"normal_merge_angle": "20"}})", "mesh_import.normal_merge_angle.invalid",
       "'lods.normal_merge_angle' must be a number in [0, 180] (degrees), got \"20\"",
       "write \"normal_merge_angle\": 20 (godot's default)"},
      // The top-level key check comes before the blocks are read.
      {R"({"meshes": 5, "extra": 1})", "mesh_import.key.unknown", "'extra' is not an import option (meshes / lods)",
       "remove it; the options are meshes.generate_lods and lods.normal_merge_angle (godot's per-file import "
       "options of a 3D scene)"},
  };
  for (const Case& c : cases) {
    MeshImportOptions options;
    std::string code, message, fix;
    // EXPECT lets the three strings be compared even when a row is wrongly accepted, so one run
    // shows everything that differs.
    EXPECT_FALSE(parse_mesh_import_options(nlohmann::json::parse(c.text), options, code, message, fix)) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
    EXPECT_EQ(fix, c.fix) << c.text;
  }
}

}  // namespace
}  // namespace game
