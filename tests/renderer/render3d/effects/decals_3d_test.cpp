// The decal module's atlas on a headless device: what a build collects and
// in which order, rebuilds that keep older images, failures that keep the
// previous atlas and report once, and the uploaded levels read back.
#include "renderer/render3d/effects/decals_3d.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assets/gpu_readback.h"
#include "gpu/device.h"
#include "renderer/render3d/render3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using ImageRef = std::shared_ptr<const DecalImage3D>;

// A w x h image whose texels differ (so a misplaced copy shows).
ImageRef make_image(const std::string& path, int32_t w, int32_t h, bool data = false, uint8_t seed = 0) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = path;
  image->data = data;
  image->width = w;
  image->height = h;
  image->pixels.resize(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = static_cast<uint8_t>(i * 7 + seed);
  return image;
}

// Only the size: for packings that fail before any texel is read.
ImageRef size_only(const std::string& path, int32_t w, int32_t h) {
  auto image = std::make_shared<DecalImage3D>();
  image->path = path;
  image->width = w;
  image->height = h;
  return image;
}

DecalRecord3D decal_with(ImageRef albedo, ImageRef normal = nullptr, ImageRef orm = nullptr,
                         ImageRef emission = nullptr) {
  DecalRecord3D d;
  d.images = {std::move(albedo), std::move(normal), std::move(orm), std::move(emission)};
  return d;
}

std::vector<nlohmann::json> lines_with(const testkit::LogCapture& log, const std::string& code) {
  std::vector<nlohmann::json> out;
  for (const std::string& m : log.messages()) {
    if (m.find(code) == std::string::npos) continue;
    out.push_back(nlohmann::json::parse(m));
  }
  return out;
}

class DecalAtlasGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::make_test_device(error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    decals.configure(device.get());
  }
  void TearDown() override {
    decals.release();
    if (device) device->wait_for_idle();
  }

  std::vector<uint8_t> read(uint32_t mip) {
    const DecalAtlasLevel& level = decals.atlas_levels()[mip];
    return testkit::read_level(*device, decals.atlas_texture(), static_cast<uint32_t>(level.width),
                               static_cast<uint32_t>(level.height), mip);
  }

  std::unique_ptr<gpu::Device> device;
  Decals3D decals;
};

TEST_F(DecalAtlasGpuTest, EveryLevelReadsBackAsBuilt) {
  const ImageRef albedo = make_image("decals/crack.png", 40, 24);
  const ImageRef normal = make_image("decals/crack_n.png", 16, 16, true, 3);
  decals.submit_decal(decal_with(albedo, normal));
  ASSERT_TRUE(decals.build_atlas(true));
  EXPECT_EQ(decals.atlas_builds(), 1u);
  EXPECT_GE(decals.atlas_ms(), 0.0);
  EXPECT_EQ(decals.atlas_image_count(), 2u);
  EXPECT_TRUE(decals.has_cloud_block());
  ASSERT_EQ(decals.atlas_levels().size(), 6u);
  EXPECT_EQ(device->texture_format(decals.atlas_texture()), gpu::TextureFormat::R8G8B8A8_UNORM_SRGB);
  for (uint32_t mip = 0; mip < 6; ++mip) {
    SCOPED_TRACE(testing::Message() << "level " << mip);
    EXPECT_EQ(read(mip), decals.atlas_levels()[mip].texels);
  }
  // The cloud block comes after the images and is blank until it is baked.
  const DecalAtlasRect cloud = decals.cloud_block_rect();
  EXPECT_EQ(cloud.w, 256);
  EXPECT_EQ(cloud.h, 256);
  EXPECT_EQ(decals.atlas_packing().rects.size(), 3u);
}

TEST_F(DecalAtlasGpuTest, RegionUploadChangesOnlyItsRectangles) {
  decals.submit_decal(decal_with(make_image("decals/a.png", 64, 64)));
  ASSERT_TRUE(decals.build_atlas(true));
  std::vector<std::vector<uint8_t>> before;
  for (const DecalAtlasLevel& level : decals.atlas_levels()) before.push_back(level.texels);

  // Level i gets the cloud block's rect scaled to it; the last level is
  // left out of the list and so goes whole.
  const DecalAtlasRect cloud = decals.cloud_block_rect();
  std::vector<DecalAtlasRect> regions;
  for (int i = 0; i < 5; ++i) regions.push_back({cloud.x >> i, cloud.y >> i, cloud.w >> i, cloud.h >> i});
  for (DecalAtlasLevel& level : decals.atlas_levels()) std::fill(level.texels.begin(), level.texels.end(), 0x7F);
  ASSERT_TRUE(decals.upload_atlas(regions));

  for (uint32_t mip = 0; mip < 6; ++mip) {
    SCOPED_TRACE(testing::Message() << "level " << mip);
    const DecalAtlasLevel& level = decals.atlas_levels()[mip];
    const std::vector<uint8_t> got = read(mip);
    size_t wrong = 0;
    for (int32_t y = 0; y < level.height; ++y) {
      for (int32_t x = 0; x < level.width; ++x) {
        const bool inside = mip >= regions.size() || (x >= regions[mip].x && x < regions[mip].x + regions[mip].w &&
                                                      y >= regions[mip].y && y < regions[mip].y + regions[mip].h);
        const size_t at = (static_cast<size_t>(y) * level.width + x) * 4;
        for (size_t c = 0; c < 4; ++c) wrong += got[at + c] != (inside ? 0x7F : before[mip][at + c]);
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(DecalAtlasGpuTest, ImagesAreOrderedByNameColourFirst) {
  const ImageRef b = make_image("decals/b.png", 8, 8);
  const ImageRef a_data = make_image("decals/a.png", 8, 8, true);
  const ImageRef a_colour = make_image("decals/a.png", 8, 8);
  const ImageRef prefix = make_image("decals/a", 8, 8, true);
  decals.submit_decal(decal_with(b, a_data));
  decals.submit_decal(decal_with(a_colour, nullptr, prefix, b));  // b twice: one entry
  ASSERT_TRUE(decals.build_atlas(false));
  const std::vector<ImageRef> expected{prefix, a_colour, a_data, b};
  EXPECT_EQ(decals.atlas_images(), expected);
  EXPECT_EQ(decals.cloud_block_rect(), DecalAtlasRect{});
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(decals.atlas_uv(expected[i].get()), decals.atlas_packing().uv_rect(decals.atlas_packing().rects[i]));
  }
  EXPECT_EQ(decals.atlas_uv(nullptr), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(DecalAtlasGpuTest, NoImageAndNoCloudGivesABlankAtlas) {
  decals.submit_decal(decal_with(nullptr));
  ASSERT_TRUE(decals.build_atlas(false));
  EXPECT_EQ(decals.atlas_packing().width, 32);
  EXPECT_EQ(decals.atlas_packing().height, 32);
  EXPECT_EQ(read(0), std::vector<uint8_t>(32 * 32 * 4, 0));
  EXPECT_EQ(read(5), std::vector<uint8_t>(4, 0));
}

TEST_F(DecalAtlasGpuTest, RebuildKeepsOlderImages) {
  const ImageRef first = make_image("decals/first.png", 32, 32);
  const ImageRef second = make_image("decals/second.png", 32, 32);
  decals.submit_decal(decal_with(first));
  ASSERT_TRUE(decals.build_atlas(false));
  const gpu::Texture old_texture = decals.atlas_texture();

  decals.begin_frame();
  decals.submit_decal(decal_with(second));
  ASSERT_TRUE(decals.build_atlas(false));
  EXPECT_EQ(decals.atlas_builds(), 2u);
  EXPECT_NE(decals.atlas_texture(), old_texture);
  EXPECT_EQ(decals.atlas_images(), (std::vector<ImageRef>{first, second}));
  EXPECT_NE(decals.atlas_uv(first.get())[2], 0.0f);
  EXPECT_NE(decals.atlas_uv(second.get())[2], 0.0f);
  EXPECT_EQ(read(0), decals.atlas_levels()[0].texels);
}

TEST_F(DecalAtlasGpuTest, FullAtlasKeepsThePreviousOneAndReportsOnce) {
  testkit::LogCapture log;
  const ImageRef small = make_image("decals/small.png", 32, 32);
  decals.submit_decal(decal_with(small));
  ASSERT_TRUE(decals.build_atlas(false));
  const gpu::Texture kept = decals.atlas_texture();
  const std::array<float, 4> small_uv = decals.atlas_uv(small.get());

  // Two 4096 images cannot share one 8192 atlas with the small one.
  const ImageRef big_a = size_only("decals/big_a.png", 4096, 4096);
  const ImageRef big_b = size_only("decals/big_b.png", 4096, 4096);
  for (int frame = 0; frame < 3; ++frame) {
    decals.begin_frame();
    decals.submit_decal(decal_with(big_a, big_b));
    EXPECT_FALSE(decals.build_atlas(false));
  }
  EXPECT_TRUE(decals.atlas_error_reported());
  EXPECT_EQ(decals.atlas_texture(), kept);
  EXPECT_EQ(decals.atlas_uv(small.get()), small_uv);
  EXPECT_EQ(decals.atlas_uv(big_a.get()), (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(decals.atlas_builds(), 1u);

  const std::vector<nlohmann::json> lines = lines_with(log, "render3d.decals.atlas_full");
  ASSERT_EQ(lines.size(), 1u) << "the failure is reported once, not per frame";
  EXPECT_EQ(lines[0]["images"], 3);
  EXPECT_EQ(lines[0]["message"], "the frame draws no decal");
  const std::string detail = lines[0]["detail"];
  EXPECT_EQ(detail, decals.atlas_error());
  EXPECT_EQ(detail,
            "the decal textures do not fit one 8192 x 8192 atlas: decals/big_a.png (4096x4096), "
            "decals/big_b.png (4096x4096), decals/small.png (32x32)");

  // A new scene drops the atlas and may try again.
  decals.reset_scene();
  EXPECT_FALSE(decals.atlas_texture());
  EXPECT_TRUE(decals.atlas_error().empty());
  decals.begin_frame();
  decals.submit_decal(decal_with(small));
  EXPECT_TRUE(decals.build_atlas(false));
}

TEST(DecalAtlasFailures, TwoLargestImagesDoNotFit) {
  testkit::LogCapture log;
  Decals3D decals;
  decals.submit_decal(decal_with(size_only("a.png", 4096, 4096), size_only("b.png", 4096, 4096)));
  EXPECT_FALSE(decals.build_atlas(false));
  const std::vector<nlohmann::json> lines = lines_with(log, "render3d.decals.atlas_full");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::ordered_json::parse(log.messages().at(0)).begin().key(), "code");
  EXPECT_EQ(lines[0]["images"], 2);
  EXPECT_EQ(lines[0]["detail"], "the decal textures do not fit one 8192 x 8192 atlas: a.png (4096x4096), b.png (4096x4096)");
  EXPECT_EQ(lines[0]["fix"], "resample the decal textures (512 or 1024 a side is plenty) or use fewer distinct ones");
}

TEST(DecalAtlasFailures, NoDeviceIsReportedOnceWithTheTextureSize) {
  testkit::LogCapture log;
  Decals3D decals;
  decals.submit_decal(decal_with(make_image("a.png", 8, 8)));
  EXPECT_FALSE(decals.build_atlas(false));
  EXPECT_FALSE(decals.build_atlas(false));
  EXPECT_FALSE(decals.atlas_texture());
  EXPECT_TRUE(decals.atlas_images().empty());
  const std::vector<nlohmann::json> lines = lines_with(log, "render3d.decals.unavailable");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["detail"], "texture 256 x 64: no GPU device");
  EXPECT_EQ(lines[0]["message"], "the decal atlas could not be made: no decal and no cloud shadow is drawn");
  EXPECT_EQ(lines[0]["fix"], "fewer / smaller decal textures (the atlas is RGBA8 sRGB with 6 mips)");
  EXPECT_FALSE(decals.upload_atlas()) << "nothing to upload into";
}

TEST(DecalAtlasBinding, AtlasOrTheFallbackWithTheLinearClampSampler) {
  std::string error;
  std::unique_ptr<gpu::Device> device = testkit::make_test_device(error);
  if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  gpu::TextureCreateInfo white;
  const gpu::Texture fallback = device->create_texture(white);
  {
    Render3D r3d;
    Render3DSetup s;
    s.device = device.get();
    s.scene_format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    s.white_texture = fallback;
    r3d.setup(std::move(s));
    EXPECT_EQ(r3d.decal_atlas_binding().texture, fallback);
    EXPECT_EQ(r3d.decal_atlas_binding().sampler, r3d.get_sampler(0, 1));
    r3d.decals().submit_decal(decal_with(make_image("a.png", 4, 4)));
    ASSERT_TRUE(r3d.decals().build_atlas(false));
    EXPECT_EQ(r3d.decal_atlas_binding().texture, r3d.decals().atlas_texture());
    r3d.decals().release_atlas();
    EXPECT_EQ(r3d.decal_atlas_binding().texture, fallback);
    r3d.teardown();
  }
  device->release_texture(fallback);
  device->wait_for_idle();
}

}  // namespace
}  // namespace game
