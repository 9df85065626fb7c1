#version 450
// Shadow caster vertex shader: the mesh position into one shadow view.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 0) uniform ShadowDraw {
  mat4 light_mvp;  // the view's view-projection times the model matrix
  vec4 bias;       // x: normal offset in object units
} draw;
layout(location = 0) out vec2 v_uv;
void main() {
  v_uv = uv;
  gl_Position = draw.light_mvp * vec4(position + normal * draw.bias.x, 1.0);
}
