// What the screen-space effects give up on a CPU device: only a software
// device whose run allows it reduces anything; each cap lowers a setting
// above it and leaves one at or below it, the occlusion's quality stays; the environment variable keeps
// the full effects; the render-caps object names what was chosen.
#include "renderer/render3d/effects/cpu_device_effects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace game {
namespace {

TEST(CpuDeviceEffectsTest, OnlyASoftwareDeviceWhoseRunAllowsItIsReduced) {
  EXPECT_TRUE(choose_cpu_device_effects(true, true).reduced);
  EXPECT_FALSE(choose_cpu_device_effects(true, false).reduced);
  EXPECT_FALSE(choose_cpu_device_effects(false, true).reduced);
  EXPECT_FALSE(choose_cpu_device_effects(false, false).reduced);
}

TEST(CpuDeviceEffectsTest, EachCapLowersOnlyWhatLiesAboveIt) {
  const CpuDeviceEffects cpu = choose_cpu_device_effects(true, true);
  const CpuDeviceEffects gpu = choose_cpu_device_effects(false, true);
  struct Case {
    uint8_t quality;
    int32_t blur;
    uint8_t want_quality;
    int32_t want_blur;
  };
  // The quality stays; more than one denoise pass drops to one.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{2, 2, 2, 1}, Case{4, 6, 4, 1}}) {
    Render3DSettings::Ssao in;
    in.quality = c.quality;
    in.blur_passes = c.blur;
    in.fade_out_from = 7.0f;
    in.fade_out_to = 9.0f;
    const Render3DSettings::Ssao out = reduce_ssao_settings(cpu, in);
    EXPECT_EQ(out.quality, c.want_quality) << int(c.quality);
    EXPECT_EQ(out.blur_passes, c.want_blur) << c.blur;
    EXPECT_EQ(out.fade_out_from, 7.0f);
    EXPECT_EQ(out.fade_out_to, 9.0f);
    const Render3DSettings::Ssao kept = reduce_ssao_settings(gpu, in);
    EXPECT_EQ(kept.quality, c.quality);
    EXPECT_EQ(kept.blur_passes, c.blur);
  }
  EXPECT_EQ(reduce_ssr_max_steps(cpu, 64), 16);
  EXPECT_EQ(reduce_ssr_max_steps(cpu, 17), 16);
  EXPECT_EQ(reduce_ssr_max_steps(cpu, 16), 16);
  EXPECT_EQ(reduce_ssr_max_steps(cpu, 8), 8);
  EXPECT_EQ(reduce_ssr_max_steps(gpu, 64), 64);
  EXPECT_EQ(reduce_contact_steps(cpu, 16.0f), 8.0f);
  EXPECT_EQ(reduce_contact_steps(cpu, 4.0f), 4.0f);
  EXPECT_EQ(reduce_contact_steps(gpu, 16.0f), 16.0f);
}

TEST(CpuDeviceEffectsTest, TheEnvironmentVariableKeepsTheFullEffects) {
  ::unsetenv(kFullEffectsEnv);
  EXPECT_TRUE(cpu_effect_reductions_allowed_by_env());
  ::setenv(kFullEffectsEnv, "0", 1);
  EXPECT_TRUE(cpu_effect_reductions_allowed_by_env());
  ::setenv(kFullEffectsEnv, "1", 1);
  EXPECT_FALSE(cpu_effect_reductions_allowed_by_env());
  ::unsetenv(kFullEffectsEnv);
}

TEST(CpuDeviceEffectsTest, TheRenderCapsObjectNamesTheChoice) {
  const nlohmann::json reduced = nlohmann::json::parse(cpu_device_effects_json(choose_cpu_device_effects(true, true)));
  EXPECT_EQ(reduced, nlohmann::json::parse(R"({"reduced":true,"ssao_term_scale":2,"ssao_blur_passes_max":1,
      "contact_shadow_steps_max":8,"ssr_max_steps_max":16,"ssr_march":"strided","procedural_sky_from_image":true,
      "reason":"software_rasteriser"})"));
  const nlohmann::json full = nlohmann::json::parse(cpu_device_effects_json(choose_cpu_device_effects(false, true)));
  EXPECT_EQ(full, nlohmann::json::parse(R"({"reduced":false,"reason":null})"));
}

}  // namespace
}  // namespace game
