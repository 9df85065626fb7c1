#version 450
// Instanced 3D mesh vertex shader: the 36-byte mesh vertex at binding 0 and
// one 96-byte instance at binding 1, under the draw's camera-relative
// blocks. Instances outside the chunk's band are dropped, those in its
// margins thinned by a stable per-instance value; the sway swings with the
// instance's own phase.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
#include "mesh3d_instanced_common.glsl"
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
layout(set = 1, binding = 2) uniform InstancedVertex {
  mat4 model;            // the node transform, relative to the render origin
  vec4 camera;           // camera position minus the render origin
  vec4 begin_row;        // low, high, on, fade
  vec4 end_row;
  vec4 sway_phase;       // sin, cos of this frame's phase; then the previous frame's
} inst;
layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec2 v_uv2;
layout(location = 5) flat out vec4 v_flat_centre;
void main() {
  vec3 p = instance_point(position);
  float t = clamp((p.y - object.sway_params.x) * object.sway_params.y, 0.0, 1.0);
  float weight = (t * object.sway_params.w + object.sway_params.z) * instance_sway(inst.sway_phase.xy);
  vec4 world = inst.model * vec4(p, 1.0);
  v_position = world.xyz + object.sway_world.xyz * weight;
  vec3 n = instance_normal(normal);
  v_normal = vec3(dot(draw.normal_rows[0].xyz, n), dot(draw.normal_rows[1].xyz, n), dot(draw.normal_rows[2].xyz, n));
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_color = color * instance_color;
  vec4 centre = inst.model * vec4(instance_origin(), 1.0);
  v_flat_centre = vec4(centre.xyz, object.flat_centre.w);
  float d = distance(centre.xyz, inst.camera.xyz);
  float drop = band_keep(inst.begin_row, inst.end_row, d) > instance_hash() ? 0.0 : 1.0;
  gl_Position = mix(draw.mvp * vec4(p, 1.0) + object.sway_clip * weight, kDroppedPosition, drop);
}
