/*
 * Selects the fog volumes that can matter to a frame and packs them into the uniform block.
 * gather_fog_volumes culls and sorts light candidates of key and index in absolute coordinates,
 * and only for the kept ones copies the record, moves it to the render origin and lets
 * make_gpu_fog_volume lay out its floats. The two line functions only build warning texts; nothing
 * here remembers that one was given, so keeping them to once is the caller's part.
 */
#include "renderer/render3d/effects/fog_volumes_3d.h"

#include <algorithm>
#include <cstring>

#include "core/json_line.h"

namespace game {

GpuFogVolume3D make_gpu_fog_volume(const FogVolumeRecord3D& r, const ColorConverter3D& convert) {
  GpuFogVolume3D g;
  // Row r takes component r of the three inverse axes and of the inverse origin, so the dot
  // product of a row with (point, 1) gives one coordinate of the point in the volume's space.
  const Transform3D inv = r.transform.affine_inverse();
  for (int row = 0; row < 3; ++row) {
    float* out = &g.v[static_cast<size_t>(4 * row)];
    out[0] = static_cast<float>(inv.basis.x_axis[row]);
    out[1] = static_cast<float>(inv.basis.y_axis[row]);
    out[2] = static_cast<float>(inv.basis.z_axis[row]);
    out[3] = static_cast<float>(inv.origin[row]);
  }
  g.v[12] = static_cast<float>(r.size.x);
  g.v[13] = static_cast<float>(r.size.y);
  g.v[14] = static_cast<float>(r.size.z);
  g.v[15] = static_cast<float>(r.shape);
  // An empty converter leaves both colours as the record has them.
  const Color albedo = convert ? convert(r.albedo) : r.albedo;
  const Color emission = convert ? convert(r.emission) : r.emission;
  g.v[16] = albedo.r;
  g.v[17] = albedo.g;
  g.v[18] = albedo.b;
  g.v[19] = r.density;
  g.v[20] = emission.r;
  g.v[21] = emission.g;
  g.v[22] = emission.b;
  g.v[23] = r.height_falloff;
  g.v[24] = r.edge_fade;
  // Floats 26 and 27 stay at the zero they were initialised with and fill the entry up to 112
  // bytes.
  g.v[25] = static_cast<float>(r.transform.origin.y);
  return g;
}

FogVolumeGather3D gather_fog_volumes(const std::vector<FogVolumeRecord3D>& records, const Vec3d& camera,
                                     const std::array<Plane, 6>& planes, float length, const Vec3d& render_origin,
                                     const ColorConverter3D& convert, VolumetricFogUniforms& block) {
  struct Candidate {
    float key;
    uint32_t index;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const FogVolumeRecord3D& r = records[i];
    const Basis& b = r.transform.basis;
    const Vec3d& o = r.transform.origin;
    // A world volume gets radius -1, which skips both culling tests, and key -1, which sorts it
    // ahead of any real distance.
    const bool world = r.shape == kFogVolumeWorld;
    // The sphere around the box of the scaled axes' half extents.
    const float radius = world ? -1.0f
                               : static_cast<float>(0.5 * (b.x_axis.length() * r.size.x + b.y_axis.length() * r.size.y +
                                                           b.z_axis.length() * r.size.z));
    const float d = static_cast<float>(camera.distance_to(o));
    // The radius sums the half extents, so it is never smaller than the box's half diagonal: a 2 x
    // 2 x 2 box with unit axes gets 3 where about 1.73 would do. Culling may keep a volume too
    // many but does not lose one that reaches in.
    if (radius >= 0.0f) {
      if (d - radius > length) continue;
      bool outside = false;
      for (const Plane& p : planes) {
        // The plane normals must point out of the view: a volume is dropped once its centre lies
        // more than a radius beyond a single plane.
        if (p.normal.dot(o) - p.d > static_cast<double>(radius)) {
          outside = true;
          break;
        }
      }
      if (outside) continue;
    }
    candidates.push_back({world ? -1.0f : d, static_cast<uint32_t>(i)});
  }
  // The stable sort keeps volumes at equal distance, and the world volumes among themselves, in
  // record order, so the choice at the limit does not flicker between them.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.key < b.key; });
  FogVolumeGather3D out;
  out.in_view = static_cast<uint32_t>(candidates.size());
  const uint32_t n = std::min(out.in_view, kFogVolumeLimit);
  for (uint32_t k = 0; k < n; ++k) {
    FogVolumeRecord3D relative = records[candidates[k].index];
    // The subtraction is done before the values are narrowed to float, which keeps precision far
    // from the world's origin.
    relative.transform.origin = relative.transform.origin - render_origin;
    const GpuFogVolume3D g = make_gpu_fog_volume(relative, convert);
    // Offsets are in bytes and the block is indexed in floats: entry 1 starts at (1472 + 112) / 4
    // = 396. Entries from n on are not cleared; the count written below tells where the list ends.
    std::memcpy(&block.f[(kFogVolumeArrayOffset + kGpuFogVolumeBytes * k) / 4], g.v.data(), kGpuFogVolumeBytes);
    out.order.push_back(candidates[k].index);
  }
  block.set(kFogVolumeCountOffset, static_cast<float>(n));
  out.injected = n;
  out.dropped = out.in_view - n;
  return out;
}

std::string fog_volumes_unused_line(size_t volumes) {
  return JsonLine::in_order()
      .str("code", "render3d.volumetric_fog.volumes_unused")
      .integer("volumes", static_cast<int64_t>(volumes))
      .str("message", "the scene has FogVolume nodes but its environment has no volumetric_fog: they draw nothing")
      .str("fix", "declare environment.volumetric_fog (\"volumetric_fog\": {\"density\": 0} = only the volumes' fog)")
      .build();
}

std::string fog_volume_limit_line(uint32_t in_view, uint32_t dropped) {
  return JsonLine::in_order()
      .str("code", "render3d.volumetric_fog.volume_limit")
      .integer("max", kFogVolumeLimit)
      .integer("in_view", in_view)
      .integer("dropped", dropped)
      .str("message", "more FogVolume nodes reach the view than one frame injects: the farthest are left out")
      .str("fix", "merge neighbouring volumes into one larger shape, or hide the far ones (visible = false)")
      .build();
}

}  // namespace game
