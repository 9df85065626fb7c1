// The colour shaders' decals: the forward slots of the environment block
// or the point's cluster list. Only draws whose decal word is set receive
// them.
#include "mesh3d_decal_core.glsl"
#define MESH3D_DECAL_HEAD 307
#define MESH3D_DECAL_SLOTS 313

// The eight nearest decals in the environment block's forward slots.
void mesh3d_forward_decals(Mesh3dDecalPoint at, inout Mesh3dDecalSurface surface) {
  int count = int(env.rest[MESH3D_DECAL_HEAD].y);
  for (int i = 0; i < 8; ++i) {
    if (i >= count) break;
    int s = MESH3D_DECAL_SLOTS + 10 * i;
    mesh3d_decal(env.rest[s], env.rest[s + 1], env.rest[s + 2], env.rest[s + 3], env.rest[s + 4], env.rest[s + 5],
                 env.rest[s + 6], env.rest[s + 7], env.rest[s + 8], env.rest[s + 9].x, at, surface);
  }
}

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
  if (draw.uv2_row1.w < 0.5) return;
  uint first = uint(env.rest[MESH3D_CLUSTER_GRID].w);
  if (first == 0u) {
    mesh3d_forward_decals(at, surface);
    return;
  }
  uint list = cluster_list + first;
  uint listed = min(cluster_grid.cluster_data[list], 32u);
  for (uint k = 0u; k < listed; ++k) {
    uint d = cluster_grid.cluster_data[list + 1u + k];
    mesh3d_decal(mesh3d_decal_row(d, 0u), mesh3d_decal_row(d, 1u), mesh3d_decal_row(d, 2u), mesh3d_decal_row(d, 3u),
                 mesh3d_decal_row(d, 4u), mesh3d_decal_row(d, 5u), mesh3d_decal_row(d, 6u), mesh3d_decal_row(d, 7u),
                 mesh3d_decal_row(d, 8u), mesh3d_decal_row(d, 9u).x, at, surface);
  }
}
#else
void mesh3d_decals(Mesh3dDecalPoint at, uint cluster_list, inout Mesh3dDecalSurface surface) {
  if (draw.uv2_row1.w > 0.5) mesh3d_forward_decals(at, surface);
}
#endif
