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

// The blur's tap grid (1, 3 x 3, 5 x 5 or 4 x 4 taps) around the point;
// `radius` in texels, `texel` one texel in map coordinates. The 4 x 4 grid
// shifts by a quarter step on a checkerboard of texels anchored to the
// world, which breaks its banding without crawling when the window moves.
float mesh3d_shadow_filter(sampler2DShadow map, vec3 coord, float texel, float blur, float radius, vec2 anchor) {
  float ref = max(coord.z, 1e-6);
  if (blur <= 0.0) return texture(map, vec3(coord.xy, ref));
  int n = blur <= 1.0 ? 3 : (blur < 2.0 ? 5 : 4);
  float step_texels = n == 4 ? radius / 1.5 : radius / float((n - 1) / 2);
  vec2 shift = vec2(0.0);
  if (n == 4) {
    vec2 world_texel = floor(coord.xy / texel + anchor);
    shift = vec2(mod(world_texel.x + world_texel.y, 2.0) * 0.25 * step_texels);
  }
  float half_span = float(n - 1) * 0.5;
  float sum = 0.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      vec2 o = (vec2(float(x), float(y)) - half_span) * step_texels + shift;
      sum += texture(map, vec3(coord.xy + o * texel, ref));
    }
  }
  return sum / float(n * n);
}

float mesh3d_cascade_lookup(mat4 m, vec3 p, float texel, float blur, float radius, vec2 anchor) {
  vec4 c = m * vec4(p, 1.0);
  return mesh3d_shadow_filter(sun_shadow_map, c.xyz / c.w, texel, blur, radius, anchor);
}

float mesh3d_cascade_visibility(int i, vec3 p, vec3 n, vec3 sun_l) {
  float texel = env.cascade0_rows[0].z;
  if (env.rest[MESH3D_SHADOW_CASCADE_HEAD].x < 1.5) {
    vec4 rows = env.cascade0_rows[0];
    vec3 q = p + n * rows.y + sun_l * rows.x;
    return mesh3d_cascade_lookup(env.cascade0, q, texel, env.head.w, env.head.w, env.cascade0_rows[2].xy);
  }
  vec4 rows = env.rest[MESH3D_SHADOW_CASCADE_ROWS + i];
  int at = MESH3D_SHADOW_CASCADE_MATRICES + 4 * i;
  mat4 m = mat4(env.rest[at], env.rest[at + 1], env.rest[at + 2], env.rest[at + 3]);
  vec3 q = p + n * rows.y + sun_l * rows.x;
  return mesh3d_cascade_lookup(m, q, texel, rows.z, rows.z * rows.w, env.rest[MESH3D_SHADOW_CASCADE_ANCHORS + i].xy);
}

// 1 where the sun reaches the point, 0 in full shadow; fades out toward the
// shadow distance and blends across split seams when asked to.
float mesh3d_sun_visibility(vec3 p, vec3 n, vec3 sun_l) {
  if (env.head.z < 0.5) return 1.0;
  float depth = dot(p - env.camera.xyz, env.forward.xyz);
  vec4 fade = env.cascade0_rows[1];
  if (depth >= fade.y) return 1.0;
  int count = int(env.rest[MESH3D_SHADOW_CASCADE_HEAD].x + 0.5);
  float v;
  if (count < 2) {
    v = mesh3d_cascade_visibility(0, p, n, sun_l);
  } else {
    vec4 fars = env.rest[MESH3D_SHADOW_CASCADE_FARS];
    int i = count - 1;
    for (int k = 0; k < 4; ++k) {
      if (k < count && depth < fars[k]) {
        i = k;
        break;
      }
    }
    v = mesh3d_cascade_visibility(i, p, n, sun_l);
    if (env.rest[MESH3D_SHADOW_CASCADE_HEAD].y > 0.5 && i < count - 1) {
      float near_i = i == 0 ? 0.0 : fars[i - 1];
      float t = smoothstep(fars[i] - 0.2 * (fars[i] - near_i), fars[i], depth);
      if (t > 0.0) v = mix(v, mesh3d_cascade_visibility(i + 1, p, n, sun_l), t);
    }
  }
  return mix(v, 1.0, smoothstep(fade.x, fade.y, depth));
}

// The sun's colour factor at the point: the tint in shadow, 1 in light,
// times the clouds' shade.
vec3 mesh3d_sun_shadow(vec3 p, vec3 n, vec3 sun_l) {
  vec3 clouds = mesh3d_cloud_shadow(p);
  if (env.head.z < 0.5) return clouds;
  return mix(env.cascade0_rows[3].rgb, vec3(1.0), mesh3d_sun_visibility(p, n, sun_l)) * clouds;
}

// The colour factor of forward light i at the point, through its atlas tile
// (the cube face the point lies in, or the spot's one view).
// A light's shadow from its first and fourth rows (position; spot flag, slot + 1).
vec3 mesh3d_light_shadow_rows(vec4 r0, vec4 r3, vec3 p, vec3 n, vec3 l) {
  int slot = int(r3.z + 0.5) - 1;
  float texel = env.rest[MESH3D_SHADOW_ATLAS_HEAD].x;
  if (slot < 0 || slot > 7 || texel <= 0.0) return vec3(1.0);
  vec4 rows = env.rest[MESH3D_SHADOW_SLOT_ROWS + slot];
  vec3 to_point = p - r0.xyz;
  int face = 0;
  if (r3.y < 0.5) {
    vec3 a = abs(to_point);
    if (a.x >= a.y && a.x >= a.z) {
      face = to_point.x > 0.0 ? 0 : 1;
    } else if (a.y >= a.z) {
      face = to_point.y > 0.0 ? 2 : 3;
    } else {
      face = to_point.z > 0.0 ? 4 : 5;
    }
  }
  int at = MESH3D_SHADOW_TILE_MATRICES + 4 * (int(rows.w + 0.5) + face);
  mat4 m = mat4(env.rest[at], env.rest[at + 1], env.rest[at + 2], env.rest[at + 3]);
  // The normal offset grows with the distance, as the tile's texels do.
  vec3 q = p + l * rows.x + n * (rows.y * 0.5 * max(length(to_point), 1.0));
  vec4 c = m * vec4(q, 1.0);
  if (c.w <= 0.0) return vec3(1.0);
  float v = mesh3d_shadow_filter(shadow_atlas, c.xyz / c.w, texel, rows.z, rows.z, vec2(0.0));
  return mix(env.rest[MESH3D_SHADOW_SLOT_TINTS + slot].rgb, vec3(1.0), v);
}

vec3 mesh3d_light_shadow(int i, vec3 p, vec3 n, vec3 l) {
  return mesh3d_light_shadow_rows(env.lights[i], env.lights[24 + i], p, n, l);
}

// A forward lamp's light at p: its colour, its layer mask and, where it
// reaches, its shadow. Out of the light's reach the atlas is not read.
vec3 mesh3d_forward_lamp(int i, vec3 p, vec3 n, out vec3 l) {
  vec3 c = mesh3d_light(i, p, l) * mesh3d_light_reaches(i);
  if (MESH3D_POSITIONAL_SHADOWS && max(c.r, max(c.g, c.b)) > 0.0) c *= mesh3d_light_shadow(i, p, n, l);
  return c;
}
