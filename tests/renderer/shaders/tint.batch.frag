#version 450
// The batch variant of the tint Material: instance colour in place of the
// draw colour.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 tint;
layout(location = 2) in vec4 material;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 2, binding = 1) uniform sampler2D extra;
layout(set = 3, binding = 0) uniform BatchFragment {
  vec4 sizes;
  vec4 time;
} u;
void main() { frag = texture(tex, uv) * texture(extra, uv) * tint; }
