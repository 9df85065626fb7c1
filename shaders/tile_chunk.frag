#version 450
// Tile map chunk: atlas texel times the draw colour.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D atlas;
layout(set = 3, binding = 0) uniform ChunkFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;
  vec4 time;
} u;
void main() { frag = texture(atlas, uv) * u.color; }
