#version 450
// The sRGB-encoded target variant of two_textures.frag.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 2, binding = 1) uniform sampler2D extra_texture;
layout(set = 3, binding = 0) uniform TimeBlock {
  vec4 params;
  vec4 extra;
  vec4 time_delta_size;
  vec4 mouse;
} u;
void main() { frag = texture(source, uv) * texture(extra_texture, uv); }
