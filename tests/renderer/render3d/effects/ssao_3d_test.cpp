// The occlusion module on a real device: the denoise chain and its betas,
// the view-depth mips and dispatch sizes at the extremes of the viewport,
// the contact shadow without a sun, the prepass kept for the reflection
// alone, a texture that cannot be made, and the occlusion term over a
// known visibility for intensity and power. Then the `rendering.ssao`
// reader's findings.
#include "renderer/render3d/effects/ssao_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "assets/gpu_readback.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/render3d/effects/ssao_settings_reader.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using nlohmann::json;

// Drives one module through whole frames on a test device. A test calls configure() first and then
// frame() as often as it needs; the module keeps its textures and its warn-once state between
// frames.
class Ssao3DDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device_ = testkit::make_test_device(error);
    if (!device_) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    gpu::TextureCreateInfo white;
    white.usage = gpu::TextureUsage::Sampler;
    fallback_ = device_->create_texture(white);
  }
  // This also runs after SetUp skipped, when there is no device, hence the check. The module goes
  // first because its configuration refers to both the device and the fallback texture.
  void TearDown() override {
    module_.destroy();
    if (device_ && fallback_) device_->release_texture(fallback_);
  }
  // Everything but the pass count returns to its default. The copy in settings_ must match what
  // the module received, since frame() takes both the uniforms and the number of denoise calls
  // from it.
  void configure(int32_t blur_passes, uint32_t occlusion_scale = 1) {
    settings_ = {};
    settings_.blur_passes = blur_passes;
    SsaoConfig3D c;
    c.device = device_.get();
    c.fallback_texture = fallback_;
    c.compute_loader = [this](const std::string& stem, std::string& error) {
      return create_compute_pipeline(*device_, TAVRIC_BINARY_DIR "/shaders/", stem, error);
    };
    c.settings = settings_;
    c.depth_format = gpu::TextureFormat::D32_FLOAT;
    c.occlusion_scale = occlusion_scale;
    module_.configure(std::move(c));
  }
  // One frame through the module's steps in graph order; false when
  // prepare_frame refused it.
  bool frame(bool ao, bool contact, bool sun, bool reflection, uint32_t w, uint32_t h) {
    EnvironmentSettings env;
    env.ssao.enabled = ao;
    env.contact_shadow.enabled = contact;
    module_.begin_frame();
    // The passes below follow the switches returned here, not the requested flags: a contact
    // shadow asked for without a sun is not recorded.
    const ScreenEffectSwitches3D s = module_.choose_tier(env, sun, reflection);
    SsfxUniformInputs in;
    in.viewport_width = static_cast<float>(w);
    in.viewport_height = static_cast<float>(h);
    in.render_width = w;
    in.render_height = h;
    in.projection = Mat4d::clip_correction(false, true, true) * Mat4d::perspective(60.0, 1.0, 0.1, 100.0);
    in.settings = settings_;
    in.ao_intensity = ao_intensity_;
    in.ao_power = ao_power_;
    in.sun_present = sun;
    in.ao_active = s.occlusion != 0;
    // The module's textures are sized here, so this comes before any pass or fill. On a refusal no
    // command buffer has been acquired yet, and returning early leaves nothing to submit.
    if (!module_.prepare_frame(w, h, {0, 0, static_cast<float>(w), static_cast<float>(h)}, make_ssfx_uniforms(in))) {
      return false;
    }
    PrepassResult3D prepass;
    // No scene is drawn. The module is told that the prepass ran, and its targets hold defined
    // contents only when fill_prepass_ clears them; the other tests look at state and sizes, not
    // at pixels.
    prepass.ran = true;
    module_.set_frame_inputs(prepass);
    gpu::CommandBuffer* cb = device_->acquire_command_buffer();
    if (fill_prepass_) fill_prepass_(cb);
    module_.pass_depth_mips(cb);
    if (s.contact_shadow) module_.pass_contact_shadow(cb);
    if (s.occlusion) {
      module_.pass_gtao(cb);
      // Passes must be recorded with rising indices from 0. A setting of 0 still gives one pass,
      // because the last pass is what fills the result texture.
      for (int32_t i = 0; i < denoise_pass_count(settings_.blur_passes); ++i) module_.pass_denoise(cb, i);
    }
    // Waiting here lets a test read a texture back, or resize and release it in the next frame,
    // without the GPU still working on it.
    gpu::Fence fence = device_->submit_and_acquire_fence(cb);
    EXPECT_TRUE(device_->wait_for_fences(true, &fence, 1));
    device_->release_fence(fence);
    return true;
  }
  json stats() const {
    std::ostringstream out;
    module_.write_stats(out);
    return json::parse("{\"x\":0" + out.str() + "}");
  }

  std::unique_ptr<gpu::Device> device_;
  gpu::Texture fallback_{};
  Render3DSettings::Ssao settings_{};
  float ao_intensity_ = 1.0f;
  float ao_power_ = 2.2f;
  // Draws the prepass targets before the chain reads them.
  std::function<void(gpu::CommandBuffer*)> fill_prepass_;
  // Declared after device_, so it is destroyed before the device that its configuration points to.
  Ssao3D module_;
};

// The raw visibility V is measured first, then each case is compared with clamp(1 - intensity * (1
// - V)) raised to the power. With V = 0.9, intensity 2 and power 1.5 that is 0.8 to the 1.5, about
// 0.72.
TEST_F(Ssao3DDevice, TheOcclusionTermFollowsIntensityAndPowerOverTheVisibility) {
  // A flat wall 0.5 m ahead whose normal leans 70 degrees off the view:
  // its own plane hides part of the hemisphere, the same at every pixel.
  fill_prepass_ = [this](gpu::CommandBuffer* cb) {
    // The normal is stored as n * 0.5 + 0.5. For 70 degrees x is 0.94 and is stored as 0.97, y is
    // 0 and stored as 0.5, z is 0.34 and stored as 0.67.
    const double lean = 70.0 * 3.14159265358979 / 180.0;
    gpu::ColorTargetInfo normal;
    normal.texture = module_.own_texture(Ssao3D::kNormalRoughness);
    normal.load_op = gpu::LoadOp::Clear;
    normal.store_op = gpu::StoreOp::Store;
    normal.clear_color = {static_cast<float>(std::sin(lean) * 0.5 + 0.5), 0.5f,
                          static_cast<float>(std::cos(lean) * 0.5 + 0.5), 1.0f};
    gpu::DepthStencilTargetInfo depth;
    depth.texture = module_.own_texture(Ssao3D::kDepth);
    // The value is near / distance = 0.1 / 0.5, close enough with the far plane at 100 m. It
    // depends on the projection in frame(), so a new near plane there needs a new value here.
    depth.clear_depth = 0.2f;  // reversed depth: 0.5 m for a 0.1 m near plane
    depth.load_op = gpu::LoadOp::Clear;
    depth.store_op = gpu::StoreOp::Store;
    gpu::end_render_pass(gpu::begin_render_pass(cb, &normal, 1, &depth));
  };
  const uint32_t size = 32;
  // One denoise pass: it reads the raw term and leaves it as GTAO wrote it.
  configure(0);
  // The visibility itself: intensity 1, power 1.
  const auto term = [&](float intensity, float power) {
    ao_intensity_ = intensity;
    ao_power_ = power;
    EXPECT_TRUE(frame(true, false, false, false, size, size));
    const std::vector<uint8_t> t = testkit::read_level(*device_, module_.own_texture(Ssao3D::kTerm0), size, size, 0, 0, 1);
    // The term has one byte per texel, and the centre is byte 16 * 32 + 16 = 528. A failed
    // readback gives 0, which the lower bound on the visibility then catches.
    return t.empty() ? 0.0 : t[(size / 2) * size + size / 2] / 255.0;
  };
  const double visibility = term(1.0f, 1.0f);
  // The cases need a visibility strictly between the ends: at 1 every intensity and power would
  // give 1, and the comparison would prove nothing.
  ASSERT_GT(visibility, 0.3);
  ASSERT_LT(visibility, 0.97) << "the leaning wall occludes part of the hemisphere";
  struct Case {
    float intensity, power;
  };
  for (const Case& c : {Case{1.0f, 2.2f}, Case{2.0f, 1.0f}, Case{2.0f, 1.5f}, Case{0.5f, 3.0f}, Case{8.0f, 0.5f},
                        Case{0.0f, 2.0f}}) {
    SCOPED_TRACE(testing::Message() << "intensity " << c.intensity << " power " << c.power);
    // The clamp comes before the power, since a negative base with a fractional exponent is NaN.
    // At intensity 8 any visibility up to 0.875 ends at 0; at intensity 0 the term is 1 whatever
    // the visibility.
    const double expected = std::pow(std::clamp(1.0 - c.intensity * (1.0 - visibility), 0.0, 1.0), c.power);
    // The tolerance is about five steps of the 8-bit term. The measured visibility is rounded to
    // such a step too, and a high intensity multiplies that error.
    EXPECT_NEAR(term(c.intensity, c.power), expected, 0.02) << "visibility " << visibility;
  }
}

TEST_F(Ssao3DDevice, TheDenoiseChainRunsItsPassesWithTheirBetas) {
  struct Case {
    int32_t blur_passes;
    std::vector<float> betas;
  };
  // The last pass has beta 1.2 and each one before it a fifth of that, 0.24. Without blur passes
  // the single remaining pass takes 10000 instead.
  const Case cases[] = {{0, {10000.0f}}, {2, {0.24f, 1.2f}}, {6, {0.24f, 0.24f, 0.24f, 0.24f, 0.24f, 1.2f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blur_passes);
    configure(c.blur_passes);
    ASSERT_TRUE(frame(true, false, false, false, 40, 24));
    EXPECT_EQ(module_.denoise_ran(), static_cast<int32_t>(c.betas.size()));
    for (size_t i = 0; i < c.betas.size(); ++i) EXPECT_FLOAT_EQ(module_.denoise_beta(static_cast<int32_t>(i)), c.betas[i]);
    // The chain ends in the same texture for one, two or six passes, so a reader of the result
    // need not know the pass count.
    EXPECT_EQ(module_.result_texture(), module_.own_texture(Ssao3D::kResult));
    const json s = stats();
    EXPECT_EQ(s["ssao"]["denoise_ran"], c.betas.size());
    EXPECT_EQ(s["ssao"]["blur_passes"], c.blur_passes);
    EXPECT_EQ(s["ssao"]["active"], true);
    EXPECT_EQ(s["ssao"]["algorithm"], "gtao");
  }
}

TEST_F(Ssao3DDevice, APassOutOfOrderRecordsNothingAndLeavesNoResult) {
  configure(2);
  ASSERT_TRUE(frame(true, false, false, false, 16, 16));
  gpu::CommandBuffer* cb = device_->acquire_command_buffer();
  // This frame's chain already ran: pass 0 again is out of order.
  EXPECT_FALSE(module_.pass_denoise(cb, 0));
  gpu::Fence fence = device_->submit_and_acquire_fence(cb);
  EXPECT_TRUE(device_->wait_for_fences(true, &fence, 1));
  device_->release_fence(fence);
  // A new frame drops the result at once, so a frame whose chain never runs cannot hand out the
  // previous frame's occlusion.
  module_.begin_frame();
  EXPECT_FALSE(static_cast<bool>(module_.result_texture()));
}

TEST_F(Ssao3DDevice, ViewDepthMipsAndDispatchSidesFollowTheViewport) {
  configure(2);
  // A single texel has only one mip, yet the pass still binds five. The missing levels fall back
  // to mip 0 so that every binding names a level that exists.
  ASSERT_TRUE(frame(true, true, true, false, 1, 1));
  EXPECT_EQ(module_.view_depth_mips(), 1u);
  EXPECT_EQ(module_.depth_mip_bindings(), (std::array<uint32_t, 5>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(static_cast<bool>(module_.result_texture()));

  ASSERT_TRUE(frame(true, true, true, false, 1920, 1080));
  EXPECT_EQ(module_.view_depth_mips(), 5u);
  EXPECT_EQ(module_.depth_mip_bindings(), (std::array<uint32_t, 5>{0, 1, 2, 3, 4}));
  // Group counts round up so that the edge is covered. Index 0 works in blocks of 16 texels: 1920
  // / 16 = 120 and 1080 / 16 = 67.5, so 68. The others use 8, giving 240 and 135.
  EXPECT_EQ(module_.last_groups(0), (std::array<uint32_t, 2>{120, 68}));
  EXPECT_EQ(module_.last_groups(1), (std::array<uint32_t, 2>{240, 135}));
  EXPECT_EQ(module_.last_groups(2), (std::array<uint32_t, 2>{240, 135}));
  EXPECT_EQ(module_.last_groups(3), (std::array<uint32_t, 2>{240, 135}));
  const json s = stats();
  EXPECT_EQ(s["prepass"]["w"], 1920);
  EXPECT_EQ(s["prepass"]["work"], json::array({1920, 1080}));
  EXPECT_EQ(s["contact_shadow"]["active"], true);
}

// A term at half size is worked out and blurred once per term texel; the
// last denoise pass writes each texel to the four result pixels it covers.
TEST_F(Ssao3DDevice, AHalfSizeTermIsDenoisedOncePerTermTexel) {
  configure(1, 2);
  ASSERT_TRUE(frame(true, false, true, false, 1920, 1080));
  // The term is 960 by 540, and in groups of 8 that is 120 by 67.5, rounded up to 68. A denoise
  // over the full-size result would need 240 by 135.
  EXPECT_EQ(module_.last_groups(2), (std::array<uint32_t, 2>{120, 68}));  // the term
  EXPECT_EQ(module_.last_groups(3), (std::array<uint32_t, 2>{120, 68}));  // its denoise
  EXPECT_TRUE(static_cast<bool>(module_.result_texture()));
  EXPECT_EQ(stats()["ssao"]["term"], json::array({960, 540}));
}

TEST_F(Ssao3DDevice, ContactShadowWithoutASunWarnsOnceAndLeavesTheOcclusionOn) {
  testkit::LogCapture log;
  configure(2);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(frame(true, true, false, false, 32, 32));
    EXPECT_TRUE(module_.ao_active());
    EXPECT_FALSE(module_.contact_active());
    // The module has one reason for all its effects, so it can be set while the occlusion is
    // active. The stats put it in the contact shadow's section.
    EXPECT_STREQ(module_.reason(), "no_sun");
  }
  EXPECT_EQ(log.count("render3d.contact_shadow.no_light"), 1);
  const json s = stats();
  EXPECT_EQ(s["contact_shadow"]["enabled"], true);
  EXPECT_EQ(s["contact_shadow"]["active"], false);
  EXPECT_EQ(s["contact_shadow"]["reason"], "no_sun");
  EXPECT_EQ(s["ssao"]["active"], true);
  // An effect that is requested but cannot run gets no texture.
  EXPECT_FALSE(static_cast<bool>(module_.own_texture(Ssao3D::kContact)));
  // A new configuration warns again.
  configure(2);
  ASSERT_TRUE(frame(true, true, false, false, 32, 32));
  // The log counts over the whole test: one line from the first three frames and one after
  // configure() cleared the latch.
  EXPECT_EQ(log.count("render3d.contact_shadow.no_light"), 2);
}

TEST_F(Ssao3DDevice, TheReflectionAloneKeepsOnlyThePrepassTargets) {
  configure(2);
  // The occlusion runs first so that its textures exist. Their absence after the next frame then
  // shows that they were released, not merely never made.
  ASSERT_TRUE(frame(true, false, false, false, 32, 32));
  ASSERT_TRUE(static_cast<bool>(module_.own_texture(Ssao3D::kTerm0)));
  ASSERT_TRUE(frame(false, false, false, true, 32, 32));
  EXPECT_TRUE(static_cast<bool>(module_.prepass_depth()));
  EXPECT_TRUE(static_cast<bool>(module_.prepass_normal_roughness()));
  for (Ssao3D::Tex t : {Ssao3D::kViewDepth, Ssao3D::kEdges, Ssao3D::kTerm0, Ssao3D::kTerm1, Ssao3D::kResult,
                        Ssao3D::kContact}) {
    EXPECT_FALSE(static_cast<bool>(module_.own_texture(t))) << int(t);
  }
  EXPECT_FALSE(static_cast<bool>(module_.result_texture()));
  const json s = stats();
  EXPECT_EQ(s["ssao"]["enabled"], false);
  EXPECT_EQ(s["contact_shadow"]["enabled"], false);
  // Nothing requested at all: every texture goes.
  EXPECT_FALSE(frame(false, false, false, false, 32, 32));
  EXPECT_FALSE(static_cast<bool>(module_.prepass_depth()));
}

TEST_F(Ssao3DDevice, ATextureThatCannotBeMadeLatchesTheModuleWithItsName) {
  testkit::LogCapture log;
  configure(2);
  // No device makes a texture this wide.
  EXPECT_FALSE(frame(true, false, false, false, 1u << 20, 4));
  std::vector<json> lines;
  for (const std::string& m : log.messages()) {
    if (m.find("render3d.ssfx.unavailable") != std::string::npos) lines.push_back(json::parse(m));
  }
  // Creation stops at the first texture that fails, the prepass depth, so one line is logged and
  // not one per texture.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["what"], "prepass3d.depth");
  EXPECT_NE(lines[0]["fix"].get<std::string>().find("(.comp, CMakeLists.txt compile_hlsl_compute_shader)"),
            std::string::npos)
      << lines[0]["fix"];
  // A search limited to position 0 is a starts-with test; the rest of the detail comes from the
  // device and is not fixed.
  EXPECT_EQ(lines[0]["detail"].get<std::string>().rfind("CreateGPUTexture: ", 0), 0u);
  EXPECT_STREQ(module_.reason(), "unavailable");
  // Latched: a good size stays off without a second line.
  EXPECT_FALSE(frame(true, false, false, false, 32, 32));
  EXPECT_EQ(log.count("render3d.ssfx.unavailable"), 1);
}

// This needs no device, so it runs where the fixture's tests are skipped. A sun and a reflection
// are both offered, which leaves the empty configuration as the only cause for everything being
// off.
TEST(Ssao3D, WithoutADepthFormatEveryEffectIsOffAsUnavailable) {
  testkit::LogCapture log;
  Ssao3D module;
  module.configure({});
  EnvironmentSettings env;
  env.ssao.enabled = true;
  for (int i = 0; i < 2; ++i) {
    module.begin_frame();
    EXPECT_FALSE(module.choose_tier(env, true, true).any());
    EXPECT_STREQ(module.reason(), "unavailable");
  }
  EXPECT_EQ(log.count("\"what\":\"depth\""), 1);
}

// ---- the rendering.ssao reader ------------------------------------------------------

struct ReaderCase {
  const char* name;
  const char* rendering;
  // The one finding (code, key, message), or none when code is empty.
  const char* code;
  const char* key;
  const char* message;
};

// One bad key discards the whole section, valid keys included: the "half_size" case also sets
// quality "low" and three passes, yet ends with 2 and 2. Types go by the JSON kind, so 2.0 is
// refused as a pass count although its value is whole.
TEST(SsaoSettingsReader, EachFindingKeepsTheDefaults) {
  const ReaderCase cases[] = {
      {"absent", "{}", "", "", ""},
      {"good", R"({"ssao":{"quality":"ultra","blur_passes":0,"fadeout_from":5,"fadeout_to":6}})", "", "", ""},
      {"not_object", R"({"ssao":3})", "project.rendering.type", "rendering.ssao", "'rendering.ssao' must be an object"},
      {"wrong_case", R"({"ssao":{"quality":"Medium"}})", "project.rendering.range", "rendering.ssao.quality",
       "'rendering.ssao.quality' is \"Medium\": expected \"very_low\", \"low\", \"medium\", \"high\" or \"ultra\""},
      {"number_quality", R"({"ssao":{"quality":3}})", "project.rendering.type", "rendering.ssao.quality",
       "'rendering.ssao.quality' is 3: expected \"very_low\", \"low\", \"medium\", \"high\" or \"ultra\""},
      {"fraction", R"({"ssao":{"blur_passes":2.0}})", "project.rendering.type", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' must be an integer (denoise passes)"},
      {"seven", R"({"ssao":{"blur_passes":7}})", "project.rendering.range", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' is 7: expected [0, 6]"},
      {"negative", R"({"ssao":{"blur_passes":-1}})", "project.rendering.range", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' is -1: expected [0, 6]"},
      {"equal_fade", R"({"ssao":{"fadeout_from":300,"fadeout_to":300}})", "project.rendering.range",
       "rendering.ssao.fadeout_to", "'rendering.ssao.fadeout_to' (300) must be beyond 'fadeout_from' (300)"},
      {"negative_from", R"({"ssao":{"fadeout_from":-5,"fadeout_to":1}})", "project.rendering.range",
       "rendering.ssao.fadeout_from", "'rendering.ssao.fadeout_from' is -5: expected [0, 1000000] (m)"},
      {"text_distance", R"({"ssao":{"fadeout_to":"far"}})", "project.rendering.type", "rendering.ssao.fadeout_to",
       "'rendering.ssao.fadeout_to' must be a number (m)"},
      {"half_size", R"({"ssao":{"half_size":true,"quality":"low","blur_passes":3}})", "project.rendering.unknown_key",
       "rendering.ssao.half_size",
       "'rendering.ssao.half_size' is not an SSAO setting (godot's ASSAO setting; Tavric's GTAO runs at full "
       "resolution)"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Render3DSettings::Ssao s;
    // Zero differs from the default of 2, so a reader that returned early without resetting the
    // settings would fail the quality check below.
    s.quality = 0;  // the reader starts from the defaults
    ConfigDiagnostics d;
    const bool ok = read_ssao_settings(json::parse(c.rendering), s, d);
    if (c.code[0] == '\0') {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(d.empty());
      continue;
    }
    EXPECT_FALSE(ok);
    // This must stop the test when it fails, because the next lines index the first finding.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].code, c.code);
    EXPECT_EQ(d[0].key, c.key);
    EXPECT_EQ(d[0].message, c.message);
    EXPECT_EQ(s.quality, 2);
    EXPECT_EQ(s.blur_passes, 2);
    EXPECT_FLOAT_EQ(s.fade_out_from, 50.0f);
    EXPECT_FLOAT_EQ(s.fade_out_to, 300.0f);
  }
  Render3DSettings::Ssao s;
  ConfigDiagnostics d;
  // Index 1 is the "good" case, so the table's order matters here. Quality is stored as its place
  // in the list from "very_low" = 0, which makes "ultra" 4, and a fade from 5 to 6 passes because
  // the end lies beyond the start.
  ASSERT_TRUE(read_ssao_settings(json::parse(cases[1].rendering), s, d));
  EXPECT_EQ(s.quality, 4);
  EXPECT_EQ(s.blur_passes, 0);
  EXPECT_FLOAT_EQ(s.fade_out_to, 6.0f);
}

}  // namespace
}  // namespace game
