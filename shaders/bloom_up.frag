#version 450
// One bloom up-sampling step: a 3x3 tent of the smaller level, weighted so
// that the blend (source + destination x source alpha) leaves
// (A x up-sampled + current) / (A + 1) in the level written.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform BloomBlock {
  vec4 texel;   // xy: 1 / source size
  vec4 params;  // x weight of the up-sampled level, y weight of the current one
} u;
void main() {
  // Four bilinear taps half a texel off the centre on both axes: each
  // averages a 2x2 block, together the 3x3 tent (1 2 1) x (1 2 1) / 16.
  vec2 h = u.texel.xy * 0.5;
  vec3 c = texture(source, uv + vec2(-h.x, -h.y)).rgb + texture(source, uv + vec2(h.x, -h.y)).rgb +
           texture(source, uv + vec2(-h.x, h.y)).rgb + texture(source, uv + vec2(h.x, h.y)).rgb;
  frag = vec4(c * (u.params.x * 0.25), u.params.y);
}
