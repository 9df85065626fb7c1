#pragma once
// What the 3D renderer's depth and normal prepass and the frame graph need
// of the screen-space effect modules: the occlusion module's tier choice,
// its textures, frame inputs and steps, and the reflection module's frame
// set-up, textures and steps. The renderer holds them by pointer; without a
// module every switch stays off and a stand-in answers for it.
#include <array>
#include <cstdint>

#include "core/math/mat4.h"
#include "core/math/transform3d.h"
#include "gpu/types.h"
#include "renderer/render3d/effects/ssfx_uniforms.h"
#include "renderer/render3d/environment_settings.h"

namespace game {

// The frame's three screen-space switches.
struct ScreenEffectSwitches3D {
  uint8_t occlusion = 0;
  uint8_t contact_shadow = 0;
  uint8_t reflection = 0;
  bool any() const { return occlusion != 0 || contact_shadow != 0 || reflection != 0; }
};

// A module-owned texture with the size the module made it (0 x 0 while absent).
struct EffectTexture3D {
  gpu::Texture texture{};
  uint32_t width = 0;
  uint32_t height = 0;
};

// The occlusion module's own textures besides the two prepass ones.
enum class OcclusionTexture3D : uint8_t {
  ViewDepth = 0,      // R32_FLOAT with its mips, effect resolution
  ContactShadow = 1,  // R8G8B8A8_UNORM, scene size
  Edges = 2,          // R8_UNORM, effect resolution
  Term0 = 3,          // R8_UNORM, effect resolution
  Term1 = 4,
  Result = 5,  // R8G8B8A8_UNORM, scene size
};

// The reflection module's textures.
enum class ReflectionTexture3D : uint8_t {
  Hiz0 = 0,  // R32_FLOAT
  Hiz1 = 1,
  Chain0 = 2,  // R16G16B16A16_FLOAT
  Chain1 = 3,
  Aux = 4,      // R8G8B8A8_UNORM
  History = 5,  // R16G16B16A16_FLOAT, the size of Aux
  Result = 6,   // R16G16B16A16_FLOAT, scene size
};

// What the prepass drew, for the occlusion passes.
struct PrepassResult3D {
  bool ran = false;
  uint32_t draws = 0;
  uint32_t skinned = 0;
  uint32_t alpha_tested = 0;
  uint32_t instanced = 0;
  uint32_t instances = 0;
  uint32_t thin_occluders = 0;
};

class OcclusionModule3D {
 public:
  virtual ~OcclusionModule3D() = default;
  virtual ScreenEffectSwitches3D choose_tier(const EnvironmentSettings& environment, bool has_directional,
                                             bool reflection_wanted) = 0;
  // Creates or keeps the prepass depth and normal-roughness textures and the
  // effects' own resources for this size; false on failure.
  virtual bool declare_resources(uint32_t width, uint32_t height, const std::array<float, 4>& viewport,
                                 const SsfxUniforms& parameters) = 0;
  virtual gpu::Texture prepass_depth() const = 0;
  virtual gpu::TextureFormat prepass_depth_format() const = 0;
  virtual gpu::Texture prepass_normal_roughness() const = 0;
  virtual void set_frame_inputs(const PrepassResult3D& result) = 0;

  // ---- the frame graph's side ------------------------------------------------
  virtual gpu::Texture texture(OcclusionTexture3D which) const = 0;
  // The width and height of the view depth, edges and AO terms.
  virtual std::array<uint32_t, 2> effect_resolution() const = 0;
  // The frame's steps, each false (outputs left as they were, logged by the
  // module) when it did not run.
  virtual bool pass_depth_mips(gpu::CommandBuffer* cb) = 0;
  virtual bool pass_contact_shadow(gpu::CommandBuffer* cb) = 0;
  virtual bool pass_gtao(gpu::CommandBuffer* cb) = 0;
  // Denoise pass `index` of the frame's chain, run in index order.
  virtual bool pass_denoise(gpu::CommandBuffer* cb, int32_t index) = 0;
  // What the colour pass samples this frame (r ambient occlusion, g the
  // sun's contact shadow), or null when the steps did not all run.
  virtual gpu::Texture result_texture() const { return {}; }
};

// What the reflection's frame set-up receives: the render target's size, the
// viewport, the occlusion module's work size and prepass textures, the
// effects' projection (reversed depth in [0, 1], no y flip), the camera's
// world transform and its view-projection.
struct ReflectionFrameInputs3D {
  uint32_t render_width = 0, render_height = 0;
  std::array<float, 4> viewport{};
  uint32_t work_width = 0, work_height = 0;
  gpu::Texture prepass_depth{};
  gpu::Texture prepass_normal_roughness{};
  Mat4d projection{};
  Transform3D camera{};
  Mat4d view_projection{};
};

class ReflectionModule3D {
 public:
  virtual ~ReflectionModule3D() = default;
  virtual bool choose_tier(const EnvironmentSettings& environment) = 0;
  // Off for this frame with the reason "unavailable", without a line of its
  // own: the prepass it reads is not kept.
  virtual void drop_without_prepass() = 0;
  // Prepares the reflection passes for the frame; false when they cannot
  // run. Zero sizes release what the module keeps for the frame.
  virtual bool prepare_frame(const ReflectionFrameInputs3D& inputs) = 0;
  // The next frame traces without last frame's picture.
  virtual void request_history_reset() {}

  // ---- the frame graph's side ------------------------------------------------
  virtual EffectTexture3D texture(ReflectionTexture3D which) const = 0;
  // The trace chain, each step only after the one before ran this frame.
  virtual bool pass_hiz(gpu::CommandBuffer* cb) = 0;
  virtual bool pass_trace(gpu::CommandBuffer* cb) = 0;
  virtual bool pass_mips(gpu::CommandBuffer* cb) = 0;
  virtual bool pass_resolve(gpu::CommandBuffer* cb) = 0;
  // Copies the finished scene colour into the history for next frame's trace.
  virtual bool pass_capture(gpu::CommandBuffer* cb, gpu::Texture scene_color) = 0;
  // What the PBR draws sample this frame (rgb the reflected light weighted
  // by a, a its coverage), or null when the chain did not all run.
  virtual gpu::Texture result_texture() const { return {}; }
};

// Modules that report their feature off: what the renderer answers with
// until a module is attached.
OcclusionModule3D& occlusion_stand_in();
ReflectionModule3D& reflection_stand_in();

}  // namespace game
