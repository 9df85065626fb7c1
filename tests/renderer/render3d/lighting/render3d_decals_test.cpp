// The frame's decal step on the headless device: the path table (none,
// forward by tier or after a failed cluster set-up, clustered), the
// forward slots and cluster words of the environment block, and the
// binning pass's decal lists read back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "../render3d_fixture.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/device/gpu_tiers.h"

namespace game {
namespace {

using json = nlohmann::json;

// Each test calls start(), draws frames with frame(), then compares the statistics JSON and single
// floats of the environment block with the path the decals took. The device, the renderer and the
// colour target come from the base fixture. frame() stops before the binning pass, so a test that
// reads cluster lists must record light_cluster_pass itself.
class Render3DDecalsTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // The variable is cleared before the base set-up, so a value inherited from the shell cannot
  // deny compute. TearDown clears it again, which also covers a test that left early through a
  // failed ASSERT.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    HeadlessRender3DTest::SetUp();
    image = std::make_shared<DecalImage3D>();
    image->path = "res://mark.png";
    image->width = image->height = 4;
    // 4 x 4 pixels at four values each make 64.
    image->pixels.assign(64, 200);
  }
  void TearDown() override {
    ::unsetenv("TAVRIC_DEBUG_DENY_COMPUTE");
    HeadlessRender3DTest::TearDown();
  }
  void start(GpuTiers* tiers = nullptr) {
    Render3DSetup s = testkit3d::headless_setup(device.get());
    s.settings.lights_mode = LightsMode::Auto;
    s.tiers = tiers;
    gpu::Device* d = device.get();
    // The loader is moved into the renderer with the set-up and outlives this function, so it
    // captures the device pointer by value; a reference to the local would dangle.
    s.compute_pipeline = [d](const std::string& stem, std::string& error) {
      return create_compute_pipeline(*d, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    r3d.setup(std::move(s));
    if (!color) {
      gpu::TextureCreateInfo t;
      t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
      t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
      t.width = t.height = 32;
      color = device->create_texture(t);
    }
  }
  static RenderView3D camera() {
    return RenderView3D(Transform3D{}, Mat4d::perspective(60.0, 1.0, 0.1, 100.0), false, 0.1f, 100.0f);
  }
  // `n` decals straight ahead, 3 m to 3 + n m away.
  std::vector<DecalRecord3D> decals(int n) const {
    std::vector<DecalRecord3D> out;
    for (int i = 0; i < n; ++i) {
      DecalRecord3D d;
      // A box is 1 m deep and centred on its origin, so decal 0 covers depths 2.5 to 3.5 m and
      // decal 1 covers 3.5 to 4.5 m. Neighbours share one face, which the clustered test relies
      // on.
      d.transform.origin = {0.0, 0.0, -3.0 - i};
      d.size = {1.0, 1.0, 1.0};
      d.images[kDecalAlbedo] = image;
      out.push_back(d);
    }
    return out;
  }
  // The lamp reaches from 3 to 5 m depth, so it overlaps the boxes of both decals that decals(2)
  // makes.
  static FrameLightSet3D one_lamp() {
    LightRecord3D l;
    l.position = {0.0, 0.0, -4.0};
    l.range = 1.0f;
    FrameLightSet3D set;
    build_frame_lights({l}, camera(), set);
    return set;
  }
  // Decals are submitted inside the scene and before prepare_frame_resources, which fills the
  // returned features. The statistics and block read afterwards describe this frame until the next
  // call.
  Frame3DFeatures frame(const std::vector<DecalRecord3D>& list, const FrameLightSet3D& lights = {}) {
    r3d.begin_frame();
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns one.
    EXPECT_TRUE(r3d.begin_scene(camera(), EnvironmentSettings{}, lights, {0, 0, 32, 32}, 0.0));
    for (const DecalRecord3D& d : list) r3d.submit_decal(d);
    Frame3DFeatures f;
    r3d.prepare_frame_resources(f, color, 32, 32);
    return f;
  }
  // The writer emits a fragment of a larger object. Dropping its first character and adding braces
  // gives an object with a scene3d member; substr would throw if nothing had been written.
  json stats() const {
    std::ostringstream out;
    r3d.write_scene3d_stats(out);
    return json::parse("{" + out.str().substr(1) + "}")["scene3d"];
  }
  float block(uint32_t offset) const { return r3d.frame_environment().block.at(offset); }

  std::shared_ptr<DecalImage3D> image;
};

// The first frame has to create an atlas, or the null atlas after the empty second frame would not
// show that it was released.
TEST_F(Render3DDecalsTest, NoDecalReleasesTheAtlasAndReportsNothing) {
  start();
  frame(decals(1));
  EXPECT_TRUE(r3d.decals().atlas_texture());
  frame({});
  const json d = stats()["decals"];
  EXPECT_EQ(d["submitted"], 0);
  EXPECT_EQ(d["in_view"], 0);
  EXPECT_EQ(d["path"], "none");
  EXPECT_TRUE(d["atlas"].is_null());
  EXPECT_FALSE(d.contains("reason"));
  EXPECT_EQ(d["max_per_view"], 512);
  EXPECT_FLOAT_EQ(block(5808), 0.0f);
}

// Nine decals are one more than the forward path takes: all nine count as in view, eight are
// projected, and the float at 5812 holds that eight.
TEST_F(Render3DDecalsTest, ATierWithoutClusteredDecalsProjectsTheEightNearest) {
  GpuTiers tiers;
  tiers.set_device(0, "gles3");
  start(&tiers);
  frame(decals(9));
  const json d = stats()["decals"];
  EXPECT_EQ(d["path"], "forward");
  EXPECT_EQ(d["reason"], "tier");
  EXPECT_EQ(d["in_view"], 9);
  EXPECT_EQ(d["forward"], 8);
  EXPECT_FLOAT_EQ(block(5808), 1.0f);
  EXPECT_FLOAT_EQ(block(5812), 8.0f);
  bool noted = false;
  // Feature and text must match on the same note; other notes may be present.
  for (const GpuTierNote& n : tiers.noted()) noted |= n.feature == "clustered_decals" && n.where == "9 decals in view";
  EXPECT_TRUE(noted);
  EXPECT_FALSE(r3d.decals_clustered());
}

TEST_F(Render3DDecalsTest, FailedClusterSetupProjectsForwardAndLeavesTheClusterWords) {
  ::setenv("TAVRIC_DEBUG_DENY_COMPUTE", "1", 1);
  start();
  frame(decals(3));  // the set-up fails here
  // The second frame checks that the fallback lasts beyond the frame in which the set-up failed.
  const Frame3DFeatures f = frame(decals(3));
  EXPECT_EQ(f.clustered_lights, 0);
  const json d = stats()["decals"];
  EXPECT_EQ(d["path"], "forward");
  EXPECT_EQ(d["reason"], "unavailable");
  EXPECT_EQ(d["forward"], 3);
  // This word holds the offset of the decal list when decals are clustered, 33 in the next test,
  // so zero here means no cluster layout was announced.
  EXPECT_FLOAT_EQ(block(7212), 0.0f);
  EXPECT_FLOAT_EQ(block(5812), 3.0f);
}

// In Auto mode a single lamp would stay on the forward path; the decals are what bring it into the
// clusters.
TEST_F(Render3DDecalsTest, ClusteredDecalsOverForwardLightsBinBothIntoTheClusters) {
  start();
  Frame3DFeatures f = frame(decals(2), one_lamp());
  f = frame(decals(2), one_lamp());
  EXPECT_EQ(f.clustered_lights, 1) << "the lights are clustered with the decals";
  json s = stats();
  EXPECT_EQ(s["decals"]["path"], "clustered");
  EXPECT_EQ(s["decals"]["buffer_bytes"], 98304);
  // A cluster is one light count, n light slots, one decal count and 32 decal slots: 1 + 32 + 1 +
  // 32 = 66 words, or n + 34. The decal count therefore sits at word n + 1 = 33.
  const int32_t n = 32;  // lights a cluster by default
  EXPECT_FLOAT_EQ(block(7208), static_cast<float>(n + 34));
  EXPECT_FLOAT_EQ(block(7212), static_cast<float>(n + 1));
  const LightClusters3D& c = r3d.light_clusters();
  // 13824 is 3456 clusters times 4 bytes a word, so the lists need at least 66 * 13824 = 912384
  // bytes.
  EXPECT_GE(c.cluster_list_bytes, static_cast<uint32_t>(n + 34) * 13824u);
  EXPECT_EQ(s["lights"]["cluster"]["lights"], 1);

  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  // The pass and the copy are recorded in this order on one command buffer, so the download reads
  // the lists the pass has just written. Mapping has to wait for the fence.
  ASSERT_TRUE(r3d.light_cluster_pass(cb));
  gpu::TransferBuffer down = device->create_transfer_buffer({gpu::TransferBufferUsage::Download, c.cluster_list_bytes});
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::download_from_buffer(copy, {c.cluster_list_buffer, 0, c.cluster_list_bytes}, {down, 0});
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device->submit_and_acquire_fence(cb);
  ASSERT_TRUE(fence);
  device->wait_for_fences(true, &fence, 1);
  device->release_fence(fence);
  std::vector<uint32_t> lists(c.cluster_list_bytes / 4);
  std::memcpy(lists.data(), device->map_transfer_buffer(down, false), c.cluster_list_bytes);
  device->unmap_transfer_buffer(down);
  device->release_transfer_buffer(down);
  // The statistics name the clustered path for lights once the pass has run, so this check has to
  // come after it.
  EXPECT_EQ(stats()["lights"]["path"], "clustered");

  const uint32_t stride = n + 34;
  int with_lamp = 0, with_both = 0, with_first_decal = 0, overfull = 0;
  for (uint32_t k = 0; k < 3456; ++k) {
    const uint32_t* cluster = &lists[k * stride];
    const uint32_t* decal_list = cluster + n + 1;
    if (decal_list[0] > 32) ++overfull;
    with_lamp += cluster[0] > 0 ? 1 : 0;
    with_both += decal_list[0] == 2 ? 1 : 0;
    // The second bound keeps the read inside the 32 decal slots even if a count is too large;
    // overfull reports that case separately. Entry 0 is the index of the first submitted decal.
    for (uint32_t i = 0; i < decal_list[0] && i < 32; ++i) with_first_decal += decal_list[1 + i] == 0 ? 1 : 0;
  }
  EXPECT_GT(with_lamp, 0);
  EXPECT_GT(with_first_decal, 0);
  EXPECT_GT(with_both, 0) << "the boxes touch at 3.5 m";
  EXPECT_EQ(overfull, 0);
}

}  // namespace
}  // namespace game
