#version 450
// Skinned 3D mesh vertex shader: the mesh vertex plus four joints and
// weights (the skin stream at buffer slot 1), bent by this frame's joint
// palette (3 x 4 rows a joint, vertex uniform slot 2) before the draw's
// camera-relative blocks. The colour pass and the prepass draw with it.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(location = 4) in uvec4 joints;
layout(location = 5) in vec4 weights;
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
layout(set = 1, binding = 2) uniform Palette { vec4 rows[384]; } palette;
layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
layout(location = 4) out vec2 v_uv2;
layout(location = 5) flat out vec4 v_flat_centre;

mat4 joint_matrix(uint j) {
  return transpose(mat4(palette.rows[3u * j], palette.rows[3u * j + 1u], palette.rows[3u * j + 2u], vec4(0, 0, 0, 1)));
}

void main() {
  mat4 skin = joint_matrix(joints.x) * weights.x + joint_matrix(joints.y) * weights.y +
              joint_matrix(joints.z) * weights.z + joint_matrix(joints.w) * weights.w;
  vec4 local = skin * vec4(position, 1.0);
  vec3 n = mat3(skin) * normal;
  vec4 world = object.model * local;
  v_position = world.xyz;
  v_normal = vec3(dot(draw.normal_rows[0].xyz, n), dot(draw.normal_rows[1].xyz, n), dot(draw.normal_rows[2].xyz, n));
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_color = color;
  v_flat_centre = object.flat_centre;
  gl_Position = draw.mvp * local;
}
