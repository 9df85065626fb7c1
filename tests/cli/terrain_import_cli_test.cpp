// `tavric terrain import` and tools/terrain_data.py: a heightmap cut into the
// regions and far map of a data directory that the engine loads, the same
// bytes from both, and nothing rewritten by a second run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/image_decode.h"
#include "cli_helpers.h"
#include "scene3d/terrain/terrain_data_file.h"
#include "tools/terrain_import.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sloped, rippled 16-bit heightmap of w x h samples, with one hole when asked.
std::vector<uint16_t> source_samples(int w, int h, bool with_alpha) {
  std::vector<uint16_t> out;
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      out.push_back(static_cast<uint16_t>((x * 1111 + z * 523 + (x * z) % 97) % 65536));
      if (with_alpha) out.push_back(x == 5 && z == 7 ? 0 : 65535);
    }
  }
  return out;
}

game::HeightmapImage decode(const fs::path& p) {
  const std::vector<uint8_t> b = bytes_of(p);
  game::HeightmapImage image;
  std::string reason;
  EXPECT_TRUE(game::decode_heightmap_png(b.data(), b.size(), image, reason)) << p << ": " << reason;
  return image;
}

testkit::ProcessResult import(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"terrain", "import"};
  all.insert(all.end(), args.begin(), args.end());
  return cli::run(all);
}

// Every sample of the source lands in each region that covers it (edges
// shared), samples past the image are holes, the far map samples every
// step-th one, and terrain.json reads clean.
TEST(TerrainImport, RegionsAndFarMapHoldTheSourceSamples) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "grey + alpha" : "grey");
    testkit::TempDir dir;
    const int w = 40, h = 23, n = 16;
    const std::vector<uint16_t> src = source_samples(w, h, alpha);
    write_bytes(dir.path() / "hm.png", game::encode_png(w, h, 16, alpha ? 4 : 0, src));
    const fs::path out = dir.path() / "land";
    const auto r = import({"--heightmap", (dir.path() / "hm.png").string(), "--out", out.string(), "--region-size",
                           std::to_string(n), "--far", "--far-step", "4", "--height-scale", "12.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    game::TerrainDataFile data;
    game::Scene3DDiag diag;
    const json index = json::parse(bytes_of(out / "terrain.json"));
    ASSERT_TRUE(game::parse_terrain_json(index, data, diag)) << diag.code << " " << diag.detail;
    EXPECT_EQ(data.region_size, n);
    ASSERT_EQ(data.regions.size(), 6u);  // 3 x 2 regions of 16 cells cover 39 x 22 cells
    const int ch = alpha ? 2 : 1;
    for (const game::TerrainRegionEntry& e : data.regions) {
      EXPECT_EQ(e.lo, 0.0f);
      EXPECT_EQ(e.hi, 12.5f);
      const game::HeightmapImage region = decode(out / e.heights);
      ASSERT_EQ(region.width, n + 1);
      ASSERT_EQ(region.height, n + 1);
      const bool needs_alpha = alpha || (e.x + 1) * n > w - 1 || (e.z + 1) * n > h - 1;
      EXPECT_EQ(region.alpha.empty(), !needs_alpha) << e.heights;
      for (int r = 0; r <= n; ++r) {
        for (int c = 0; c <= n; ++c) {
          const int sx = e.x * n + c, sz = e.z * n + r;
          const size_t at = static_cast<size_t>(r * (n + 1) + c);
          if (sx >= w || sz >= h) {
            EXPECT_EQ(region.alpha.at(at), 0) << e.heights << " " << c << "," << r;
            continue;
          }
          const size_t s = static_cast<size_t>((sz * w + sx) * ch);
          ASSERT_EQ(region.samples[at], src[s]) << e.heights << " " << c << "," << r;
          if (needs_alpha) {
            EXPECT_EQ(region.alpha[at], alpha ? src[s + 1] : 65535);
          }
        }
      }
    }
    ASSERT_TRUE(data.has_far);
    EXPECT_EQ(data.far_step, 4);
    const game::HeightmapImage far = decode(out / data.far_heights);
    ASSERT_EQ(far.width, (w - 1) / 4 + 1);
    ASSERT_EQ(far.height, (h - 1) / 4 + 1);
    for (int j = 0; j < far.height; ++j) {
      for (int i = 0; i < far.width; ++i) {
        EXPECT_EQ(far.samples[static_cast<size_t>(j * far.width + i)],
                  src[static_cast<size_t>(((j * 4) * w + i * 4) * ch)]);
      }
    }
  }
}

// The engine loads what the import wrote, with no terrain finding.
TEST(TerrainImport, TheEngineLoadsTheImportedDirectory) {
  testkit::TempDir project;
  write_bytes(project.path() / "hm.png", game::encode_png(33, 33, 16, 0, source_samples(33, 33, false)));
  const auto r = import({"--heightmap", (project.path() / "hm.png").string(), "--out",
                         (project.path() / "terrain/land").string(), "--region-size", "16", "--far"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  project.write("project.json", R"({"main_scene": "scenes/main.json"})");
  project.write("scenes/main.json",
                R"({"nodes": [{"type": "Camera3D", "name": "Eye", "position": [8, 10, 30], "current": true},
                               {"type": "Terrain3D", "name": "Land", "data_directory": "terrain/land"}]})");
  const auto v = cli::run({"--project", project.path().string(), "--validate"});
  ASSERT_EQ(v.out_lines().size(), 1u) << v.err;
  const json report = json::parse(v.out_lines()[0]);
  EXPECT_EQ(report["ok"], true) << v.out << v.err;
  EXPECT_EQ(report["diagnostics"], json::array()) << v.out;
}

// A second run changes nothing (not even a file's time); --check says
// whether the directory is current; the script writes the same bytes.
TEST(TerrainImport, RerunsChangeNothingAndTheScriptAgrees) {
  testkit::TempDir dir;
  write_bytes(dir.path() / "hm.png", game::encode_png(40, 23, 16, 0, source_samples(40, 23, false)));
  std::vector<uint16_t> splat;
  for (int i = 0; i < 7 * 5; ++i) {
    for (int k = 0; k < 4; ++k) splat.push_back(static_cast<uint16_t>((i * 37 + k * 60) % 256));
  }
  write_bytes(dir.path() / "splat.png", game::encode_png(7, 5, 8, 6, splat));
  const fs::path out = dir.path() / "land";
  const std::vector<std::string> args = {"--heightmap", (dir.path() / "hm.png").string(), "--out", out.string(),
                                         "--region-size", "16", "--far-splat", (dir.path() / "splat.png").string(),
                                         "--height-scale", "3"};
  ASSERT_EQ(import(args).exit_code, 0);
  std::map<std::string, fs::file_time_type> times;
  for (const auto& e : fs::directory_iterator(out)) times[e.path().filename().string()] = e.last_write_time();
  EXPECT_TRUE(times.count("far_splat.png"));
  EXPECT_EQ(times.size(), 9u);  // six regions, the far heights and splat, terrain.json

  const auto again = import(args);
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(json::parse(again.out)["written"], 0);
  for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(e.last_write_time(), times[e.path().filename().string()]);
  std::vector<std::string> check = args;
  check.push_back("--check");
  EXPECT_EQ(import(check).exit_code, 0);
  std::vector<std::string> taller = check;
  taller[taller.size() - 2] = "4";  // --height-scale 4: only terrain.json differs
  const auto stale = import(taller);
  EXPECT_EQ(stale.exit_code, 1);
  EXPECT_EQ(json::parse(stale.out)["changed"], "terrain.json") << stale.out;

  const fs::path script = fs::path(TAVRIC_SOURCE_DIR) / "tools/terrain_data.py";
  const fs::path py_out = dir.path() / "land_py";
  std::vector<std::string> py_args = {script.string()};
  py_args.insert(py_args.end(), args.begin(), args.end());
  py_args[4] = py_out.string();
  const auto py = testkit::run_process("/usr/bin/python3", py_args);
  ASSERT_EQ(py.exit_code, 0) << py.err;
  size_t compared = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    EXPECT_EQ(bytes_of(e.path()), bytes_of(py_out / e.path().filename())) << e.path().filename();
    ++compared;
  }
  EXPECT_EQ(compared, 9u);
  EXPECT_EQ(json::parse(testkit::run_process("/usr/bin/python3", py_args).out)["written"], 0);
}

// Bad arguments are a JSON line and status 1; "terrain" is never a project.
TEST(TerrainImport, BadArgumentsAreSaid) {
  testkit::TempDir dir;
  write_bytes(dir.path() / "hm.png", game::encode_png(9, 9, 16, 0, source_samples(9, 9, false)));
  const std::string hm = (dir.path() / "hm.png").string(), out = (dir.path() / "o").string();
  const std::vector<std::vector<std::string>> cases = {
      {"--heightmap", hm, "--out", out, "--region-size", "1"},
      {"--heightmap", hm, "--out", out, "--region-size", "2049"},
      {"--heightmap", hm, "--out", out, "--far", "--far-step", "3"},
      {"--heightmap", hm, "--out", out, "--height-scale", "0"},
      {"--heightmap", (dir.path() / "none.png").string(), "--out", out},
      {"--out", out},
      {"--heightmap", hm, "--out", out, "--tiles"},
  };
  for (const auto& c : cases) {
    const auto r = import(c);
    EXPECT_EQ(r.exit_code, 1) << c.back();
    const auto lines = cli::lines_with(r.err_lines(), "terrain.import.invalid");
    EXPECT_EQ(lines.size(), 1u) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.back();
  }
  const auto help = cli::run({"terrain", "import", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: tavric terrain import", 0), 0u);
  EXPECT_EQ(help.err.find("project"), std::string::npos) << help.err;
}

}  // namespace
