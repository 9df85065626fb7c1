#version 450
// 2D textured mesh: texture times vertex colour times draw colour.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 tint;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform MeshFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;
  vec4 time;
} u;
void main() { frag = texture(tex, uv) * tint * u.color; }
