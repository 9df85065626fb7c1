#version 450
// Tile map chunk (TileChunkVertex: position, uv) through the mvp.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texcoord;
layout(set = 1, binding = 0) uniform ChunkVertex {
  mat4 mvp;
} u;
layout(location = 0) out vec2 uv;
void main() {
  uv = texcoord;
  gl_Position = u.mvp * vec4(position, 0.0, 1.0);
}
