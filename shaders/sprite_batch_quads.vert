#version 450
// Batched sprite quads: four vertices a sprite, already placed in the
// camera's space on the CPU, projected by the run's camera projection.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(location = 2) in vec4 color;
layout(location = 3) in vec4 params;
layout(set = 1, binding = 0) uniform BatchVertex {
  mat4 projection;
} u;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 tint;
layout(location = 2) out vec4 material;
void main() {
  uv = texcoord;
  tint = color;
  material = params;
  gl_Position = u.projection * vec4(position, 0.0, 1.0);
}
