#pragma once
// Clustered lighting: the view cut into 16 x 9 screen tiles by 24 depth
// slices, the packed light records of the light storage buffer, the
// uniform data of the binning compute pass and the clustered shaders'
// rows of the environment block, and the GPU objects and per-frame state
// the 3D renderer keeps for them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "gpu/types.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/render_view_3d.h"

namespace game {

inline constexpr int32_t kClusterTilesX3D = 16;
inline constexpr int32_t kClusterTilesY3D = 9;
inline constexpr int32_t kClusterSlices3D = 24;
inline constexpr uint32_t kClusterCount3D = 16 * 9 * 24;  // 3456
inline constexpr uint32_t kClustersPerGroup3D = 64;
inline constexpr uint32_t kClusterGroups3D = kClusterCount3D / kClustersPerGroup3D;  // 54
inline constexpr uint32_t kClusterUniformBytes3D = 160;
inline constexpr uint32_t kGpuLightBytes3D = 80;
// Where the clustered shaders' rows start in the environment block.
inline constexpr uint32_t kClusterParamsOffset3D = 7184;

using ClusterUniforms3D = std::array<float, kClusterUniformBytes3D / 4>;

struct ClusterGrid3D {
  int32_t tiles_x = kClusterTilesX3D;
  int32_t tiles_y = kClusterTilesY3D;
  int32_t slices = kClusterSlices3D;
  float viewport_x = 0.0f, viewport_y = 0.0f;
  float viewport_width = 1.0f, viewport_height = 1.0f;
  float near_plane = 0.0001f;
  float far_plane = 0.0001001f;
  bool orthographic = false;
  // slice = depth * scale + bias (orthographic) or ln(depth) * scale + bias.
  float slice_scale = 0.0f;
  float slice_bias = 0.0f;
  // Projection elements 0, 5, 8, 9, 12, 13, 11, 15 (column-major).
  std::array<float, 8> projection{};

  static ClusterGrid3D build(const RenderView3D& view, const std::array<float, 4>& viewport);
  // The 160-byte block of the binning pass; `view` is the camera-relative view matrix.
  static ClusterUniforms3D compute_uniforms(const ClusterGrid3D& grid, const Mat4& view, uint32_t light_count,
                                            int32_t max_per_cluster);
  // The clustered shaders' rows of the environment block.
  static void write_params(const ClusterGrid3D& grid, const Mat4& view_projection, int32_t max_per_cluster,
                           EnvironmentBlock3D& block);
};

// The first `n` lights packed; light i < 8 takes entry i of the shadow slot
// table (-1 none), the others have none.
void pack_gpu_lights(const std::vector<LightRecord3D>& lights, size_t n, const ColorConverter3D& convert,
                     const std::array<int32_t, 8>& shadow_slots, const Vec3d& origin, std::vector<GpuLight3D>& out);

// The cluster lists' buffer: the light-clustering pass writes them, the
// colour shaders and the volumetric fog read them (also once decals widen them).
inline constexpr gpu::BufferUsageFlags kClusterListUsage3D = gpu::BufferUsage::GraphicsStorageRead |
                                                             gpu::BufferUsage::ComputeStorageWrite |
                                                             gpu::BufferUsage::ComputeStorageRead;

// A clustered light the forward rows leave out: its world sphere and the
// layers it lights.
struct ClusterOnlyLamp3D {
  Vec3d position;
  double range = 0.0;
  uint32_t mask = 0;
};

// What the light buffers were created with, the frame's path and its report.
struct LightClusters3D {
  gpu::ComputePipeline pipeline{};
  gpu::Buffer light_buffer{};
  gpu::Buffer cluster_list_buffer{};
  gpu::TransferBuffer light_transfer_buffer{};
  uint32_t light_buffer_bytes = 0;
  uint32_t cluster_list_bytes = 0;
  int32_t max_per_view = 0;  // as the buffers were sized
  int32_t max_per_cluster = 0;
  bool setup_failed = false;
  bool clustered_active = false;
  bool pass_ran = false;
  bool limit_warned = false;
  std::vector<GpuLight3D> gpu_lights;
  // The packed lights behind the forward rows' eight: a draw none of them
  // reaches is lit the same by the forward rows.
  std::vector<ClusterOnlyLamp3D> beyond_forward;
  ClusterUniforms3D uniforms{};
  // Members of the "lights" statistics.
  int32_t in_view = 0;
  int32_t omni = 0, spot = 0, dropped = 0;
  int32_t clustered_lights = 0;
  int32_t clustered_draws = 0;  // colour-pass draws that took the clustered shaders
  bool path_clustered = false;
  std::string reason;
  uint64_t cpu_ns = 0;
};

}  // namespace game
