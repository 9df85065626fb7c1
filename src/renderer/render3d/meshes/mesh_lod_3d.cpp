/*
 * Chooses how detailed a mesh is drawn and how visible it is at its distance. mesh_lod_level turns
 * a box and a view into a level number, and lod_index_range turns that number into the buffer and
 * indices to draw. Visibility ranges work separately: band_reaches is a coarse test over a span of
 * distances, visibility_range_fade settles one distance together with the parent's result, and
 * fade_dither_word packs the fade for the shader. The functions keep no state, so the caller
 * passes in whether an object was drawn last frame.
 */
#include "renderer/render3d/meshes/mesh_lod_3d.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

float smoothstep01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// The fade of -2 lies outside the usable range and marks a hidden result, as in range_fade_factor.
VisibilityFade3D hidden_result(uint8_t state) {
  VisibilityFade3D r;
  r.hidden = 1;
  r.draw = 0;
  r.state = state;
  r.fade = -2.0f;
  return r;
}

}  // namespace

bool mesh_lod_set_valid(const MeshLodSet3D& set, uint32_t vertex_count) {
  // At most 255 levels, so that a level number, with 0 for the full mesh, fits the uint8_t taken
  // by bind_mesh_geometry.
  if (set.levels.size() >= 256) return false;
  const uint64_t n = set.indices.size();
  for (const MeshLodLevel3D& l : set.levels) {
    if (l.index_count == 0 || l.index_count % 3 != 0) return false;
    // Added in 64 bits, since a 32-bit sum could wrap and pass the check.
    if (uint64_t{l.first_index} + uint64_t{l.index_count} > n) return false;
  }
  for (uint32_t i : set.indices) {
    if (i >= vertex_count) return false;
  }
  return true;
}

// Returns how many reduced levels are acceptable, 0 meaning the full mesh. Levels must be ordered
// by rising error, as the loop stops at the first that fails. With s = 2, width 20 and a threshold
// of 0.01, an error of 0.05 gives 0.005 and passes, 0.15 gives 0.015 and stops, so the result is
// 1.
uint32_t mesh_lod_level(const std::vector<MeshLodLevel3D>& levels, const LodView3D& view, const Transform3D& transform,
                        const AABB& bounds, float bias) {
  // The box relative to the camera, so the camera is at the origin.
  Transform3D relative = transform;
  relative.origin = transform.origin - view.camera;
  Vec3d corners[8];
  for (int k = 0; k < 8; ++k) {
    corners[k] = relative.xform({bounds.position.x + ((k & 1) ? bounds.size.x : 0.0),
                                 bounds.position.y + ((k & 2) ? bounds.size.y : 0.0),
                                 bounds.position.z + ((k & 4) ? bounds.size.z : 0.0)});
  }
  const AABB box = AABB::from_points(corners, 8);
  float distance = 1.0f;
  if (!view.orthographic) {
    const Vec3d lo = box.position, hi = box.end();
    const float dx = static_cast<float>(std::max({0.0, lo.x, -hi.x}));
    const float dy = static_cast<float>(std::max({0.0, lo.y, -hi.y}));
    const float dz = static_cast<float>(std::max({0.0, lo.z, -hi.z}));
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const float width = distance * view.width_at_unit;
  const Basis& b = transform.basis;
  const double scale = std::max({b.x_axis.length(), b.y_axis.length(), b.z_axis.length()});
  const float s = static_cast<float>(scale * static_cast<double>(bias));
  // A camera inside the box has distance 0 and gets full detail, which also avoids dividing by
  // zero. A NaN width lands here too.
  if (!(width > 0.0f)) return 0;
  uint32_t passed = 0;
  for (const MeshLodLevel3D& l : levels) {
    if (s * l.error / width > view.threshold_fraction) break;
    ++passed;
  }
  return passed;
}

LodIndexRange3D lod_index_range(const GpuMesh3D& mesh, uint32_t level) {
  if (level > 0 && mesh.lod_index_buffer && mesh.lod_levels.size() >= level) {
    const MeshLodLevel3D& l = mesh.lod_levels[level - 1];
    return {mesh.lod_index_buffer, l.first_index, l.index_count};
  }
  return {mesh.index_buffer, 0, mesh.index_count};
}

// Packs three values into one float: 1 for flat, twice the dither step from 0 to 16, and 64 for a
// negative fade. Flat with a fade of -0.75 gives step 4, so 1 + 8 + 64 = 73.
float fade_dither_word(bool flat, float fade) {
  const float opacity = std::clamp(std::abs(fade), 0.0f, 1.0f);
  const float k = std::round((1.0f - opacity) * 16.0f);
  return (flat ? 1.0f : 0.0f) + 2.0f * k + (fade < 0.0f ? 64.0f : 0.0f);
}

bool band_reaches(const VisibilityRange3D& band, bool fading, float nearest, float farthest) {
  float lower = band.begin;
  if (fading && band.begin_margin > 0.0f) lower -= band.begin_margin;
  if (band.begin > 0.0f && farthest < lower) return false;
  if (!(band.end > 0.0f)) return true;
  float upper = band.end;
  if (fading && band.end_margin > 0.0f) upper += band.end_margin;
  return nearest < upper;
}

// The sign tells the edges apart: negative while fading at the begin edge alone, positive when the
// end edge takes part, -2 when hidden. With begin 10, margin 2 and x = 10, t is 0.5 and the result
// is -0.5.
float range_fade_factor(const VisibilityRange3D& r, float x) {
  float a = 1.0f;
  if (r.begin > 0.0f && r.begin_margin > 0.0f) {
    a = smoothstep01((x - (r.begin - r.begin_margin)) / (2.0f * r.begin_margin));
  } else if (r.begin > 0.0f) {
    a = x >= r.begin ? 1.0f : 0.0f;
  }
  float b = 1.0f;
  if (r.end > 0.0f && r.end_margin > 0.0f) {
    b = 1.0f - smoothstep01((x - (r.end - r.end_margin)) / (2.0f * r.end_margin));
  } else if (r.end > 0.0f) {
    b = x < r.end ? 1.0f : 0.0f;
  }
  if (a <= 0.0f || b <= 0.0f) return -2.0f;
  if (b >= 1.0f) return a < 1.0f ? -a : 1.0f;
  return a < 1.0f ? b * a : b;
}

VisibilityFade3D visibility_range_fade(const VisibilityRange3D& r, bool enabled, float x, bool drawn_last_frame,
                                       const std::optional<VisibilityFade3D>& parent) {
  VisibilityFade3D out;
  float p = 1.0f;
  if (parent) {
    // A child shows fully only while its parent is too near (state 1), and partly while the parent
    // is in a margin (state 2). Any other parent state hides it.
    if (parent->state == 2) {
      p = parent->ratio;
    } else if (parent->state != 1) {
      return hidden_result(255);
    }
  }
  const bool ranged = enabled && (r.begin > 0.0f || r.end > 0.0f);
  if (ranged) {
    float near_m = -r.begin_margin, far_m = r.end_margin;
    // Without fading the margins act as hysteresis. With begin 10 and margin 1, a drawn object
    // hides below 9 but a hidden one returns only at 11, so it does not flicker at the edge.
    if (r.mode == VisibilityFadeMode3D::Disabled && !drawn_last_frame) {
      near_m = r.begin_margin;
      far_m = -r.end_margin;
    }
    const bool deps = r.mode == VisibilityFadeMode3D::Dependencies;
    uint8_t state = 0;
    float ratio = 1.0f;
    if (r.end > 0.0f && x > r.end + far_m) {
      state = 255;
    } else if (r.begin > 0.0f && x < r.begin + near_m) {
      state = 1;
    } else if (r.mode == VisibilityFadeMode3D::Disabled) {
      state = 0;
    } else if (r.end > 0.0f && x > r.end - r.end_margin) {
      state = 2;
      ratio = deps && r.end_margin > 0.0f
                  ? std::min(1.0f, (x - (r.end - r.end_margin)) / (2.0f * r.end_margin))
                  : 1.0f;
    } else if (r.begin > 0.0f && x < r.begin + r.begin_margin) {
      state = 2;
      ratio = deps && r.begin_margin > 0.0f
                  ? std::min(1.0f, 1.0f - (x - (r.begin - r.begin_margin)) / (2.0f * r.begin_margin))
                  : 1.0f;
    }
    out.state = state;
    out.ratio = ratio;
    if (state == 255 || state == 1) return hidden_result(state);
    if (r.mode == VisibilityFadeMode3D::Self) {
      out.fade = range_fade_factor(r, x);
      if (out.fade <= -1.0f) return hidden_result(state);
    }
  }
  if (p < 1.0f) {
    const float q = std::max(p, 0.0f);
    out.fade = out.fade >= 1.0f ? q : q * out.fade;
  }
  if (out.fade >= 1.0f) {
    out.draw = 1;
  } else if (out.fade == 0.0f) {
    return hidden_result(out.state);
  } else {
    // Reduces the fade to a yes or no at one half. At exactly 0.5 the negative side draws and the
    // positive does not, so a complementary pair never shows both or neither.
    out.draw = out.fade > 0.0f ? (out.fade > 0.5f ? 1 : 0) : (-out.fade >= 0.5f ? 1 : 0);
  }
  return out;
}

}  // namespace game
