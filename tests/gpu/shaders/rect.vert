#version 450
// The unit quad mapped onto a clip-space rectangle at a depth.
layout(location = 0) in vec2 corner;
layout(set = 1, binding = 0) uniform Rect {
  vec4 rect;   // x, y, width, height in clip space
  vec4 depth;  // x: depth
} u;
layout(location = 0) out vec2 uv;
void main() {
  uv = vec2(corner.x, 1.0 - corner.y);
  gl_Position = vec4(u.rect.xy + corner * u.rect.zw, u.depth.x, 1.0);
}
