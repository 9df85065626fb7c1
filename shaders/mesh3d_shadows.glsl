// Shadow lookups of the 3D mesh fragment shaders: the sun's cascades and
// the positional atlas, both through the comparison sampler (reversed
// depth: a point is lit when its depth is greater than the stored one).
// The biases are metres applied to the point before projection. The
// environment's switches are the same for every draw of a frame, so the
// branches on them cost no recompiles.

#include "mesh3d_cloud_shadow.glsl"

// Rows of the environment block behind the forward light rows (byte 896 on).
#define MESH3D_SHADOW_CASCADE_HEAD 0
#define MESH3D_SHADOW_CASCADE_FARS 1
#define MESH3D_SHADOW_CASCADE_MATRICES 2
#define MESH3D_SHADOW_CASCADE_ROWS 18
#define MESH3D_SHADOW_CASCADE_ANCHORS 22
#define MESH3D_SHADOW_ATLAS_HEAD 26
#define MESH3D_SHADOW_SLOT_ROWS 27
#define MESH3D_SHADOW_SLOT_TINTS 35
#define MESH3D_SHADOW_TILE_MATRICES 43

// A software rasteriser runs both sides of a branch and at least one pass
// of a loop, masked, so a lookup costs its taps wherever it is written.
// Each lookup is therefore written once, and its taps run in loops whose
// counts are what the point needs: none (one masked pass) where the lookup
// is not wanted.

// Tap k of an odd kernel along one axis: its position (texel-centre units,
// texel i's centre at i) and weight. `u` is the point, `n` the kernel's
// bilinear taps a side (1, 3 or 5), `s` their spacing in texels, at most
// one: then they spread over n + 1 texels, and tap k takes the pair of
// texels 2k and 2k + 1 from the first at the point that splits the pair's
// weight, so (n + 1) / 2 taps a side sum the same.
vec2 mesh3d_pair_tap(float u, int n, float s, int k) {
  float from = u - float((n - 1) / 2) * s;
  float first = floor(from) + float(2 * k);
  vec2 w = vec2(0.0);
  for (int j = 0; j < n; ++j) w += max(1.0 - abs(vec2(first, first + 1.0) - (from + float(j) * s)), 0.0);
  float a = w.x + w.y;
  return vec2(first + w.y / max(a, 1e-6), a);
}

// The blur's tap grid around the point (1, 3 x 3, 5 x 5 or 4 x 4 bilinear
// taps; the odd ones summed by 1, 2 x 2 or 3 x 3 lookups); `radius` in
// texels, `texel` one texel in map coordinates; 1 where not `wanted`. The
// 4 x 4 grid shifts by a quarter step on a checkerboard of texels anchored
// to the world, which breaks its banding without crawling when the window
// moves.
float mesh3d_shadow_filter(sampler2DShadow map, vec3 coord, float texel, float blur, float radius, vec2 anchor,
                           bool wanted) {
  float ref = max(coord.z, 1e-6);
  int n = blur <= 0.0 ? 1 : (blur <= 1.0 ? 3 : (blur < 2.0 ? 5 : 4));
  float step_texels = n == 1 ? 0.0 : (n == 4 ? radius / 1.5 : radius / float((n - 1) / 2));
  // The grid, and an odd kernel spaced wider than a texel, look each tap up.
  bool direct = n == 4 || step_texels > 1.0;
  int side = direct ? n : (n + 1) / 2;
  int taps = wanted ? side : 0;
  float shift = 0.0;
  if (n == 4) {
    vec2 world_texel = floor(coord.xy / texel + anchor);
    shift = mod(world_texel.x + world_texel.y, 2.0) * 0.25 * step_texels;
  }
  vec2 u = coord.xy / texel - 0.5;
  float half_span = float(n - 1) * 0.5;
  float sum = 0.0;
  for (int y = 0; y < taps; ++y) {
    vec2 ty = direct ? vec2(u.y + (float(y) - half_span) * step_texels + shift, 1.0)
                     : mesh3d_pair_tap(u.y, n, step_texels, y);
    for (int x = 0; x < taps; ++x) {
      vec2 tx = direct ? vec2(u.x + (float(x) - half_span) * step_texels + shift, 1.0)
                       : mesh3d_pair_tap(u.x, n, step_texels, x);
      sum += tx.y * ty.y * textureLod(map, vec3((vec2(tx.x, ty.x) + 0.5) * texel, ref), 0.0);
    }
  }
  return wanted ? sum / float(n * n) : 1.0;
}

// 1 where the sun reaches the point, 0 in full shadow; fades out toward the
// shadow distance and blends across split seams when asked to. Only points
// facing the sun look its map up (the others take no sun light).
float mesh3d_sun_visibility(vec3 p, vec3 n, vec3 sun_l) {
  float depth = dot(p - env.camera.xyz, env.forward.xyz);
  vec4 fade = env.cascade0_rows[1];
  bool wanted = env.head.z >= 0.5 && depth < fade.y && dot(n, sun_l) > 0.0;
  int count = int(env.rest[MESH3D_SHADOW_CASCADE_HEAD].x + 0.5);
  bool split = env.rest[MESH3D_SHADOW_CASCADE_HEAD].x >= 1.5;
  vec4 fars = env.rest[MESH3D_SHADOW_CASCADE_FARS];
  int i = max(count - 1, 0);
  for (int k = 3; k >= 0; --k) {
    if (k < count && depth < fars[k]) i = k;
  }
  if (!split) i = 0;
  // The blend across the seam into the next split: a second lookup, made
  // only where some point needs it.
  float t = 0.0;
  if (split && env.rest[MESH3D_SHADOW_CASCADE_HEAD].y > 0.5 && i < count - 1) {
    float near_i = i == 0 ? 0.0 : fars[max(i - 1, 0)];
    t = smoothstep(fars[i] - 0.2 * (fars[i] - near_i), fars[i], depth);
  }
  int lookups = wanted && t > 0.0 ? 2 : 1;
  float v = 1.0;
  for (int k = 0; k < lookups; ++k) {
    int c = min(i + k, 3);
    vec4 rows = split ? env.rest[MESH3D_SHADOW_CASCADE_ROWS + c] : env.cascade0_rows[0];
    int at = MESH3D_SHADOW_CASCADE_MATRICES + 4 * c;
    mat4 m = split ? mat4(env.rest[at], env.rest[at + 1], env.rest[at + 2], env.rest[at + 3]) : env.cascade0;
    float blur = split ? rows.z : env.head.w;
    float radius = split ? rows.z * rows.w : env.head.w;
    vec2 anchor = split ? env.rest[MESH3D_SHADOW_CASCADE_ANCHORS + c].xy : env.cascade0_rows[2].xy;
    vec3 q = p + n * rows.y + sun_l * rows.x;
    vec4 sc = m * vec4(q, 1.0);
    float here = mesh3d_shadow_filter(sun_shadow_map, sc.xyz / sc.w, env.cascade0_rows[0].z, blur, radius, anchor,
                                      wanted);
    v = k == 0 ? here : mix(v, here, t);
  }
  if (!wanted) return 1.0;
  return mix(v, 1.0, smoothstep(fade.x, fade.y, depth));
}

// The sun's colour factor at the point: the tint in shadow, 1 in light,
// times the clouds' shade.
vec3 mesh3d_sun_shadow(vec3 p, vec3 n, vec3 sun_l) {
  vec3 clouds = mesh3d_cloud_shadow(p);
  if (env.head.z < 0.5) return clouds;
  return mix(env.cascade0_rows[3].rgb, vec3(1.0), mesh3d_sun_visibility(p, n, sun_l)) * clouds;
}

// The colour factor of a light at the point, from its first and fourth rows
// (position; spot flag, slot + 1), through its atlas tile (the cube face
// the point lies in, or the spot's one view); `reached` says the light
// reaches the point: elsewhere the atlas is not read.
vec3 mesh3d_light_shadow_rows(vec4 r0, vec4 r3, vec3 p, vec3 n, vec3 l, bool reached) {
  int slot = int(r3.z + 0.5) - 1;
  float texel = env.rest[MESH3D_SHADOW_ATLAS_HEAD].x;
  bool has = slot >= 0 && slot <= 7 && texel > 0.0;
  int s = clamp(slot, 0, 7);
  vec4 rows = env.rest[MESH3D_SHADOW_SLOT_ROWS + s];
  vec3 to_point = p - r0.xyz;
  int face = 0;
  if (!mesh3d_spot_row(r3.y)) {
    vec3 a = abs(to_point);
    if (a.x >= a.y && a.x >= a.z) {
      face = to_point.x > 0.0 ? 0 : 1;
    } else if (a.y >= a.z) {
      face = to_point.y > 0.0 ? 2 : 3;
    } else {
      face = to_point.z > 0.0 ? 4 : 5;
    }
  }
  int at = MESH3D_SHADOW_TILE_MATRICES + 4 * clamp(int(rows.w + 0.5) + face, 0, 47);
  mat4 m = mat4(env.rest[at], env.rest[at + 1], env.rest[at + 2], env.rest[at + 3]);
  // The normal offset grows with the distance, as the tile's texels do.
  vec3 q = p + l * rows.x + n * (rows.y * 0.5 * max(length(to_point), 1.0));
  vec4 c = m * vec4(q, 1.0);
  bool wanted = reached && has && c.w > 0.0;
  float v = mesh3d_shadow_filter(shadow_atlas, c.xyz / (c.w > 0.0 ? c.w : 1.0), texel, rows.z, rows.z, vec2(0.0),
                                 wanted);
  if (!wanted) return vec3(1.0);
  return mix(env.rest[MESH3D_SHADOW_SLOT_TINTS + s].rgb, vec3(1.0), v);
}

vec3 mesh3d_light_shadow(int i, vec3 p, vec3 n, vec3 l, bool reached) {
  return mesh3d_light_shadow_rows(env.lights[i], env.lights[24 + i], p, n, l, reached);
}

// A forward lamp's light at p: its colour, its layer mask and, where it
// reaches, its shadow. Out of the light's reach the atlas is not read.
vec3 mesh3d_forward_lamp(int i, vec3 p, vec3 n, out vec3 l) {
  vec3 c = mesh3d_light(i, p, l) * mesh3d_light_reaches(i);
  if (MESH3D_POSITIONAL_SHADOWS) c *= mesh3d_light_shadow(i, p, n, l, max(c.r, max(c.g, c.b)) > 0.0);
  return c;
}
