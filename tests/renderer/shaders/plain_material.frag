#version 450
// A project sprite Material without a batch variant: drawn one quad each.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform QuadFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;
  vec4 time;
} u;
void main() { frag = texture(tex, uv) * u.color; }
