#version 450
// One down-sampling step of the UI group blur: each target texel averages
// the step x step block of the source it covers, with four bilinear taps.
layout(location = 0) in vec2 uv_unused;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform DownBlock {
  vec4 step;   // step / source width, step / source height, step, 0
  vec4 texel;  // 1 / source width, 1 / source height
} u;
// 1.0 the compiler cannot prove constant: a branch on a uniform alone makes
// software rasterisers compile the shader again, every draw.
float live_one() { return float(gl_FragCoord.x > -1e30); }
void main() {
  vec2 centre = gl_FragCoord.xy * u.step.xy;
  if (u.step.z * live_one() < 1.5) {
    frag = texture(source, centre);
    return;
  }
  vec2 o = u.texel.xy * (u.step.z * 0.25);
  frag = 0.25 * (texture(source, centre + vec2(-o.x, -o.y)) + texture(source, centre + vec2(o.x, -o.y)) +
                 texture(source, centre + vec2(-o.x, o.y)) + texture(source, centre + vec2(o.x, o.y)));
}
