#version 450
// Unit-quad sprite vertex shader: the corner (0..1) through the model-view-
// projection, with the sprite's uv rectangle (u, v, du, dv).
layout(location = 0) in vec2 corner;
layout(set = 1, binding = 0) uniform QuadVertex {
  mat4 mvp;
  vec4 uv_rect;
  vec4 flags;  // x: 1 when the uv rectangle is transposed
} u;
layout(location = 0) out vec2 uv;
void main() {
  vec2 c = u.flags.x > 0.5 ? corner.yx : corner;
  uv = u.uv_rect.xy + c * u.uv_rect.zw;
  gl_Position = u.mvp * vec4(corner, 0.0, 1.0);
}
