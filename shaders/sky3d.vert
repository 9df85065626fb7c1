#version 450
// The sky's full-screen quad from the unit quad at the far plane (reversed
// depth: 0), handing on its normalised device position.
layout(location = 0) in vec3 corner;
layout(location = 0) out vec2 v_ndc;
void main() {
  v_ndc = vec2(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0);
  gl_Position = vec4(v_ndc, 0.0, 1.0);
}
