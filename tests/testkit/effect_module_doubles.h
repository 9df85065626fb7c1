/*
 * Four doubles override the occlusion, reflection, fog and water module interfaces, and a shared
 * base class does their logging and fake textures. A test sets the public fields and then hands
 * the double to the code it drives. The passes go through step(), so doubles given the same
 * StepLog leave one list in call order across modules. Texture getters go through fake() with a
 * number range per module (1 and 2, from 10, from 20, from 30, and 40), which lets a handle be
 * traced back to its module and slot. The log is borrowed and must outlive the last pass.
 */
#pragma once
// Recording doubles of the 3D effect modules: each answers the flags and
// texture sizes a test gives it and writes the steps it is asked to run
// into a shared log ("ssao.denoise[1]", "water.copy", ...). Textures are
// made-up handles numbered from `texture_base` (so a test can tell which
// texture a resource got), or all null with a base of 0, which a renderer
// on a real device can be handed safely.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/render3d/lighting/fog_water_modules_3d.h"
#include "renderer/render3d/screen_effects_3d.h"

namespace testkit {

using StepLog = std::vector<std::string>;

// A second base beside the module interface, so one object can be passed as the module while the
// test reads last_command_buffer from it.
class EffectDouble {
 public:
  explicit EffectDouble(StepLog* log, uint32_t texture_base) : log_(log), base_(texture_base) {}
  // With a base of 100, fake(2) is handle 102. With a base of 0 the number is ignored and a
  // default Texture comes back, so slots can't be told apart.
  game::gpu::Texture fake(uint32_t n) const {
    return base_ == 0 ? game::gpu::Texture{} : game::gpu::Texture{base_ + n, 1};
  }
  // The command buffer the last step was handed.
  game::gpu::CommandBuffer* last_command_buffer = nullptr;

 protected:
  // Logs before it returns the given result, so a step told to fail still shows up in the log.
  // Without a log the command buffer is still remembered.
  bool step(const std::string& name, game::gpu::CommandBuffer* cb, bool ok = true) {
    last_command_buffer = cb;
    if (log_ != nullptr) log_->push_back(name);
    return ok;
  }
  // Not owned; null means that steps are not logged.
  StepLog* log_;
  uint32_t base_;
};

class RecordingOcclusion : public game::OcclusionModule3D, public EffectDouble {
 public:
  explicit RecordingOcclusion(StepLog* log = nullptr, uint32_t texture_base = 0) : EffectDouble(log, texture_base) {}
  game::ScreenEffectSwitches3D choose_tier(const game::EnvironmentSettings&, bool, bool reflection_wanted) override {
    // Works on a copy, so a reflection forced on for this call does not stick in `switches`. The
    // request can only turn reflection on: when it is false, the test's own value stands.
    game::ScreenEffectSwitches3D s = switches;
    if (reflection_wanted) s.reflection = 1;
    return s;
  }
  bool declare_resources(uint32_t, uint32_t, const std::array<float, 4>&, const game::SsfxUniforms&) override {
    return true;
  }
  game::gpu::Texture prepass_depth() const override { return fake(1); }
  game::gpu::TextureFormat prepass_depth_format() const override { return game::gpu::TextureFormat::D32_FLOAT; }
  game::gpu::Texture prepass_normal_roughness() const override { return fake(2); }
  void set_frame_inputs(const game::PrepassResult3D&) override {}
  game::gpu::Texture texture(game::OcclusionTexture3D which) const override {
    // The enumerator's value is the slot, so value 3 is fake(13). The gap after the prepass
    // numbers 1 and 2 keeps the two groups apart.
    return fake(10 + static_cast<uint32_t>(which));
  }
  // Read at each call, so a test may change `resolution` between frames.
  std::array<uint32_t, 2> effect_resolution() const override { return resolution; }
  bool pass_depth_mips(game::gpu::CommandBuffer* cb) override { return step("ssfx.depth_mips", cb); }
  bool pass_contact_shadow(game::gpu::CommandBuffer* cb) override { return step("contact_shadow", cb); }
  bool pass_gtao(game::gpu::CommandBuffer* cb) override { return step("ssao.gtao", cb); }
  bool pass_denoise(game::gpu::CommandBuffer* cb, int32_t i) override {
    // The index goes into the name, which lets a test check both how many iterations ran and their
    // order.
    return step("ssao.denoise[" + std::to_string(i) + "]", cb);
  }

  game::ScreenEffectSwitches3D switches{};  // what the tier choice answers
  std::array<uint32_t, 2> resolution{40, 30};
};

class RecordingReflection : public game::ReflectionModule3D, public EffectDouble {
 public:
  explicit RecordingReflection(StepLog* log = nullptr, uint32_t texture_base = 0) : EffectDouble(log, texture_base) {}
  // The environment is not looked at; the test decides through `wanted`.
  bool choose_tier(const game::EnvironmentSettings&) override { return wanted; }
  void drop_without_prepass() override {}
  bool prepare_frame(const game::ReflectionFrameInputs3D&) override { return true; }
  game::EffectTexture3D texture(game::ReflectionTexture3D which) const override {
    // One index picks both the handle and the size, so the enumerator must be below 7. Value 4
    // gives fake(24) with 48 x 24. Sizes are reported even when the handles are null.
    const auto i = static_cast<size_t>(which);
    return {fake(20 + static_cast<uint32_t>(i)), sizes[i][0], sizes[i][1]};
  }
  bool pass_hiz(game::gpu::CommandBuffer* cb) override { return step("ssr.hiz", cb); }
  bool pass_trace(game::gpu::CommandBuffer* cb) override { return step("ssr.trace", cb); }
  bool pass_mips(game::gpu::CommandBuffer* cb) override { return step("ssr.mips", cb); }
  bool pass_resolve(game::gpu::CommandBuffer* cb) override { return step("ssr.resolve", cb); }
  bool pass_capture(game::gpu::CommandBuffer* cb, game::gpu::Texture scene) override {
    // Kept so that a test can check which scene texture the capture was given.
    captured_from = scene;
    return step("ssr.capture", cb);
  }

  bool wanted = true;
  // hiz0, hiz1, chain0, chain1, aux, history, result
  std::array<std::array<uint32_t, 2>, 7> sizes{{{64, 32}, {32, 16}, {64, 32}, {64, 32}, {48, 24}, {7, 7}, {0, 0}}};
  game::gpu::Texture captured_from{};
};

class RecordingFog : public game::VolumetricFogModule3D, public EffectDouble {
 public:
  explicit RecordingFog(StepLog* log = nullptr, uint32_t texture_base = 0) : EffectDouble(log, texture_base) {}
  // Zero width turns the fog down even when `on` is set; the height is not checked.
  bool begin(uint32_t width, uint32_t) override { return on && width > 0; }
  game::gpu::Texture volume(game::FogVolume3D which) const override {
    return fake(30 + static_cast<uint32_t>(which));
  }
  // A fixed 160 x 90 grid, whatever size begin() was given.
  uint32_t grid_width() const override { return 160; }
  uint32_t grid_height() const override { return 90; }
  bool density_pass(game::gpu::CommandBuffer* cb) override { return step("volfog.density", cb); }
  bool filter_pass(game::gpu::CommandBuffer* cb, int32_t i) override {
    return step("volfog.filter[" + std::to_string(i) + "]", cb);
  }
  bool integrate_pass(game::gpu::CommandBuffer* cb) override { return step("volfog.integrate", cb); }

  bool on = true;
};

class RecordingWater : public game::WaterModule3D, public EffectDouble {
 public:
  explicit RecordingWater(StepLog* log = nullptr, uint32_t texture_base = 0) : EffectDouble(log, texture_base) {}
  bool begin(uint32_t width, uint32_t) override { return on && width > 0; }
  game::gpu::Texture copy_texture() const override { return fake(40); }
  // With copy_ok false the copy is logged and then reported as failed, so a test can follow what
  // the caller does next.
  bool pass_copy(game::gpu::CommandBuffer* cb, game::gpu::Texture) override { return step("water.copy", cb, copy_ok); }
  bool pass_water(game::gpu::CommandBuffer* cb, game::gpu::Texture) override {
    // Draws are added only when the pass is going to succeed; a failing pass is logged but leaves
    // the counter alone.
    if (water_ok && draw_counter != nullptr) *draw_counter += draws;
    return step("scene3d.water", cb, water_ok);
  }

  bool on = true;
  bool copy_ok = true;
  bool water_ok = true;
  // The draws the water pass adds to this counter when it runs.
  uint64_t* draw_counter = nullptr;
  // Has no effect while draw_counter is null.
  uint64_t draws = 0;
};

}  // namespace testkit
