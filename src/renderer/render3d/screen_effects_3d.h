#pragma once
// What the 3D renderer's depth and normal prepass needs of the screen-space
// effect modules: the occlusion module's tier choice, its prepass textures
// and its frame inputs, and the reflection module's frame set-up. The
// renderer holds them by pointer; without a module every switch stays off.
#include <array>
#include <cstdint>

#include "core/math/mat4.h"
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

// What the prepass drew, for the occlusion passes.
struct PrepassResult3D {
  bool ran = false;
  uint32_t draws = 0;
  uint32_t skinned = 0;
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
};

class ReflectionModule3D {
 public:
  virtual ~ReflectionModule3D() = default;
  virtual bool choose_tier(const EnvironmentSettings& environment) = 0;
  virtual void mark_unavailable() = 0;
  // Prepares the reflection passes for the frame; false when they cannot run.
  virtual bool ensure_pipelines(uint32_t width, uint32_t height, const std::array<float, 4>& viewport,
                                gpu::Texture prepass_depth, gpu::Texture prepass_normal_roughness,
                                const Mat4d& projection, const Mat4d& view_projection) = 0;
  virtual void release_frame() = 0;
};

}  // namespace game
