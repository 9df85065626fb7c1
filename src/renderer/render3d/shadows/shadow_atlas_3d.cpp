/*
 * Divides one square shadow texture among the shadow-casting omni and spot lights of a frame. The
 * grid is derived from the settings first, because the tile size decides both where a view lands
 * and how far its projection is widened. Lights are then taken in list order, and each one that
 * fits gets the next slot, with matrices, rectangles, frustum planes and biases. The slot array is
 * packed: entries below the used count are valid, and the light-to-slot table holds -1 for lights
 * without one.
 */
#include "renderer/render3d/shadows/shadow_atlas_3d.h"

#include <algorithm>
#include <cmath>

#include "core/math/transform3d.h"
#include "renderer/render3d/shadows/shadow_cascades_3d.h"

namespace game {
namespace {

constexpr double kPi = 3.1415927;

Basis face_basis(const LightRecord3D& light, int32_t face) {
  if (light.kind == 1) {
    // A near-singular basis can't be orthonormalized reliably, so the direction is used instead,
    // with -Z standing in when that is almost zero.
    if (std::fabs(light.basis.determinant()) > 0.5) return light.basis.orthonormalized();
    Vec3d d = light.direction;
    if (std::fabs(d.x) < 1e-5 && std::fabs(d.y) < 1e-5 && std::fabs(d.z) < 1e-5) {
      d = {0.0, 0.0, -1.0};
    } else {
      d = d.normalized();
    }
    // The up vector must not be parallel to the view direction, so steep spots switch from Y to Z.
    return Basis::looking_at(d, std::fabs(d.y) > 0.99 ? Vec3d{0.0, 0.0, 1.0} : Vec3d{0.0, 1.0, 0.0});
  }
  static const Vec3d kFaces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const Vec3d& d = kFaces[face];
  return Basis::looking_at(d, std::fabs(d.y) > 0.5 ? Vec3d{0.0, 0.0, 1.0} : Vec3d{0.0, 1.0, 0.0});
}

}  // namespace

ShadowAtlasHeader3D positional_atlas_header(const Render3DSettings& settings) {
  ShadowAtlasHeader3D h;
  h.atlas_size = settings.positional_atlas_size;
  h.max_lights = std::clamp(settings.positional_max_lights, 1, kMaxShadowSlots3D);
  h.grid = 1;
  while (h.grid * h.grid < 6 * h.max_lights) ++h.grid;
  h.tile_size = h.atlas_size / h.grid;
  return h;
}

ShadowRect3D positional_tile_rect(const ShadowAtlasHeader3D& header, int32_t view_index) {
  const int32_t grid = std::max(header.grid, 1);
  // Views of this atlas start at index 4. With a grid of 7, view 16 is tile 12: column 5, row 1.
  const int32_t n = view_index - 4;
  const int32_t tile = header.tile_size;
  return {(n % grid) * tile, (n / grid) * tile, tile, tile};
}

bool fit_positional_shadow(const LightRecord3D& light, const Render3DSettings& settings,
                           const ShadowAtlasHeader3D& header, int32_t slot_index, ShadowSlot3D& slot) {
  slot = ShadowSlot3D{};
  slot.caster_mask = light.shadow_caster_mask;
  const int32_t tile = header.tile_size;
  // The negated comparisons here and for the range also reject NaN.
  if (light.kind == 1 && !(light.spot_angle < 90.0f)) return false;
  if (tile - 2 * kShadowTileBorder3D <= 0) return false;
  if (!(light.range > 0.0f) || !std::isfinite(light.range)) return false;

  const double far_distance = light.range;
  // Half the range keeps near below far for ranges under 0.05.
  const double near_distance = std::min(0.5 * far_distance, 0.025);
  const double half_angle = light.kind == 1 ? light.spot_angle * kPi / 180.0 : kPi / 4.0;
  // Widened so that the cone or face fills the inner tile and the border sees past it.
  const double t = std::tan(half_angle) * tile / (tile - 2.0 * kShadowTileBorder3D);
  const Mat4d projection =
      Mat4d::perspective(2.0 * std::atan(t) * 180.0 / kPi, 1.0, near_distance, far_distance);

  slot.kind = light.kind == 1 ? 1 : 0;
  slot.slot_index = slot_index;
  slot.tile_size = tile;
  // Spots reserve six tiles too, so a slot's position depends on its index alone.
  slot.first_tile = 6 * slot_index;
  slot.faces = light.kind == 1 ? 1 : 6;
  for (int32_t j = 0; j < slot.faces; ++j) {
    const Transform3D view{face_basis(light, j), light.position};
    const size_t f = static_cast<size_t>(j);
    slot.view_projection[f] = make_view_projection(projection, view.affine_inverse());
    slot.rects[f] = positional_tile_rect(header, 4 + slot.first_tile + j);
    slot.atlas_matrix[f] = shadow_rect_matrix(slot.rects[f], header.atlas_size) * slot.view_projection[f];
    Mat4d::get_frustum_planes(projection, view, slot.planes[f]);
  }
  const float b = std::clamp(light.shadow_blur, 0.0f, 4.0f);
  slot.near_distance = static_cast<float>(near_distance);
  slot.far_distance = static_cast<float>(far_distance);
  slot.tangent = static_cast<float>(t);
  // Width one texel covers at distance 1 from the light.
  slot.texel_per_m = static_cast<float>(2.0 * t / tile);
  slot.depth_bias = static_cast<float>(shadow_filter_scale(b) * (settings.shadow_bias / 100.0) *
                                       (far_distance - near_distance));
  slot.normal_bias = settings.shadow_normal_bias * 10.0f / static_cast<float>(tile);
  slot.blur = b;
  slot.valid = 1;
  return true;
}

void assign_positional_shadows(const std::array<LightRecord3D, kMaxForwardLights3D>& lights, int32_t light_count,
                               const Render3DSettings& settings, PositionalShadows3D& out) {
  out = PositionalShadows3D{};
  out.header = positional_atlas_header(settings);
  const int32_t n = std::clamp(light_count, 0, kMaxForwardLights3D);
  for (int32_t i = 0; i < n; ++i) {
    const LightRecord3D& l = lights[static_cast<size_t>(i)];
    if (!l.shadow) continue;
    ++out.requested;
    // Tested before capacity, so a wide spot never counts as dropped.
    if (l.kind == 1 && !(l.spot_angle < 90.0f)) {
      ++out.too_wide;
      continue;
    }
    if (out.used >= out.header.max_lights) {
      ++out.dropped;
      continue;
    }
    ShadowSlot3D& slot = out.slots[static_cast<size_t>(out.used)];
    // On failure the used count stays put and the next light retries this slot.
    if (!fit_positional_shadow(l, settings, out.header, out.used, slot)) {
      slot = ShadowSlot3D{};
      continue;
    }
    slot.light = i;
    out.light_slot[static_cast<size_t>(i)] = out.used;
    ++out.used;
  }
}

int32_t count_positional_tiles(const PositionalShadows3D& shadows) {
  int32_t tiles = 0;
  // One omni and one spot give 7, though they reserve 12.
  for (int32_t s = 0; s < shadows.used; ++s) tiles += shadows.slots[static_cast<size_t>(s)].faces;
  return tiles;
}

}  // namespace game
