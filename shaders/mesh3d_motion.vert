#version 450
#extension GL_GOOGLE_include_directive : require
// Static 3D mesh vertex shader with motion vectors: mesh3d.vert plus the
// current (unjittered) and previous clip positions for the motion target.
#include "mesh3d_batch.glsl"
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 0) uniform DrawVertex { DrawRows rows[MESH3D_BATCH_DRAWS]; } draws;
layout(set = 1, binding = 1) uniform ObjectVertex { ObjectRows rows[MESH3D_BATCH_DRAWS]; } objects;
struct MotionRows {
  mat4 previous_mvp;     // previous view-projection times the previous model
  vec4 jitter;           // this frame's TAA offset in clip units (xy)
  vec4 previous_sway_clip;
};
layout(set = 1, binding = 2) uniform MotionVertex { MotionRows rows[MESH3D_BATCH_DRAWS]; } motions;
layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec2 v_uv2;
layout(location = 5) flat out vec4 v_flat_centre;
layout(location = 6) out vec4 v_clip;
layout(location = 7) out vec4 v_previous_clip;
void main() {
  DrawRows draw = draws.rows[gl_InstanceIndex];
  ObjectRows object = objects.rows[gl_InstanceIndex];
  MotionRows motion = motions.rows[gl_InstanceIndex];
  // No branch on the block alone: lavapipe would specialise the shader for
  // every draw's values and keep each copy. Without sway e = d = 0.
  float t = clamp((position.y - object.sway_params.x) * object.sway_params.y, 0.0, 1.0);
  float weight = t * object.sway_params.w + object.sway_params.z;
  vec4 world = object.model * vec4(position, 1.0);
  v_position = world.xyz + object.sway_world.xyz * weight;
  v_normal = vec3(dot(draw.normal_rows[0].xyz, normal), dot(draw.normal_rows[1].xyz, normal),
                  dot(draw.normal_rows[2].xyz, normal));
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_color = color;
  v_flat_centre = object.flat_centre;
  gl_Position = draw.mvp * vec4(position, 1.0) + object.sway_clip * weight;
  // The jitter moves the picture, not the scene: it is no motion.
  v_clip = gl_Position - vec4(motion.jitter.xy * gl_Position.w, 0.0, 0.0);
  v_previous_clip = motion.previous_mvp * vec4(position, 1.0) + motion.previous_sway_clip * weight;
}
