#include "renderer/render3d/effects/decal_gather_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/render3d/shadows/shadow_casters_3d.h"

namespace game {
namespace {

double axis(const Vec3d& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

}  // namespace

float decal_smoothstep(float edge0, float edge1, float x) {
  if (edge0 < edge1) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
  }
  return x >= edge1 ? 1.0f : 0.0f;
}

DecalGather3D gather_decals(const std::vector<DecalRecord3D>& decals, const Vec3d& camera,
                            const std::array<Plane, 6>& planes, int32_t limit) {
  DecalGather3D g;
  g.submitted = static_cast<int32_t>(decals.size());
  g.candidates.reserve(decals.size());
  for (size_t i = 0; i < decals.size(); ++i) {
    const DecalRecord3D& d = decals[i];
    if (!d.images[kDecalAlbedo] && !d.images[kDecalEmission]) continue;
    const double distance = (d.transform.origin - camera).length();
    float fade = 1.0f;
    if (d.distance_fade_enabled && distance > d.distance_fade_begin) {
      const double end = static_cast<double>(d.distance_fade_begin) + d.distance_fade_length;
      if (distance > end || d.distance_fade_length <= 0.0f) {
        ++g.faded_out;
        continue;
      }
      fade = decal_smoothstep(0.0f, 1.0f,
                              static_cast<float>(1.0 - (distance - d.distance_fade_begin) / d.distance_fade_length));
    }
    const bool outside = box_outside_planes(decal_world_aabb(d.transform, d.size), planes);
    if (outside) {
      ++g.culled;
      continue;
    }
    g.candidates.push_back({i, static_cast<float>(distance), fade});
  }
  std::stable_sort(g.candidates.begin(), g.candidates.end(),
                   [&decals](const DecalCandidate3D& a, const DecalCandidate3D& b) {
                     return a.distance - decals[a.index].sorting_offset < b.distance - decals[b.index].sorting_offset;
                   });
  const size_t cap = static_cast<size_t>(std::max(limit, 0));
  if (g.candidates.size() > cap) {
    g.dropped = static_cast<int32_t>(g.candidates.size() - cap);
    g.candidates.resize(cap);
  }
  return g;
}

GpuDecal3D make_gpu_decal(const DecalRecord3D& decal, const std::array<std::array<float, 4>, 4>& rects, float fade,
                          const ColorConverter3D& convert, const Transform3D& view, const Vec3d& render_origin) {
  // Box space: x and z from 0 to 1 across the box, y from -1 (bottom) to +1 (top).
  const Transform3D scale{Basis({decal.size.x * 0.5, 0, 0}, {0, decal.size.y * 0.5, 0}, {0, 0, decal.size.z * 0.5}),
                          Vec3d{}};
  const Transform3D unit{Basis({2, 0, 0}, {0, 1, 0}, {0, 0, 2}), Vec3d{-1, 0, -1}};
  const Transform3D to_decal = (decal.transform * scale * unit).affine_inverse();
  const Vec3d at_origin = to_decal.xform(render_origin);
  GpuDecal3D g;
  for (int k = 0; k < 3; ++k) {
    g.v[k * 4 + 0] = static_cast<float>(axis(to_decal.basis.x_axis, k));
    g.v[k * 4 + 1] = static_cast<float>(axis(to_decal.basis.y_axis, k));
    g.v[k * 4 + 2] = static_cast<float>(axis(to_decal.basis.z_axis, k));
    g.v[k * 4 + 3] = static_cast<float>(axis(at_origin, k));
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) g.v[12 + r * 4 + c] = rects[r][c];
  }
  Color colour = decal.modulate;
  if (convert) {
    const Color converted = convert(Color{decal.modulate.r, decal.modulate.g, decal.modulate.b, 1.0f});
    colour.r = converted.r;
    colour.g = converted.g;
    colour.b = converted.b;
  }
  const float f = std::max(fade, 0.0f);
  g.v[28] = colour.r;
  g.v[29] = colour.g;
  g.v[30] = colour.b;
  g.v[31] = f * decal.modulate.a;
  g.v[32] = decal.albedo_mix;
  g.v[33] = decal.normal_fade;
  g.v[34] = decal.upper_fade;
  g.v[35] = decal.lower_fade;
  g.v[36] = f * decal.emission_energy;
  Vec3d lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  const Vec3d h = decal.size * 0.5;
  for (int k = 0; k < 8; ++k) {
    const Vec3d local{(k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z};
    const Vec3d p = view.xform(decal.transform.xform(local));
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  g.v[40] = static_cast<float>(lo.x);
  g.v[41] = static_cast<float>(lo.y);
  g.v[42] = static_cast<float>(lo.z);
  g.v[44] = static_cast<float>(hi.x);
  g.v[45] = static_cast<float>(hi.y);
  g.v[46] = static_cast<float>(hi.z);
  return g;
}

int32_t write_decal_section(const std::vector<GpuDecal3D>& records, EnvironmentBlock3D& block) {
  std::fill(block.f.begin() + kDecalSectionBegin3D / 4, block.f.begin() + kDecalSectionEnd3D / 4, 0.0f);
  const int32_t forward = static_cast<int32_t>(std::min<size_t>(records.size(), kDecalsForwardMax3D));
  if (records.empty()) return 0;
  block.set(kDecalSectionBegin3D, 1.0f);
  block.set(kDecalSectionBegin3D + 4, static_cast<float>(forward));
  for (int32_t i = 0; i < forward; ++i) {
    std::memcpy(&block.f[(kDecalForwardSlots3D + kDecalForwardSlotBytes3D * i) / 4], records[i].v.data(),
                kDecalForwardSlotBytes3D);
  }
  return forward;
}

}  // namespace game
