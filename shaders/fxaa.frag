#version 450
// Fast approximate anti-aliasing of the finished 3D picture: along the
// local luma edge, blend two or four taps; contrast below the threshold is
// left alone.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D scene_color;
layout(set = 3, binding = 0) uniform AaBlock {
  vec4 viewport;
  vec4 params;  // 1 / width, 1 / height
  mat4 reprojection;
  vec4 tuning;  // exposure multiplier, edge threshold
} u;

float luma(vec3 c) { return dot(clamp(c * u.tuning.x, 0.0, 1.0), vec3(0.299, 0.587, 0.114)); }

void main() {
  vec2 texel = u.params.xy;
  vec2 p = gl_FragCoord.xy * texel;
  vec4 centre = texture(scene_color, p);
  float l_nw = luma(texture(scene_color, p + vec2(-1.0, -1.0) * texel).rgb);
  float l_ne = luma(texture(scene_color, p + vec2(1.0, -1.0) * texel).rgb);
  float l_sw = luma(texture(scene_color, p + vec2(-1.0, 1.0) * texel).rgb);
  float l_se = luma(texture(scene_color, p + vec2(1.0, 1.0) * texel).rgb);
  float l_m = luma(centre.rgb);
  float l_min = min(l_m, min(min(l_nw, l_ne), min(l_sw, l_se)));
  float l_max = max(l_m, max(max(l_nw, l_ne), max(l_sw, l_se)));
  if (l_max - l_min < max(u.tuning.y, l_max * 0.125)) {
    frag = centre;
    return;
  }
  vec2 dir = vec2(-((l_nw + l_ne) - (l_sw + l_se)), (l_nw + l_sw) - (l_ne + l_se));
  float reduce = max((l_nw + l_ne + l_sw + l_se) * 0.03125, 1.0 / 128.0);
  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * texel;
  vec3 a = 0.5 * (texture(scene_color, p + dir * (1.0 / 3.0 - 0.5)).rgb +
                  texture(scene_color, p + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(scene_color, p - dir * 0.5).rgb + texture(scene_color, p + dir * 0.5).rgb);
  float l_b = luma(b);
  frag = vec4((l_b < l_min || l_b > l_max) ? a : b, centre.a);
}
