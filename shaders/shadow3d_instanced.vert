#version 450
// Instanced shadow caster vertex shader: shadow3d.vert for one instance of
// the stream at binding 1. Shadows switch at the band values, without the
// camera's margins.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
#include "mesh3d_instanced_common.glsl"
layout(set = 1, binding = 0) uniform ShadowDraw {
  mat4 clip_from_object;
  vec4 uv_row0;
  vec4 uv_row1;
  vec4 sway_clip;
  vec4 sway_params;
} draw;
layout(set = 1, binding = 1) uniform Unused { vec4 unused; } unused;
layout(set = 1, binding = 2) uniform InstancedVertex {
  mat4 model;
  vec4 camera;
  vec4 begin_row;
  vec4 end_row;
  vec4 sway_phase;
} inst;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_uv2;
layout(location = 2) out float v_alpha;
void main() {
  vec3 p = instance_point(position);
  float t = clamp((p.y - draw.sway_params.x) * draw.sway_params.y, 0.0, 1.0);
  float weight = (t * draw.sway_params.w + draw.sway_params.z) * instance_sway(inst.sway_phase.xy);
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_alpha = color.a * instance_color.a;
  vec4 centre = inst.model * vec4(instance_origin(), 1.0);
  float d = distance(centre.xyz, inst.camera.xyz);
  float drop = band_keep_shadow(inst.begin_row, inst.end_row, d) > 0.5 ? 0.0 : 1.0;
  gl_Position = mix(draw.clip_from_object * vec4(p, 1.0) + draw.sway_clip * weight, kDroppedPosition, drop);
}
