#version 450
// One bloom up-sampling step, weighted so that the blend (source +
// destination x source alpha) leaves (A x up-sampled + current) / (A + 1) in
// the level written. The pipeline is specialised on the filter, as a
// software rasteriser runs both sides of a per-pixel branch:
// - into the smaller levels a 3x3 tent of the smaller level from four
//   bilinear taps half a texel off the centre on both axes (each averages a
//   2x2 block; together (1 2 1) x (1 2 1) / 16);
// - into the two largest levels (kOneTap 1) one bilinear tap: what it reads
//   is already blurred by every smaller level, so the tent would add little
//   spread there, at four times the cost.
layout(constant_id = 0) const int kOneTap = 0;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform BloomBlock {
  vec4 texel;   // xy: 1 / source size
  vec4 params;  // x weight of the up-sampled level, y weight of the current one
} u;
void main() {
  vec3 c;
  if (kOneTap != 0) {
    c = texture(source, uv).rgb;
  } else {
    vec2 h = u.texel.xy * 0.5;
    c = (texture(source, uv + vec2(-h.x, -h.y)).rgb + texture(source, uv + vec2(h.x, -h.y)).rgb +
         texture(source, uv + vec2(-h.x, h.y)).rgb + texture(source, uv + vec2(h.x, h.y)).rgb) * 0.25;
  }
  frag = vec4(c * u.params.x, u.params.y);
}
