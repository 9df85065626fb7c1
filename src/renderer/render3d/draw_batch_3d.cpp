/*
 * Decides whether two draws may share one instanced draw, for the colour pass and for shadows.
 * Both tests first reject geometry with extra vertex inputs, then compare the mesh and state, and
 * compare material bytes last. Anything shared by the whole instanced draw has to match, since
 * only the transform rows vary per instance.
 */
#include "renderer/render3d/draw_batch_3d.h"

#include <cstring>

#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/shadows/shadow_casters_3d.h"

namespace game {
namespace {

// Geometry whose vertex shader reads more than the two row blocks.
bool plain_geometry(const DrawRecord3D& r) {
  // A negative index means the draw has no such input; one that is present rules out batching.
  return r.palette_index < 0 && r.previous_palette_index < 0 && r.instance_range < 0 && r.terrain_vertex_record < 0 &&
         r.surface_shader == 0 && r.surface_params_index < 0 && r.terrain_layers == nullptr &&
         r.water_surface == nullptr;
}

template <typename Block>
bool same_bytes(const Block& a, const Block& b) {
  // Comparing bits is strict: 0.0 and -0.0 count as different, which costs a batch but never
  // merges unequal blocks.
  return std::memcmp(a.f.data(), b.f.data(), sizeof(a.f)) == 0;
}

}  // namespace

bool draws_batch_together(const DrawRecord3D& a, const DrawRecord3D& b) {
  if (!plain_geometry(a) || !plain_geometry(b)) return false;
  if (a.kind != b.kind || a.mesh_id != b.mesh_id || a.lod_level != b.lod_level) return false;
  if (a.cull != b.cull || a.alpha_class != b.alpha_class || a.blend_mode != b.blend_mode || a.pbr != b.pbr) return false;
  if (a.albedo_texture != b.albedo_texture || a.normal_texture != b.normal_texture || a.nearest != b.nearest ||
      a.clamp != b.clamp) {
    return false;
  }
  // These textures and the second block are compared only for PBR draws. The pbr values already
  // match, so testing one side is enough.
  if (a.pbr != 0 && (a.metallic_roughness_texture != b.metallic_roughness_texture ||
                     a.emission_texture != b.emission_texture || a.occlusion_texture != b.occlusion_texture ||
                     !same_bytes(a.fragment2, b.fragment2))) {
    return false;
  }
  // The fragment block is pushed once for the whole instanced draw.
  return same_bytes(a.fragment0, b.fragment0);
}

bool shadow_draws_batch_together(const ShadowDraw3D& a, const ShadowDraw3D& b) {
  const auto plain = [](const ShadowDraw3D& d) {
    return d.palette_index < 0 && d.instance_buffer < 0 && d.terrain_vertex_record < 0 && d.surface_params_index < 0;
  };
  if (!plain(a) || !plain(b)) return false;
  if (a.view != b.view || a.quad != b.quad || a.mesh_id != b.mesh_id || a.lod_level != b.lod_level || a.cull != b.cull) {
    return false;
  }
  // The first fragment value marks a cut-out from 0.5 upward. A cut-out and a solid caster never
  // join, even on the same mesh.
  const bool cutout = a.fragment.f[0] >= 0.5f;
  if (cutout != (b.fragment.f[0] >= 0.5f)) return false;
  // A caster without the cut-out reads neither its texture nor its fragment row.
  if (!cutout) return true;
  return a.albedo_texture == b.albedo_texture && a.nearest == b.nearest && a.clamp == b.clamp &&
         same_bytes(a.fragment, b.fragment);
}

}  // namespace game
