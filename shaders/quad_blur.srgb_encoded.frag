#version 450
// One direction of a separable blur in an sRGB-encoded stage (the UI group
// blur): the content is blurred as stored. Nine taps along (extra.zw)
// spaced by the step (extra.xy, in uv), Gaussian weights with sigma of two
// taps; the direction is data, so both passes run the same code.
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
  // exp(-k*k / 8) for k = 0..4, normalised over the nine taps.
  const float w0 = 0.2041637, w1 = 0.1801738, w2 = 0.1238315, w3 = 0.0662822, w4 = 0.0276306;
  vec4 c = texture(source, uv) * w0;
  c += (texture(source, uv - step) + texture(source, uv + step)) * w1;
  c += (texture(source, uv - 2.0 * step) + texture(source, uv + 2.0 * step)) * w2;
  c += (texture(source, uv - 3.0 * step) + texture(source, uv + 3.0 * step)) * w3;
  c += (texture(source, uv - 4.0 * step) + texture(source, uv + 4.0 * step)) * w4;
  frag = c * u.params;
}
