#version 450
// A project postprocess Material for the tests: red left of the pointer, green
// above it, blue while the pair after the pointer is zero.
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
  vec4 c = texture(source, uv) * 0.0;
  frag = vec4(gl_FragCoord.x < u.mouse.x ? 1.0 : 0.0, gl_FragCoord.y < u.mouse.y ? 1.0 : 0.0,
              u.mouse.z == 0.0 && u.mouse.w == 0.0 ? 1.0 : 0.0, 1.0) + c;
}
