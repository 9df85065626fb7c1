// The decal module's cloud-shadow step on a headless device: the atlas
// gains its cloud block when the frame wants it, the block is baked once and
// kept while the camera stays, re-baked after a move, read back as baked,
// reported in the stats, and a refused upload leaves the frame without a
// shadow and the next frame trying again.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "assets/gpu_readback.h"
#include "gpu/device.h"
#include "renderer/render3d/effects/decals_3d.h"
#include "renderer/render3d/environment_settings.h"

namespace game {
namespace {

// Builds a layer for a camera at camera_x_m metres. offset_x is that position times 0.001, so 1600
// m gives 1.6, the amount by which the bake centre is later expected to move. radius_term is the
// difference of the squared radii in factored form: 2.998 * 12723.002, about 38143.56.
CloudLayer3D layer_at(double camera_x_m) {
  CloudLayer3D l;
  l.active = 1;
  l.coverage_share = 0.6f;
  l.view_radius = 6360.002;
  l.layer_radius = 6363.0;
  l.radius_term = (l.layer_radius - l.view_radius) * (l.layer_radius + l.view_radius);
  l.offset_x = static_cast<float>(camera_x_m * 0.001);
  return l;
}

// device is declared before decals, so it is destroyed after it. TearDown also runs when SetUp
// skipped, which is why it tests device before waiting on it.
class DecalCloudShadowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = testkit::make_test_device(error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    decals.configure(device.get());
    settings.declared = true;
    settings.cast_shadows = true;
  }
  void TearDown() override {
    decals.release();
    if (device) device->wait_for_idle();
  }
  // One frame step with the camera at x metres.
  void frame(double camera_x_m, bool with_clouds = true) {
    // The inputs carry the address of this member, so it is filled before they are built.
    layer = layer_at(camera_x_m);
    DecalFrameInputs in;
    in.has_view = true;
    in.camera.origin = {camera_x_m, 2.0, 0.0};
    in.render_origin = in.camera.origin;
    in.sun_direction = Vec3d{0.3, 0.8, 0.2}.normalized();
    in.has_sun = true;
    if (with_clouds) {
      in.cloud_settings = &settings;
      in.cloud_layer = &layer;
    }
    decals.begin_frame();
    // A fresh block each frame, so word() can't read a value left by the frame before.
    block = EnvironmentBlock3D{};
    decals.gather_frame(in, block);
  }
  // write_stats writes a fragment meant to follow other members. Dropping its first character, the
  // separator, and adding braces makes it a document that parses.
  nlohmann::json stats() const {
    std::ostringstream out;
    decals.write_stats(out);
    return nlohmann::json::parse("{" + out.str().substr(1) + "}")["decals"];
  }
  // Reads the k-th 4-byte float of the cloud-shadow part of the block; word(15) lies 60 bytes in.
  // The tests expect 1 there while a shadow is active and 0 otherwise.
  float word(uint32_t k) const { return block.at(kCloudShadowOffset3D + 4 * k); }

  std::unique_ptr<gpu::Device> device;
  Decals3D decals;
  CloudLayerSettings settings;
  CloudLayer3D layer;
  EnvironmentBlock3D block;
};

// The camera steps bracket the re-bake distance: 1400 m from the first bake keeps it, 1600 m
// replaces it.
TEST_F(DecalCloudShadowTest, BakesOnceKeepsTheBakeWhileCloseAndBakesAgainAfterAMove) {
  frame(0.0);
  ASSERT_TRUE(decals.has_cloud_block());
  EXPECT_TRUE(decals.cloud_shadow_active());
  EXPECT_EQ(decals.cloud_bakes(), 1u);
  EXPECT_EQ(word(15), 1.0f);
  EXPECT_FLOAT_EQ(word(0), 1.0f / 6000.0f);
  // The block's texels on the GPU are the baked ones.
  const DecalAtlasRect r = decals.cloud_block_rect();
  const DecalAtlasLevel& l0 = decals.atlas_levels()[0];
  const std::vector<uint8_t> got = testkit::read_level(*device, decals.atlas_texture(), static_cast<uint32_t>(l0.width),
                                                       static_cast<uint32_t>(l0.height), 0);
  ASSERT_EQ(got, l0.texels);
  // Copied now, because the bake at 1600 m overwrites the centre that the last check compares
  // with.
  const std::array<float, 2> centre = {decals.cloud_bake().center_x, decals.cloud_bake().center_z};
  size_t grey = 0;
  for (int32_t y = r.y; y < r.y + r.h; ++y) {
    // Samples texel column 100 of the block in each row, at four bytes per texel. A row adds 1
    // when red, green and blue agree and alpha is 255, so 256 means that 256 rows passed.
    const size_t at = (static_cast<size_t>(y) * l0.width + r.x + 100) * 4;
    grey += got[at] == got[at + 1] && got[at] == got[at + 2] && got[at + 3] == 255;
  }
  EXPECT_EQ(grey, 256u);

  nlohmann::json s = stats()["cloud_shadow"];
  EXPECT_EQ(s["active"], true);
  EXPECT_EQ(s["mode"], "procedural");
  EXPECT_EQ(s["size_m"], 6000);
  EXPECT_EQ(s["resolution"], 256);
  EXPECT_EQ(s["bakes"], 1);
  EXPECT_NEAR(s["center_km"][0].get<float>(), centre[0], 1e-4);

  // 1.4 km: the same bake, the projection follows the camera.
  const float u_before = word(3);
  frame(1400.0);
  EXPECT_EQ(decals.cloud_bakes(), 1u);
  EXPECT_TRUE(decals.cloud_shadow_active());
  EXPECT_NE(word(3), u_before);
  frame(1600.0);
  EXPECT_EQ(decals.cloud_bakes(), 2u);
  EXPECT_NEAR(decals.cloud_bake().center_x, centre[0] + 1.6f, 1e-4);
}

TEST_F(DecalCloudShadowTest, ARefusedUploadLeavesTheFrameDarkFreeAndIsTriedAgain) {
  frame(0.0);
  ASSERT_EQ(decals.cloud_bakes(), 1u);
  const CloudShadowBake first = decals.cloud_bake();
  int tries = 0;
  // Stands in for the upload and refuses it, counting the calls. Six regions are expected in a
  // single call.
  decals.set_block_upload([&tries](std::span<const DecalAtlasRect> regions) {
    EXPECT_EQ(regions.size(), 6u);
    ++tries;
    return false;
  });
  frame(5000.0);  // far enough for a new bake
  EXPECT_EQ(tries, 1);
  EXPECT_FALSE(decals.cloud_shadow_active());
  // A refused bake is not counted, and the earlier centre stays in place.
  EXPECT_EQ(decals.cloud_bakes(), 1u);
  EXPECT_EQ(decals.cloud_bake().center_x, first.center_x);
  EXPECT_EQ(word(15), 0.0f);
  EXPECT_EQ(stats()["cloud_shadow"]["active"], false);
  // The camera has not moved since the refusal; the retry comes from the kept bake still being 5
  // km away.
  frame(5000.0);
  EXPECT_EQ(tries, 2) << "the next frame tries again";
  // Also drops the lambda, which holds a reference to the local counter.
  decals.set_block_upload(nullptr);
  frame(5000.0);
  EXPECT_TRUE(decals.cloud_shadow_active());
  // Three frames tried at 5000 m, but the count rises by one.
  EXPECT_EQ(decals.cloud_bakes(), 2u);
}

TEST_F(DecalCloudShadowTest, WithoutCloudShadowsTheAtlasGoesAndTheStatsSayNull) {
  frame(0.0);
  ASSERT_TRUE(decals.atlas_texture());
  frame(0.0, false);
  EXPECT_FALSE(decals.atlas_texture());
  EXPECT_FALSE(decals.cloud_shadow_active());
  EXPECT_EQ(word(15), 0.0f);
  EXPECT_TRUE(stats()["cloud_shadow"].is_null());
  // Back on: a fresh atlas bakes afresh.
  frame(0.0);
  EXPECT_EQ(decals.cloud_bakes(), 2u);
}

// Needs no device: prepare only takes the settings over. The layer stays declared in env
// throughout, so the sky type alone decides, and the 9000 must give way to the default 6000.
TEST(DecalCloudSettings, OnlyTheAtmosphereSkyLendsItsCloudLayer) {
  EnvironmentSettings env;
  env.sky.atmosphere.cloud_layer.declared = true;
  env.sky.atmosphere.cloud_layer.cast_shadows = true;
  env.sky.atmosphere.cloud_layer.shadow_size = 9000.0f;
  Decals3D decals;
  env.sky.type = SkyType::Atmosphere;
  decals.prepare(env);
  EXPECT_EQ(decals.cloud_settings(), env.sky.atmosphere.cloud_layer);
  env.sky.type = SkyType::Procedural;
  decals.prepare(env);
  EXPECT_EQ(decals.cloud_settings(), CloudLayerSettings{});
  EXPECT_FALSE(decals.cloud_settings().declared);
  EXPECT_EQ(decals.cloud_settings().shadow_size, 6000.0f);
}

}  // namespace
}  // namespace game
