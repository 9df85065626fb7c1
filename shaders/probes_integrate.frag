#version 450
#extension GL_GOOGLE_include_directive : require
// One tile of a GI probe from its six 16 x 16 capture faces: the cosine-
// weighted irradiance (8 x 8 octahedral interior) or the mean and mean
// squared hit distance over a sharp lobe (16 x 16), each with the one-texel
// octahedral border. The sky (or the ambient light) fills what the capture
// left empty.
#include "probes_capture_common.glsl"
layout(location = 0) in vec2 v_ndc;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D capture_color;
layout(set = 2, binding = 1) uniform sampler2D capture_depth;
layout(set = 2, binding = 2) uniform sampler2D sky_atlas;
layout(set = 3, binding = 0) uniform IntegrateBlock {
  vec4 head;     // kind (0 irradiance, 1 distance), interior fraction, face size, probe row
  vec4 depth;    // P22, P23, P32, P33 of the face projection
  vec4 sky;      // available, energy, max distance, distance lobe exponent
  vec4 ambient;  // rgb
  vec4 rotation[3];
  vec4 level0;
  vec4 ax[6];
  vec4 ay[6];
  vec4 az[6];
  vec4 inv_size;
} u;

vec3 background(vec3 d) {
  if (u.sky.x < 0.5) return u.ambient.rgb;
  vec3 s = vec3(dot(u.rotation[0].xyz, d), dot(u.rotation[1].xyz, d), dot(u.rotation[2].xyz, d));
  return textureLod(sky_atlas, u.level0.xy + sky_octahedral_uv(s) * u.level0.zw, 0.0).rgb * u.sky.y;
}

vec3 radiance(ivec2 texel, vec3 d) {
  float z = texelFetch(capture_depth, texel, 0).r;
  return z > 0.0 ? texelFetch(capture_color, texel, 0).rgb : background(d);
}

void main() {
  bool irradiance = u.head.x < 0.5;
  float tile = irradiance ? 10.0 : 18.0;
  float interior = tile - 2.0;
  float size = u.head.z;
  float row = u.head.w;
  vec2 uv = vec2(v_ndc.x * 0.5 + 0.5, 0.5 - v_ndc.y * 0.5);
  vec2 texel = floor(uv * tile) + 0.5;
  vec3 dir = sky_octahedral_direction(probe_octahedral_wrap((texel - 1.0) / interior));
  int n = int(size);
  if (irradiance) {
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int f = 0; f < 6; ++f) {
      // A face wholly behind the texel's hemisphere adds nothing.
      if (dot(-u.az[f].xyz, dir) < -0.8165) continue;
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          vec2 ndc = vec2((float(x) + 0.5) / size * 2.0 - 1.0, 1.0 - (float(y) + 0.5) / size * 2.0);
          float r2 = 1.0 + dot(ndc, ndc);
          vec3 d = normalize(u.ax[f].xyz * ndc.x + u.ay[f].xyz * ndc.y - u.az[f].xyz);
          // The texel's solid angle on the cube face.
          float w = max(dot(d, dir), 0.0) / (r2 * sqrt(r2));
          if (w <= 0.0) continue;
          ivec2 at = ivec2(f * n + x, int(row) * n + y);
          sum += radiance(at, d) * w;
          total += w;
        }
      }
    }
    out_color = vec4(total > 0.0 ? sum / total : vec3(0.0), 1.0);
    return;
  }
  // Distance: the texels around the direction on its face, weighted by a
  // sharp cosine lobe; empty texels count as the largest distance.
  float m = max(u.sky.z, 1e-3);
  int face = probe_face_of(dir);
  vec2 centre = probe_face_ndc(dir, u.ax[face], u.ay[face], u.az[face]);
  vec2 moments = vec2(0.0);
  float total = 0.0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      vec2 ndc = clamp(centre + vec2(float(i), float(j)) * (2.0 / size), vec2(-1.0), vec2(1.0));
      vec3 d = normalize(u.ax[face].xyz * ndc.x + u.ay[face].xyz * ndc.y - u.az[face].xyz);
      float w = pow(max(dot(d, dir), 0.0), u.sky.w);
      ivec2 at = probe_face_texel(face, ndc, size, row);
      float z = texelFetch(capture_depth, at, 0).r;
      float along = z > 0.0 ? probe_view_depth(u.depth, z) / max(dot(d, -u.az[face].xyz), 1e-4) : m;
      float r = min(along, m) / m;
      moments += vec2(r, r * r) * w;
      total += w;
    }
  }
  moments = total > 0.0 ? moments / total : vec2(1.0);
  out_color = vec4(moments, 0.0, 1.0);
}
