// Particles2D nodes from a scene, run headless: a good document loads
// quietly, a missing one and one whose path leaves the project are each
// reported once as a JSON line, and the run goes on; --validate counts them.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

TEST(ParticlesCli, ParticleDocumentsLoadOrAreReportedAndTheRunGoesOn) {
  const auto r = cli::run({"--project", cli::fixture("particles_scene"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] particles: first frame")) << r.err;
  const std::vector<json> lines = cli::json_lines(r.err_lines());
  EXPECT_EQ(cli::codes(lines), (std::vector<std::string>{"particles.file.missing", "scene.asset_path.unsafe"}))
      << r.err;
  EXPECT_EQ(lines.at(0)["node"], "/Missing");
  EXPECT_EQ(lines.at(0)["path"], "particles/none.particles.json");
  EXPECT_EQ(lines.at(1)["file"], "../outside.particles.json");
}

TEST(ParticlesCli, ValidateCountsARefusedParticleFile) {
  cli::ProjectCopy project(cli::fixture("particles_scene"));
  const auto r = cli::run({"--project", project.root(), "--validate"});
  const std::vector<json> reports = cli::json_lines(r.out_lines());
  ASSERT_EQ(reports.size(), 1u) << r.out;
  EXPECT_EQ(reports[0]["ok"], false);
  EXPECT_EQ(r.exit_code, 1);
  std::vector<std::string> codes;
  for (const json& d : reports[0]["diagnostics"]) codes.push_back(d.value("code", ""));
  EXPECT_EQ(codes, (std::vector<std::string>{"particles.file.missing", "scene.asset_path.unsafe"})) << r.out;
}

// A channel object with two unknown keys: the report names the first in the
// document's key order (sorted, capitals first), whatever order the file
// writes them in.
TEST(ParticlesCli, TheFirstUnknownChannelKeyIsTheFirstInKeyOrder) {
  cli::ProjectCopy project(cli::fixture("particles_scene"));
  project.write("particles/channels.particles.json",
                R"({"main": {"duration": 1.0, "start_lifetime": 1.0, "max_particles": 8}, "renderer": {"texture": "assets/spark.png",
                    "material": {"shader": "quad_wave.frag",
                                 "channels": [{"zeta": 1, "texture": "assets/spark.png", "Mip": 2}]}}})");
  project.write("scenes/main.json",
                R"({"nodes": [{"type": "Particles2D", "name": "Fx", "particles": "particles/channels.particles.json"}]})");
  const auto r = cli::run({"--project", project.root(), "--validate"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<json> reports = cli::json_lines(r.out_lines());
  ASSERT_EQ(reports.size(), 1u) << r.out;
  std::vector<std::string> details;
  for (const json& d : reports[0]["diagnostics"]) details.push_back(d.value("detail", ""));
  EXPECT_EQ(details, (std::vector<std::string>{
                         "renderer.material.channels: unknown channel key \"Mip\" (allowed: \"texture\", \"encoding\")"}))
      << r.out;
}

// A script bursts 100 into a pool of 30, restarts and clears it, meets the
// members' error texts, and sees a death target fire exactly its time-0
// burst of 3 for each of the 4 particles its sibling loses. fx:Play restarts
// every emitter under the named node, which then fires its time-0 burst.
TEST(ParticlesCli, ScriptsDriveEmittersAndDeathBurstsReachTheSibling) {
  const auto r = cli::run({"--project", cli::fixture("particles_sim"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  const std::vector<std::string> expected = {
      "[luau] particles: burst\t30",
      "[luau] particles: restart\t0",
      "[luau] particles: clear\t0",
      "[luau] particles: emitting\tfalse",
      "[luau] particles:\tread_only\tfalse\tscripts/control.luau:28: alive_count is read-only",
      "[luau] particles:\tfraction\tfalse\tscripts/control.luau:29: burst: count must be an integer in [0, 65536], "
      "got 1.500000",
      "[luau] particles:\tnegative\tfalse\tscripts/control.luau:30: burst: count must be an integer in [0, 65536], "
      "got -1.000000",
      "[luau] particles:\thuge\tfalse\tscripts/control.luau:31: burst: count must be an integer in [0, 65536], "
      "got 65537.000000",
      "[luau] particles:\treceiver\tfalse\tburst: receiver is not a Particles2D",
      "[luau] particles: dying\t0",
      "[luau] particles: pop\t12",
      "[luau] particles: before play\t0",
      "[luau] particles: played\t4\t4",
      "[luau] particles:\tplay_none\tfalse\tscripts/control.luau:36: fx:Play: node 'Control' has no Particles2D / "
      "Particles3D in its subtree",
  };
  for (const std::string& line : expected) EXPECT_TRUE(cli::has_line(lines, line)) << line << "\n" << r.err;
  EXPECT_EQ(cli::json_lines(lines), std::vector<json>{}) << r.err;
  // The one fx:Play that found its effect says so; the refused one does not.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[fx] play Effect"), 1) << r.err;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[fx] play Control"), 0) << r.err;
}

}  // namespace
