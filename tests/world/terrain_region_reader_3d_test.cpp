// The region readers: the memory reader's answers and the asset reader over
// a real asset loader (no workers: waits run the decodes here), with specs
// whose decode is a test function instead of a file.
#include "world/terrain_region_reader_3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"

namespace game {
namespace {

// Sends region requests to a memory reader and to an asset reader and compares what a poll hands
// back. codes_of folds a result list into short strings, so one comparison covers order,
// coordinates and codes. In the fixture a request builds a spec through one lambda, wait_pending
// gets its decode run, and a second lambda turns the payload into a flat_region for poll_results.
// The tests steer that path through outcome_ and token_ and count it with specs_made_, so outcome_
// has to be set before the request that should see it.
TerrainRegionRef flat_region(int32_t x, int32_t z, int32_t n = 2) {
  // A region n steps wide has n + 1 samples a side: n = 2 needs 3 * 3 = 9 heights.
  return make_terrain_region({x, z}, n, std::vector<float>(static_cast<size_t>(n + 1) * (n + 1), 1.0f), {});
}

// A result without an error ends in the bare colon, as in "1,0:", so success and failure compare
// in the same list.
std::vector<std::string> codes_of(const std::vector<TerrainRegionResult3D>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(std::to_string(r.coord.x) + "," + std::to_string(r.coord.z) + ":" + r.code);
  return out;
}

TEST(TerrainMemoryReader3D, AnswersInRequestOrderAndNamesAMissingCoordinate) {
  TerrainMemoryReader3D reader;
  reader.add(flat_region(0, 0));
  reader.add(flat_region(1, 0));
  reader.add(nullptr);  // ignored
  reader.request_region({1, 0});
  reader.request_region({3, -2});
  reader.request_region({0, 0});
  std::vector<TerrainRegionResult3D> out;
  reader.poll_results(out);
  ASSERT_EQ(out.size(), 3u);
  // The missing coordinate keeps its place between the two found ones instead of moving to the
  // front or the end.
  EXPECT_EQ(codes_of(out), (std::vector<std::string>{"1,0:", "3,-2:terrain.region.missing", "0,0:"}));
  EXPECT_NE(out[0].region, nullptr);
  EXPECT_EQ(out[0].region->coord, (TerrainRegionCoord3D{1, 0}));
  EXPECT_EQ(out[1].region, nullptr);
  EXPECT_EQ(out[1].message, "region [3, -2] is not in the terrain's data");
  // Emptied so that whatever is in the list after the second poll must come from that poll.
  out.clear();
  reader.poll_results(out);
  EXPECT_TRUE(out.empty()) << "a poll empties the ready list";
}

// A loader without workers and specs whose decode answers from a table.
class AssetReaderTest : public ::testing::Test {
 protected:
  enum class Outcome { Region, Fails };

  // Also called by hand in the middle of a test: assigning loader_ destroys the previous loader,
  // so a reader on it must be gone by then.
  void SetUp() override {
    LoaderSettings settings;
    settings.workers = 0;
    loader_ = std::make_unique<AssetLoader>(settings);
  }

  // Coordinates in refused fail while the request is made and get no load. The spec lambda
  // captures this, so the reader must not outlive the fixture.
  std::unique_ptr<TerrainAssetReader3D> make_reader(std::vector<TerrainRegionCoord3D> refused = {}) {
    auto spec = [this, refused](TerrainRegionCoord3D c, AssetSpec& s, TerrainRegionResult3D& result) {
      for (const auto& r : refused) {
        if (r == c) {
          result.code = "terrain.region.missing";
          result.message = "refused";
          return false;
        }
      }
      // Counted after the refusal check, so this is the number of specs handed out, not of
      // requests.
      ++specs_made_;
      s.key = "heightmap:r" + std::to_string(c.x) + "_" + std::to_string(c.z);
      s.kind = "heightmap";
      s.resident = false;
      // Copied into the decode, which therefore keeps the outcome of request time even if outcome_
      // changes before it runs.
      const Outcome outcome = outcome_;
      s.decode = [c, outcome](AssetError& error) -> std::shared_ptr<void> {
        if (outcome == Outcome::Fails) {
          error = {"heightmap.decode.failed", "bad"};
          return nullptr;
        }
        // The payload is just the coordinate; the result lambda builds the region from it.
        return std::make_shared<TerrainRegionCoord3D>(c);
      };
      return true;
    };
    // Without a payload the region stays null and the loader's code and message pass through
    // unchanged.
    auto result = [](TerrainRegionCoord3D c, std::shared_ptr<void> payload, const AssetError& error) {
      TerrainRegionResult3D r{c, nullptr, error.code, error.message};
      if (payload) r.region = flat_region(c.x, c.z);
      return r;
    };
    return std::make_unique<TerrainAssetReader3D>(loader_.get(), token_, spec, result, 7);
  }

  std::unique_ptr<AssetLoader> loader_;
  // The fixture holds the owning pointer, so resetting it expires the token while loader_ itself
  // is still alive.
  std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
  Outcome outcome_ = Outcome::Region;
  int specs_made_ = 0;
};

TEST_F(AssetReaderTest, TwoRequestsOfOnePendingCoordinateLoadOnce) {
  auto reader = make_reader();
  reader->request_region({2, 5});
  reader->request_region({2, 5});
  EXPECT_EQ(specs_made_, 1);
  EXPECT_EQ(reader->pending_count(), 1u);
  reader->wait_pending();
  std::vector<TerrainRegionResult3D> out;
  reader->poll_results(out);
  // Two requests, one answer: the second joined the pending load.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].code.empty());
  ASSERT_NE(out[0].region, nullptr);
  EXPECT_EQ(out[0].region->coord, (TerrainRegionCoord3D{2, 5}));
  EXPECT_EQ(loader_->entry_count(), 0u) << "the finished handle is released";
  // Once polled, a new request starts a new load.
  reader->request_region({2, 5});
  EXPECT_EQ(specs_made_, 2);
}

TEST_F(AssetReaderTest, FinishedLoadsKeepRequestOrderAfterRequestTimeFailures) {
  auto reader = make_reader({{9, 9}});
  reader->request_region({1, 0});
  reader->request_region({9, 9});
  reader->request_region({0, 1});
  std::vector<TerrainRegionResult3D> out;
  reader->poll_results(out);
  EXPECT_EQ(codes_of(out), (std::vector<std::string>{"9,9:terrain.region.missing"})) << "nothing decoded yet";
  reader->wait_pending();
  // The list is not cleared: the poll appends, so the refused coordinate stays in front of the two
  // loads.
  reader->poll_results(out);
  EXPECT_EQ(codes_of(out), (std::vector<std::string>{"9,9:terrain.region.missing", "1,0:", "0,1:"}));
}

TEST_F(AssetReaderTest, LoadsWithoutPayloadPassTheirErrorOrCountAsCancelled) {
  struct Case {
    bool dropped;  // the handle is released behind the reader's back
    const char* code;
    const char* message;
  };
  outcome_ = Outcome::Fails;
  for (const Case& c : {Case{false, "heightmap.decode.failed", "bad"},
                        Case{true, "asset.cancelled", "the load was cancelled"}}) {
    SetUp();  // a fresh loader: its first handle is 1
    auto reader = make_reader();
    reader->request_region({0, 0});
    if (c.dropped) {
      // With the handle gone there is neither a payload nor a decode error. The reader has to
      // supply a code itself, as an empty one would read as success.
      loader_->release(1);
      ASSERT_TRUE(loader_->is_done(1));
    }
    reader->wait_pending();
    std::vector<TerrainRegionResult3D> out;
    reader->poll_results(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].region, nullptr);
    EXPECT_EQ(out[0].code, c.code);
    EXPECT_EQ(out[0].message, c.message);
  }
}

TEST_F(AssetReaderTest, AnExpiredTokenTurnsEveryRequestIntoLoaderGone) {
  auto reader = make_reader();
  reader->request_region({0, 0});
  reader->request_region({1, 0});
  token_.reset();
  reader->wait_pending();  // returns at once: nothing runs the queued decodes
  reader->request_region({2, 0});
  std::vector<TerrainRegionResult3D> out;
  reader->poll_results(out);
  ASSERT_EQ(out.size(), 3u);
  // The last request comes first because it fails on the spot, while the two queued loads become
  // failures later. It gets no spec, so the count stays at 2.
  EXPECT_EQ(codes_of(out), (std::vector<std::string>{"2,0:terrain.region.missing", "0,0:terrain.region.missing",
                                                     "1,0:terrain.region.missing"}));
  for (const auto& r : out) EXPECT_EQ(r.message, "the asset loader is gone");
  EXPECT_EQ(reader->pending_count(), 0u);
  EXPECT_EQ(specs_made_, 2);
}

TEST_F(AssetReaderTest, DestroyingTheReaderReleasesItsPendingLoads) {
  auto reader = make_reader();
  reader->request_region({0, 0});
  reader->request_region({1, 0});
  EXPECT_EQ(loader_->entry_count(), 2u);
  // The loader is still alive here, so its entry count can show that the reader gave both handles
  // back.
  reader.reset();
  EXPECT_EQ(loader_->entry_count(), 0u);
}

}  // namespace
}  // namespace game
