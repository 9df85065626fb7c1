#version 450
// 3D particle quads and trail ribbons: camera-relative positions, UV and
// colour per vertex.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(set = 1, binding = 0) uniform ParticleFrame {
  mat4 view_projection;  // camera-relative
} frame;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(location = 2) out vec3 v_position;
void main() {
  v_uv = uv;
  v_color = color;
  v_position = position;
  gl_Position = frame.view_projection * vec4(position, 1.0);
}
