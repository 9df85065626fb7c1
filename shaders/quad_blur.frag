#version 450
// One direction of a separable blur: the nine-tap Gaussian (sigma of two
// steps) along (extra.zw), spaced by the step (extra.xy, in uv). Each pair of
// neighbouring outer taps is one bilinear tap at their weighted position, so
// five taps do the work of nine; exact where the step is one texel, and
// within the filter's own sampling at wider steps. The direction is data,
// not a branch, so both passes run the same code.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform TimeBlock {
  vec4 params;
  vec4 extra;  // xy: step, zw: direction
  vec4 time_delta_size;
  vec4 mouse;
} u;
void main() {
  vec2 step = u.extra.xy * u.extra.zw;
  // exp(-k*k / 8) for k = 0..4, normalised over the nine taps: w0 = 0.2041637,
  // w1 + w2 = 0.3040053 at (w1 + 2 w2) / (w1 + w2) = 1.4073334 steps,
  // w3 + w4 = 0.0939128 at (3 w3 + 4 w4) / (w3 + w4) = 3.2942155 steps.
  const float w0 = 0.2041637, w12 = 0.3040053, w34 = 0.0939128;
  const float o12 = 1.4073334, o34 = 3.2942155;
  vec4 c = texture(source, uv) * w0;
  c += (texture(source, uv - o12 * step) + texture(source, uv + o12 * step)) * w12;
  c += (texture(source, uv - o34 * step) + texture(source, uv + o34 * step)) * w34;
  frag = c * u.params;
}
