#version 450
#extension GL_GOOGLE_include_directive : require
// The fog's scattering, extinction and light in every froxel: the fog's
// albedo and emission times its density, lit by the sun (Henyey-Greenstein
// phase, its shadow cascades and the cloud shadow), by the forward or
// clustered lamps (each with its fog energy) and by the ambient share;
// blended with last frame's result at the point's previous position.
// Output: rgb in-scattered light per metre, a extinction per metre.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(set = 0, binding = 0) uniform sampler3D history;
layout(set = 0, binding = 1) uniform sampler2D sun_shadow_map;
layout(set = 0, binding = 2) uniform sampler2D decal_atlas;
layout(std430, set = 0, binding = 3) readonly buffer ClusterLights { vec4 light_data[]; } cluster_lights;
layout(std430, set = 0, binding = 4) readonly buffer ClusterGrid { uint cluster_data[]; } cluster_grid;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image3D density_out;
layout(set = 2, binding = 0) uniform FogBlock { vec4 rows[316]; } fog;
#include "volumetric_fog_common.glsl"

// A block value that steers a branch or a loop, tied to the invocation (the
// term added is always 0), so no driver specialises the shader on it:
// lavapipe builds, and keeps, a copy per new binding of the block otherwise.
float volfog_switch(float value) { return value + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }

// Rows of the block (16 bytes each).
#define ROW_SUN 12
#define ROW_SUN_COLOR 13
#define ROW_SHADOW_TINT 14
#define ROW_SPLITS 15
#define ROW_SHADOW_FADE 16
#define ROW_CASCADES 18
#define ROW_PREVIOUS 34
#define ROW_LIGHTS 40
#define ROW_CLUSTER 80
#define ROW_CLOUD 86
#define ROW_VOLUME_COUNT 91
#define ROW_VOLUMES 92

const float PI = 3.14159265;

float phase_hg(float cos_theta, float g) {
  float g2 = g * g;
  return (1.0 - g2) / (4.0 * PI * pow(max(1.0 + g2 - 2.0 * g * cos_theta, 1e-4), 1.5));
}

// 1 where the sun reaches the point (relative to the render origin).
float sun_visibility(vec3 p, float depth) {
  int count = int(volfog_switch(fog.rows[ROW_SUN_COLOR].w) + 0.5);
  if (count < 1) return 1.0;
  vec4 fade = fog.rows[ROW_SHADOW_FADE];
  if (volfog_switch(fade.y) > 0.0 && depth >= fade.y) return 1.0;
  vec4 splits = fog.rows[ROW_SPLITS];
  int i = count - 1;
  for (int k = 0; k < 4; ++k) {
    if (k < count && depth < splits[k]) {
      i = k;
      break;
    }
  }
  int at = ROW_CASCADES + 4 * i;
  mat4 m = mat4(fog.rows[at], fog.rows[at + 1], fog.rows[at + 2], fog.rows[at + 3]);
  vec4 c = m * vec4(p, 1.0);
  vec3 s = c.xyz / c.w;
  if (any(lessThan(s.xy, vec2(0.0))) || any(greaterThan(s.xy, vec2(1.0)))) return 1.0;
  // Reversed depth: lit when the point is nearer the sun than the stored depth.
  float stored = textureLod(sun_shadow_map, s.xy, 0.0).r;
  float v = s.z >= stored - 1e-4 ? 1.0 : 0.0;
  return volfog_switch(fade.y) > fade.x ? mix(v, 1.0, smoothstep(fade.x, fade.y, depth)) : v;
}

// The cloud layer's shade on the sun's light at the point.
vec3 cloud_shade(vec3 p) {
  vec4 k = fog.rows[ROW_CLOUD + 3];
  if (volfog_switch(k.w) < 0.5) return vec3(1.0);
  vec4 r0 = fog.rows[ROW_CLOUD], r1 = fog.rows[ROW_CLOUD + 1], rect = fog.rows[ROW_CLOUD + 2];
  vec4 tint = fog.rows[ROW_CLOUD + 4];
  vec2 uv = vec2(r0.x * p.x + r0.y * p.y + r0.w, r1.z * p.z + r1.y * p.y + r1.w);
  bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
  float coverage = inside ? textureLod(decal_atlas, rect.xy + uv * rect.zw, 0.0).r : tint.w;
  float t = exp(-coverage * k.x * k.y);
  return mix(vec3(1.0), mix(tint.rgb, vec3(1.0), t), clamp(k.z, 0.0, 1.0));
}

// How far inside a fog volume's shape the local point q lies: 0 at the
// centre, 1 on the edge (q scaled so the shape spans -1..1 on every axis).
// Shapes: 0 ellipsoid, 1 cone (apex up, along +y), 2 cylinder (along y),
// 3 box, 4 world (everywhere inside).
float volume_edge_distance(vec3 q, int shape) {
  if (shape == 0) return length(q);
  if (shape == 1) return max(length(q.xz) / max(0.5 * (1.0 - q.y), 1e-4), abs(q.y));
  if (shape == 2) return max(length(q.xz), abs(q.y));
  if (shape == 3) return max(abs(q.x), max(abs(q.y), abs(q.z)));
  return 0.0;
}

// The frame's fog volumes at the point: each adds its scattering,
// extinction and emission inside its shape (softened toward the edge,
// thinned with height); a negative density clears the environment's fog
// instead.
void add_fog_volumes(vec3 p, inout vec3 scatter, inout float extinction, inout vec3 emission) {
  int count = int(volfog_switch(fog.rows[ROW_VOLUME_COUNT].x) + 0.5);
  vec3 add_scatter = vec3(0.0), add_emission = vec3(0.0);
  float add_extinction = 0.0, keep = 1.0;
  for (int i = 0; i < 32; ++i) {
    if (i >= count) break;
    int at = ROW_VOLUMES + 7 * i;
    vec4 r0 = fog.rows[at], r1 = fog.rows[at + 1], r2 = fog.rows[at + 2];
    vec4 size = fog.rows[at + 3], albedo = fog.rows[at + 4], emit = fog.rows[at + 5], misc = fog.rows[at + 6];
    int shape = int(size.w + 0.5);
    float w = 1.0;
    if (shape != 4) {
      vec3 local = vec3(dot(r0, vec4(p, 1.0)), dot(r1, vec4(p, 1.0)), dot(r2, vec4(p, 1.0)));
      float d = volume_edge_distance(local / max(0.5 * size.xyz, vec3(1e-5)), shape);
      if (d >= 1.0) continue;
      w = clamp((1.0 - d) / max(misc.x, 1e-5), 0.0, 1.0);
    }
    w *= exp2(-emit.w * (p.y - misc.y));
    float density = albedo.w * w;
    if (density < 0.0) {
      keep *= clamp(1.0 + density, 0.0, 1.0);
    } else {
      add_scatter += albedo.rgb * density;
      add_extinction += density;
      add_emission += emit.rgb * density;
    }
  }
  scatter = scatter * keep + add_scatter;
  extinction = extinction * keep + add_extinction;
  emission = emission * keep + add_emission;
}

// A lamp's light at the point from its first four rows (the forward rows
// and the clustered records share one layout).
vec3 lamp(vec4 r0, vec4 r1, vec4 r2, vec4 r3, vec3 p, out vec3 l) {
  vec3 to_light = r0.xyz - p;
  float d = length(to_light);
  l = d > 1e-5 ? to_light / d : vec3(0.0, 1.0, 0.0);
  float x = d * r0.w;
  if (x >= 1.0) return vec3(0.0);
  float falloff = pow(1.0 - x, max(r1.w, 0.0001));
  if (r3.y > 0.5) {
    float c = dot(-l, r2.xyz);
    if (c <= r2.w) return vec3(0.0);
    float t = clamp((c - r2.w) / max(1.0 - r2.w, 1e-4), 0.0, 1.0);
    falloff *= pow(t, 1.0 / max(r3.x, 1e-4));
  }
  return r1.rgb * falloff;
}

uint cluster_base(vec3 p, float depth) {
  vec4 slices = fog.rows[ROW_CLUSTER];
  vec4 grid = fog.rows[ROW_CLUSTER + 1];
  mat4 vp = mat4(fog.rows[ROW_CLUSTER + 2], fog.rows[ROW_CLUSTER + 3], fog.rows[ROW_CLUSTER + 4],
                 fog.rows[ROW_CLUSTER + 5]);
  vec4 clip = vp * vec4(p, 1.0);
  vec2 ndc = clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w);
  vec2 tile = clamp(floor((ndc * 0.5 + 0.5) * grid.xy), vec2(0.0), grid.xy - 1.0);
  float s = volfog_switch(slices.w) > 0.5 ? depth * slices.x + slices.y : log(max(depth, 1e-4)) * slices.x + slices.y;
  float slice = clamp(floor(s), 0.0, slices.z - 1.0);
  uint cluster = uint(tile.x) + uint(tile.y) * uint(grid.x) + uint(slice) * uint(grid.x) * uint(grid.y);
  return cluster * uint(grid.z);
}

void main() {
  vec4 head = fog.rows[0];
  ivec3 size = ivec3(head.xyz + 0.5);
  ivec3 id = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(id, size))) return;
  float spread = fog.rows[1].x;
  float blend = fog.rows[1].z;
  float mode = volfog_switch(fog.rows[1].w);
  vec3 camera = fog.rows[2].xyz;
  vec3 right = fog.rows[3].xyz, up = fog.rows[4].xyz, forward = fog.rows[5].xyz;
  vec4 p0 = vec4(fog.rows[3].w, fog.rows[4].w, fog.rows[6].x, fog.rows[6].y);
  vec4 p1 = vec4(fog.rows[6].z, fog.rows[6].w, fog.rows[7].x, fog.rows[7].y);
  vec3 jitter = fog.rows[8].xyz;

  vec3 cell = (vec3(id) + jitter) / vec3(size);
  float depth = volfog_depth(cell.z, head.w, spread);
  vec2 xy = volfog_view_xy(cell.xy, depth, p0, p1);
  vec3 p = camera + right * xy.x + up * xy.y + forward * depth;
  vec3 view_dir = normalize(p - camera);

  vec4 scatter = fog.rows[9];   // density x albedo, density
  vec4 emit = fog.rows[10];     // emission x density x energy, anisotropy
  float g = clamp(emit.w, -0.99, 0.99);
  vec3 light = fog.rows[11].rgb;  // the ambient share
  if (volfog_switch(fog.rows[ROW_SUN].w) > 0.5) {
    vec3 l = normalize(fog.rows[ROW_SUN].xyz);
    vec3 sun = fog.rows[ROW_SUN_COLOR].rgb * phase_hg(dot(view_dir, l), g);
    float v = sun_visibility(p, depth);
    vec3 shade = mix(fog.rows[ROW_SHADOW_TINT].rgb, vec3(1.0), v);
    light += sun * shade * cloud_shade(p);
  }
  if (mode > 1.5) {
    uint list = cluster_base(p, depth);
    uint listed = cluster_grid.cluster_data[list];
    for (uint k = 0u; k < listed; ++k) {
      uint at = cluster_grid.cluster_data[list + 1u + k] * 5u;
      vec3 l;
      vec3 c = lamp(cluster_lights.light_data[at], cluster_lights.light_data[at + 1u], cluster_lights.light_data[at + 2u],
                    cluster_lights.light_data[at + 3u], p, l);
      light += c * PI * phase_hg(dot(view_dir, -l), g) * cluster_lights.light_data[at + 4u].y;
    }
  } else if (mode > 0.5) {
    int count = int(volfog_switch(fog.rows[2].w) + 0.5);
    for (int i = 0; i < 8; ++i) {
      if (i >= count) break;
      vec3 l;
      vec3 c = lamp(fog.rows[ROW_LIGHTS + i], fog.rows[ROW_LIGHTS + 8 + i], fog.rows[ROW_LIGHTS + 16 + i],
                    fog.rows[ROW_LIGHTS + 24 + i], p, l);
      light += c * PI * phase_hg(dot(view_dir, -l), g) * fog.rows[ROW_LIGHTS + 32 + i].y;
    }
  }
  vec3 scattering = scatter.rgb, emission = emit.rgb;
  float extinction = scatter.w;
  add_fog_volumes(p, scattering, extinction, emission);
  vec4 current = vec4(scattering * light + emission, extinction);

  // Last frame's value where this point was in last frame's volume.
  vec3 pc = fog.rows[ROW_PREVIOUS].xyz;
  vec3 q = p - pc;
  vec3 pv = vec3(dot(q, fog.rows[ROW_PREVIOUS + 1].xyz), dot(q, fog.rows[ROW_PREVIOUS + 2].xyz),
                 dot(q, fog.rows[ROW_PREVIOUS + 3].xyz));
  vec4 pp0 = vec4(fog.rows[ROW_PREVIOUS + 1].w, fog.rows[ROW_PREVIOUS + 2].w, fog.rows[ROW_PREVIOUS + 4].x,
                  fog.rows[ROW_PREVIOUS + 4].y);
  vec4 pp1 = vec4(fog.rows[ROW_PREVIOUS + 4].z, fog.rows[ROW_PREVIOUS + 4].w, fog.rows[ROW_PREVIOUS + 5].x,
                  fog.rows[ROW_PREVIOUS + 5].y);
  vec3 before = vec3(volfog_view_uv(pv, pp0, pp1), pow(max(pv.z / head.w, 0.0), fog.rows[1].y));
  bool inside = pv.z > 0.0 && all(greaterThanEqual(before, vec3(0.0))) && all(lessThanEqual(before, vec3(1.0)));
  float keep = inside ? blend : 0.0;
  vec4 past = textureLod(history, before, 0.0);
  vec4 result = keep > 0.0 ? mix(current, past, keep) : current;
  imageStore(density_out, id, result);
}
