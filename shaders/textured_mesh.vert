#version 450
// 2D textured mesh (MeshVertex2D: position, uv, colour) through the mvp.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(set = 1, binding = 0) uniform MeshVertex {
  mat4 mvp;
} u;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 tint;
void main() {
  uv = texcoord;
  tint = color;
  gl_Position = u.mvp * vec4(position, 0.0, 1.0);
}
