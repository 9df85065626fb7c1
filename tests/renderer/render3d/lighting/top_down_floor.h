#pragma once
// What the lamp and decal pixel tests share: a white square mesh level on
// y = 0 facing up, seen straight down from 10 m by a 60° camera, and the
// pixel of the target over a point of it.
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/transform3d.h"
#include "core/mesh_vertex_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game::testkit3d {

// A square of 2 * half a side centred on the origin, white, normal up.
inline int create_floor_square(SDLGpuRenderer& renderer, float half) {
  std::vector<MeshVertex3D> v(4);
  const float corners[4][2] = {{-half, half}, {-half, -half}, {half, -half}, {half, half}};
  for (int i = 0; i < 4; ++i) {
    v[i].position[0] = corners[i][0];
    v[i].position[2] = corners[i][1];
    v[i].normal[1] = 1.0f;
    for (int k = 0; k < 4; ++k) v[i].color[k] = 255;
  }
  const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  return renderer.create_mesh_3d(v.data(), 4, idx, 6);
}

inline RenderView3D top_down_camera() {
  return RenderView3D(Transform3D::looking_at({0, 10, 0}, {}, {0, 0, -1}), Mat4d::perspective(60.0, 1.0, 0.05, 100.0),
                      false, 0.05f, 100.0f);
}

// The pixel over floor point (x, z) in a size x size frame of top_down_camera.
inline std::pair<uint32_t, uint32_t> top_down_pixel(double x, double z, uint32_t size) {
  const double half = 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0);
  const double c = size / 2.0;
  return {static_cast<uint32_t>(c + x / half * c), static_cast<uint32_t>(c + z / half * c)};
}

}  // namespace game::testkit3d
