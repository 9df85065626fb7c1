#version 450
// Full-screen quad from the unit quad: corner (0, 0) is the top-left of the
// target, uv (0, 0) its first texel.
layout(location = 0) in vec2 corner;
layout(location = 0) out vec2 uv;
void main() {
  uv = corner;
  gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
