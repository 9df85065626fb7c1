#version 450
// A project sprite Material for the tests: the main texture times the
// Material's first extra texture times the draw colour.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 2, binding = 1) uniform sampler2D extra;
layout(set = 3, binding = 0) uniform QuadFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;
  vec4 time;
} u;
void main() { frag = texture(tex, uv) * texture(extra, uv) * u.color; }
