#version 450
// Static 3D mesh vertex shader: the 36-byte mesh vertex (position, normal,
// uv, RGBA8 colour) through the draw's camera-relative matrices.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 0) uniform DrawVertex {
  mat4 mvp;            // camera-relative view-projection times the model matrix
  mat4 model;          // model matrix, translation relative to the render origin
  mat4 normal_matrix;  // inverse transpose of the model's basis
  vec4 uv_transform;   // offset xy, scale zw
} draw;
layout(set = 1, binding = 1) uniform FrameVertex {
  mat4 view_projection;  // camera-relative
  vec4 params;           // x: time in seconds
} frame;
layout(location = 0) out vec3 v_position;  // relative to the render origin
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_color;
void main() {
  vec4 world = draw.model * vec4(position, 1.0);
  v_position = world.xyz;
  v_normal = normalize(mat3(draw.normal_matrix) * normal);
  v_uv = uv * draw.uv_transform.zw + draw.uv_transform.xy;
  v_color = color;
  gl_Position = draw.mvp * vec4(position, 1.0);
}
