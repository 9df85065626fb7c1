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
  vec2 t = u.texel.xy;
  vec3 c = texture(source, uv).rgb * 4.0;
  c += (texture(source, uv + vec2(-t.x, 0.0)).rgb + texture(source, uv + vec2(t.x, 0.0)).rgb +
        texture(source, uv + vec2(0.0, -t.y)).rgb + texture(source, uv + vec2(0.0, t.y)).rgb) * 2.0;
  c += texture(source, uv + vec2(-t.x, -t.y)).rgb + texture(source, uv + vec2(t.x, -t.y)).rgb +
       texture(source, uv + vec2(-t.x, t.y)).rgb + texture(source, uv + vec2(t.x, t.y)).rgb;
  frag = vec4(c * (u.params.x / 16.0), u.params.y);
}
