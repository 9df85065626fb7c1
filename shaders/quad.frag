#version 450
// Sprite fragment shader: texture times colour.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform QuadFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;  // target width, height, logical width, height
  vec4 time;
} u;
void main() { frag = texture(tex, uv) * u.color; }
