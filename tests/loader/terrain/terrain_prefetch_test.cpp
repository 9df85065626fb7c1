// The pre-pass of a terrain data directory: one request per region file,
// far map and far splat, keyed as the terrain loader asks for them; shared
// work between terrains of one folder; nothing for a broken terrain.json;
// no regions while a scene with a world loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/image_fixtures.h"
#include "loader/asset_prefetch.h"
#include "loader/loader_test_support.h"
#include "loader/terrain/terrain_prefetch.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Builds a one-channel 16-bit PNG in which each of the w * h samples is 1000. The tests look at
// sizes and keys, not at the heights themselves.
std::string grey16(int w, int h) { return testkit::encode_png_samples(std::vector<uint16_t>(w * h, 1000), w, h, 1, 16); }

class TerrainPrefetchTest : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Names five files: three region height maps, the far height map and the far splat. SetUp
    // writes four of them and leaves out gone.png, so one region always points at a missing file.
    write("land/terrain.json", R"({"format": 1, "region_size": 4, "regions": [
      {"location": [0, 0], "heights": "r_0_0.png", "height_range": [0, 10]},
      {"location": [1, 0], "heights": "r_1_0.png", "height_range": [0, 10]},
      {"location": [0, 1], "heights": "gone.png", "height_range": [0, 10]}],
      "far": {"heights": "far.png", "splat": "far_splat.png", "origin": [0, 0], "step": 4, "height_range": [0, 10]}})");
    write("land/r_0_0.png", grey16(5, 5));
    write("land/r_1_0.png", grey16(5, 5));
    write("land/far.png", grey16(3, 3));
    write("land/far_splat.png", testkit::encode_image(testkit::pattern_rgba(3, 3), 3, 3));
  }

  // Runs the pre-pass on a minimal Terrain3D descriptor and returns the handles it recorded, one
  // for each request made.
  std::vector<uint64_t> prefetch(const std::string& dir) {
    std::vector<uint64_t> handles;
    prefetch_assets(loader_, Json{{"type", "Terrain3D"}, {"data_directory", dir}}, 0, handles);
    return handles;
  }
  // Key and version must both match, so a file asked for under an outdated or zero stamp does not
  // count as requested.
  bool requested(const std::string& key, uint64_t version) { return loader_.asset_loader().is_known(key, version); }
  uint64_t stamp(const std::string& path) { return asset_stamp(resolve_project_path(path)); }
};

TEST_F(TerrainPrefetchTest, RegionsFarMapAndSplatAreQueuedAsTheLoaderAsksForThem) {
  const std::vector<uint64_t> handles = prefetch("land");
  EXPECT_EQ(handles.size(), 5u);
  EXPECT_EQ(loader_.prefetch_requests, 5u);
  for (const char* file : {"r_0_0.png", "r_1_0.png", "far.png"}) {
    const std::string path = std::string("land/") + file;
    // A missing file has stamp 0. Without this check a fixture file that was not written would
    // pass the next line in the way gone.png does.
    ASSERT_NE(stamp(path), 0u);
    EXPECT_TRUE(requested("heightmap:" + path, stamp(path))) << path;
  }
  // A region file that does not exist is asked for with version 0.
  EXPECT_TRUE(requested("heightmap:land/gone.png", 0));
  EXPECT_TRUE(requested("pixels:land/far_splat.png", stamp("land/far_splat.png")));
}

TEST_F(TerrainPrefetchTest, TwoTerrainsOfOneFolderShareTheWorkButKeepTheirHandles) {
  const std::vector<uint64_t> first = prefetch("land");
  const size_t entries = loader_.asset_loader().entry_count();
  // The other spelling of the folder has to reduce to the same asset keys, otherwise the entry
  // count below would grow.
  const std::vector<uint64_t> second = prefetch("./land");
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(second.size(), 5u);
  EXPECT_EQ(loader_.asset_loader().entry_count(), entries) << "no second decode";
  // Handles stay separate although the entries are shared, so each terrain holds handles of its
  // own for the same work.
  for (size_t i = 0; i < first.size(); ++i) EXPECT_NE(first[i], second[i]);
  // Waits on the first terrain's handles only. The second terrain's are then done as well, because
  // both sets stand for the same entries.
  loader_.asset_loader().wait(first);
  for (uint64_t h : second) EXPECT_TRUE(loader_.asset_loader().is_done(h));
}

TEST_F(TerrainPrefetchTest, TrailingSlashesReadTheSameTerrainJson) {
  EXPECT_EQ(prefetch("land///").size(), 5u);
  EXPECT_TRUE(requested("heightmap:land/r_0_0.png", stamp("land/r_0_0.png")));
}

TEST_F(TerrainPrefetchTest, WhileAWorldLoadsOnlyTheFarMapAndItsSplatAreQueued) {
  // Has to be set before the pre-pass runs. Of the five requests the three regions drop out, which
  // leaves far.png and far_splat.png.
  loader_.world_pending = true;
  const std::vector<uint64_t> handles = prefetch("land");
  EXPECT_EQ(handles.size(), 2u);
  EXPECT_FALSE(requested("heightmap:land/r_0_0.png", stamp("land/r_0_0.png")));
  EXPECT_TRUE(requested("heightmap:land/far.png", stamp("land/far.png")));
  EXPECT_TRUE(requested("pixels:land/far_splat.png", stamp("land/far_splat.png")));
}

TEST_F(TerrainPrefetchTest, BrokenOrOutsideTerrainsQueueNothing) {
  write("bad/terrain.json", "{not json");
  write("invalid/terrain.json", R"({"format": 2, "region_size": 4, "regions": []})");
  // A region it would ask for, in a file nested deeper than any project file may be.
  write("deep/terrain.json", R"({"format": 1, "region_size": 4, "regions": [
      {"location": [0, 0], "heights": "r.png", "height_range": [0, 10]}], "source": )" +
                                 std::string(300, '[') + std::string(300, ']') + "}");
  // In order: malformed JSON, a format of 2, nesting that is too deep, a folder without
  // terrain.json, and a path that climbs out of the project. Each must leave the handle list
  // empty.
  for (const char* dir : {"bad", "invalid", "deep", "none", "../land", ""}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(prefetch(dir).empty());
  }
  EXPECT_EQ(loader_.prefetch_requests, 0u);
}

TEST_F(TerrainPrefetchTest, OneHeightmapRequestRecordsItsHandle) {
  std::vector<uint64_t> handles;
  const TerrainPrefetchContext context{"land", &handles, &loader_, loader_.asset_snapshot(), 7};
  prefetch_terrain_heightmap(context, "r_1_0.png");
  // Repeating the file still adds a handle and counts as a request, so the counter measures
  // requests made and not files decoded.
  prefetch_terrain_heightmap(context, "r_1_0.png");
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_EQ(loader_.prefetch_requests, 2u);
  loader_.asset_loader().wait(handles);
  // The result is read through the second handle, which shows that a repeated request leads to the
  // decoded image too. Its width of 5 comes from grey16(5, 5).
  const auto image = loader_.asset_loader().get_result<HeightmapImage>(handles[1]);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 5);
}

}  // namespace
}  // namespace game
