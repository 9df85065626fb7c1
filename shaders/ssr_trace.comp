#version 450
#extension GL_GOOGLE_include_directive : require
// The reflection march: per traced pixel, the view ray reflected about the
// prepass normal, projected to the screen and walked through the hi-z
// pyramid for at most max_steps iterations. A ray in front of a cell's
// nearest depth skips the cell and climbs a level; otherwise it descends,
// and at full resolution it hits where it crosses a surface no further
// than depth_tolerance behind it. A hit fetches last frame's colour there
// (reprojected) when the history is valid. A CPU device marches in strides
// instead (strided_march): the same reach in fewer, cheaper steps. Writes
// chain0's mip 0 (colour weighted by coverage, coverage) and its three
// smaller mips, and ssr.aux (coverage, roughness, ray length in screen
// units, hit).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D prepass_depth;
layout(set = 0, binding = 1) uniform sampler2D prepass_normal_roughness;
layout(set = 0, binding = 2) uniform sampler2D hiz0;
layout(set = 0, binding = 3) uniform sampler2D hiz1;
layout(set = 0, binding = 4) uniform sampler2D history;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D chain_mip0;
layout(set = 1, binding = 1, rgba16f) uniform writeonly image2D chain_mip1;
layout(set = 1, binding = 2, rgba16f) uniform writeonly image2D chain_mip2;
layout(set = 1, binding = 3, rgba16f) uniform writeonly image2D chain_mip3;
layout(set = 1, binding = 4, rgba8) uniform writeonly image2D aux;
layout(set = 2, binding = 0) uniform SsrBlock { vec4 rows[13]; } ssr;
#include "ssr_common.glsl"

shared vec4 tile[8][8];

float full_distance(ivec2 w) {
  ivec2 work = ivec2(ssr_work() + 0.5);
  if (any(lessThan(w, ivec2(0))) || any(greaterThanEqual(w, work))) return SSR_FAR;
  return ssr_linear_depth(texelFetch(prepass_depth, ssr_prepass_texel(w, textureSize(prepass_depth, 0)), 0).r);
}

// The nearest view distance of cell `c` of hi-z level `level` (0 = a work
// pixel, 1-4 the mips of hiz0, 5-8 those of hiz1).
float hiz_distance(int level, ivec2 c) {
  if (level == 0) return full_distance(c);
  if (any(lessThan(c, ivec2(0)))) return SSR_FAR;
  // Constant mip indices: a fetch whose level varies per invocation is not
  // read reliably by every driver.
  ivec2 size;
  float v = SSR_FAR;
  switch (level) {
    case 1: size = textureSize(hiz0, 0); if (all(lessThan(c, size))) v = texelFetch(hiz0, c, 0).r; break;
    case 2: size = textureSize(hiz0, 1); if (all(lessThan(c, size))) v = texelFetch(hiz0, c, 1).r; break;
    case 3: size = textureSize(hiz0, 2); if (all(lessThan(c, size))) v = texelFetch(hiz0, c, 2).r; break;
    case 4: size = textureSize(hiz0, 3); if (all(lessThan(c, size))) v = texelFetch(hiz0, c, 3).r; break;
    case 5: size = textureSize(hiz1, 0); if (all(lessThan(c, size))) v = texelFetch(hiz1, c, 0).r; break;
    case 6: size = textureSize(hiz1, 1); if (all(lessThan(c, size))) v = texelFetch(hiz1, c, 1).r; break;
    case 7: size = textureSize(hiz1, 2); if (all(lessThan(c, size))) v = texelFetch(hiz1, c, 2).r; break;
    default: size = textureSize(hiz1, 3); if (all(lessThan(c, size))) v = texelFetch(hiz1, c, 3).r; break;
  }
  return v;
}

vec3 view_normal(ivec2 w, out float roughness) {
  ivec2 t = ssr_prepass_texel(w, textureSize(prepass_normal_roughness, 0));
  vec4 nr = texelFetch(prepass_normal_roughness, t, 0);
  roughness = nr.w;
  vec3 n = nr.xyz * 2.0 - 1.0;
  // The prepass normal has z towards the viewer; this view space looks down +z.
  return vec3(n.x, n.y, -n.z);
}

// The ray's view distance at segment parameter `s` (perspective-correct).
float ray_distance(bool ortho, float d0, float d1, float k0, float k1, float s) {
  return ortho ? mix(d0, d1, s) : 1.0 / mix(k0, k1, s);
}

// A CPU device's march: `steps` equal strides over the ray's whole length
// on screen, each reading one full-resolution depth (the hi-z walk needs
// many iterations along a surface the ray grazes, where every coarser cell
// holds nearer parts of that surface, and each iteration reads a level
// chosen per invocation). The first stride that ends behind a surface is
// halved down to a pixel; the ray hits where it crosses that surface
// within the depth tolerance, else it passed behind it and walks on.
// Returns the hit's parameter in `s` and the surface's distance.
bool strided_march(vec2 p0, vec2 delta, float pixels, float s_max, float d0, float d1, float k0, float k1,
                   bool ortho, int steps, float tolerance, inout float s, out float hit_distance) {
  hit_distance = 0.0;
  float s_start = s;
  float stride = (s_max - s_start) / float(max(steps, 1));
  float s_front = s_start;
  for (int i = 1; i <= steps; ++i) {
    float s_at = s_start + stride * float(i);
    float surface = full_distance(ivec2(floor(p0 + delta * s_at)));
    if (ray_distance(ortho, d0, d1, k0, k1, s_at) < surface) {
      s_front = s_at;
      continue;
    }
    float lo = s_front, hi = s_at, hi_surface = surface;
    for (int k = 0; k < 10 && (hi - lo) * pixels > 1.0; ++k) {
      float mid = 0.5 * (lo + hi);
      float mid_surface = full_distance(ivec2(floor(p0 + delta * mid)));
      if (ray_distance(ortho, d0, d1, k0, k1, mid) < mid_surface) {
        lo = mid;
      } else {
        hi = mid;
        hi_surface = mid_surface;
      }
    }
    if (ray_distance(ortho, d0, d1, k0, k1, lo) <= hi_surface + tolerance) {
      s = hi;
      hit_distance = hi_surface;
      return true;
    }
    s_front = s_at;
  }
  return false;
}

// The reflection of one traced pixel: colour weighted by coverage, and the
// aux values.
vec4 trace(ivec2 t, out vec4 aux_value) {
  aux_value = vec4(0.0);
  vec2 work = ssr_work();
  float scale = ssr.rows[2].z;
  ivec2 w = min(ivec2((vec2(t) + 0.5) * scale), ivec2(work + 0.5) - 1);
  float d0 = full_distance(w);
  if (d0 >= SSR_FAR * 0.1) return vec4(0.0);
  float roughness;
  vec3 n = view_normal(w, roughness);
  if (dot(n, n) < 0.25 || roughness > 0.95) return vec4(0.0);
  n = normalize(n);
  vec2 uv0 = (vec2(w) + 0.5) / work;
  vec3 pos = ssr_view_position(uv0, d0);
  vec3 view = ssr_orthographic() ? vec3(0.0, 0.0, 1.0) : normalize(pos);
  vec3 r = reflect(view, n);
  if (dot(r, n) <= 0.0) return vec4(0.0);

  // The ray's end: far along it, but in front of the near plane.
  float near = ssr_orthographic() ? 1e-3 : max(ssr_linear_depth(1.0), 1e-3);
  float len = max(d0, 1.0) * 64.0;
  if (r.z < 0.0) len = min(len, (d0 - near) / -r.z * 0.99);
  if (len <= 1e-4) return vec4(0.0);
  vec3 end = pos + r * len;
  vec2 p0 = ssr_project(pos) * work, p1 = ssr_project(end) * work;
  vec2 delta = p1 - p0;
  float k0 = 1.0 / d0, k1 = 1.0 / end.z;
  // The part of the segment inside the work area.
  float s_max = 1.0;
  if (delta.x > 0.0) s_max = min(s_max, (work.x - 0.5 - p0.x) / delta.x);
  if (delta.x < 0.0) s_max = min(s_max, (0.5 - p0.x) / delta.x);
  if (delta.y > 0.0) s_max = min(s_max, (work.y - 0.5 - p0.y) / delta.y);
  if (delta.y < 0.0) s_max = min(s_max, (0.5 - p0.y) / delta.y);
  float pixels = length(delta);
  if (pixels * s_max < 1.0) return vec4(0.0);

  bool ortho = ssr_orthographic();
  int top = int(ssr.rows[2].w + 0.5);
  int steps = int(ssr.rows[10].x + 0.5);
  float tolerance = ssr.rows[10].w;
  vec2 inv_delta = vec2(delta.x != 0.0 ? 1.0 / delta.x : 1e30, delta.y != 0.0 ? 1.0 / delta.y : 1e30);
  vec2 dir_step = step(vec2(0.0), delta);
  float s = 1.5 / pixels;
  int level = 0;
  bool hit = false;
  float hit_distance = 0.0;
  bool strided = ssr_switch(ssr.rows[11].w) > 0.5;
  if (strided) {
    hit = strided_march(p0, delta, pixels, s_max, d0, end.z, k0, k1, ortho, steps, tolerance, s, hit_distance);
  }
  for (int i = 0; i < steps && !strided; ++i) {
    if (s > s_max) break;
    vec2 q = p0 + delta * s;
    float cell = float(1 << level);
    ivec2 c = ivec2(floor(q / cell));
    float surface = hiz_distance(level, c);
    vec2 edge = (vec2(c) + dir_step) * cell;
    vec2 ts = (edge - p0) * inv_delta;
    ts = mix(ts, vec2(1e30), lessThan(abs(delta), vec2(1e-6)));
    float s_exit = max(min(ts.x, ts.y), s) + 0.02 / pixels;
    float s_out = min(s_exit, s_max);
    float z_in = ortho ? mix(d0, end.z, s) : 1.0 / mix(k0, k1, s);
    float z_out = ortho ? mix(d0, end.z, s_out) : 1.0 / mix(k0, k1, s_out);
    if (max(z_in, z_out) < surface) {
      s = s_exit;
      level = min(level + 1, top);
      continue;
    }
    if (level > 0) {
      --level;
      continue;
    }
    if (min(z_in, z_out) <= surface + tolerance) {
      hit = true;
      hit_distance = surface;
      break;
    }
    s = s_exit;
  }
  if (!hit) return vec4(0.0);

  vec2 hit_pixel = p0 + delta * s;
  vec2 hit_uv = hit_pixel / work;
  float hit_roughness;
  vec3 hit_n = view_normal(ivec2(hit_pixel), hit_roughness);
  // A surface seen from behind does not reflect.
  if (dot(hit_n, hit_n) > 0.25 && dot(normalize(hit_n), r) > 0.2) return vec4(0.0);
  float ray_length = clamp(length(hit_uv - uv0), 0.0, 1.0);
  float fade_in = ssr.rows[10].y, fade_out = ssr.rows[10].z;
  float fade = (fade_in > 0.0 ? pow(ray_length, fade_in) : 1.0) * (fade_out > 0.0 ? pow(1.0 - ray_length, fade_out) : 1.0);
  vec2 border = min(hit_uv, 1.0 - hit_uv);
  fade *= smoothstep(0.0, 0.04, min(border.x, border.y));
  fade *= 1.0 - smoothstep(0.6, 0.95, roughness);
  aux_value = vec4(fade, roughness, ray_length, 1.0);

  // Last frame's picture at the hit point.
  vec4 hit_view = vec4(ssr_view_position(hit_uv, hit_distance), 1.0);
  vec4 clip = vec4(dot(ssr.rows[6], hit_view), dot(ssr.rows[7], hit_view), dot(ssr.rows[8], hit_view),
                   dot(ssr.rows[9], hit_view));
  if (ssr.rows[11].x < 0.5 || clip.w <= 1e-6) return vec4(0.0);
  vec2 ndc = clip.xy / clip.w;
  vec2 before = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (any(lessThan(before, vec2(0.0))) || any(greaterThan(before, vec2(1.0)))) return vec4(0.0);
  vec3 colour = textureLod(history, before, 0.0).rgb;
  return vec4(max(colour, vec3(0.0)) * fade, fade);
}

void store(int level, ivec2 p, vec4 v) {
  if (level == 1) imageStore(chain_mip1, p, v);
  else if (level == 2) imageStore(chain_mip2, p, v);
  else imageStore(chain_mip3, p, v);
}

void main() {
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  ivec2 trace_size = ivec2(ssr.rows[2].xy + 0.5);
  vec4 v = vec4(0.0);
  if (all(lessThan(t, trace_size))) {
    vec4 a;
    v = trace(t, a);
    imageStore(aux, t, a);
  }
  imageStore(chain_mip0, t, v);
  tile[l.y][l.x] = v;
  barrier();
  for (int level = 1; level <= 3; ++level) {
    int s = 1 << level, h = s >> 1;
    bool lead = (l.x % s) == 0 && (l.y % s) == 0;
    vec4 m = vec4(0.0);
    if (lead) m = (tile[l.y][l.x] + tile[l.y][l.x + h] + tile[l.y + h][l.x] + tile[l.y + h][l.x + h]) * 0.25;
    barrier();
    if (lead) {
      tile[l.y][l.x] = m;
      store(level, t >> level, m);
    }
    barrier();
  }
}
