#pragma once
// The probe blocks of the colour pass's fragment block, the choice of the
// reflection probes a frame reads, and the uniform blocks of the two probe
// integration shaders.
#include <array>
#include <cstdint>
#include <vector>

#include "core/math/vec3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct ProbeAtlasLayout;
struct ReflectionProbeRecord3D;

// Byte offsets in the frame's fragment block.
inline constexpr uint32_t kProbeGIOffset3D = 4848;
inline constexpr uint32_t kProbeGIBytes3D = 64;
inline constexpr uint32_t kReflectionProbesOffset3D = 4912;
inline constexpr uint32_t kReflectionProbesBytes3D = 896;
inline constexpr int32_t kReflectionProbeSlots3D = 8;

// Zeroes both probe blocks of the fragment block.
void clear_probe_blocks(EnvironmentBlock3D& block);

// Up to eight of the first sixteen records, nearest box first (0 inside a
// box; equal distances keep record order).
std::vector<int32_t> select_reflection_probes(const std::vector<ReflectionProbeRecord3D>& records,
                                              const Vec3d& point);

// Writes the reflection block of the selection; left zero without one or
// without an atlas.
void fill_reflection_probe_uniforms(const std::vector<ReflectionProbeRecord3D>& records,
                                    const std::vector<int32_t>& selection, const ProbeAtlasLayout& atlas,
                                    EnvironmentBlock3D& block, const Vec3d& origin);

// What the integration and equirect shaders share of the capture frame.
struct ProbeSkyInputs {
  bool sky_available = false;
  float sky_energy = 0.0f;
  std::array<float, 3> ambient{};
  const SkyEnvironmentBlock* sky = nullptr;  // rotation rows and level-0 rectangle
};

using ProbeIntegrateUniforms = UniformBlock3D<432>;
using ReflectionPrefilterUniforms = UniformBlock3D<416>;

// Everything but the per-draw header (kind, interior, face size, row).
ProbeIntegrateUniforms build_probe_integrate_uniforms(const ProbeSkyInputs& sky, float far_plane,
                                                      float max_distance, uint32_t capture_width,
                                                      uint32_t capture_height);
void set_integrate_header(ProbeIntegrateUniforms& u, int kind, int row);
// Everything but mode, source level and face size.
ReflectionPrefilterUniforms build_reflection_prefilter_uniforms(const ProbeSkyInputs& sky, uint32_t capture_width,
                                                                uint32_t capture_height);
void set_prefilter_header(ReflectionPrefilterUniforms& u, float mode, float source_level);

}  // namespace game
