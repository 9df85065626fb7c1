// The clustered light lists of the 3D mesh fragment shaders: the cluster a
// point falls in, from the environment block's cluster rows, and the
// records of the light storage buffer (five vec4 rows a light).
#define MESH3D_CLUSTER_SLICES 393
#define MESH3D_CLUSTER_GRID 394
#define MESH3D_CLUSTER_VIEW_PROJECTION 395

// The first word of the point's cluster list (its light count).
uint mesh3d_cluster_base(vec3 p) {
  vec4 slices = env.rest[MESH3D_CLUSTER_SLICES];
  vec4 grid = env.rest[MESH3D_CLUSTER_GRID];
  mat4 vp = mat4(env.rest[MESH3D_CLUSTER_VIEW_PROJECTION], env.rest[MESH3D_CLUSTER_VIEW_PROJECTION + 1],
                 env.rest[MESH3D_CLUSTER_VIEW_PROJECTION + 2], env.rest[MESH3D_CLUSTER_VIEW_PROJECTION + 3]);
  vec4 clip = vp * vec4(p, 1.0);
  vec2 ndc = clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w);
  vec2 tile = clamp(floor((ndc * 0.5 + 0.5) * grid.xy), vec2(0.0), grid.xy - 1.0);
  float depth = dot(p - env.camera.xyz, env.forward.xyz);
  float s = slices.w > 0.5 ? depth * slices.x + slices.y : log(max(depth, 1e-4)) * slices.x + slices.y;
  float slice = clamp(floor(s), 0.0, slices.z - 1.0);
  uint cluster = uint(tile.x) + uint(tile.y) * uint(grid.x) + uint(slice) * uint(grid.x) * uint(grid.y);
  return cluster * uint(grid.z);
}

// How many lights the list starting at `list` holds for this set: none in a
// set built for frames whose lists hold no light, so its walk is gone.
uint mesh3d_cluster_light_count(uint list) {
  return MESH3D_LAMP_LIMIT > 0 ? cluster_grid.cluster_data[list] : 0u;
}

// The light's colour at the point and its direction; `shadow` applies its
// atlas slot (only the eight nearest have one).
vec3 mesh3d_cluster_light(uint light, vec3 p, vec3 n, out vec3 l) {
  uint at = light * 5u;
  vec4 r0 = cluster_lights.light_data[at], r1 = cluster_lights.light_data[at + 1u];
  vec4 r2 = cluster_lights.light_data[at + 2u], r3 = cluster_lights.light_data[at + 3u];
  vec3 c = mesh3d_light_rows(r0, r1, r2, r3, p, l) * mesh3d_mask_reaches(cluster_lights.light_data[at + 4u].x) *
           mesh3d_direct_occlusion;
  // Out of the light's reach the atlas is not read.
  if (MESH3D_POSITIONAL_SHADOWS) c *= mesh3d_light_shadow_rows(r0, r3, p, n, l, max(c.r, max(c.g, c.b)) > 0.0);
  return c;
}
