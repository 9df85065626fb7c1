#version 450
// Instanced UI boxes and outer shadows: one instance per box from the frame's
// instance buffer, its per-box values passed flat to ui_rect_batch.frag.
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 basis;        // a, b, c, d
layout(location = 2) in vec4 origin_quad;  // origin x, y, quad w, h
layout(location = 3) in vec4 color;
layout(location = 4) in vec4 border_color;
layout(location = 5) in vec4 radius_x;
layout(location = 6) in vec4 radius_y;
layout(location = 7) in vec4 geom;         // shape w, h, border width, shadow blur
layout(set = 1, binding = 0) uniform BatchVertex {
  mat4 projection;
} u;
layout(location = 0) out vec2 uv;
layout(location = 1) flat out vec4 v_color;
layout(location = 2) flat out vec4 v_border_color;
layout(location = 3) flat out vec4 v_radius_x;
layout(location = 4) flat out vec4 v_radius_y;
layout(location = 5) flat out vec4 v_geom;
layout(location = 6) flat out vec2 v_quad;
void main() {
  uv = corner;
  v_color = color;
  v_border_color = border_color;
  v_radius_x = radius_x;
  v_radius_y = radius_y;
  v_geom = geom;
  v_quad = origin_quad.zw;
  vec2 p = basis.xy * corner.x + basis.zw * corner.y + origin_quad.xy;
  gl_Position = u.projection * vec4(p, 0.0, 1.0);
}
