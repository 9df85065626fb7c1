// The 3D effect nodes (probes, fog volumes, decals) as an author meets them
// in --validate: every refused node is one finding with its key and detail,
// the good nodes beside them raise nothing, and the run fails.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

// Runs --validate on a copy of the fixture project, parses the single report line and compares its
// scene3d findings with a table, row by row. A good node that raised a scene3d finding would break
// the count, so the table also covers the nodes it does not list.
TEST(EffectNodes3DCli, ValidateNamesEachRefusedNode) {
  cli::ProjectCopy project(cli::fixture("effect_nodes_3d"));
  const testkit::ProcessResult r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<std::string> out = r.out_lines();
  // Stops the test here unless stdout holds exactly one line, since out[0] is read next.
  ASSERT_EQ(out.size(), 1u) << r.out << r.err;
  // With exceptions switched off, malformed text gives a discarded value rather than a throw, so
  // the is_object check below fails and prints the raw line.
  const json report = json::parse(out[0], nullptr, false);
  ASSERT_TRUE(report.is_object()) << out[0];
  EXPECT_EQ(report["ok"], false);

  struct Expected {
    const char* node;
    const char* code;
    const char* key;
    std::string detail;  // empty: not compared (the decoder's own words)
  };
  // Row order matters: row i is compared with the i-th scene3d finding, so a new node needs its
  // row at the place where its finding is reported. Sparse and Huge share a code and a key; only
  // the node name and the detail tell them apart.
  const std::vector<Expected> expected = {
      {"Sparse", "scene3d.probe_gi.spacing.invalid", "spacing",
       "a ProbeGI's 'spacing' must be a number in [0.05, 64], got 0.04"},
      {"Bouncy", "scene3d.probe_gi.bounces.invalid", "bounces",
       "a ProbeGI's 'bounces' must be an integer in [1, 4], got 2.0"},
      {"Huge", "scene3d.probe_gi.spacing.invalid", "spacing",
       "a ProbeGI's grid is too large: size / spacing makes 8120601 probes, more than 8192"},
      {"Offside", "scene3d.reflection_probe.origin_offset.invalid", "origin_offset",
       "a ReflectionProbe's 'origin_offset' must be [x, y, z] metres inside the box (|offset| <= size / 2 per axis), "
       "got [10.5,0,0]"},
      {"Flat", "scene3d.fog_volume.size.invalid", "size",
       "a FogVolume's 'size' must be [x, y, z] metres, each > 0, got [4,0,4]"},
      {"Capital", "scene3d.fog_volume.shape.invalid", "shape",
       "a FogVolume's 'shape' must be \"ellipsoid\", \"cone\", \"cylinder\", \"box\" or \"world\", got \"Box\""},
      {"Colour", "scene3d.fog_volume.unknown_key", "material.color", "'material.color' is not a FogMaterial key"},
      {"Thick", "scene3d.fog_volume.material.invalid", "material.density",
       "'material.density' must be a number in [-1024, 1024] (1 / m), got 2000"},
      {"Masked", "scene3d.decal.cull_mask.unsupported", "cull_mask", ""},
      {"Bare", "scene3d.decal.no_texture", "texture_albedo",
       "a Decal without texture_albedo or texture_emission draws nothing (godot skips it)"},
      {"NormalOnly", "scene3d.decal.texture_normal.needs_albedo", "texture_normal", ""},
      {"Faded", "scene3d.decal.normal_fade.invalid", "normal_fade",
       "a Decal's 'normal_fade' must be a number in [0, 0.999], got 1"},
      {"Bright", "scene3d.decal.modulate.invalid", "modulate",
       "a Decal's 'modulate' must be [r, g, b, a] (sRGB) with every channel in [0, 1], got [1.2,1,1,1]"},
      {"Ghostly", "scene3d.decal.modulate.invalid", "modulate",
       "a Decal's 'modulate' must be [r, g, b, a] (sRGB) with every channel in [0, 1], got [1,1,1,1.5]"},
      {"NoNormal", "scene3d.decal.texture_missing", "texture_normal", "'assets/decals/missing.png' could not be read"},
      {"Garbled", "scene3d.decal.texture_missing", "texture_albedo", ""},
      {"Wide", "scene3d.decal.texture_too_large", "texture_albedo",
       "'assets/decals/wide.png' is 4097 x 16 (a decal texture takes at most 4096 a side: every decal texture shares "
       "one atlas)"},
      {"Climber", "scene3d.decal.texture_missing", "texture_albedo", "'../x.png' is not a path inside the project"},
      {"Rooted", "scene3d.decal.texture_missing", "texture_albedo", "'/tmp/x.png' is not a path inside the project"},
  };
  std::vector<json> found;
  for (const json& d : report["diagnostics"]) {
    // rfind with position 0 matches only at the start, so this is a prefix test. Findings from
    // other areas are left out and cannot shift the indices.
    if (d.value("code", "").rfind("scene3d.", 0) == 0) found.push_back(d);
  }
  // Must be fatal: the loop and the found[15] lookup below index without a bounds check.
  ASSERT_EQ(found.size(), expected.size()) << report.dump(1);
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    // A missing field reads as an empty string, so it shows up as a mismatch with the whole
    // finding printed. The result is a std::string, so the text is compared, not the pointer.
    EXPECT_EQ(found[i].value("node", ""), e.node) << found[i].dump();
    EXPECT_EQ(found[i].value("code", ""), e.code) << found[i].dump();
    EXPECT_EQ(found[i].value("key", ""), e.key) << found[i].dump();
    EXPECT_EQ(found[i].value("path", ""), "scenes/effects.json") << found[i].dump();
    if (!e.detail.empty()) {
      EXPECT_EQ(found[i].value("detail", ""), e.detail) << found[i].dump();
    }
  }
  // Index 15 is the Garbled row, counting from Sparse at 0; a row added or removed before it means
  // changing this number. Only the path prefix is checked, as the decoder's words follow it.
  EXPECT_EQ(found[15]["detail"].get<std::string>().rfind("'assets/decals/garbled.png': ", 0), 0u) << found[15];
}

}  // namespace
