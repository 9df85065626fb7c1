#version 450
// Debug line vertex shader: camera-relative positions with a colour each.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(set = 1, binding = 0) uniform LineFrame {
  mat4 view_projection;  // camera-relative
} frame;
layout(location = 0) out vec4 v_color;
void main() {
  v_color = color;
  gl_Position = frame.view_projection * vec4(position, 1.0);
}
