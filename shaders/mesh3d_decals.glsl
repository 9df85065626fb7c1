// The colour shaders' decals: the forward slots of the environment block
// or the point's cluster list. Only draws whose decal word is set receive
// them.
#include "mesh3d_decal_core.glsl"
#define MESH3D_DECAL_HEAD 307
#define MESH3D_DECAL_SLOTS 313

// The eight nearest decals in the environment block's forward slots; a
// fixed loop, each slot switched by `enabled` (see mesh3d_decal).
void mesh3d_forward_decals(Mesh3dDecalPoint at, float count, inout Mesh3dDecalSurface surface) {
  for (int i = 0; i < 8; ++i) {
    int s = MESH3D_DECAL_SLOTS + 10 * i;
    mesh3d_decal(env.rest[s], env.rest[s + 1], env.rest[s + 2], env.rest[s + 3], env.rest[s + 4], env.rest[s + 5],
                 env.rest[s + 6], env.rest[s + 7], env.rest[s + 8], env.rest[s + 9].x, float(float(i) < count), at,
                 surface);
  }
}

// 1 on draws whose decal word is set.
float mesh3d_decal_receiver() { return float(draw.uv2_row1.w > 0.5); }

#ifdef MESH3D_CLUSTERED
// A record of the decal buffer: twelve vec4 rows.
vec4 mesh3d_decal_row(uint decal, uint row) {
  uint at = decal * 48u + row * 4u;
  return uintBitsToFloat(uvec4(cluster_decals.decal_data[at], cluster_decals.decal_data[at + 1u],
                               cluster_decals.decal_data[at + 2u], cluster_decals.decal_data[at + 3u]));
}

// With clustered decals the cluster's words hold, after the light list, a
// decal count and up to 32 record indices (the grid row's w says where);
// otherwise that word is 0 and the forward slots hold the decals.
void mesh3d_decals(Mesh3dDecalPoint at, uint cluster_list, inout Mesh3dDecalSurface surface) {
  float receiver = mesh3d_decal_receiver();
  uint first = uint(env.rest[MESH3D_CLUSTER_GRID].w);
  float clustered = float(first > 0u);
  // The fixed walk of the forward slots paints nothing on a frame that bins
  // its decals: a set built for such frames has none.
  if (!MESH3D_CLUSTER_DECALS_ONLY) {
    mesh3d_forward_decals(at, env.rest[MESH3D_DECAL_HEAD].y * receiver * (1.0 - clustered), surface);
  }
  uint list = cluster_list + first;
  uint listed = min(cluster_grid.cluster_data[list], 32u) * uint(receiver * clustered);
  for (uint k = 0u; k < listed; ++k) {
    uint d = cluster_grid.cluster_data[list + 1u + k];
    mesh3d_decal(mesh3d_decal_row(d, 0u), mesh3d_decal_row(d, 1u), mesh3d_decal_row(d, 2u), mesh3d_decal_row(d, 3u),
                 mesh3d_decal_row(d, 4u), mesh3d_decal_row(d, 5u), mesh3d_decal_row(d, 6u), mesh3d_decal_row(d, 7u),
                 mesh3d_decal_row(d, 8u), mesh3d_decal_row(d, 9u).x, 1.0, at, surface);
  }
}
#else
void mesh3d_decals(Mesh3dDecalPoint at, uint cluster_list, inout Mesh3dDecalSurface surface) {
  mesh3d_forward_decals(at, env.rest[MESH3D_DECAL_HEAD].y * mesh3d_decal_receiver(), surface);
}
#endif
