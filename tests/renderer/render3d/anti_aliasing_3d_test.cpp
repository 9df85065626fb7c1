// The TAA and FXAA pass object with stand-in shaders, pipelines and pass
// runner, and the uniform block both effects read.
#include "renderer/render3d/anti_aliasing_3d.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

TEST(MakeAaUniforms, HistoryWeightLimitByViewportHeight) {
  struct Case {
    float height, limit;
  };
  for (const Case& c : {Case{1080, 1.0f}, Case{1440, 0.825f}, Case{2160, 0.75f}, Case{0, 1.0f}, Case{-5, 1.0f}}) {
    const AaUniforms3D u = make_aa_uniforms({0, 0, 1920, c.height}, 1920, 1080, true, Mat4d{}, Mat4d{});
    EXPECT_NEAR(u.f[7], c.limit, 1e-6) << "height " << c.height;
  }
}

TEST(MakeAaUniforms, LayoutAndReprojection) {
  Mat4d previous;
  previous.m[12] = 0.5;
  Mat4d current;
  current.m[0] = 2.0;
  const AaUniforms3D u = make_aa_uniforms({1, 2, 300, 200}, 400, 0, false, previous, current);
  EXPECT_EQ(u.f[0], 1.0f);
  EXPECT_EQ(u.f[3], 200.0f);
  EXPECT_FLOAT_EQ(u.f[4], 1.0f / 400.0f);
  EXPECT_EQ(u.f[5], 0.0f) << "a zero height gives 0";
  EXPECT_EQ(u.f[6], 0.0f);
  EXPECT_FLOAT_EQ(u.f[8], 0.5f) << "previous x inverse(current) scales x by a half";
  EXPECT_FLOAT_EQ(u.f[8 + 12], 0.5f);
  EXPECT_EQ(u.f[24], 2.5f);
  EXPECT_EQ(u.f[25], 0.0625f);
  EXPECT_EQ(u.f[26], 0.0f);

  Mat4d singular;
  singular.m[0] = 0.0;
  const AaUniforms3D s = make_aa_uniforms({0, 0, 10, 10}, 10, 10, true, previous, singular);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.f[8 + i], i % 5 == 0 ? 1.0f : 0.0f) << "identity at " << i;
}

// Stand-in handles: the pass object only stores and hands them on.
class AntiAliasing3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpu::DeviceDesc desc;
    desc.headless_width = 8;
    desc.headless_height = 8;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  AntiAliasing3D::Configuration config() {
    AntiAliasing3D::Configuration c;
    c.device = device.get();
    c.output_format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
    c.point_sampler = {1, 1};
    c.linear_sampler = {2, 1};
    c.shader_loader = [this](const char* stem, uint32_t samplers, uint32_t uniform_buffers) -> gpu::Shader {
      loads.push_back(std::string(stem) + "/" + std::to_string(samplers) + "/" + std::to_string(uniform_buffers));
      if (missing.count(stem) != 0) return {};
      return {static_cast<uint32_t>(loads.size()), 1};
    };
    c.pipeline_maker = [this](gpu::Shader, const gpu::ColorTargetDescription& target) -> gpu::GraphicsPipeline {
      targets.push_back(target);
      return {static_cast<uint32_t>(targets.size()), 1};
    };
    c.pass_runner = [this](const TaaPass::Pass& p) {
      passes.push_back(p);
      return true;
    };
    return c;
  }
  std::unique_ptr<gpu::Device> device;
  std::set<std::string> missing;
  std::vector<std::string> loads;
  std::vector<gpu::ColorTargetDescription> targets;
  std::vector<TaaPass::Pass> passes;
};

TEST_F(AntiAliasing3DTest, TaaResolvesIntoTheHistoryAndCopiesBackWithoutAlpha) {
  AntiAliasing3D aa;
  aa.configure(config());
  TaaStepInput3D in;
  in.scene_color = {1, 1};
  in.motion = {2, 1};
  in.motion_previous = {3, 1};
  in.history_previous = {4, 1};
  in.history_current = {5, 1};
  in.width = 64;
  in.height = 32;
  ASSERT_TRUE(aa.taa_pass(in));
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_STREQ(passes[0].name, "taa.resolve");
  EXPECT_EQ(passes[0].input_count, 4u);
  EXPECT_EQ(passes[0].inputs[0].texture, in.scene_color);
  EXPECT_EQ(passes[0].inputs[1].texture, in.history_previous);
  EXPECT_EQ(passes[0].inputs[1].sampler, (gpu::Sampler{2, 1})) << "the history is read with the linear sampler";
  EXPECT_EQ(passes[0].target, in.history_current);
  EXPECT_EQ(passes[0].uniform_size, 112u);
  EXPECT_STREQ(passes[1].name, "taa.copy");
  EXPECT_EQ(passes[1].target, in.scene_color);
  EXPECT_EQ(passes[1].load, gpu::LoadOp::Load);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].format, gpu::TextureFormat::R16G16B16A16_FLOAT);
  EXPECT_EQ(targets[1].format, gpu::TextureFormat::R8G8B8A8_UNORM_SRGB);
  EXPECT_TRUE(targets[1].blend_state.enable_color_write_mask);
  EXPECT_EQ(targets[1].blend_state.color_write_mask, gpu::ColorComponent::R | gpu::ColorComponent::G | gpu::ColorComponent::B);
  EXPECT_EQ(loads, (std::vector<std::string>{"taa_resolve.frag/4/1", "taa_copy.frag/1/1"}));

  // Without every texture the step is skipped silently.
  passes.clear();
  in.motion_previous = {};
  EXPECT_FALSE(aa.taa_pass(in));
  EXPECT_TRUE(passes.empty());
}

TEST_F(AntiAliasing3DTest, MissingCopyShaderMakesBothEffectsUnavailableOnceEach) {
  testkit::LogCapture log;
  missing = {"taa_copy.frag"};
  AntiAliasing3D aa;
  aa.configure(config());
  TaaStepInput3D taa;
  taa.scene_color = taa.motion = taa.motion_previous = taa.history_previous = taa.history_current = {1, 1};
  FxaaStepInput3D fxaa;
  fxaa.scene_color = fxaa.intermediate = {1, 1};
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(aa.taa_pass(taa));
    EXPECT_FALSE(aa.fxaa_pass(fxaa));
  }
  EXPECT_TRUE(passes.empty());
  EXPECT_EQ(log.count("render3d.taa.unavailable"), 1);
  EXPECT_EQ(log.count("render3d.fxaa.unavailable"), 1);
  EXPECT_TRUE(aa.taa_failed());
  EXPECT_TRUE(aa.fxaa_failed());
}

TEST_F(AntiAliasing3DTest, FxaaDrawsTheIntermediateThenCopiesBack) {
  AntiAliasing3D aa;
  aa.configure(config());
  FxaaStepInput3D in;
  in.scene_color = {1, 1};
  in.intermediate = {2, 1};
  ASSERT_TRUE(aa.fxaa_pass(in));
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_STREQ(passes[0].name, "fxaa");
  EXPECT_EQ(passes[0].inputs[0].sampler, (gpu::Sampler{2, 1}));
  EXPECT_EQ(passes[0].target, in.intermediate);
  EXPECT_EQ(passes[0].load, gpu::LoadOp::DontCare);
  EXPECT_STREQ(passes[1].name, "fxaa.copy");
  EXPECT_EQ(passes[1].inputs[0].texture, in.intermediate);
  EXPECT_EQ(passes[1].target, in.scene_color);
  EXPECT_EQ(passes[1].load, gpu::LoadOp::Load);
  EXPECT_EQ(loads, (std::vector<std::string>{"fxaa.frag/1/1", "taa_copy.frag/1/1"}));
}

}  // namespace
}  // namespace game
