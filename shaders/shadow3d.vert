#version 450
#extension GL_GOOGLE_include_directive : require
// Shadow caster vertex shader: the mesh position into one shadow view, with
// the wind sway and the draw's UV transform (the cut-out reads the albedo).
#include "mesh3d_batch.glsl"
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
struct ShadowRows {
  mat4 clip_from_object;  // the view's view-projection times the model matrix
  vec4 uv_row0;           // u scale, u shear, u offset, per-pixel scroll u
  vec4 uv_row1;
  vec4 sway_clip;         // the sway offset through the view-projection
  vec4 sway_params;       // lowest local y, 1 / height, e, d
};
layout(set = 1, binding = 0) uniform ShadowDraw { ShadowRows rows[MESH3D_BATCH_DRAWS]; } draws;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec2 v_uv2;  // untransformed uv plus the per-pixel scroll
layout(location = 2) out float v_alpha;
void main() {
  // Casters of one view that share a mesh go in one instanced draw.
  ShadowRows draw = draws.rows[gl_InstanceIndex];
  // No branch on the block alone: lavapipe would specialise the shader for
  // every draw's values and keep each copy. Without sway e = d = 0.
  float t = clamp((position.y - draw.sway_params.x) * draw.sway_params.y, 0.0, 1.0);
  float weight = t * draw.sway_params.w + draw.sway_params.z;
  v_uv = vec2(draw.uv_row0.x * uv.x + draw.uv_row0.y * uv.y + draw.uv_row0.z,
              draw.uv_row1.x * uv.x + draw.uv_row1.y * uv.y + draw.uv_row1.z);
  v_uv2 = uv + vec2(draw.uv_row0.w, draw.uv_row1.w);
  v_alpha = color.a;
  gl_Position = draw.clip_from_object * vec4(position, 1.0) + draw.sway_clip * weight;
}
