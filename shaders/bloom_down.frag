#version 450
// One bloom down-sampling step into a half-size level. On the prefilter
// (mode 1) the bright part is kept with a soft knee below the threshold; on
// later steps (mode 0, threshold and knee 0) the same arithmetic passes
// colour through, so no branch on the mode runs per pixel.
//
// The pipeline is specialised on the filter, as a software rasteriser runs
// both sides of a per-pixel branch:
// - into the two largest levels (kOneTap 1) one bilinear tap at the corner
//   of each 2x2 block, the block's mean: these steps cover most of the
//   chain's pixels, and their fine detail is blurred away by every smaller
//   level;
// - into the smaller levels four bilinear taps 0.75 texel off the centre on
//   both axes, each weighing 3:1 the two texels it falls between: together
//   the 4x4 binomial (1 3 3 1) x (1 3 3 1) / 64.
layout(constant_id = 0) const int kOneTap = 0;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform BloomBlock {
  vec4 texel;   // xy: 1 / source size
  vec4 params;  // x threshold, y knee, z mode
} u;
void main() {
  vec3 c;
  if (kOneTap != 0) {
    c = texture(source, uv).rgb;
  } else {
    vec2 o = u.texel.xy * 0.75;
    c = (texture(source, uv - o).rgb + texture(source, uv + o).rgb + texture(source, uv + vec2(o.x, -o.y)).rgb +
         texture(source, uv + vec2(-o.x, o.y)).rgb) * 0.25;
  }
  float threshold = u.params.x;
  float knee = max(u.params.y, 0.0);
  float bright = max(max(c.r, c.g), c.b);
  // Quadratic from threshold - knee to threshold + knee, linear above.
  float soft = clamp(bright - threshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee + 1e-5);
  float keep = clamp(max(soft, bright - threshold) / max(bright, 1e-5), 0.0, 1.0);
  frag = vec4(max(c, vec3(0.0)) * mix(1.0, keep, clamp(u.params.z, 0.0, 1.0)), 1.0);
}
