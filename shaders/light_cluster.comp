#version 450
// Bins the frame's lights into the view's clusters (16 x 9 screen tiles by
// 24 depth slices), one cluster an invocation, 64 a group. A cluster's list
// is its light count followed by the light indices, nearest first as the
// light buffer holds them. With decals, the cluster's words after its light
// list hold a decal count and the indices of the decals whose view-space
// bounds reach the cluster (twelve vec4 rows a decal, the bounds in 10, 11).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(std430, set = 0, binding = 0) readonly buffer Lights { vec4 light_data[]; } lights;
layout(std430, set = 0, binding = 1) readonly buffer Decals { vec4 decal_data[]; } decals;
layout(std430, set = 1, binding = 0) buffer Clusters { uint cluster_data[]; } clusters;
layout(set = 2, binding = 0) uniform ClusterParams {
  mat4 view;           // camera-relative view matrix
  vec4 projection_a;   // projection elements 0, 5, 8, 9
  vec4 projection_b;   // projection elements 12, 13, 11, 15
  vec4 grid;           // tiles across, tiles down, slices, light count
  vec4 slices;         // slice scale, slice bias, orthographic, radius margin
  vec4 lists;          // max per cluster, stride in words, cluster count, clusters a group
  vec4 decal_params;   // decal count, decal list start, decals a cluster, 0
} u;

// A block value that steers a branch or a loop, tied to the invocation (the
// term added is always 0), so no driver specialises the shader on it:
// lavapipe builds, and keeps, a copy per new binding of the block otherwise.
float cluster_switch(float value) { return value + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }

// The view depth where slice `s` begins.
float slice_depth(float s) {
  if (cluster_switch(u.slices.z) > 0.5) return (s - u.slices.y) / u.slices.x;
  return exp((s - u.slices.y) / u.slices.x);
}

// The view-space point at depth d under normalised device coordinates ndc.
vec3 unproject(vec2 ndc, float d) {
  float z = -d;
  float w = u.projection_b.z * z + u.projection_b.w;
  float x = (ndc.x * w - u.projection_a.z * z - u.projection_b.x) / u.projection_a.x;
  float y = (ndc.y * w - u.projection_a.w * z - u.projection_b.y) / u.projection_a.y;
  return vec3(x, y, z);
}

void main() {
  uint cluster = gl_GlobalInvocationID.x;
  uint count = uint(u.lists.z);
  if (cluster >= count) return;
  uint tiles_x = uint(u.grid.x), tiles_y = uint(u.grid.y);
  uint tx = cluster % tiles_x;
  uint ty = (cluster / tiles_x) % tiles_y;
  uint ts = cluster / (tiles_x * tiles_y);
  vec2 lo = vec2(float(tx), float(ty)) / u.grid.xy * 2.0 - 1.0;
  vec2 hi = vec2(float(tx + 1u), float(ty + 1u)) / u.grid.xy * 2.0 - 1.0;
  float d0 = slice_depth(float(ts)), d1 = slice_depth(float(ts + 1u));
  // The first and last slices reach to the view's ends and past them: a
  // point clamped into them still finds its lights.
  if (ts == 0u) d0 = 0.0;
  if (ts + 1u >= uint(u.grid.z)) d1 = d1 * 4.0;
  vec3 bmin = vec3(1e30), bmax = vec3(-1e30);
  for (int k = 0; k < 8; ++k) {
    vec2 ndc = vec2((k & 1) != 0 ? hi.x : lo.x, (k & 2) != 0 ? hi.y : lo.y);
    vec3 q = unproject(ndc, (k & 4) != 0 ? d1 : d0);
    bmin = min(bmin, q);
    bmax = max(bmax, q);
  }
  uint stride = uint(u.lists.y);
  uint max_lights = uint(cluster_switch(u.lists.x));
  uint base = cluster * stride;
  uint n = 0u;
  uint light_count = uint(cluster_switch(u.grid.w));
  for (uint i = 0u; i < light_count && n < max_lights; ++i) {
    vec4 r0 = lights.light_data[i * 5u];
    float radius = (1.0 / max(r0.w, 1e-6)) * (1.0 + u.slices.w);
    vec3 c = (u.view * vec4(r0.xyz, 1.0)).xyz;
    vec3 nearest = clamp(c, bmin, bmax);
    vec3 d = c - nearest;
    if (dot(d, d) <= radius * radius) {
      clusters.cluster_data[base + 1u + n] = i;
      ++n;
    }
  }
  clusters.cluster_data[base] = n;
  uint decal_count = uint(cluster_switch(u.decal_params.x));
  if (decal_count == 0u) return;
  uint decal_base = base + uint(u.decal_params.y);
  uint max_decals = uint(cluster_switch(u.decal_params.z));
  uint m = 0u;
  for (uint i = 0u; i < decal_count && m < max_decals; ++i) {
    vec3 dmin = decals.decal_data[i * 12u + 10u].xyz;
    vec3 dmax = decals.decal_data[i * 12u + 11u].xyz;
    if (all(lessThanEqual(dmin, bmax)) && all(greaterThanEqual(dmax, bmin))) {
      clusters.cluster_data[decal_base + 1u + m] = i;
      ++m;
    }
  }
  clusters.cluster_data[decal_base] = m;
}
