// `tavric terrain import` and tools/terrain_data.py: a heightmap cut into the
// regions and far map of a data directory that the engine loads, the same
// bytes from both, and nothing rewritten by a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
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

// A file that cannot be opened reads as an empty vector. The comparisons below rely on it: a
// missing file then differs from any expected content that is not empty.
std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An existing file is replaced. The parent folder has to exist already, since a stream creates
// none.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A sloped, rippled 16-bit heightmap of w x h samples, with one hole when asked.
std::vector<uint16_t> source_samples(int w, int h, bool with_alpha) {
  std::vector<uint16_t> out;
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) {
      // Neighbours differ by 1111 along a row and 523 along a column, give or take at most 96 from
      // the ripple, so a region cut one sample off does not match. Sample (1, 1) is 1111 + 523 + 1
      // = 1635.
      out.push_back(static_cast<uint16_t>((x * 1111 + z * 523 + (x * z) % 97) % 65536));
      // Alpha follows its grey value, so a source with alpha has two entries per sample and its
      // readers have to scale their index by two.
      if (with_alpha) out.push_back(x == 5 && z == 7 ? 0 : 65535);
    }
  }
  return out;
}

// The check is an EXPECT because gtest's ASSERT macros return without a value and do not compile
// in a function that returns one. After a failed decode the caller still gets an image, so the
// tests assert its size before indexing its samples.
game::HeightmapImage decode(const fs::path& p) {
  const std::vector<uint8_t> b = bytes_of(p);
  game::HeightmapImage image;
  std::string reason;
  EXPECT_TRUE(game::decode_heightmap_png(b.data(), b.size(), image, reason)) << p << ": " << reason;
  return image;
}

// Runs the real command in its own process; import_files below builds the same files inside the
// test instead.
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
    // 40 x 23 samples are 39 x 22 cells, which 16 does not divide: the last column and the last
    // row of regions reach past the image, so the padding is tested too.
    const int w = 40, h = 23, n = 16;
    const std::vector<uint16_t> src = source_samples(w, h, alpha);
    // In PNG, colour type 0 is grey and 4 is grey with alpha; the sample list has to be laid out
    // to match.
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
    // Entries per source sample; every index into src below is multiplied by it.
    const int ch = alpha ? 2 : 1;
    for (const game::TerrainRegionEntry& e : data.regions) {
      // The stored 16-bit samples are unscaled, and the height scale shows up only as the top of
      // the range. 12.5 is exact in binary, so plain equality works.
      EXPECT_EQ(e.lo, 0.0f);
      EXPECT_EQ(e.hi, 12.5f);
      const game::HeightmapImage region = decode(out / e.heights);
      // 16 cells need 17 samples per side. The shared edge is stored twice: column 16 of region 0
      // and column 0 of region 1 are both source column 16.
      ASSERT_EQ(region.width, n + 1);
      ASSERT_EQ(region.height, n + 1);
      // A region needs alpha when the source has it or when the region passes the last sample. For
      // a grey source, region (1, 0) ends at column 32 and row 16, inside 39 and 22, and has none;
      // region (2, 0) would end at column 48 and needs it.
      const bool needs_alpha = alpha || (e.x + 1) * n > w - 1 || (e.z + 1) * n > h - 1;
      EXPECT_EQ(region.alpha.empty(), !needs_alpha) << e.heights;
      for (int r = 0; r <= n; ++r) {
        for (int c = 0; c <= n; ++c) {
          const int sx = e.x * n + c, sz = e.z * n + r;
          const size_t at = static_cast<size_t>(r * (n + 1) + c);
          // Past the image only the hole is checked, not the height under it. at() throws if the
          // region came without alpha, where [] would read outside the vector.
          if (sx >= w || sz >= h) {
            EXPECT_EQ(region.alpha.at(at), 0) << e.heights << " " << c << "," << r;
            continue;
          }
          const size_t s = static_cast<size_t>((sz * w + sx) * ch);
          // An ASSERT, so that a shifted region stops the test at its first wrong sample instead
          // of printing one failure per sample.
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
    // The division rounds down: 40 x 23 at step 4 gives 10 x 6 samples, the last taken from column
    // 36 and row 20.
    ASSERT_EQ(far.width, (w - 1) / 4 + 1);
    ASSERT_EQ(far.height, (h - 1) / 4 + 1);
    for (int j = 0; j < far.height; ++j) {
      for (int i = 0; i < far.width; ++i) {
        // Far samples are copied, not averaged: far sample (2, 1) is source column 8, row 4, entry
        // 4 * 40 + 8 = 168 for a grey source.
        EXPECT_EQ(far.samples[static_cast<size_t>(j * far.width + i)],
                  src[static_cast<size_t>(((j * 4) * w + i * 4) * ch)]);
      }
    }
  }
}

// The engine loads what the import wrote, with no terrain finding.
TEST(TerrainImport, TheEngineLoadsTheImportedDirectory) {
  testkit::TempDir project;
  // 33 samples are 32 cells, exactly 2 x 2 regions of 16, so no region is padded with holes here.
  write_bytes(project.path() / "hm.png", game::encode_png(33, 33, 16, 0, source_samples(33, 33, false)));
  // The folder "terrain" does not exist yet, so the import has to create it along with "land". The
  // scene below names the same path relative to the project.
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
  // The list has to be empty, so even a finding that leaves "ok" true fails the test.
  EXPECT_EQ(report["diagnostics"], json::array()) << v.out;
}

// A second run changes nothing (not even a file's time); --check says
// whether the directory is current; the script writes the same bytes.
TEST(TerrainImport, RerunsChangeNothingAndTheScriptAgrees) {
  testkit::TempDir dir;
  write_bytes(dir.path() / "hm.png", game::encode_png(40, 23, 16, 0, source_samples(40, 23, false)));
  std::vector<uint16_t> splat;
  // Four entries per pixel, kept below 256 for the 8-bit image: pixel 5, channel 2 is (185 + 120)
  // % 256 = 49.
  for (int i = 0; i < 7 * 5; ++i) {
    for (int k = 0; k < 4; ++k) splat.push_back(static_cast<uint16_t>((i * 37 + k * 60) % 256));
  }
  write_bytes(dir.path() / "splat.png", game::encode_png(7, 5, 8, 6, splat));
  const fs::path out = dir.path() / "land";
  // The order matters, because entries are replaced by position below: the output path is entry 3,
  // and the height scale comes last.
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
  // A file that the second run added would also fail: the map gives it a default time, which does
  // not match a fresh one.
  for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(e.last_write_time(), times[e.path().filename().string()]);
  std::vector<std::string> check = args;
  check.push_back("--check");
  EXPECT_EQ(import(check).exit_code, 0);
  std::vector<std::string> taller = check;
  // With --check appended, the second entry from the end is the value of --height-scale.
  taller[taller.size() - 2] = "4";  // --height-scale 4: only terrain.json differs
  const auto stale = import(taller);
  EXPECT_EQ(stale.exit_code, 1);
  EXPECT_EQ(json::parse(stale.out)["changed"], "terrain.json") << stale.out;

  const fs::path script = fs::path(TAVRIC_SOURCE_DIR) / "tools/terrain_data.py";
  const fs::path py_out = dir.path() / "land_py";
  std::vector<std::string> py_args = {script.string()};
  py_args.insert(py_args.end(), args.begin(), args.end());
  // The script path now stands in front, so the output path has moved from entry 3 to entry 4.
  py_args[4] = py_out.string();
  const auto py = testkit::run_process("/usr/bin/python3", py_args);
  ASSERT_EQ(py.exit_code, 0) << py.err;
  // The count keeps the loop from passing on an empty folder. A file the script did not write
  // reads as empty bytes and fails the comparison.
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
  // One fault per case: region sizes, a far step that is no power of two, a zero scale, an absent
  // image, no heightmap at all, and an unknown option.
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
    // All cases share one output path, and it must not exist after any of them: arguments are
    // refused before a folder is made.
    EXPECT_FALSE(fs::exists(out)) << c.back();
  }
  const auto help = cli::run({"terrain", "import", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("usage: tavric terrain import", 0), 0u);
  EXPECT_EQ(help.err.find("project"), std::string::npos) << help.err;
}

// One import's files by name.
std::map<std::string, std::vector<uint8_t>> import_files(int w, int h, int n, double scale, const fs::path& hm) {
  // These files are the reference for what a folder should hold, so size and scale must equal
  // those given to the command under test. Options not set here keep their defaults.
  game::TerrainImportOptions o;
  o.heightmap = hm.string();
  o.region_size = n;
  o.height_scale = scale;
  std::vector<game::TerrainImportFile> files;
  std::string error;
  EXPECT_TRUE(game::build_terrain_import(o, files, error)) << error;
  (void)w;
  (void)h;
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& f : files) out[f.name] = f.bytes;
  return out;
}

// The folder holds `import` whole: its terrain.json and every file that one names.
bool holds_whole(const fs::path& dir, const std::map<std::string, std::vector<uint8_t>>& import) {
  // Only files of the import are looked at, so others in the folder, such as an author's notes, do
  // not count against it. A missing file reads as empty and counts as not held.
  for (const auto& [name, bytes] : import) {
    if (bytes_of(dir / name) != bytes) return false;
  }
  return true;
}

// Between every two steps of a write (the disk as a kill there leaves it)
// the folder holds the old import whole or the new one whole, never a mix,
// also when the region count changes.
TEST(TerrainImport, EveryStepLeavesTheOldOrTheNewImportWhole) {
  testkit::TempDir dir;
  write_bytes(dir.path() / "a.png", game::encode_png(33, 33, 16, 0, source_samples(33, 33, false)));
  std::vector<uint16_t> other = source_samples(33, 33, false);
  // XOR with a non-zero mask changes every sample, so no region of the second image can pass for
  // one of the first.
  for (uint16_t& v : other) v = static_cast<uint16_t>(v ^ 0x5A5A);
  write_bytes(dir.path() / "b.png", game::encode_png(33, 33, 16, 0, other));
  // The region counts differ on purpose: 32 cells make 4 regions of 16 or 16 regions of 8, so a
  // has 5 files and b has 17, each count including terrain.json.
  const auto a = import_files(33, 33, 16, 10.0, dir.path() / "a.png");
  const auto b = import_files(33, 33, 8, 20.0, dir.path() / "b.png");
  const fs::path out = dir.path() / "land";
  const auto first = import({"--heightmap", (dir.path() / "a.png").string(), "--out", out.string(), "--region-size",
                             "16", "--height-scale", "10"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  dir.write("land/notes.txt", "the author's own file\n");
  // This also shows that the command and the in-process build agree; without that the checks in
  // the callback would mean nothing.
  ASSERT_TRUE(holds_whole(out, a));
  std::vector<game::TerrainImportFile> files;
  for (const auto& [name, bytes] : b) files.push_back({name, bytes});
  std::vector<std::string> steps;
  game::TerrainWriteSummary summary;
  std::string error;
  // The callback runs inside the write, between its steps, and reads the folder from disk each
  // time. The test depends on the step names "swapped in" and "old import removed", so renaming
  // them in the writer breaks it.
  ASSERT_TRUE(game::write_terrain_import(out.string(), files, false, summary, error, [&](const std::string& step) {
    steps.push_back(step);
    const bool old_whole = holds_whole(out, a), new_whole = holds_whole(out, b);
    EXPECT_TRUE(old_whole || new_whole) << "after '" << step << "'";
    // the swap is the one step that changes which import the folder holds
    EXPECT_EQ(new_whole, steps.size() >= 2 && (step == "swapped in" || step == "old import removed")) << step;
  })) << error;
  EXPECT_EQ(summary.written, static_cast<int>(b.size()));
  // At least one step per file and three more, 20 in all, which shows that the callback was called
  // throughout the write and not just at its end.
  EXPECT_GE(steps.size(), b.size() + 3);
  EXPECT_TRUE(holds_whole(out, b));
  EXPECT_EQ(bytes_of(out / "notes.txt").size(), 22u);  // kept through the swap
  // Names with ".land.import." are looked for beside the output folder, not in it; none may remain
  // once the write is done.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".land.import."), std::string::npos) << e.path();
  }
}

// kill -9 at times spread over whole imports of 64 regions: each time the
// folder holds one import whole, and the next import clears what was left.
TEST(TerrainImport, KilledImportsLeaveOneImportWhole) {
  testkit::TempDir dir;
  // 129 samples are 128 cells, 8 x 8 regions of 16: 64 region files and terrain.json make the 65
  // asserted below.
  const int side = 129;
  write_bytes(dir.path() / "a.png", game::encode_png(side, side, 16, 0, source_samples(side, side, false)));
  std::vector<uint16_t> other = source_samples(side, side, false);
  for (uint16_t& v : other) v = static_cast<uint16_t>(v ^ 0x3C3C);
  write_bytes(dir.path() / "b.png", game::encode_png(side, side, 16, 0, other));
  // Samples and scale both differ between a and b, so a folder with files of each matches neither.
  const auto a = import_files(side, side, 16, 10.0, dir.path() / "a.png");
  const auto b = import_files(side, side, 16, 20.0, dir.path() / "b.png");
  ASSERT_EQ(a.size(), 65u);
  const fs::path out = dir.path() / "land";
  auto args = [&](const char* png, const char* scale) {
    return std::vector<std::string>{"terrain",       "import", "--heightmap", (dir.path() / png).string(), "--out",
                                    out.string(),    "--region-size", "16", "--height-scale", scale};
  };
  ASSERT_EQ(cli::run(args("a.png", "10")).exit_code, 0);
  // The timed run replaces a whole import by another, the same work as the runs that are killed,
  // so its length is a fair scale for the delays.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(cli::run(args("b.png", "20")).exit_code, 0);
  const int full_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  int killed = 0;
  for (int i = 1; i <= 15; ++i) {
    // The folder holds b after the timed run, so odd rounds write a and even rounds write b: each
    // round has a full change to make.
    const bool to_a = i % 2 == 1;
    // The kills fall at 1/16 to 15/16 of a full run: with 160 ms, round 4 kills after 40 ms.
    const int delay = full_ms * i / 16;
    const std::string program = testkit::tavric_executable();
    auto all = args(to_a ? "a.png" : "b.png", to_a ? "10" : "20");
    all.insert(all.begin(), program);
    std::vector<char*> argv;
    // The pointers refer to the strings in all, so they are taken after the program name was
    // inserted, which moves the strings, and all must stay unchanged until the exec.
    for (std::string& x : all) argv.push_back(x.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child only silences its output and becomes the engine. If that fails, _exit leaves
      // without running destructors, one of which would otherwise act on the temporary folder that
      // the parent still uses.
      const int null_fd = ::open("/dev/null", O_WRONLY);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The child has not been waited for yet, so its pid cannot have passed to another process,
    // even if the import finished early.
    if (::kill(pid, SIGKILL) == 0) ++killed;
    // Waiting makes sure the process is gone before the folder is read; otherwise it could still
    // change between the two comparisons.
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool whole_a = holds_whole(out, a), whole_b = holds_whole(out, b);
    EXPECT_TRUE(whole_a || whole_b) << "kill " << i << " at " << delay << " ms of " << full_ms;
    if (!(whole_a || whole_b)) break;
    // finish the import the kill stopped, so the next one changes everything
    ASSERT_EQ(cli::run(args(to_a ? "a.png" : "b.png", to_a ? "10" : "20")).exit_code, 0);
    ASSERT_TRUE(holds_whole(out, to_a ? a : b));
  }
  EXPECT_GT(killed, 0);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".land.import."), std::string::npos) << e.path();
  }
}

// Flips one bit 200 bytes into the image data, past the four letters of the chunk type. Lengths
// and the stored checksum stay as they were, so the checksum no longer matches. The image data
// must be longer than 200 bytes.
std::vector<uint8_t> with_flipped_idat_byte(std::vector<uint8_t> png) {
  const std::string text(png.begin(), png.end());
  png[text.find("IDAT") + 4 + 200] ^= 0x10;
  return png;
}

// Bad input refused: exit 1, one line naming the fault with a one-line fix,
// and the import already there left as it was.
TEST(TerrainImport, BadInputIsRefusedAndTheEarlierImportKept) {
  testkit::TempDir dir;
  const std::vector<uint8_t> good = game::encode_png(33, 33, 16, 0, source_samples(33, 33, false));
  write_bytes(dir.path() / "hm.png", good);
  write_bytes(dir.path() / "flipped.png", with_flipped_idat_byte(good));
  // A PNG signature takes 8 bytes and the IHDR chunk 25, so 33 bytes hold the whole header and no
  // image data. The first IDAT chunk starts there, which is the "byte 33" expected below.
  write_bytes(dir.path() / "cut.png", std::vector<uint8_t>(good.begin(), good.begin() + 33));
  // 300 bytes end 259 bytes into the data of the IDAT chunk, after its length and type.
  write_bytes(dir.path() / "cut_idat.png", std::vector<uint8_t>(good.begin(), good.begin() + 300));
  const fs::path out = dir.path() / "land";
  const std::string hm = (dir.path() / "hm.png").string();
  ASSERT_EQ(import({"--heightmap", hm, "--out", out.string(), "--region-size", "16"}).exit_code, 0);
  // Scale 1.0 matches the import above, which gives no --height-scale.
  const auto before = import_files(33, 33, 16, 1.0, dir.path() / "hm.png");
  struct Case {
    std::vector<std::string> args;
    const char* message_part;
  };
  // 1e39 is a valid double but beyond the largest float, about 3.4e38, so it has to be refused by
  // range and not as text.
  const std::vector<Case> cases = {
      {{"--heightmap", (dir.path() / "flipped.png").string()}, "IDAT chunk at byte 33 fails its checksum"},
      {{"--heightmap", (dir.path() / "cut.png").string()}, "ends after 33 bytes, before any image data"},
      {{"--heightmap", (dir.path() / "cut_idat.png").string()}, "ends inside its IDAT chunk"},
      {{"--heightmap", hm, "--height-scale", "1e39"}, "at most 3.4e38"},
      {{"--heightmap", hm, "--height-scale", "abc"}, "takes a number, not 'abc'"},
      {{"--heightmap", hm, "--far", "--far-step", "0"}, "power of two in [1, 65536], not '0'"},
      {{"--heightmap", hm, "--region-size", "abc"}, "takes an integer, not 'abc'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_part);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out.string()});
    // Cases that do not test the region size get the one of the first import; the case with "abc"
    // keeps its own, so the option is not given twice.
    if (std::find(args.begin(), args.end(), "--region-size") == args.end()) {
      args.insert(args.end(), {"--region-size", "16"});
    }
    const auto r = import(args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const auto lines = cli::lines_with(r.err_lines(), "terrain.import.invalid");
    // An ASSERT, because the lines after it read entry 0.
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0]["message"].get<std::string>().find(c.message_part), std::string::npos) << lines[0];
    const std::string fix = lines[0]["fix"].get<std::string>();
    EXPECT_FALSE(fix.empty());
    EXPECT_EQ(fix.find('\n'), std::string::npos) << fix;
    // Checked after each case, so the trace names the input that damaged the folder, not just the
    // last one run.
    EXPECT_TRUE(holds_whole(out, before));
  }
}

}  // namespace
