#version 450
// Instanced sprite quads: one instance per sprite from the frame's instance
// buffer (basis, origin, uv rectangle, colour, params, transposed flag),
// projected by the run's camera projection.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 basis;  // a, b, c, d
layout(location = 2) in vec2 origin;
layout(location = 3) in vec4 uv_rect;
layout(location = 4) in vec4 color;
layout(location = 5) in vec4 params;
layout(location = 6) in float transposed;
layout(set = 1, binding = 0) uniform BatchVertex {
  mat4 projection;
} u;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 tint;
layout(location = 2) out vec4 material;
void main() {
  vec2 c = transposed > 0.5 ? corner.yx : corner;
  uv = uv_rect.xy + c * uv_rect.zw;
  tint = color;
  material = params;
  vec2 p = basis.xy * corner.x + basis.zw * corner.y + origin;
  gl_Position = u.projection * vec4(p, 0.0, 1.0);
}
