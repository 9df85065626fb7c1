#version 450
// Copies an encoded image into an encoded stage unchanged, scaled by the
// time block's params.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform TimeBlock {
  vec4 params;
  vec4 extra;
  vec4 time_delta_size;
  vec4 mouse;
} u;
void main() { frag = texture(source, uv) * u.params; }
