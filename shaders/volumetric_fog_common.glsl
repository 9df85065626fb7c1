// The froxel mapping the three fog passes share: the block's first row
// holds the grid (x, y, z) and the length; slice coordinate w in [0, 1]
// lies at view depth length * w^detail_spread.

float volfog_depth(float w, float length_m, float spread) { return length_m * pow(max(w, 0.0), spread); }

// The view-space point at screen coordinate uv (0..1, v down) and view
// depth d, from the camera's projection terms: p0 = (P0, P5, P8, P9),
// p1 = (P12, P13, P11, P15) of the column-major projection.
vec2 volfog_view_xy(vec2 uv, float d, vec4 p0, vec4 p1) {
  vec2 ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
  float z = -d;
  float w = p1.z * z + p1.w;
  return vec2((ndc.x * w - p0.z * z - p1.x) / p0.x, (ndc.y * w - p0.w * z - p1.y) / p0.y);
}

// The screen coordinate of a view-space point (x, y, depth d).
vec2 volfog_view_uv(vec3 v, vec4 p0, vec4 p1) {
  float z = -v.z;
  float w = p1.z * z + p1.w;
  w = abs(w) > 1e-6 ? w : 1e-6;
  vec2 ndc = vec2(p0.x * v.x + p0.z * z + p1.x, p0.y * v.y + p0.w * z + p1.y) / w;
  return vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}
