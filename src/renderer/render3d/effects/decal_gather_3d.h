#pragma once
// Choosing the frame's decals (near enough, in view, nearest first, capped)
// and packing each into the 192-byte record the shaders read, plus the
// decal section of the colour pass's environment block.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/plane.h"
#include "core/math/transform3d.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/frame_environment_3d.h"

namespace game {

inline constexpr int32_t kDecalsMaxPerView3D = 512;
inline constexpr int32_t kDecalsMaxPerCluster3D = 32;
inline constexpr int32_t kDecalsForwardMax3D = 8;
inline constexpr uint32_t kGpuDecalBytes3D = 192;
inline constexpr uint32_t kDecalBufferBytes3D = kDecalsMaxPerView3D * kGpuDecalBytes3D;  // 98304
// The decal section of the environment block: the flag, the forward count,
// the cloud-shadow block and eight forward records of 160 bytes.
inline constexpr uint32_t kDecalSectionBegin3D = 5808;
inline constexpr uint32_t kDecalSectionEnd3D = 7184;
inline constexpr uint32_t kDecalForwardSlots3D = 5904;
inline constexpr uint32_t kDecalForwardSlotBytes3D = 160;
// With clustered decals: words a cluster and the first word of its decal list.
inline constexpr uint32_t kDecalClusterWords3D = 7208;
inline constexpr uint32_t kDecalClusterFirst3D = 7212;

struct DecalCandidate3D {
  uint64_t index = 0;  // in the frame's decal list
  float distance = 0.0f;
  float fade = 1.0f;
};

struct DecalGather3D {
  std::vector<DecalCandidate3D> candidates;
  int32_t submitted = 0;
  int32_t culled = 0;
  int32_t faded_out = 0;
  int32_t dropped = 0;
};

struct GpuDecal3D {
  std::array<float, kGpuDecalBytes3D / 4> v{};
};
static_assert(sizeof(GpuDecal3D) == kGpuDecalBytes3D, "a GPU decal is twelve float4 rows");

// t * t * (3 - 2t) of x between the edges; a step at edge1 when the edges
// are not ordered.
float decal_smoothstep(float edge0, float edge1, float x);

// Skips decals without albedo or emission, fades by distance, culls by the
// box's world bounds against the planes (normals pointing out), then a
// stable sort by distance minus sorting offset and the cap at `limit`.
DecalGather3D gather_decals(const std::vector<DecalRecord3D>& decals, const Vec3d& camera,
                            const std::array<Plane, 6>& planes, int32_t limit);

// One shader record; `rects` are the atlas rects of albedo, normal, ORM and
// emission (zero when absent).
GpuDecal3D make_gpu_decal(const DecalRecord3D& decal, const std::array<std::array<float, 4>, 4>& rects, float fade,
                          const ColorConverter3D& convert, const Transform3D& view, const Vec3d& render_origin);

// The flag, the forward count and the first records' forward slots
// (bytes 5808 to 7183 are zeroed first).
int32_t write_decal_section(const std::vector<GpuDecal3D>& records, EnvironmentBlock3D& block);

}  // namespace game
