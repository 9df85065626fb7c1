#version 450
// Skinned shadow caster vertex shader: the mesh position bent by the joint
// palette (vertex uniform slot 2) into one shadow view, with the draw's UV
// transform (the cut-out reads the albedo).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(location = 4) in uvec4 joints;
layout(location = 5) in vec4 weights;
layout(set = 1, binding = 0) uniform ShadowDraw {
  mat4 clip_from_object;
  vec4 uv_row0;
  vec4 uv_row1;
  vec4 sway_clip;
  vec4 sway_params;
} draw;
layout(set = 1, binding = 1) uniform Unused { vec4 unused; } unused_block;
layout(set = 1, binding = 2) uniform Palette { vec4 rows[384]; } palette;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_uv2;
layout(location = 2) out float v_alpha;

mat4 joint_matrix(uint j) {
  return transpose(mat4(palette.rows[3u * j], palette.rows[3u * j + 1u], palette.rows[3u * j + 2u], vec4(0, 0, 0, 1)));
}

void main() {
  mat4 skin = joint_matrix(joints.x) * weights.x + joint_matrix(joints.y) * weights.y +
              joint_matrix(joints.z) * weights.z + joint_matrix(joints.w) * weights.w;
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_alpha = color.a;
  gl_Position = draw.clip_from_object * (skin * vec4(position, 1.0));
}
