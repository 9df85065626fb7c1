#version 450
// A project postprocess Material for the shipped-game test: paints the whole
// image magenta, whatever the scene drew (the source stays bound).
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform TimeBlock {
  vec4 params;
  vec4 extra;
  vec4 time_delta_size;
  vec4 mouse;
} u;
void main() {
  vec4 c = texture(source, uv);
  frag = vec4(1.0, c.g * 0.0, 1.0, 1.0);
}
