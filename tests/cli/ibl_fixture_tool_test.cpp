// tools/fixtures/ibl/make_ibl_fixtures.py, which the missing-sky fix names:
// the panorama it writes is one the engine reads (a scene that uses it
// validates), with a sky over a ground and a sun far brighter than both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_helpers.h"
#include "renderer/render3d/sky/sky_panorama.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(IblFixtureTool, ItsPanoramaIsASkyTheEngineReads) {
  testkit::TempDir dir;
  const std::string tool = (fs::path(TAVRIC_SOURCE_DIR) / "tools/fixtures/ibl/make_ibl_fixtures.py").string();
  const fs::path hdr = dir.path() / "assets/sky/test.hdr";
  const auto r = testkit::run_process("/usr/bin/python3", {tool, "--out", hdr.string(), "--width", "64",
                                                           "--sun-elevation", "30", "--sun-azimuth", "0"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<uint8_t> bytes = bytes_of(hdr);
  game::RgbFloatImage image;
  std::string message;
  ASSERT_TRUE(game::decode_hdr_panorama(bytes.data(), bytes.size(), image, message)) << message;
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 32);
  auto texel = [&](int x, int y) { return &image.texels[(static_cast<size_t>(y) * image.width + x) * 3]; };
  const float* zenith = texel(10, 0);
  const float* ground = texel(10, 31);
  EXPECT_GT(zenith[2], zenith[0]) << "a blue sky";
  EXPECT_GT(ground[0], ground[2]) << "a brown ground";
  EXPECT_LT(ground[0], zenith[2]);
  // Azimuth 0 is the middle column; 30 degrees up is a third of the way from the horizon to the zenith.
  float sun = 0.0f;
  for (int y = 8; y < 14; ++y)
    for (int x = 30; x < 34; ++x) sun = std::max(sun, texel(x, y)[0]);
  EXPECT_GT(sun, 10.0f);

  // The same arguments give the same bytes.
  const auto again = testkit::run_process("/usr/bin/python3", {tool, "--out", (dir.path() / "b.hdr").string(),
                                                               "--width", "64", "--sun-elevation", "30",
                                                               "--sun-azimuth", "0"});
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_EQ(bytes_of(dir.path() / "b.hdr"), bytes);

  // A scene that takes it as its panorama validates without a finding.
  dir.write("project.json", R"({"main_scene": "scenes/main.json", "rendering": {"shading_model": "pbr"}})");
  dir.write("scenes/main.json", R"({"environment": {"sky": {"type": "panorama", "path": "assets/sky/test.hdr"}},
    "nodes": [{"type": "Camera3D", "name": "Camera", "current": true}]})");
  const auto v = cli::run({"--project", dir.path().string(), "--validate"});
  ASSERT_EQ(v.out_lines().size(), 1u) << v.err;
  const json report = json::parse(v.out_lines()[0]);
  EXPECT_EQ(report["ok"], true) << report;
  EXPECT_EQ(report["diagnostics"], json::array()) << report;

  for (const char* width : {"7", "63", "8192"}) {
    const auto bad = testkit::run_process("/usr/bin/python3", {tool, "--out", (dir.path() / "c.hdr").string(),
                                                               "--width", width});
    EXPECT_EQ(bad.exit_code, 2) << width;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "c.hdr"));
}

}  // namespace
