#version 450
#extension GL_GOOGLE_include_directive : require
// Terrain clipmap vertex shader of the shadow views: the lifted piece
// vertex into one view (with the core's shadow3d.frag).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 0) uniform ShadowDraw {
  mat4 clip_from_object;
  vec4 uv_row0;
  vec4 uv_row1;
  vec4 sway_clip;
  vec4 sway_params;
} draw;
layout(set = 0, binding = 0) uniform sampler2DArray terrain_heights;
layout(set = 0, binding = 1) uniform sampler2D terrain_region_map;
layout(set = 0, binding = 2) uniform sampler2D terrain_far_heights;
layout(set = 0, binding = 3) uniform sampler2D terrain_color;
layout(set = 0, binding = 4) uniform sampler2DArray terrain_holes;
layout(set = 1, binding = 3) uniform TerrainPiece { vec4 p[8]; } piece;
#include "terrain3d_lift.glsl"
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_uv2;
layout(location = 2) out float v_alpha;
void main() {
  TerrainVertex t = terrain_lift(position);
  v_uv = vec2(draw.uv_row0.x * t.uv.x + draw.uv_row0.y * t.uv.y + draw.uv_row0.z,
              draw.uv_row1.x * t.uv.x + draw.uv_row1.y * t.uv.y + draw.uv_row1.z);
  v_uv2 = t.uv;
  v_alpha = 1.0;
  gl_Position = terrain_clip(draw.clip_from_object * vec4(t.local, 1.0), t.surface);
}
