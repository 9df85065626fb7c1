#version 450
// One bloom down-sampling step: a 13-tap-like box of four bilinear taps
// around the centre (half-size target). On the prefilter (mode 1) the
// bright part is kept with a soft knee below the threshold; on later steps
// (mode 0, threshold and knee 0) the same arithmetic passes colour through,
// so no branch on the mode runs per pixel.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform BloomBlock {
  vec4 texel;   // xy: 1 / source size
  vec4 params;  // x threshold, y knee, z mode
} u;
void main() {
  vec2 t = u.texel.xy;
  vec3 c = texture(source, uv).rgb * 0.5;
  c += texture(source, uv + vec2(-t.x, -t.y)).rgb * 0.125;
  c += texture(source, uv + vec2(t.x, -t.y)).rgb * 0.125;
  c += texture(source, uv + vec2(-t.x, t.y)).rgb * 0.125;
  c += texture(source, uv + vec2(t.x, t.y)).rgb * 0.125;
  float threshold = u.params.x;
  float knee = max(u.params.y, 0.0);
  float bright = max(max(c.r, c.g), c.b);
  float soft = clamp(bright - threshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee + 1e-5);
  float keep = max(soft, bright - threshold) / max(bright, 1e-5);
  keep = mix(1.0, clamp(keep, 0.0, 1.0), clamp(u.params.z, 0.0, 1.0));
  frag = vec4(max(c * keep, vec3(0.0)), 1.0);
}
