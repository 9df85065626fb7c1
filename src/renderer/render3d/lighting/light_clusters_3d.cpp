/*
 * Maps view depth to the slices of a fixed cluster grid and packs the data that clustered lighting
 * needs. ClusterGrid3D::build comes first; compute_uniforms and write_params then copy its scale
 * and bias to the binning pass and to the environment block, so both sides must be given the same
 * grid to agree on a slice. pack_gpu_lights fills the light records separately.
 */
#include "renderer/render3d/lighting/light_clusters_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game {

ClusterGrid3D ClusterGrid3D::build(const RenderView3D& view, const std::array<float, 4>& viewport) {
  ClusterGrid3D g;
  g.viewport_x = viewport[0];
  g.viewport_y = viewport[1];
  g.viewport_width = std::max(viewport[2], 1.0f);
  g.viewport_height = std::max(viewport[3], 1.0f);
  // A positive near plane keeps the logarithm finite, and a far plane strictly beyond it keeps the
  // divisions below from dividing by zero.
  g.near_plane = std::max(view.near_plane, 0.0001f);
  g.far_plane = std::max(view.far_plane, g.near_plane * 1.001f);
  g.orthographic = view.orthographic;
  const float slices = static_cast<float>(g.slices);
  if (g.orthographic) {
    g.slice_scale = slices / (g.far_plane - g.near_plane);
    g.slice_bias = -g.near_plane * g.slice_scale;
  } else {
    // Each slice covers the same ratio of depths. Near 0.1 and far 1000 give a scale of about
    // 2.606 and a bias of 6, so depth 0.1 maps to 0, depth 10 to 12 and depth 1000 to 24, one past
    // the last slice.
    const float span = std::log(g.far_plane / g.near_plane);
    g.slice_scale = slices / span;
    g.slice_bias = -slices * std::log(g.near_plane) / span;
  }
  const int elements[8] = {0, 5, 8, 9, 12, 13, 11, 15};
  for (int i = 0; i < 8; ++i) g.projection[static_cast<size_t>(i)] = static_cast<float>(view.projection.m[static_cast<size_t>(elements[i])]);
  return g;
}

ClusterUniforms3D ClusterGrid3D::compute_uniforms(const ClusterGrid3D& grid, const Mat4& view, uint32_t light_count,
                                                  int32_t max_per_cluster) {
  ClusterUniforms3D u{};
  std::memcpy(u.data(), view.m.data(), 64);
  for (size_t i = 0; i < 8; ++i) u[16 + i] = grid.projection[i];
  u[24] = static_cast<float>(grid.tiles_x);
  u[25] = static_cast<float>(grid.tiles_y);
  u[26] = static_cast<float>(grid.slices);
  u[27] = static_cast<float>(light_count);
  u[28] = grid.slice_scale;
  u[29] = grid.slice_bias;
  u[30] = grid.orthographic ? 1.0f : 0.0f;
  u[31] = 0.02f;
  u[32] = static_cast<float>(max_per_cluster);
  // Words per cluster: the light entries plus one more. choose_decal_tier overwrites this and
  // fills entries 36 to 39, zero here, when decals share the lists.
  u[33] = static_cast<float>(max_per_cluster + 1);
  u[34] = static_cast<float>(kClusterCount3D);
  u[35] = static_cast<float>(kClustersPerGroup3D);
  return u;
}

void ClusterGrid3D::write_params(const ClusterGrid3D& grid, const Mat4& view_projection, int32_t max_per_cluster,
                                 EnvironmentBlock3D& block) {
  const uint32_t o = kClusterParamsOffset3D;
  block.set4(o, grid.slice_scale, grid.slice_bias, static_cast<float>(grid.slices), grid.orthographic ? 1.0f : 0.0f);
  block.set4(o + 16, static_cast<float>(grid.tiles_x), static_cast<float>(grid.tiles_y),
             static_cast<float>(max_per_cluster + 1), 0.0f);
  // The matrix takes 64 bytes from 7216 and so ends exactly at the block's 7280.
  block.set_mat(o + 32, view_projection);
}

void pack_gpu_lights(const std::vector<LightRecord3D>& lights, size_t n, const ColorConverter3D& convert,
                     const std::array<int32_t, 8>& shadow_slots, const Vec3d& origin, std::vector<GpuLight3D>& out) {
  out.clear();
  n = std::min(n, lights.size());
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(pack_gpu_light(lights[i], convert, i < shadow_slots.size() ? shadow_slots[i] : -1, origin));
  }
}

}  // namespace game
