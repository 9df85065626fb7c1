#version 450
#extension GL_GOOGLE_include_directive : require
// The water surface's colour-pass and prepass vertex shader.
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
#include "mesh3d_water_vertex.glsl"
layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec2 v_uv2;
layout(location = 5) flat out vec4 v_flat_centre;
void main() {
  WaterPoint w = water_displace(hook.model, position, hook.times.x);
  v_position = w.position;
  v_normal = w.normal;
  v_uv = uv;
  v_uv2 = uv;
  v_color = vec4(color.rgb, w.fold);
  v_flat_centre = vec4(0.0);
  gl_Position = hook.view_projection * vec4(w.position, 1.0);
}
