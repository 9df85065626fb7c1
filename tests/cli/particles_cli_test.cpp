// Particles2D nodes from a scene, run headless: a good document loads
// quietly, a missing one and one whose path leaves the project are each
// reported once as a JSON line, and the run goes on; --validate counts them.
#include <gtest/gtest.h>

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

}  // namespace
