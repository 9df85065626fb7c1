#version 450
// Ground-truth ambient occlusion at full resolution: per pixel a number of
// slices through the view depth, each marched both ways for its two
// horizons; the visible arc between them, weighted by the normal projected
// into the slice, integrates to the visibility. Also writes the depth edges
// the denoise passes respect (four 2-bit weights in one byte).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D view_depth;
layout(set = 0, binding = 1) uniform sampler2D normal_roughness;
layout(set = 1, binding = 0, r8) uniform writeonly image2D term;
layout(set = 1, binding = 1, r8) uniform writeonly image2D edges;
layout(set = 2, binding = 0) uniform SsfxBlock { vec4 rows[12]; } ssfx;
#include "ssfx_common.glsl"

const float PI = 3.14159265;
const float HALF_PI = 1.57079633;

float depth_at(ivec2 p, ivec2 work) { return texelFetch(view_depth, clamp(p, ivec2(0), work - 1), 0).r; }

// 1 where the neighbour continues the surface, towards 0 across a depth step.
vec4 depth_edges(float c, float l, float r, float t, float b) {
  vec4 delta = vec4(l, r, t, b) - c;
  vec4 slope = vec4(delta.y - delta.x, delta.x - delta.y, delta.w - delta.z, delta.z - delta.w) * 0.5;
  vec4 flat_delta = min(abs(delta), abs(delta + slope));
  return clamp(1.25 - flat_delta / (c * 0.011), 0.0, 1.0);
}

float pack_edges(vec4 e) {
  e = round(clamp(e, 0.0, 1.0) * 2.9);
  return dot(e, vec4(64.0, 16.0, 4.0, 1.0)) / 255.0;
}

void main() {
  // With an occlusion scale of 2 the term holds every second pixel of each
  // row and column: texel t is worked out for pixel 2 t, and its edges face
  // the neighbouring texels' pixels.
  int scale = max(int(ssfx_switch(ssfx.rows[4].z) + 0.5), 1);
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  ivec2 work = ivec2(ssfx_viewport_size() + 0.5);
  if (any(greaterThanEqual(t, (work + scale - 1) / scale))) return;
  ivec2 p = min(t * scale, work - 1);
  float c = depth_at(p, work);
  float sharpness = clamp(ssfx.rows[8].z, 0.0, 1.0);
  vec4 e = depth_edges(c, depth_at(p - ivec2(scale, 0), work), depth_at(p + ivec2(scale, 0), work),
                       depth_at(p - ivec2(0, scale), work), depth_at(p + ivec2(0, scale), work));
  imageStore(edges, t, vec4(pack_edges(mix(vec4(1.0), e, sharpness))));

  float fade_from = ssfx.rows[7].z, fade_to = ssfx.rows[7].w;
  if (c >= fade_to || c >= 1.0e5) {
    imageStore(term, t, vec4(1.0));
    return;
  }
  vec2 inv_work = ssfx_inv_viewport();
  vec2 uv = (vec2(p) + 0.5) * inv_work;
  vec3 pos = ssfx_view_position(uv, c);
  vec3 view = normalize(-pos);

  // The prepass normal (z towards the viewer) turned into this view space.
  ivec2 src = clamp(p + ivec2(ssfx_viewport_origin() + 0.5), ivec2(0), textureSize(normal_roughness, 0) - 1);
  vec3 n = texelFetch(normal_roughness, src, 0).xyz * 2.0 - 1.0;
  n = vec3(n.x, n.y, -n.z);
  if (dot(n, n) < 0.25) {
    vec3 px = ssfx_view_position(uv + vec2(inv_work.x, 0.0), depth_at(p + ivec2(1, 0), work)) - pos;
    vec3 py = ssfx_view_position(uv + vec2(0.0, inv_work.y), depth_at(p + ivec2(0, 1), work)) - pos;
    n = cross(py, px);
  }
  n = normalize(n);

  float effect_radius = ssfx.rows[5].x;
  float falloff_range = max(ssfx.rows[5].y, 1e-4);
  float falloff_mul = -1.0 / falloff_range;
  float falloff_add = ssfx.rows[5].z / falloff_range + 1.0;
  int slices = max(int(ssfx_switch(ssfx.rows[6].x) + 0.5), 1);
  int steps = max(int(ssfx_switch(ssfx.rows[6].y) + 0.5), 1);
  float distribution = ssfx.rows[6].z;
  float mip_offset = ssfx.rows[6].w;
  // Pixels the radius spans at this depth.
  float pixels_per_unit = 0.5 * ssfx_viewport_size().x * abs(ssfx.rows[2].x) / ssfx_clip_w(c);
  float screen_radius = effect_radius * pixels_per_unit;
  // Below about a pixel the slice has nothing to march.
  if (screen_radius < 1.3) {
    imageStore(term, t, vec4(1.0));
    return;
  }
  float min_s = 1.3 / screen_radius;
  float max_mip = float(textureQueryLevels(view_depth) - 1);
  float slice_noise = ssfx_noise(vec2(p), 0.0);
  float step_noise = ssfx_noise(vec2(p) + vec2(5.0, 3.0), 1.0);

  float visibility = 0.0;
  for (int s = 0; s < slices; ++s) {
    float phi = (float(s) + slice_noise) * PI / float(slices);
    vec2 omega = vec2(cos(phi), sin(phi));         // screen, y down
    vec3 dir = vec3(omega.x, -omega.y, 0.0);      // view, y up
    vec3 ortho = dir - dot(dir, view) * view;
    vec3 axis = normalize(cross(ortho, view));
    vec3 projected = n - axis * dot(n, axis);
    float projected_len = length(projected);
    float sign_n = sign(dot(ortho, projected));
    float cos_n = clamp(dot(projected, view) / max(projected_len, 1e-6), 0.0, 1.0);
    float angle_n = sign_n * acos(cos_n);
    float low0 = cos(angle_n + HALF_PI);
    float low1 = cos(angle_n - HALF_PI);
    float h0 = low0, h1 = low1;
    for (int j = 0; j < steps; ++j) {
      float t = (float(j) + step_noise) / float(steps);
      t = pow(t, distribution) + min_s;
      vec2 offset = round(t * omega * screen_radius);
      float offset_len = length(offset);
      float mip = clamp(log2(max(offset_len, 1.0)) - mip_offset, 0.0, max_mip);
      vec2 uv0 = uv + offset * inv_work;
      vec2 uv1 = uv - offset * inv_work;
      vec3 d0 = ssfx_view_position(uv0, textureLod(view_depth, uv0, mip).r) - pos;
      vec3 d1 = ssfx_view_position(uv1, textureLod(view_depth, uv1, mip).r) - pos;
      float l0 = length(d0), l1 = length(d1);
      float w0 = clamp(l0 * falloff_mul + falloff_add, 0.0, 1.0);
      float w1 = clamp(l1 * falloff_mul + falloff_add, 0.0, 1.0);
      float c0 = mix(low0, dot(d0 / max(l0, 1e-6), view), w0);
      float c1 = mix(low1, dot(d1 / max(l1, 1e-6), view), w1);
      h0 = max(h0, c0);
      h1 = max(h1, c1);
    }
    // The two horizon angles, clamped to the hemisphere about the normal.
    float a0 = -acos(clamp(h1, -1.0, 1.0));
    float a1 = acos(clamp(h0, -1.0, 1.0));
    a0 = angle_n + clamp(a0 - angle_n, -HALF_PI, HALF_PI);
    a1 = angle_n + clamp(a1 - angle_n, -HALF_PI, HALF_PI);
    float arc0 = (cos_n + 2.0 * a0 * sin(angle_n) - cos(2.0 * a0 - angle_n)) * 0.25;
    float arc1 = (cos_n + 2.0 * a1 * sin(angle_n) - cos(2.0 * a1 - angle_n)) * 0.25;
    visibility += projected_len * (arc0 + arc1);
  }
  visibility /= float(slices);
  // ao = pow(1 - intensity (1 - visibility), power): intensity deepens the
  // occlusion, power sets its contrast.
  visibility = 1.0 - clamp(ssfx.rows[7].x, 0.0, 16.0) * (1.0 - clamp(visibility, 0.0, 1.0));
  visibility = pow(clamp(visibility, 0.0, 1.0), max(ssfx.rows[7].y, 0.1));
  float fade = clamp((c - fade_from) / max(fade_to - fade_from, 1e-3), 0.0, 1.0);
  imageStore(term, t, vec4(mix(clamp(visibility, 0.0, 1.0), 1.0, fade)));
}
