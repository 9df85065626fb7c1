#version 450
#extension GL_GOOGLE_include_directive : require
// The water surface into a shadow view (its hook block carries the view's
// view-projection), for a surface that casts shadows.
layout(set = 1, binding = 0) uniform ShadowDraw {
  mat4 clip_from_object;
  vec4 uv_row0;
  vec4 uv_row1;
  vec4 sway_clip;
  vec4 sway_params;
} draw;
#include "mesh3d_water_vertex.glsl"
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_uv2;
layout(location = 2) out float v_alpha;
void main() {
  WaterPoint w = water_displace(hook.model, position, hook.times.x);
  v_uv = uv;
  v_uv2 = uv;
  v_alpha = 1.0;
  gl_Position = hook.view_projection * vec4(w.position, 1.0);
}
