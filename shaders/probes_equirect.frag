#version 450
#extension GL_GOOGLE_include_directive : require
// A reflection probe's equirect map: mode 0 turns its six 256 x 256 capture
// faces into level 0 (the sky or the ambient light where the capture drew
// nothing); mode 1 makes one mip level from the source texture, first as a
// 2 x 2 average of the level above, then as a small blur of that level.
#include "probes_capture_common.glsl"
layout(location = 0) in vec2 v_ndc;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D capture_color;
layout(set = 2, binding = 1) uniform sampler2D capture_depth;
layout(set = 2, binding = 2) uniform sampler2D sky_atlas;
layout(set = 2, binding = 3) uniform sampler2D source;
layout(set = 3, binding = 0) uniform PrefilterBlock {
  vec4 head;     // mode, source level, face size, 0
  vec4 sky;      // available, energy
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

void main() {
  vec2 uv = vec2(v_ndc.x * 0.5 + 0.5, 0.5 - v_ndc.y * 0.5);
  if (u.head.x < 0.5) {
    float phi = uv.x * 2.0 * SKY_PI;
    float theta = uv.y * SKY_PI;
    vec3 d = vec3(sin(theta) * sin(phi), cos(theta), -sin(theta) * cos(phi));
    int face = probe_face_of(d);
    vec2 ndc = probe_face_ndc(d, u.ax[face], u.ay[face], u.az[face]);
    ivec2 at = probe_face_texel(face, ndc, u.head.z, 0.0);
    float z = texelFetch(capture_depth, at, 0).r;
    out_color = vec4(z > 0.0 ? texelFetch(capture_color, at, 0).rgb : background(d), 1.0);
    return;
  }
  float level = u.head.y;
  vec2 size = vec2(textureSize(source, int(level)));
  vec2 step_uv = 1.0 / size;
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      float w = (2.0 - abs(float(i))) * (2.0 - abs(float(j)));
      vec2 at = uv + vec2(float(i), float(j)) * step_uv * 0.5;
      at.y = clamp(at.y, 0.5 * step_uv.y, 1.0 - 0.5 * step_uv.y);
      sum += textureLod(source, at, level).rgb * w;
      total += w;
    }
  }
  out_color = vec4(sum / total, 1.0);
}
