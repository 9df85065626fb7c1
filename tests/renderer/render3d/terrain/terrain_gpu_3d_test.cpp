// Terrain height textures on a headless device, read back texel by texel:
// the fallbacks of an empty terrain, the region map, missing heights and
// holes, the handle table, and uploads that must fail cleanly.
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Uploads terrains through Render3D on a fresh headless device per test, then copies the textures
// back to compare them with the descriptor. An upload goes from create_terrain or update_terrain
// to a handle, find_terrain gives the textures and sizes behind it, and read or read_floats
// fetches one layer. Handle 0 means failure, and a failed upload must leave the terrain table as
// it was. The last two tests need no device: one calls a renderer that was never set up, the other
// runs build_region_map on the CPU alone.
class TerrainGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 16;
    desc.headless_height = 16;
    std::string error;
    device = gpu::Device::create(desc, &error);
    // The skip returns from SetUp at once, so r3d is never set up. TearDown still runs after it,
    // which is why the device is checked for null there.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    Render3DSetup s;
    s.device = device.get();
    s.scene_format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    r3d.setup(std::move(s));
  }
  void TearDown() override {
    // The renderer lets go of its resources while the device still exists; the device is then
    // idled before it is destroyed.
    r3d.teardown();
    if (device) device->wait_for_idle();
    device.reset();
  }

  // One layer of a texture, `bpp` bytes a texel.
  std::vector<uint8_t> read(gpu::Texture texture, uint32_t w, uint32_t h, uint32_t bpp, uint32_t layer = 0) {
    // The texels are copied out as one block, so rows are expected back to back without padding.
    const uint32_t size = w * h * bpp;
    gpu::TransferBuffer tb = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, size});
    gpu::CommandBuffer* cb = device->acquire_command_buffer();
    gpu::CopyPass* pass = gpu::begin_copy_pass(cb);
    gpu::TextureRegion region;
    region.texture = texture;
    region.layer = layer;
    region.w = w;
    region.h = h;
    gpu::download_from_texture(pass, region, {tb, 0, 0, 0});
    gpu::end_copy_pass(pass);
    gpu::Fence fence = device->submit_and_acquire_fence(cb);
    // The copy runs on the GPU after submission. Mapping the buffer before the fence signals could
    // read bytes that have not been written yet.
    EXPECT_TRUE(device->wait_for_fences(true, &fence, 1));
    device->release_fence(fence);
    std::vector<uint8_t> out(size);
    std::memcpy(out.data(), device->map_transfer_buffer(tb, false), size);
    device->unmap_transfer_buffer(tb);
    device->release_transfer_buffer(tb);
    return out;
  }
  // For textures with one 32-bit float a texel. The bytes go through memcpy because reading them
  // through a float pointer would break the aliasing rules.
  std::vector<float> read_floats(gpu::Texture texture, uint32_t w, uint32_t h, uint32_t layer = 0) {
    const std::vector<uint8_t> bytes = read(texture, w, h, 4, layer);
    std::vector<float> out(w * h);
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }

  // Declared before r3d, so the device is destroyed after it if TearDown has not already released
  // both.
  std::unique_ptr<gpu::Device> device;
  Render3D r3d;
};

TEST_F(TerrainGpuTest, EmptyTerrainGetsItsFallbacks) {
  TerrainUploadDesc3D desc;
  desc.region_size = 4;
  const int handle = r3d.create_terrain(desc);
  ASSERT_EQ(handle, 1);
  const TerrainGpu3D* t = r3d.find_terrain(handle);
  ASSERT_NE(t, nullptr);
  // A region of 4 cells has 5 samples a side. With no regions given there is still one layer,
  // filled with the no-height marker.
  for (float h : read_floats(t->heights, 5, 5)) EXPECT_EQ(h, kTerrainNoHeight);
  EXPECT_EQ(read_floats(t->region_map, 1, 1), std::vector<float>{-1.0f});
  EXPECT_EQ(read_floats(t->far_heights, 1, 1), std::vector<float>{kTerrainNoHeight});
  EXPECT_EQ(read(t->color, 1, 1, 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(read(t->holes, 1, 1, 1), std::vector<uint8_t>{0});
  EXPECT_FALSE(t->far_present || t->color_present || t->holes_present);
  EXPECT_EQ(t->far_level, kTerrainNoFarLevel);
  // 25 height floats take 100 bytes, the hole texel 1, and the single texels of region map, far
  // map and colour 4 each: 113.
  EXPECT_EQ(t->gpu_bytes, 4 * 25 + 1 + 4 + 4 + 4);
}

TEST_F(TerrainGpuTest, RegionsMissingHeightsHolesAndTheFarMap) {
  TerrainUploadDesc3D desc;
  desc.region_size = 2;  // 3 x 3 samples a region
  std::vector<float> first(9, 1.5f), second(9, -2.0f);
  // NaN marks a missing sample in the input; the upload must turn it into kTerrainNoHeight, here
  // at the centre of the 3 x 3 samples.
  first[4] = std::nanf("");
  std::vector<uint8_t> mask(9, 0);
  // Any nonzero mask value means a hole and is stored as 255, so the 7 must not come back as 7.
  mask[2] = 7;
  // The regions lie at x = -1 and x = 2 on row 3, so the map is 2 - (-1) + 1 = 4 texels wide and 1
  // high. A texel holds the region's layer, or -1 where there is none: 0, -1, -1, 1.
  desc.regions = {{-1, 3, first.data(), mask.data()}, {2, 3, second.data(), nullptr}};
  std::vector<float> far = {0.0f, std::nanf(""), 3.0f, 4.0f, 5.0f, 6.0f};
  std::vector<uint8_t> colour(24, 9);
  desc.far_present = true;
  desc.far_width = 3;
  desc.far_height = 2;
  desc.far_step = 4;
  desc.far_origin_x = -8;
  desc.far_heights = far.data();
  desc.far_color = colour.data();
  desc.far_level = 2;
  const int handle = r3d.create_terrain(desc);
  ASSERT_NE(handle, 0);
  const TerrainGpu3D* t = r3d.find_terrain(handle);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->map_origin_x, -1);
  EXPECT_EQ(t->map_origin_z, 3);
  EXPECT_EQ(t->map_width, 4);
  EXPECT_EQ(t->map_height, 1);
  EXPECT_EQ(read_floats(t->region_map, 4, 1), (std::vector<float>{0, -1, -1, 1}));
  const std::vector<float> layer0 = read_floats(t->heights, 3, 3, 0);
  EXPECT_EQ(layer0[4], kTerrainNoHeight);
  EXPECT_EQ(layer0[0], 1.5f);
  EXPECT_EQ(read_floats(t->heights, 3, 3, 1), second);
  const std::vector<uint8_t> holes0 = read(t->holes, 3, 3, 1, 0);
  EXPECT_EQ(holes0[2], 255);
  EXPECT_EQ(holes0[3], 0);
  // The second region came without a mask. As the first one has one, this region still gets a
  // layer, and it must be all zeros.
  EXPECT_EQ(read(t->holes, 3, 3, 1, 1), std::vector<uint8_t>(9, 0));
  EXPECT_TRUE(t->holes_present);
  EXPECT_EQ(read_floats(t->far_heights, 3, 2), (std::vector<float>{0.0f, kTerrainNoHeight, 3, 4, 5, 6}));
  EXPECT_EQ(read(t->color, 3, 2, 4), colour);
  EXPECT_TRUE(t->far_present && t->color_present);
  EXPECT_EQ(t->far_origin_x, -8);
  EXPECT_EQ(t->far_step, 4);
  EXPECT_EQ(t->far_level, 2);
  EXPECT_EQ(t->region_count, 2);
}

TEST_F(TerrainGpuTest, FourLargeRegionsCountTheirBytes) {
  TerrainUploadDesc3D desc;
  desc.region_size = 256;
  std::vector<float> heights(257 * 257, 0.0f);
  // Places the regions at (0,0), (1,0), (0,1) and (1,1). They can share one sample buffer because
  // only the byte count matters here.
  for (int i = 0; i < 4; ++i) desc.regions.push_back({i % 2, i / 2, heights.data(), nullptr});
  const int handle = r3d.create_terrain(desc);
  ASSERT_NE(handle, 0);
  // Four layers of 257 x 257 floats are 1056784 bytes. The 2 x 2 region map adds 16, the one-texel
  // far map and colour 4 each and the hole texel 1, together 1056809.
  EXPECT_EQ(r3d.find_terrain(handle)->gpu_bytes, 1056809);
}

TEST_F(TerrainGpuTest, HandlesAreNeverReusedAndUpdatesKeepOldDataOnFailure) {
  TerrainUploadDesc3D desc;
  desc.region_size = 2;
  EXPECT_EQ(r3d.create_terrain(desc), 1);
  r3d.destroy_terrain(1);
  EXPECT_EQ(r3d.find_terrain(1), nullptr);
  const int second = r3d.create_terrain(desc);
  // Handle 1 is free again but is not given out twice, so a stale handle finds nothing instead of
  // another terrain.
  EXPECT_EQ(second, 2);
  r3d.destroy_terrain(99);  // unknown: ignored
  EXPECT_EQ(r3d.terrain_count(), 1u);

  testkit::LogCapture log;
  // Updating an unknown handle fails and does not create a terrain under that number.
  EXPECT_FALSE(r3d.update_terrain(7, desc));
  EXPECT_EQ(r3d.terrain_count(), 1u);
  TerrainUploadDesc3D bad = desc;
  bad.region_size = 1;
  // Kept for comparison after the failed update: the same texture handle shows that the old
  // heights stayed in place and were not rebuilt.
  const gpu::Texture before = r3d.find_terrain(second)->heights;
  EXPECT_FALSE(r3d.update_terrain(second, bad));
  EXPECT_EQ(r3d.find_terrain(second)->region_size, 2);
  EXPECT_EQ(r3d.find_terrain(second)->heights, before);
  EXPECT_TRUE(log.records().empty());  // an update fails without a line

  TerrainUploadDesc3D bigger = desc;
  bigger.region_size = 8;
  // A successful update swaps the data under the same handle; 8 cells a side now mean 9 x 9
  // samples.
  EXPECT_TRUE(r3d.update_terrain(second, bigger));
  EXPECT_EQ(r3d.find_terrain(second)->region_size, 8);
  for (float h : read_floats(r3d.find_terrain(second)->heights, 9, 9)) EXPECT_EQ(h, kTerrainNoHeight);
}

TEST_F(TerrainGpuTest, FailedUploadsLogOneLineAndAllocateNothingHuge) {
  struct Case {
    const char* name;
    TerrainUploadDesc3D desc;
    std::string error;
  };
  std::vector<float> heights(9, 0.0f);
  TerrainUploadDesc3D small;
  small.region_size = 1;
  TerrainUploadDesc3D wide;
  wide.region_size = 2;
  // The map would be 2147483647 + 2147483648 + 1 = 4294967296 texels wide. In 32 bits that sum
  // wraps to 0, so the width has to be worked out in 64 bits.
  wide.regions = {{INT32_MIN, 0, heights.data(), nullptr}, {INT32_MAX, 0, heights.data(), nullptr}};
  TerrainUploadDesc3D huge_regions;
  // A region has one sample more than cells a side, so this asks for 2147483648, one past what
  // int32 holds.
  huge_regions.region_size = INT32_MAX;
  huge_regions.regions = {{0, 0, nullptr, nullptr}};
  TerrainUploadDesc3D huge_far;
  huge_far.region_size = 2;
  huge_far.far_present = true;
  // Far map sizes are given in samples already, so the message shows 2147483647 with nothing
  // added.
  huge_far.far_width = INT32_MAX;
  huge_far.far_height = INT32_MAX;
  huge_far.far_heights = heights.data();  // never read: the size fails first
  const std::vector<Case> cases = {
      {"region size 1", small, "upload_terrain: region_size 1 < 2"},
      {"map 2^32 wide", wide, "the region map texture 4294967296 x 1 x 1 exceeds the device's limits"},
      {"regions 2^31 samples wide", huge_regions, "the heights texture 2147483648 x 2147483648 x 1"},
      {"far map 2^31 wide", huge_far, "the far map texture 2147483647 x 2147483647 x 1"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that the count of one line covers this upload alone.
    testkit::LogCapture log;
    EXPECT_EQ(r3d.create_terrain(c.desc), 0) << c.name;
    const std::vector<std::string> lines = log.messages();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    const std::string& line = lines[0];
    // Position 0 means the line begins with the code, not merely that it contains it.
    EXPECT_EQ(line.find("{\"code\":\"render3d.terrain.upload_failed\""), 0u) << line;
    EXPECT_NE(line.find(c.error), std::string::npos) << line;
    EXPECT_NE(line.find("\"region_size\":" + std::to_string(c.desc.region_size)), std::string::npos) << line;
    EXPECT_NE(line.find(": it is not drawn\""), std::string::npos) << line;
  }
  EXPECT_EQ(r3d.terrain_count(), 0u);
  // Region size 2 is the smallest that uploads.
  TerrainUploadDesc3D two;
  two.region_size = 2;
  EXPECT_NE(r3d.create_terrain(two), 0);
}

TEST(TerrainGpu, NothingIsCreatedBeforeTheRendererIsSetUp) {
  Render3D r3d;
  testkit::LogCapture log;
  TerrainUploadDesc3D desc;
  desc.region_size = 2;
  // Without setup the call returns 0 and logs nothing, unlike a failed upload on a working
  // renderer, which logs one line.
  EXPECT_EQ(r3d.create_terrain(desc), 0);
  EXPECT_TRUE(log.records().empty());
}

TEST(TerrainGpu, RegionMapOfLaterRegionsOverwritesAndNoRegionsIsOneTexel) {
  TerrainUploadDesc3D desc;
  TerrainRegionMap3D map;
  std::string error;
  // With no regions the map is still one texel holding -1, so there is something to bind. The
  // second argument is the largest side allowed.
  ASSERT_TRUE(build_region_map(desc, 16384, map, error));
  EXPECT_EQ(map.width, 1);
  EXPECT_EQ(map.texels, std::vector<float>{-1.0f});
  // Regions 0 and 2 share the cell (5, -2), and the later index wins. The map is 2 x 2 from (5,
  // -2), row by row: 2, -1, -1, 1.
  desc.regions = {{5, -2, nullptr, nullptr}, {6, -1, nullptr, nullptr}, {5, -2, nullptr, nullptr}};
  ASSERT_TRUE(build_region_map(desc, 16384, map, error));
  EXPECT_EQ(map.origin_x, 5);
  EXPECT_EQ(map.origin_z, -2);
  EXPECT_EQ(map.texels, (std::vector<float>{2, -1, -1, 1}));
  // A limit of 1 rejects the 2 x 2 map. The same output object still holds the texels of the call
  // before, and failure must clear them.
  EXPECT_FALSE(build_region_map(desc, 1, map, error));
  EXPECT_TRUE(map.texels.empty());
  EXPECT_NE(error.find("2 x 2 x 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace game
