#version 450
#extension GL_GOOGLE_include_directive : require
// Terrain clipmap vertex shader of the colour pass and the prepass: the
// piece vertex lifted onto the terrain, then the mesh outputs through the
// draw's camera-relative blocks (the draw transform is the camera-snapped one).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 0) uniform DrawVertex {
  mat4 mvp;
  vec4 normal_rows[3];
  vec4 uv_row0;
  vec4 uv_row1;
} draw;
layout(set = 1, binding = 1) uniform ObjectVertex {
  mat4 model;
  vec4 flat_centre;
  vec4 sway_clip;
  vec4 sway_world;
  vec4 sway_params;
} object;
layout(set = 0, binding = 0) uniform sampler2DArray terrain_heights;
layout(set = 0, binding = 1) uniform sampler2D terrain_region_map;
layout(set = 0, binding = 2) uniform sampler2D terrain_far_heights;
layout(set = 0, binding = 3) uniform sampler2D terrain_color;
layout(set = 0, binding = 4) uniform sampler2DArray terrain_holes;
layout(set = 1, binding = 3) uniform TerrainPiece { vec4 p[8]; } piece;
#include "terrain3d_lift.glsl"
layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec2 v_uv2;
layout(location = 5) flat out vec4 v_flat_centre;
void main() {
  TerrainVertex t = terrain_lift(position);
  v_position = (object.model * vec4(t.local, 1.0)).xyz;
  v_normal = t.normal;
  v_uv = vec2(draw.uv_row0.x * t.uv.x + draw.uv_row0.y * t.uv.y + draw.uv_row0.z,
              draw.uv_row1.x * t.uv.x + draw.uv_row1.y * t.uv.y + draw.uv_row1.z);
  v_uv2 = t.uv;
  v_color = t.color;
  v_flat_centre = object.flat_centre;
  gl_Position = terrain_clip(draw.mvp * vec4(t.local, 1.0), t.surface);
}
