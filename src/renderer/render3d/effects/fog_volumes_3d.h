#pragma once
// Fog volumes in the volumetric fog: the frame's FogVolume records culled
// by a bounding sphere against the fog's range and the view, world volumes
// first and then nearest first, at most 32 written into the density pass's
// block as 112-byte entries (the world-to-volume rows, the size and shape,
// the fog material). The density shader adds each to the froxels it covers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/plane.h"
#include "core/math/vec3d.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/volumetric_fog_frame.h"

namespace game {

inline constexpr uint32_t kFogVolumeCountOffset = 1456;
inline constexpr uint32_t kFogVolumeArrayOffset = 1472;
inline constexpr uint32_t kGpuFogVolumeBytes = 112;

struct GpuFogVolume3D {
  std::array<float, kGpuFogVolumeBytes / 4> v{};
};

// `record`'s origin already relative to the render origin.
GpuFogVolume3D make_gpu_fog_volume(const FogVolumeRecord3D& record, const ColorConverter3D& convert);

struct FogVolumeGather3D {
  uint32_t in_view = 0;
  uint32_t injected = 0;
  uint32_t dropped = 0;
  std::vector<uint32_t> order;  // the injected records' indices, array order
};

// Culls and sorts `records` and writes the kept ones and their count into
// `block`. `camera` and the planes are absolute; `length` is the fog's range.
FogVolumeGather3D gather_fog_volumes(const std::vector<FogVolumeRecord3D>& records, const Vec3d& camera,
                                     const std::array<Plane, 6>& planes, float length, const Vec3d& render_origin,
                                     const ColorConverter3D& convert, VolumetricFogUniforms& block);

// The two once-only warnings.
std::string fog_volumes_unused_line(size_t volumes);
std::string fog_volume_limit_line(uint32_t in_view, uint32_t dropped);

}  // namespace game
