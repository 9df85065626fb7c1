// The volumetric fog module on a real device: what the environment and the
// tier table decide, the one unavailable line of a failed pipeline, the
// volumes kept while the grid stays (history and the density flip) and
// dropped when the fog goes off, the dispatch shapes, and passes that
// refuse out of order so the frame shows no fog.
#include "renderer/render3d/effects/volumetric_fog_3d.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "assets/gpu_readback.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/device/gpu_tiers.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Each test calls configure itself and then drives module_ through whole frames or single passes.
// The device is declared before the module, so by member order it outlives it, and TearDown also
// destroys the module explicitly before the textures are released.
class VolumetricFog3DDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device_ = testkit::make_test_device(error);
    // Skipping here leaves device_ null and the textures unmade. GoogleTest still calls TearDown
    // after a skipped SetUp, which is why TearDown checks the device before releasing anything.
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    gpu::TextureCreateInfo t;
    t.format = gpu::TextureFormat::D32_FLOAT;
    t.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::DepthStencilTarget;
    shadow_ = device_->create_texture(t);
    gpu::TextureCreateInfo white;
    atlas_ = device_->create_texture(white);
    gpu::SamplerCreateInfo s;
    sampler_ = device_->create_sampler(s);
  }
  void TearDown() override {
    module_.destroy();
    if (!device_) return;
    device_->release_texture(shadow_);
    device_->release_texture(atlas_);
    device_->release_sampler(sampler_);
  }
  // May be called again within a test to start over with new settings. With broken_loader set, the
  // loader fills the error text and returns an empty pipeline, which is how a missing shader looks
  // to the module.
  void configure(bool use_filter = true, GpuTiers* tiers = nullptr, bool broken_loader = false) {
    VolumetricFogConfig c;
    c.device = device_.get();
    c.tiers = tiers;
    c.settings.use_filter = use_filter;
    c.compute_loader = [this, broken_loader](const std::string& stem, std::string& error) {
      if (broken_loader) {
        error = "no such shader";
        return gpu::ComputePipeline{};
      }
      return create_compute_pipeline(*device_, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    module_.configure(std::move(c));
  }
  static VolumetricFogSettings fog(bool enabled) {
    VolumetricFogSettings f;
    f.enabled = enabled;
    return f;
  }
  // One frame in graph order; `passes` false stops after the volumes.
  bool frame(bool enabled, FroxelGrid grid, bool passes = true) {
    // The steps run in the order begin, tier choice, volumes, uniforms, passes. The return value
    // reports that the volumes were there; what the passes return is ignored, so tests look at the
    // module's state for that.
    module_.begin_frame();
    module_.choose_tier(fog(enabled));
    if (!module_.ensure_volumes(grid)) return false;
    VolumetricFogUniforms block;
    // The row holds the froxel counts and then the fog length, 64. The row at byte 16 starts with
    // the detail spread 2 and its inverse 0.5.
    block.set4(0, static_cast<float>(grid.x), static_cast<float>(grid.y), static_cast<float>(grid.z), 64.0f);
    block.set4(16, 2.0f, 0.5f, 0.0f, 0.0f);
    // Byte 220 is the cascade count. It asks for two although pass_density is told below that no
    // shadows are present, so the stats can show that the module cleared it.
    block.set(220, 2.0f);
    module_.store_frame_uniforms(block, {});
    if (!passes) return true;
    gpu::CommandBuffer* cb = device_->acquire_command_buffer();
    module_.pass_density(cb, shadow_, false, {atlas_, sampler_}, {}, {});
    module_.pass_filter(cb, 0);
    module_.pass_filter(cb, 1);
    module_.pass_integrate(cb);
    device_->submit(cb);
    device_->wait_for_idle();
    return true;
  }
  json stats() const {
    std::ostringstream out;
    // write_stats adds a member that starts with a comma, so a dummy member has to come before it
    // for the text to parse. A missing volumetric_fog member would come back as null.
    out << "{\"x\":0";
    module_.write_stats(out);
    out << '}';
    return json::parse(out.str())["volumetric_fog"];
  }

  std::unique_ptr<gpu::Device> device_;
  gpu::Texture shadow_{}, atlas_{};
  gpu::Sampler sampler_{};
  VolumetricFog3D module_;
};

TEST_F(VolumetricFog3DDevice, NoFogOrFogSwitchedOffShowsNoReason) {
  configure();
  for (bool declared : {false, true}) {
    EXPECT_FALSE(frame(false, {16, 16, 16}));
    const json s = stats();
    EXPECT_EQ(s["enabled"], false);
    EXPECT_EQ(s["active"], false);
    // The stats object is const here, and indexing a const json with a missing key is not allowed,
    // so absence has to be asked through contains.
    EXPECT_FALSE(s.contains("reason")) << declared << s.dump();
    EXPECT_EQ(s["bytes"], 0);
  }
}

TEST_F(VolumetricFog3DDevice, AFullFrameRunsEveryPassWithItsDispatchShape) {
  configure();
  ASSERT_TRUE(frame(true, {81, 50, 64}));
  EXPECT_TRUE(module_.result_texture());
  EXPECT_EQ(module_.filter_passes_run(), 2);
  // Density and filter groups cover 4 froxels along each axis, rounded up: 81 / 4 gives 21, 50 / 4
  // gives 13 and 64 / 4 gives 16. The integration covers 8 x 8 columns in a single layer: 81 / 8
  // gives 11 and 50 / 8 gives 7.
  EXPECT_EQ(module_.last_groups(0), (std::array<uint32_t, 3>{21, 13, 16}));
  EXPECT_EQ(module_.last_groups(1), (std::array<uint32_t, 3>{21, 13, 16}));
  EXPECT_EQ(module_.last_groups(2), (std::array<uint32_t, 3>{11, 7, 1}));
  const json s = stats();
  EXPECT_EQ(s["active"], true);
  EXPECT_EQ(s["grid"], json::parse("[81,50,64]"));
  // Eight bytes per froxel in five volumes: 259200 froxels make 10368000 bytes. Two of the five
  // exist for the filter; the history test below counts three without it.
  EXPECT_EQ(s["bytes"], 81 * 50 * 64 * 8 * 5);
  EXPECT_EQ(s["frames"], 1);
  EXPECT_EQ(s["filter_ran"], 2);
  // Shadows were not handed in as present: the cascade word went to 0.
  EXPECT_EQ(s["sun"]["cascades"], 0);
  EXPECT_EQ(s["lights"], "none");
  EXPECT_EQ(s["volumes"]["max"], 32);
}

TEST_F(VolumetricFog3DDevice, HistoryHoldsWhileTheGridStaysAndResetsOnAResize) {
  configure(false);
  ASSERT_TRUE(frame(true, {16, 16, 16}));
  EXPECT_FALSE(module_.history_valid());
  EXPECT_EQ(module_.density_index(), 0u);
  // Kept to compare in the next frame: the same handle shows that the volume was reused and not
  // made again.
  const gpu::Texture d0 = module_.own_volume(VolumetricFog3D::kDensity0);
  ASSERT_TRUE(frame(true, {16, 16, 16}));
  EXPECT_TRUE(module_.history_valid());
  // The two density volumes swap roles every frame. This second frame writes volume 1 and reads
  // volume 0 as its history; the third goes back to index 0.
  EXPECT_EQ(module_.density_index(), 1u);
  EXPECT_EQ(module_.temporal_frame(), 1u);
  EXPECT_EQ(module_.own_volume(VolumetricFog3D::kDensity0), d0);
  EXPECT_EQ(module_.volume(FogVolume3D::Density), module_.own_volume(VolumetricFog3D::kDensity1));
  EXPECT_EQ(module_.volume(FogVolume3D::DensityHistory), d0);
  ASSERT_TRUE(frame(true, {16, 16, 16}));
  EXPECT_EQ(module_.density_index(), 0u);
  // A new grid: fresh volumes, no history.
  ASSERT_TRUE(frame(true, {20, 12, 16}));
  EXPECT_FALSE(module_.history_valid());
  EXPECT_EQ(module_.density_index(), 0u);
  EXPECT_EQ(module_.temporal_frame(), 0u);
  // A frame whose density pass did not run gives none either.
  ASSERT_TRUE(frame(true, {20, 12, 16}, false));
  ASSERT_TRUE(frame(true, {20, 12, 16}));
  // The grid is the same as in the two frames before, so the missing history comes from the
  // skipped density pass and not from a resize.
  EXPECT_FALSE(module_.history_valid());
  // Without the filter only three volumes exist.
  EXPECT_FALSE(module_.own_volume(VolumetricFog3D::kFilter0));
  EXPECT_EQ(stats()["bytes"], 20 * 12 * 16 * 8 * 3);
}

TEST_F(VolumetricFog3DDevice, AnInactiveFogHoldsNoVolume) {
  configure();
  ASSERT_TRUE(frame(true, {16, 16, 16}));
  // Asking for a frame without fog is what frees the volumes; ensure_volumes returns false and the
  // grid goes back to its default value.
  EXPECT_FALSE(frame(false, {16, 16, 16}));
  for (int v = 0; v < VolumetricFog3D::kVolumeCount; ++v) {
    EXPECT_FALSE(module_.own_volume(static_cast<VolumetricFog3D::Volume>(v))) << v;
  }
  EXPECT_EQ(module_.grid(), FroxelGrid{});
  // Back on: no history from before the gap.
  ASSERT_TRUE(frame(true, {16, 16, 16}));
  EXPECT_FALSE(module_.history_valid());
}

TEST_F(VolumetricFog3DDevice, ARefusedFilterPassRefusesTheIntegrationAndTheResult) {
  configure();
  module_.begin_frame();
  module_.choose_tier(fog(true));
  ASSERT_TRUE(module_.ensure_volumes({16, 16, 16}));
  // The passes are called by hand from here on because frame() drops their return values, and the
  // refusals are what this test checks.
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  // Without a shadow texture the density pass refuses; everything after it does too.
  EXPECT_FALSE(module_.pass_density(cb, {}, false, {atlas_, sampler_}, {}, {}));
  EXPECT_FALSE(module_.pass_filter(cb, 0));
  // A refused density pass can be tried again in the same frame. Once it has run, filter pass 0
  // would be next, so pass 1 is refused, and the integration after it finds the filter unfinished.
  EXPECT_TRUE(module_.pass_density(cb, shadow_, false, {atlas_, sampler_}, {}, {}));
  EXPECT_FALSE(module_.pass_filter(cb, 1));  // out of order
  EXPECT_FALSE(module_.pass_integrate(cb));
  EXPECT_FALSE(module_.result_texture());
  device_->submit(cb);
  device_->wait_for_idle();
  const json s = stats();
  // enabled repeats what the environment asked for, while active tells whether fog was really
  // produced, so the two differ after a refusal.
  EXPECT_EQ(s["enabled"], true);
  EXPECT_EQ(s["active"], false);
  EXPECT_EQ(s["temporal_reprojection"]["blend"], 0);
}

TEST_F(VolumetricFog3DDevice, AFailedPipelineSpeaksOnceAndLatches) {
  testkit::LogCapture log;
  configure(true, nullptr, true);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(frame(true, {16, 16, 16}));
    const json s = stats();
    EXPECT_EQ(s["reason"], "unavailable") << i;
    EXPECT_EQ(s["active"], false);
  }
  // Four failing frames give one line: the failure is remembered, while the stats repeat the
  // reason in every frame.
  EXPECT_EQ(log.count("render3d.volumetric_fog.unavailable"), 1);
  for (const std::string& m : log.messages()) {
    if (m.find("render3d.volumetric_fog.unavailable") == std::string::npos) continue;
    const json line = json::parse(m);
    // The density shader is the one named, although the loader would fail for all three stems.
    EXPECT_EQ(line["what"], "volumetric_fog_density.comp");
    EXPECT_EQ(line["detail"], "no such shader");
    EXPECT_EQ(line["fix"],
              "rebuild the engine so build/shaders holds volumetric_fog_density / volumetric_fog_filter / "
              "volumetric_fog_integrate (.comp, CMakeLists.txt compile_hlsl_compute_shader); `tavric --render-caps "
              "--json` says whether compute works here");
  }
  EXPECT_FALSE(module_.own_volume(VolumetricFog3D::kFog));
  // A new configuration tries again.
  configure();
  EXPECT_TRUE(frame(true, {16, 16, 16}));
  // Still one line from the first configuration: the working loader added none.
  EXPECT_EQ(log.count("render3d.volumetric_fog.unavailable"), 1);
}

TEST_F(VolumetricFog3DDevice, ALowTierShowsTierEveryFrameWithoutTheUnavailableLine) {
  testkit::LogCapture log;
  GpuTiers tiers;
  tiers.set_device(0, "test");
  configure(true, &tiers);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(frame(true, {16, 16, 16}));
    EXPECT_EQ(stats()["reason"], "tier") << i;
  }
  // A tier that rules the fog out is a decision and not a failure, so it shows in the stats and
  // leaves the log alone.
  EXPECT_EQ(log.count("render3d.volumetric_fog.unavailable"), 0);
  EXPECT_FALSE(module_.own_volume(VolumetricFog3D::kDensity0));
}

}  // namespace
}  // namespace game
