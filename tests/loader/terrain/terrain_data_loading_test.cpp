// A Terrain3D's data loading on small projects written here: the inline
// heightmap and the data directory paths, their diagnostics and warning
// lines (as parsed JSON), the extents, the change watch and the project
// check on every path built from scene data.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/image_fixtures.h"
#include "loader/loader_test_support.h"
#include "loader/scene_loader_state.h"
#include "world/terrain3d_keys.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;
using loader_test::lines_with_code;

// A w x h PNG whose sample (x, y) is f(x, y) (0..65535), with `channels`
// (1 grey, 2 grey + alpha, 3 RGB) and bit depth; alpha is 0 where `hole` says.
std::string png(int w, int h, int channels = 1, int depth = 16,
                const std::function<uint16_t(int, int)>& f = [](int, int) { return uint16_t{0}; },
                const std::function<bool(int, int)>& hole = [](int, int) { return false; }) {
  // Samples go in row by row with the channels of a pixel side by side, so pixel (x, y) starts at
  // (y * w + x) * channels. A 3 x 3 grey + alpha image has 18 samples.
  std::vector<uint16_t> s;
  // Opaque alpha is the highest value of the chosen depth, since alpha is not shifted down as the
  // grey is.
  const uint16_t full = depth == 16 ? 65535 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint16_t v = f(x, y);
      // f speaks in 16 bits at either depth and the high byte is kept here: 65535 becomes 255 and
      // 16383 becomes 63.
      if (depth == 8) v = static_cast<uint16_t>(v >> 8);
      // RGB repeats the one value three times, which keeps the picture neutral; grey + alpha
      // writes it once and the alpha follows.
      for (int c = 0; c < (channels == 2 ? 1 : channels); ++c) s.push_back(v);
      if (channels == 2) s.push_back(hole(x, y) ? 0 : full);
    }
  return testkit::encode_png_samples(s, w, h, channels, depth);
}

// Puts the four texts into one object, so a test compares the whole diagnostic at once and a
// mismatch prints every member.
Json diag_json(const Scene3DDiag& d) { return {{"code", d.code}, {"key", d.key}, {"detail", d.detail}, {"fix", d.fix}}; }

// Takes a terrain descriptor through the real parser and the loader's data loading without a scene
// file. diag_ carries over from one load to the next, so the tests compare it only after a load
// that failed.
class TerrainLoadingTest : public loader_test::LoaderTest {
 protected:
  bool load(const std::string& descriptor) {
    TerrainSpec spec;
    // A descriptor that does not parse is a mistake in the test. It is reported here, and the load
    // still goes on with whatever the spec holds.
    EXPECT_TRUE(parse_terrain3d(Json::parse(descriptor), spec, diag_, true)) << diag_.code << " " << diag_.detail;
    // Each load gets a new node, so regions and extents of an earlier load cannot pass for results
    // of this one. Plain pointers into the old node end here.
    node_ = std::make_unique<Terrain3D>("Ground");
    // The scene path and the node name come back as the path and node members of the warning
    // lines.
    return loader_.load_terrain_data_3d_(*node_, spec, "scenes/main.json", "Ground", diag_);
  }
  // The path goes into the JSON unescaped, so it must hold no quote or backslash.
  bool load_inline(const std::string& path) { return load(R"({"heightmap": ")" + path + R"("})"); }
  bool load_dir(const std::string& dir) { return load(R"({"data_directory": ")" + dir + R"("})"); }

  bool watched(const std::string& relative) {
    // The stamps are keyed by resolved path, so a relative one would never be found.
    const std::string resolved = resolve_project_path(relative);
    return loader_.state().file_stamps.count(resolved) != 0;
  }

  // terrain.json of region size `n` with the given regions and far member text.
  void write_terrain(const std::string& dir, int n, const std::string& regions, const std::string& far = "") {
    // regions and far are pasted in as raw JSON, and an empty far leaves the member out. Size 4
    // with "[]" gives format 1, region_size 4 and an empty list.
    write(dir + "/terrain.json", R"({"format": 1, "region_size": )" + std::to_string(n) +
                                     R"(, "regions": )" + regions + (far.empty() ? "" : ", \"far\": " + far) + "}");
  }
  // Gives one entry of the regions list as text, to be joined inside brackets. The file is
  // relative to the directory of terrain.json, and its samples are scaled into the range, so with
  // the default the highest sample means a height of 100.
  static std::string region(int x, int z, const std::string& file, const char* range = "[0, 100]") {
    return R"({"location": [)" + std::to_string(x) + ", " + std::to_string(z) + R"(], "heights": ")" + file +
           R"(", "height_range": )" + range + "}";
  }

  Scene3DDiag diag_;
  std::unique_ptr<Terrain3D> node_;
};

// ---- inline heightmap ----

TEST_F(TerrainLoadingTest, InlineSideLimits) {
  struct Case {
    int w, h;
    const char* code;  // empty: loads
    const char* detail;
  };
  // Both ends of the allowed range, then sizes just outside it. A side below 3 gets the too_large
  // code as well, and 257 x 256 has both sides in range, so only the square check can refuse it.
  const Case cases[] = {
      {2049, 2049, "", ""},
      {3, 3, "", ""},
      {2050, 2050, "terrain.png.too_large",
       "'maps/h.png' is 2050 x 2050 (an inline heightmap is 3 .. 2049 per side: one region)"},
      {2, 2, "terrain.png.too_large", "'maps/h.png' is 2 x 2 (an inline heightmap is 3 .. 2049 per side: one region)"},
      {257, 256, "terrain.png.not_square", "'maps/h.png' is 257 x 256: an inline heightmap is one square region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    write("maps/h.png", png(c.w, c.h));
    const bool ok = load_inline("maps/h.png");
    if (!*c.code) {
      ASSERT_TRUE(ok) << diag_.code << ": " << diag_.detail;
      // Samples sit on the corners of the grid squares, so a side has one square less than it has
      // samples: 2049 gives 2048 and 3 gives 2. The extent ends at the same number.
      EXPECT_EQ(node_->heights().region_size, c.w - 1);
      EXPECT_NE(node_->heights().find_region({0, 0}), nullptr);
      EXPECT_EQ(node_->bounds_max()[0], c.w - 1);
      EXPECT_EQ(node_->heightmap, "maps/h.png");
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(diag_.code, c.code);
    EXPECT_EQ(diag_.key, "heightmap");
    EXPECT_EQ(diag_.detail, c.detail);
    // The fix carries the refused path into the import command and leaves the output directory
    // open.
    EXPECT_NE(diag_.fix.find("tavric terrain import --heightmap maps/h.png --out <dir>"), std::string::npos);
  }
}

TEST_F(TerrainLoadingTest, AMissingInlinePngIsNotWatchedACorruptOneIs) {
  EXPECT_FALSE(load_inline("maps/none.png"));
  EXPECT_EQ(diag_json(diag_), (Json{{"code", "terrain.png.missing"},
                                    {"key", "heightmap"},
                                    {"detail", "'maps/none.png' could not be read"},
                                    {"fix", "check the path (a project-root-relative greyscale PNG)"}}));
  // No stamp is kept for an inline map that is not there; a missing region file is treated
  // differently and does get one.
  EXPECT_FALSE(watched("maps/none.png"));

  write("maps/bad.png", "not a png at all");
  // The descriptor spells the path with "./" and a double slash, but the detail and the watch list
  // must hold plain maps/bad.png, or one file could be stamped under two names.
  EXPECT_FALSE(load_inline("./maps//bad.png"));
  EXPECT_EQ(diag_.code, "terrain.png.invalid");
  // rfind from position 0 tests the prefix alone, so the text after it may vary.
  EXPECT_EQ(diag_.detail.rfind("'maps/bad.png': not a PNG file", 0), 0u) << diag_.detail;
  EXPECT_EQ(diag_.fix, "save the heightmap as a 16-bit greyscale PNG");
  EXPECT_TRUE(watched("maps/bad.png"));
}

TEST_F(TerrainLoadingTest, InlineHeightsHolesAndFacts) {
  // 16-bit grey + alpha: sample 65535 at x = 2, alpha 0 at (1, 1).
  write("maps/h.png", png(3, 3, 2, 16, [](int x, int) { return uint16_t(x == 2 ? 65535 : 0); },
                          [](int x, int y) { return x == 1 && y == 1; }));
  // Sample 65535 is the top of the scale and gives the full height_scale: 65535 / 65535 * 100 =
  // 100.
  ASSERT_TRUE(load(R"({"heightmap": "maps/h.png", "height_scale": 100})")) << diag_.detail;
  const TerrainRegionRef r = node_->heights().find_region({0, 0});
  ASSERT_NE(r, nullptr);
  // Samples are stored row by row at y * 3 + x: index 2 is (2, 0), and index 4 further down is the
  // hole at (1, 1).
  EXPECT_FLOAT_EQ(r->heights[2], 100.0f);
  EXPECT_FLOAT_EQ(r->heights[0], 0.0f);
  // One flag for each of the 3 * 3 samples, not a list of the holes.
  ASSERT_EQ(r->holes.size(), 9u);
  EXPECT_EQ(r->holes[4], 1);
  EXPECT_FLOAT_EQ(r->heights[4], 0.0f) << "a hole keeps its numeric height";
  EXPECT_EQ(node_->heightmap_bit_depth, 16);
  // The alpha channel does not count as colour.
  EXPECT_TRUE(node_->heightmap_greyscale);
  EXPECT_EQ(node_->data_regions(), (std::vector<TerrainRegionCoord3D>{{0, 0}}));
  EXPECT_TRUE(watched("maps/h.png"));
}

TEST_F(TerrainLoadingTest, EightBitAndColourInlineMapsWarnAndLoad) {
  // The expected lines are whole JSON objects, so an added or missing member fails the comparison
  // just as a wrong text does.
  const Json depth_line = {{"code", "terrain.png.bit_depth"},
                           {"path", "scenes/main.json"},
                           {"node", "Ground"},
                           {"file", "maps/h.png"},
                           {"bit_depth", 8},
                           {"detail", "an 8-bit heightmap has 256 height levels: a slope shows steps of height_scale / 255"},
                           {"fix", "export the heightmap as a 16-bit greyscale PNG"}};
  const Json colour_line = {{"code", "terrain.png.not_grayscale"},
                            {"path", "scenes/main.json"},
                            {"node", "Ground"},
                            {"file", "maps/h.png"},
                            {"channels", 3},
                            {"detail", "a colour heightmap: its luminance is used as the height"},
                            {"fix", "save the heightmap as greyscale (an alpha channel = holes)"}};
  struct Case {
    int channels, depth;
    std::vector<Json> lines;
  };
  // An RGB map at 8 bits earns both lines, the depth first. The order counts, because the lists
  // are compared as vectors.
  const Case cases[] = {{1, 16, {}}, {1, 8, {depth_line}}, {3, 8, {depth_line, colour_line}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.depth);
    testkit::LogCapture log;
    write("maps/h.png", png(5, 5, c.channels, c.depth));
    ASSERT_TRUE(load_inline("maps/h.png")) << diag_.detail;
    std::vector<Json> got;
    // Keeps only the objects whose code begins with "terrain.png.", so other log lines of the load
    // do not matter. The empty default covers objects without a code.
    for (const Json& j : loader_test::captured_lines(log)) {
      if (j.is_object() && j.value("code", "").rfind("terrain.png.", 0) == 0) got.push_back(j);
    }
    EXPECT_EQ(got, c.lines);
    // Depth has no say here: the 8-bit map with one channel is still greyscale.
    EXPECT_EQ(node_->heightmap_greyscale, c.channels == 1);
  }
}

// ---- data directory ----

TEST_F(TerrainLoadingTest, TrailingSlashesReadTheSameTerrainJson) {
  // Nested deeper than any project file may be is not JSON either.
  const std::string deep = R"({"format": 1, "region_size": 4, "regions": [], "source": )" + std::string(300, '[') +
                           std::string(300, ']') + "}";
  // Malformed text and brackets that match but nest 300 deep must end in the same diagnostic.
  for (const std::string& text : {std::string("{ not json"), deep}) {
    write("land/terrain.json", text);
    // Three spellings of one directory must give one file name in the detail, without a doubled
    // slash.
    for (const char* dir : {"land", "land/", "./land//"}) {
      SCOPED_TRACE(dir);
      EXPECT_FALSE(load_dir(dir));
      EXPECT_EQ(diag_json(diag_), (Json{{"code", "terrain.data.missing"},
                                        {"key", "data_directory"},
                                        {"detail", "'land/terrain.json' is not JSON"},
                                        {"fix", "re-run tavric terrain import"}}));
    }
  }
  // A file that was found but refused is watched, so a repair of it can be noticed.
  EXPECT_TRUE(watched("land/terrain.json"));
  // Here there is no file at all. The detail tells this apart from broken JSON, and the fix names
  // the directory that was asked for.
  EXPECT_FALSE(load_dir("sea"));
  EXPECT_EQ(diag_.detail, "'sea/terrain.json' could not be read");
  EXPECT_EQ(diag_.fix,
            "write the terrain's data: tavric terrain import --heightmap <png> --out sea (it writes terrain.json + "
            "the regions + the far map)");
}

TEST_F(TerrainLoadingTest, TerrainJsonRefusalsNameTheFileInTheirKey) {
  write("land/terrain.json", R"({"format": 2, "region_size": 4, "regions": []})");
  EXPECT_FALSE(load_dir("land"));
  // For a fault inside terrain.json the key holds the file, a colon and the member, as
  // data_directory alone would not say where to look.
  EXPECT_EQ(diag_.key, "land/terrain.json: format");
}

TEST_F(TerrainLoadingTest, FarMapSizes) {
  struct Case {
    int w, h;
    int sw, sh;  // splat size, 0: no splat
    const char* key;
    const char* detail;  // empty: loads
  };
  // One over the upper limit, one under the lower, and a splat that differs from the heights in
  // one side. The last case shows that a far map need not be square.
  const Case cases[] = {
      {8193, 2, 0, 0, "land/terrain.json: far.heights", "'land/far.png' is 8193 x 2 (2 .. 8192 per side)"},
      {1, 100, 0, 0, "land/terrain.json: far.heights", "'land/far.png' is 1 x 100 (2 .. 8192 per side)"},
      {10, 11, 10, 10, "land/terrain.json: far.splat", "'land/splat.png' is 10 x 10, the far heights are 10 x 11"},
      {10, 11, 10, 11, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    write("land/far.png", png(c.w, c.h));
    // The object is left open so that the splat member can be added; its closing brace comes with
    // the write_terrain call.
    std::string far = R"({"heights": "far.png", "origin": [0, 0], "step": 4, "height_range": [0, 10])";
    if (c.sw) {
      write("land/splat.png", testkit::encode_image(testkit::pattern_rgba(c.sw, c.sh), c.sw, c.sh));
      far += R"(, "splat": "splat.png")";
    }
    write_terrain("land", 4, "[]", far + "}");
    const bool ok = load_dir("land");
    if (!*c.detail) {
      ASSERT_TRUE(ok) << diag_.detail;
      ASSERT_NE(node_->heights().far, nullptr);
      // Four bytes for each texel of the far heights: 10 * 11 * 4 = 440.
      EXPECT_EQ(node_->heights().far->splat.size(), size_t(c.w) * c.h * 4);
      EXPECT_TRUE(watched("land/splat.png"));
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(diag_.code, "terrain.far.size");
    EXPECT_EQ(diag_.key, c.key);
    EXPECT_EQ(diag_.detail, c.detail);
  }
}

TEST_F(TerrainLoadingTest, MissingFarFilesNameTheFile) {
  // Only terrain.json exists so far, so the load stops at the heights.
  write_terrain("land", 4, "[]", R"({"heights": "far.png", "origin": [0, 0], "step": 4, "height_range": [0, 10]})");
  EXPECT_FALSE(load_dir("land"));
  EXPECT_EQ(diag_json(diag_), (Json{{"code", "terrain.far.missing"},
                                    {"key", "land/terrain.json: far.heights"},
                                    {"detail", "'land/far.png' could not be read"},
                                    {"fix", "re-run tavric terrain import (its --far)"}}));
  // With the heights in place the load gets as far as the splat, whose fix names an option of its
  // own.
  write("land/far.png", png(4, 4));
  write_terrain("land", 4, "[]",
                R"({"heights": "far.png", "splat": "s.png", "origin": [0, 0], "step": 4, "height_range": [0, 10]})");
  EXPECT_FALSE(load_dir("land"));
  EXPECT_EQ(diag_.key, "land/terrain.json: far.splat");
  EXPECT_EQ(diag_.detail, "'land/s.png' could not be read");
  EXPECT_EQ(diag_.fix, "re-run tavric terrain import (its --far-splat)");
}

TEST_F(TerrainLoadingTest, FarTexelsWithoutAlphaAreMissingAndLeftOutOfTheRange) {
  // Texel (0, 0) has alpha 0 and the highest sample; the rest run 0..32768.
  write("land/far.png", png(4, 2, 2, 16, [](int x, int y) { return uint16_t(x == 0 && y == 0 ? 65535 : x * 8192 * (y + 1)); },
                            [](int x, int y) { return x == 0 && y == 0; }));
  write_terrain("land", 4, "[]", R"({"heights": "far.png", "origin": [0, 0], "step": 4, "height_range": [-10, 10]})");
  ASSERT_TRUE(load_dir("land")) << diag_.detail;
  const auto& far = node_->heights().far;
  ASSERT_NE(far, nullptr);
  // A far texel without data is NaN, unlike a hole in a region, which keeps its number. Code that
  // reads far heights has to allow for it.
  EXPECT_TRUE(std::isnan(far->heights[0]));
  EXPECT_FLOAT_EQ(far->min_height, -10.0f);
  // The highest sample that counts is at (3, 1): 3 * 8192 * 2 = 49152, about 0.75 of the range of
  // 20, so the maximum lies near 5. With texel (0, 0) included it would be 10.
  EXPECT_NEAR(far->max_height, -10.0f + 20.0f * 49152.0f / 65535.0f, 1e-4);
}

TEST_F(TerrainLoadingTest, RegionsLoadAtOnceWithoutWarningsAndEveryFileIsWatched) {
  testkit::LogCapture log;
  // An 8-bit RGB region of the right size is fine: only inline maps are warned about.
  write("land/r_0_0.png", png(5, 5, 3, 8, [](int, int) { return uint16_t(65535); }));
  // Region size 4 needs 5 x 5 samples, one more per side than it has squares.
  write("land/r_1_0.png", png(5, 5, 1, 16, [](int x, int) { return uint16_t(x * 16383); }));
  write_terrain("land", 4, "[" + region(0, 0, "r_0_0.png", "[10, 20]") + ", " + region(1, 0, "r_1_0.png") + "]");
  ASSERT_TRUE(load_dir("land")) << diag_.detail;
  EXPECT_EQ(node_->data_directory, "land");
  // Both regions are attached by the time the load returns; no later call is needed.
  ASSERT_EQ(node_->attached().size(), 2u);
  const TerrainRegionRef a = node_->heights().find_region({0, 0});
  ASSERT_NE(a, nullptr);
  // The 8-bit sample 255 is the top of its own scale and so reaches the upper end of [10, 20].
  EXPECT_FLOAT_EQ(a->heights[0], 20.0f);
  EXPECT_EQ(lines_with_code(log, "terrain.png.bit_depth").size(), 0u);
  EXPECT_EQ(lines_with_code(log, "terrain.png.not_grayscale").size(), 0u);
  for (const char* f : {"land/terrain.json", "land/r_0_0.png", "land/r_1_0.png"}) EXPECT_TRUE(watched(f)) << f;
  // The priority tells the two ways of loading apart: 0 when regions are read with the scene,
  // 3000000 when a world is pending.
  EXPECT_EQ(static_cast<const TerrainAssetReader3D*>(node_->reader())->priority(), 0);

  // A coordinate terrain.json does not list fails at once, without a load.
  const size_t entries = loader_.asset_loader().entry_count();
  node_->request_region({5, 5});
  EXPECT_EQ(loader_.asset_loader().entry_count(), entries);
  // No load was started, so there is nothing to attach, and the region is listed as failed
  // instead.
  EXPECT_EQ(node_->attach_finished(), 0);
  EXPECT_EQ(node_->failed_regions().count(region_key(5, 5)), 1u);
  EXPECT_EQ(node_->first_error_message(), "region [5, 5] is not in terrain.json");
}

TEST_F(TerrainLoadingTest, AWrongSizedRegionFailsTheLoadNamingCheck) {
  // 256 samples make only 255 squares, so region_size 256 needs 256 + 1 = 257 per side.
  write("land/r.png", png(256, 256));
  write_terrain("land", 256, "[" + region(0, 0, "r.png") + "]");
  EXPECT_FALSE(load_dir("land"));
  // A fault in a region's image is reported under data_directory with the file named in the
  // detail, while a fault in a member of terrain.json has that member in its key.
  EXPECT_EQ(diag_json(diag_),
            (Json{{"code", "terrain.region.size"},
                  {"key", "data_directory"},
                  {"detail", "'land/r.png' is 256 x 256, region_size 256 needs 257 x 257"},
                  {"fix", "re-run tavric terrain import (tavric terrain import --check says what differs)"}}));
}

TEST_F(TerrainLoadingTest, AMissingRegionFileFailsTheLoadButIsWatched) {
  write_terrain("land", 4, "[" + region(0, 0, "gone.png") + "]");
  EXPECT_FALSE(load_dir("land"));
  EXPECT_EQ(diag_.code, "terrain.region.missing");
  EXPECT_EQ(diag_.detail, "'land/gone.png' could not be read");
  // The file is watched although it is not there, so its arrival can be noticed.
  EXPECT_TRUE(watched("land/gone.png"));
}

TEST_F(TerrainLoadingTest, ExtentsOfRegionsAndOfAFarMapAlone) {
  // In a streamed world nothing is read yet: the files need not exist.
  loader_.world_pending = true;
  write_terrain("land", 256, "[" + region(2, -1, "b.png") + ", " + region(0, 0, "a.png") + "]");
  ASSERT_TRUE(load_dir("land")) << diag_.detail;
  // Region (2, -1) covers x 512..768 and z -256..0, region (0, 0) covers 0..256 on both axes. The
  // extents are the box around both, with the gap between them included.
  EXPECT_EQ((std::vector<int64_t>{node_->bounds_min()[0], node_->bounds_min()[1], node_->bounds_max()[0],
                                  node_->bounds_max()[1]}),
            (std::vector<int64_t>{0, -256, 768, 256}));
  EXPECT_TRUE(node_->attached().empty());
  // The regions keep the order of terrain.json and are not sorted.
  EXPECT_EQ(node_->data_regions(), (std::vector<TerrainRegionCoord3D>{{2, -1}, {0, 0}}));
  EXPECT_EQ(static_cast<const TerrainAssetReader3D*>(node_->reader())->priority(), 3000000);
  EXPECT_TRUE(watched("land/a.png")) << "a region file is watched before it exists";

  // The far map is written this time, since its extents come from its pixel size. Texels sit on
  // grid points, so x ends at -512 + 99 * 16 = 1072 and z at 49 * 16 = 784.
  write("sea/far.png", png(100, 50));
  write_terrain("sea", 256, "[]", R"({"heights": "far.png", "origin": [-512, 0], "step": 16, "height_range": [0, 1]})");
  ASSERT_TRUE(load_dir("sea")) << diag_.detail;
  EXPECT_EQ((std::vector<int64_t>{node_->bounds_min()[0], node_->bounds_min()[1], node_->bounds_max()[0],
                                  node_->bounds_max()[1]}),
            (std::vector<int64_t>{-512, 0, 1072, 784}));
}

// Paths from scene data and terrain.json never leave the project, even when
// the file they name exists outside it.
TEST_F(TerrainLoadingTest, PathsThatClimbOutOfTheProjectAreNotRead) {
  // The project lies two directories below the test root, so ../../x is still a place the test can
  // write to. The closing slash matters for the prefix check at the end: without it a sibling such
  // as a/bc would pass.
  const std::string project = (root_ / "a" / "b").string() + "/";
  std::filesystem::create_directories(project);
  use_project(project);
  // Both outside files exist and are valid, so these loads would succeed if the files were read.
  // The code is the one for a missing file, and only the detail gives the real reason.
  write("x/terrain.json", R"({"format": 1, "region_size": 4, "regions": []})");
  write("x.png", png(5, 5));
  write("a/b/land/r.png", png(5, 5));

  EXPECT_FALSE(load_dir("../../x"));
  EXPECT_EQ(diag_json(diag_),
            (Json{{"code", "terrain.data.missing"},
                  {"key", "data_directory"},
                  {"detail", "'../../x/terrain.json' is absolute or climbs out of the project; it is not read"},
                  {"fix", "write the terrain's data: tavric terrain import --heightmap <png> --out ../../x (it writes "
                          "terrain.json + the regions + the far map)"}}));

  EXPECT_FALSE(load_inline("../../x.png"));
  EXPECT_EQ(diag_.code, "terrain.png.missing");
  EXPECT_EQ(diag_.detail, "'../../x.png' is absolute or climbs out of the project; it is not read");

  // Region paths start at land/, so it takes three steps up to reach x.png.
  write("a/b/land/terrain.json",
        R"({"format": 1, "region_size": 4, "regions": [{"location": [0, 0], "heights": "../../../x.png",
            "height_range": [0, 1]}, {"location": [1, 0], "heights": "r.png", "height_range": [0, 1]}]})");
  EXPECT_FALSE(load_dir("land"));
  EXPECT_EQ(diag_json(diag_),
            (Json{{"code", "terrain.region.missing"},
                  {"key", "data_directory"},
                  {"detail", "'land/../../../x.png' is absolute or climbs out of the project; it is not read"},
                  {"fix", "re-run tavric terrain import (tavric terrain import --check says what differs)"}}));
  // One refused region fails the load as a whole but does not stop the others from being read.
  EXPECT_EQ(node_->heights().find_region({0, 0}), nullptr);
  EXPECT_NE(node_->heights().find_region({1, 0}), nullptr) << "the safe region still loads";

  write("a/b/land/terrain.json", R"({"format": 1, "region_size": 4, "regions": [],
      "far": {"heights": "../../../x.png", "origin": [0, 0], "step": 4, "height_range": [0, 1]}})");
  // The far heights follow the same rule as the regions, under a code of their own.
  EXPECT_FALSE(load_dir("land"));
  EXPECT_EQ(diag_.code, "terrain.far.missing");
  EXPECT_EQ(diag_.detail, "'land/../../../x.png' is absolute or climbs out of the project; it is not read");
  // Goes through the whole watch list after all the refusals: a refused path must leave no stamp
  // either, not just stay unread.
  for (const auto& [path, stamp] : loader_.state().file_stamps) {
    EXPECT_EQ(path.rfind(project, 0), 0u) << "watched outside the project: " << path;
  }
}

}  // namespace
}  // namespace game
