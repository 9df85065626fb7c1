/*
 * Turns a camera and a sun direction into up to four orthographic light views that share one
 * square shadow map. The depth range is cut into slices, each slice becomes eight world corners,
 * and a sphere around those corners sets the light window and the biases, while their extent along
 * the light axes sets the culling planes. build_directional_cascades drives the chain and makes a
 * single fit over the whole range when the mode is neither 1 nor 2. Nothing is kept between calls,
 * and a failed fit comes back with its valid flag unset.
 */
#include "renderer/render3d/shadows/shadow_cascades_3d.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game {
namespace {

// Rounds to the nearest multiple of unit, halves upward: 5 with unit 2 gives 6. A unit of 0
// returns v as it is, which avoids a division by zero.
double snap(double v, double unit) { return unit > 0.0 ? std::floor(v / unit + 0.5) * unit : v; }

// Keeps a texel count within [-2^21, 2^21): it survives the trip to a float.
double wrap_texel(double v) {
  constexpr double kHalf = 2097152.0, kFull = 4194304.0;
  // Removes whole multiples of 2^22, so 2097152 becomes -2097152 while 5 stays 5.
  return v - std::floor((v + kHalf) / kFull) * kFull;
}

Vec3d unit_or_zero(const Vec3d& v) {
  const double l = v.length();
  return l > 0.0 ? v / l : Vec3d{};
}

// Runs on the results of unit_or_zero, whose length is 1 or 0, so it detects an axis that
// collapsed to zero.
bool degenerate_axis(const Vec3d& v) {
  return std::fabs(v.x) < 1e-5 && std::fabs(v.y) < 1e-5 && std::fabs(v.z) < 1e-5;
}

}  // namespace

void shadow_depth_range(const RenderView3D& camera, const Render3DSettings& settings, double& near_distance,
                        double& far_distance) {
  near_distance = camera.projection.get_z_near();
  far_distance = camera.projection.get_z_far();
  if (settings.shadow_max_distance > 0.0f && !camera.orthographic) {
    far_distance = std::min(far_distance, static_cast<double>(settings.shadow_max_distance));
  }
  // Keeps the range from being empty: a limit of 0.5 with a near plane at 1 gives a far distance
  // of 1.001.
  far_distance = std::max(far_distance, near_distance + 0.001);
  near_distance = std::min(near_distance, far_distance);
}

void compute_cascade_splits(double near_distance, double far_distance, int32_t count,
                            const std::array<float, 3>& splits, double* out) {
  out[0] = near_distance;
  for (int32_t i = 1; i < count; ++i) {
    const double v = near_distance + (far_distance - near_distance) * splits[static_cast<size_t>(i - 1)];
    // Each distance is held between the previous one and far, so the list never decreases even for
    // unordered splits. Near 0, far 100 and splits 0.1, 0.2, 0.5 give 0, 10, 20, 50, 100.
    out[i] = v > far_distance ? far_distance : v < out[i - 1] ? out[i - 1] : v;
  }
  out[count] = far_distance;
}

void view_slice_corners(const RenderView3D& camera, double d0, double d1, std::array<Vec3d, 8>& out) {
  const double cam_near = camera.projection.get_z_near();
  const Vec2 half = camera.projection.get_near_half_extents();
  const double w = half.x, h = half.y;
  const double distances[2] = {d0, d1};
  for (int k = 0; k < 2; ++k) {
    const double d = distances[k];
    // The near half extents grow in proportion to depth in a perspective view: near 0.1 and d 10
    // scale them by 100. An orthographic view keeps the same extents at every depth.
    const double e = !camera.orthographic && cam_near > 0.0 ? d / cam_near : 1.0;
    const Vec3d local[4] = {{-w * e, -h * e, -d}, {w * e, -h * e, -d}, {-w * e, h * e, -d}, {w * e, h * e, -d}};
    for (int c = 0; c < 4; ++c) out[static_cast<size_t>(4 * k + c)] = camera.camera.xform(local[c]);
  }
}

float shadow_filter_scale(float blur) {
  const float b = std::clamp(blur, 0.0f, 4.0f);
  // Both branches give 1.5 at a blur of 1, so the bias does not jump there.
  return b <= 1.0f ? 1.0f + 0.5f * b : b + 0.5f;
}

int32_t shadow_filter_taps(float blur) {
  const float b = std::clamp(blur, 0.0f, 4.0f);
  if (!(b > 0.0f)) return 1;
  if (b <= 1.0f) return 9;
  if (b < 2.0f) return 25;
  return 16;
}

Mat4d shadow_rect_matrix(const ShadowRect3D& rect, int32_t size) {
  const double s = size > 0 ? static_cast<double>(size) : 1.0;
  const double w = rect.width / s, h = rect.height / s;
  Mat4d m;
  m.at(0, 0) = w * 0.5;
  // Negative because rows run downward: clip y = 1 lands on the rectangle's top edge, rect.y / s,
  // and y = -1 on its bottom edge.
  m.at(1, 1) = -h * 0.5;
  m.at(2, 2) = 1.0;
  m.at(0, 3) = rect.x / s + w * 0.5;
  m.at(1, 3) = rect.y / s + h * 0.5;
  return m;
}

ShadowRect3D cascade_rect(uint8_t mode, int32_t index, int32_t size) {
  const int32_t half = size / 2;
  // Mode 1 stacks two full-width halves; mode 2 uses bit 0 of the index for the column and bit 1
  // for the row. In a map of 4096, index 2 of mode 2 starts at (0, 2048).
  if (mode == 1) return {0, index == 0 ? 0 : half, size, half};
  if (mode == 2) return {(index & 1) ? half : 0, (index & 2) ? half : 0, half, half};
  return {0, 0, size, size};
}

RenderView3D fit_shadow_cascade(const RenderView3D& camera, const Transform3D& light,
                                const Render3DSettings& settings, float blur, double near_distance,
                                double far_distance, double shadow_distance, const ShadowRect3D& rect) {
  RenderView3D v;
  std::array<Vec3d, 8> corners;
  view_slice_corners(camera, near_distance, far_distance, corners);

  const Basis axes = light.basis.orthonormalized();
  const Vec3d x = unit_or_zero(axes.x_axis), y = unit_or_zero(axes.y_axis), z = unit_or_zero(axes.z_axis);
  if (degenerate_axis(x) || degenerate_axis(y) || degenerate_axis(z)) return v;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  Vec3d lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
  Vec3d centre{};
  for (const Vec3d& c : corners) {
    // Extents along the light's axes feed the culling planes below; the window itself comes from
    // the sphere.
    const double px = c.dot(x), py = c.dot(y), pz = c.dot(z);
    lo = {std::min(lo.x, px), std::min(lo.y, py), std::min(lo.z, pz)};
    hi = {std::max(hi.x, px), std::max(hi.y, py), std::max(hi.z, pz)};
    centre += c;
  }
  centre = centre / 8.0;
  double r0 = 0.0;
  // The sphere's radius does not change when the camera turns, so the texel size holds still under
  // rotation.
  for (const Vec3d& c : corners) r0 = std::max(r0, centre.distance_to(c));
  if (!(r0 > 0.0) || !std::isfinite(r0)) return v;

  // A two-texel margin keeps the filter inside the window; the window moves
  // in steps of two texels only.
  const double s = static_cast<double>(std::max(rect.width, rect.height));
  // With s = 1024 and r0 = 511, r is 512, a texel is 1 wide and u is 2. Snapping shifts an edge by
  // at most 1, so the window still covers the unpadded sphere.
  const double r = s > 2.0 ? r0 * s / (s - 2.0) : r0;
  const double u = s > 0.0 ? 4.0 * r / s : 0.0;
  const double cx = centre.dot(x), cy = centre.dot(y), cz = centre.dot(z);
  const double left = snap(cx - r, u), right = snap(cx + r, u);
  const double bottom = snap(cy - r, u), top = snap(cy + r, u);
  const double hw = (right - left) / 2.0, hh = (top - bottom) / 2.0;

  // The view sits 20 metres beyond the sphere toward the light and looks along -z.
  const double depth_range = 2.0 * r + 20.0;
  v.camera.basis = Basis(x, y, z);
  // The eye is at cz + r + 20, so a depth of 2r + 20 ends exactly at the sphere's far side, cz -
  // r.
  v.camera.origin = x * (left + hw) + y * (bottom + hh) + z * (cz + r + 20.0);
  v.projection = Mat4d::orthographic(-hw, hw, -hh, hh, 0.0, depth_range);
  v.orthographic = true;
  v.near_plane = 0.0f;
  v.far_plane = static_cast<float>(depth_range);
  // Needs the projection, basis and origin set above; the shadow matrix then builds on this
  // product.
  v.view_projection = make_view_projection(v.projection, v.camera.affine_inverse());
  v.shadow_matrix = shadow_rect_matrix(rect, settings.shadow_size) * v.view_projection;

  const double rw = rect.width > 0 ? rect.width : 1, rh = rect.height > 0 ? rect.height : 1;
  // The window's corner counted in texels from the world origin. The vertical one uses -top
  // because rows run downward, and wrapping keeps both exact as floats.
  v.texel_origin_x = static_cast<float>(wrap_texel(std::round(left / (2.0 * r / rw))));
  v.texel_origin_y = static_cast<float>(wrap_texel(std::round(-top / (2.0 * r / rh))));

  // The +z plane lies far toward the light: every caster between the light
  // and the slice passes.
  v.planes = {Plane{x, hi.x},
              Plane{-x, -lo.x},
              Plane{y, hi.y},
              Plane{-y, -lo.y},
              Plane{z, hi.z + 1000000.0},
              Plane{-z, -lo.z}};

  const float b = std::clamp(blur, 0.0f, 4.0f);
  const double k = shadow_filter_scale(b);
  v.sphere_center = centre;
  v.sphere_radius = static_cast<float>(r);
  v.depth_range = static_cast<float>(depth_range);
  v.texel_size = static_cast<float>(2.0 * r / s);
  // The bias setting is a percentage of the depth range, widened by the blur: 0.1 over a range of
  // 100 at blur 1 gives 0.15.
  v.depth_bias = static_cast<float>((settings.shadow_bias / 100.0) * depth_range * k);
  v.normal_bias = settings.shadow_normal_bias * v.texel_size;
  v.shadow_distance = static_cast<float>(shadow_distance);
  // Every cascade gets the same fade, the last fifth of the full shadow distance: 80 to 100 for a
  // distance of 100.
  v.fade_begin = static_cast<float>(0.8 * shadow_distance);
  v.fade_end = static_cast<float>(shadow_distance);
  v.shadow_map_size = settings.shadow_size;
  v.blur = b;
  v.cascade_index = 0;
  v.rect = rect;
  v.view_near = static_cast<float>(near_distance);
  v.view_far = static_cast<float>(far_distance);
  // Uses the shorter side, unlike texel_size: with r = 1024 in a 4096 by 2048 rectangle,
  // texel_size is 0.5 and texel_m is 1.
  v.texel_m = static_cast<float>(2.0 * r / static_cast<double>(std::max(1, std::min(rect.width, rect.height))));
  v.split_scale = 1.0f;
  v.valid = 1;
  return v;
}

RenderView3D fit_single_cascade(const RenderView3D& camera, const Transform3D& light,
                                const Render3DSettings& settings, float blur) {
  double near_distance = 0.0, far_distance = 0.0;
  shadow_depth_range(camera, settings, near_distance, far_distance);
  return fit_shadow_cascade(camera, light, settings, blur, near_distance, far_distance, far_distance,
                            cascade_rect(0, 0, settings.shadow_size));
}

int32_t build_directional_cascades(const RenderView3D& camera, const DirectionalLightRecord3D& light,
                                   const Render3DSettings& settings, std::array<RenderView3D, 4>& out) {
  // Entries past the returned count stay at their defaults, which callers may copy along.
  for (RenderView3D& v : out) v = RenderView3D{};
  const Transform3D light_transform{light.basis, {}};
  if (light.shadow_mode != 1 && light.shadow_mode != 2) {
    out[0] = fit_single_cascade(camera, light_transform, settings, light.shadow_blur);
    return out[0].valid ? 1 : 0;
  }
  const int32_t count = light.shadow_mode == 1 ? 2 : 4;
  double near_distance = 0.0, far_distance = 0.0;
  shadow_depth_range(camera, settings, near_distance, far_distance);
  double d[5] = {};
  compute_cascade_splits(near_distance, far_distance, count, {light.split_1, light.split_2, light.split_3}, d);
  for (int32_t i = 0; i < count; ++i) {
    // Blended splits overlap the previous slice so the colour pass can mix across the seam.
    const double slice_near = i > 0 && light.blend_splits ? d[i - 1] : d[i];
    RenderView3D& v = out[static_cast<size_t>(i)];
    v = fit_shadow_cascade(camera, light_transform, settings, light.shadow_blur, slice_near, d[i + 1], far_distance,
                           cascade_rect(light.shadow_mode, i, settings.shadow_size));
    if (!v.valid) {
      for (RenderView3D& c : out) c = RenderView3D{};
      return 0;
    }
    // With blending the fit stored the widened near distance, so the slice's own start is put
    // back.
    v.view_near = static_cast<float>(d[i]);
    v.cascade_index = i;
    // Ratio of the first slice's end to this one's: ends at 10, 20, 50 and 100 give 1, 0.5, 0.2
    // and 0.1.
    v.split_scale = !light.blend_splits && i > 0 && d[i + 1] > 0.0 ? static_cast<float>(d[1] / d[i + 1]) : 1.0f;
  }
  return count;
}

}  // namespace game
