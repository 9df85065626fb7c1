#pragma once
// A view of the 3D scene: the camera's view handed over by the scene tree,
// and one directional shadow cascade (the same record, more fields set).
#include <array>
#include <cstdint>

#include "core/math/mat4.h"
#include "core/math/plane.h"
#include "core/math/transform3d.h"

namespace game {

// A rectangle in texels of a shadow map or atlas.
struct ShadowRect3D {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct RenderView3D {
  uint8_t valid = 0;     // a cascade: its fit succeeded
  Transform3D camera{};  // the view transform (camera: basis orthonormalised)
  Mat4d projection{};
  bool orthographic = false;
  float near_plane = 0.05f;
  float far_plane = 200.0f;
  // Cascade fields, filled by the cascade fit.
  Mat4d view_projection{};
  Mat4d shadow_matrix{};
  std::array<Plane, 6> planes{};
  Vec3d sphere_center{};
  float sphere_radius = 0.0f;
  float depth_range = 0.0f;
  float texel_size = 0.0f;
  float depth_bias = 0.0f;
  float normal_bias = 0.0f;
  float shadow_distance = 0.0f;
  float fade_begin = 0.0f;
  float fade_end = 0.0f;
  int32_t shadow_map_size = 0;
  float texel_origin_x = 0.0f;
  float texel_origin_y = 0.0f;
  float blur = 1.0f;
  int32_t cascade_index = 0;
  ShadowRect3D rect{};
  float view_near = 0.0f;
  float view_far = 0.0f;
  float texel_m = 0.0f;
  float split_scale = 1.0f;

  RenderView3D() {
    for (Plane& p : planes) p = Plane{{0.0, 1.0, 0.0}, 0.0};
  }
  RenderView3D(const Transform3D& view, const Mat4d& proj, bool ortho, float near_distance, float far_distance)
      : RenderView3D() {
    camera = view;
    projection = proj;
    orthographic = ortho;
    near_plane = near_distance;
    far_plane = far_distance;
  }
};

}  // namespace game
