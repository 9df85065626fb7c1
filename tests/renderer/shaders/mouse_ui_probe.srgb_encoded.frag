#version 450
// A project UI shader for the tests: red left of the pointer, green above it.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform MaterialBlock {
  vec4 color;
  vec4 params;
  float time;
  float delta;
  float width;
  float height;
  float mouse_x;
  float mouse_y;
} u;
void main() {
  vec4 c = texture(source, uv) * 0.0;
  frag = vec4(gl_FragCoord.x < u.mouse_x ? 1.0 : 0.0, gl_FragCoord.y < u.mouse_y ? 1.0 : 0.0, 0.0, 1.0) + c;
}
