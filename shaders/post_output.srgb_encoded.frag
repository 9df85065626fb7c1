#version 450
// Output transform into an sRGB-encoded stage: exposure, then the tone-map
// operator (0 clamp, 1 knee, 2 aces, 3 agx, 4 neutral).
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
// The operator is fixed per pipeline, so "clamp" costs only a clamp and the encode; the block's operator field
// is kept for the statistics and tools that read it.
layout(constant_id = 0) const int kOperator = 0;
// Set when the transform is the identity and the scene is bound as its stored (already encoded) bytes: they go
// on unchanged, with no decode, curve or encode per pixel.
layout(constant_id = 1) const bool kEncodedBytes = false;
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 3, binding = 0) uniform OutputTransform {
  vec4 exposure_op_knee_white;
  vec4 white_scale;  // x: output white scale
  vec4 uv_offset_scale;
} u;
vec3 aces(vec3 x) { return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0); }
vec3 agx(vec3 c) {
  const mat3 inset = mat3(0.856627153315983, 0.137318972929847, 0.11189821299995,
                          0.0951212405381588, 0.761241990602591, 0.0767994186031903,
                          0.0482516061458583, 0.101439036467562, 0.811302368396859);
  const mat3 outset = mat3(1.1271005818144368, -0.1413297634984383, -0.14132976349843826,
                           -0.11060664309660323, 1.157823702216272, -0.11060664309660294,
                           -0.016493938717834573, -0.016493938717834257, 1.2519364065950405);
  c = inset * max(c, vec3(1e-10));
  c = clamp(log2(c), -12.47393, 4.026069);
  c = (c + 12.47393) / 16.5;
  vec3 x2 = c * c, x4 = x2 * x2;
  c = 15.5 * x4 * x2 - 40.14 * x4 * c + 31.96 * x4 - 6.868 * x2 * c + 0.4298 * x2 + 0.1191 * c - 0.00232;
  c = outset * c;
  return clamp(pow(max(c, vec3(0.0)), vec3(2.2)), 0.0, 1.0);
}
vec3 neutral(vec3 color) {
  const float start = 0.8 - 0.04, desat = 0.15;
  float x = min(color.r, min(color.g, color.b));
  float offset = x < 0.08 ? x - 6.25 * x * x : 0.04;
  color -= offset;
  float peak = max(color.r, max(color.g, color.b));
  if (peak < start) return color;
  float d = 1.0 - start;
  float np = 1.0 - d * d / (peak + d - start);
  color *= np / peak;
  float g = 1.0 - 1.0 / (desat * (peak - np) + 1.0);
  return mix(color, vec3(np), g);
}
vec3 knee(vec3 c, float k, float w) {
  vec3 over = max(c - k, vec3(0.0));
  float range = max(w - k, 1e-5);
  vec3 shoulder = k + (1.0 - k) * (over / range) / (1.0 + over / range);
  return mix(c, shoulder, step(vec3(k), c));
}
vec3 output_encode(vec3 c) { c = max(c, vec3(0.0)); return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c)); }
void main() {
  if (kEncodedBytes) {
    // The identity route maps target pixel (x, y) onto scene texel (x, y) (same size, no offset or scale): a
    // direct fetch reads the same texel without the sampler's coordinate work, about a sixth of a frame's CPU
    // on a software rasteriser.
    frag = vec4(texelFetch(scene, ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
    return;
  }
  vec2 st = u.uv_offset_scale.xy + uv * u.uv_offset_scale.zw;
  vec4 s = texture(scene, st);
  vec3 c = s.rgb * u.exposure_op_knee_white.x;
  if (kOperator == 1) c = knee(c, u.exposure_op_knee_white.z, u.exposure_op_knee_white.w);
  else if (kOperator == 2) c = aces(c);
  else if (kOperator == 3) c = agx(c);
  else if (kOperator == 4) c = neutral(c);
  c = clamp(c, 0.0, 1.0) * u.white_scale.x;
  frag = vec4(output_encode(c), 1.0);
}
