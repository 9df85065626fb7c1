// What the two probe integration shaders share: the capture's cube faces
// (six square faces side by side in one row of the capture target), the
// stored reverse-Z depth turned back into a distance, and the sky seen
// where the capture drew nothing.
#include "sky3d_common.glsl"

// Block rows of the faces' axes start at `axes` (x axes, then y, then z).
vec3 probe_face_direction(int face, vec2 ndc, vec4 ax, vec4 ay, vec4 az) {
  return normalize(ax.xyz * ndc.x + ay.xyz * ndc.y - az.xyz);
}

// The face a direction falls on: +X, -X, +Y, -Y, +Z, -Z.
int probe_face_of(vec3 d) {
  vec3 a = abs(d);
  if (a.x >= a.y && a.x >= a.z) return d.x >= 0.0 ? 0 : 1;
  if (a.y >= a.z) return d.y >= 0.0 ? 2 : 3;
  return d.z >= 0.0 ? 4 : 5;
}

// The normalised device position of a direction on its face (camera looks
// along -z; ndc y up is the face's top row).
vec2 probe_face_ndc(vec3 d, vec4 ax, vec4 ay, vec4 az) {
  float forward = max(dot(d, -az.xyz), 1e-6);
  return vec2(dot(d, ax.xyz), dot(d, ay.xyz)) / forward;
}

ivec2 probe_face_texel(int face, vec2 ndc, float size, float row) {
  vec2 t = clamp(vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5), 0.0, 0.99999) * size;
  return ivec2(int(float(face) * size + floor(t.x)), int(row * size + floor(t.y)));
}

// Depth k: (P22, P23, P32, P33); distance along the face axis.
float probe_view_depth(vec4 k, float depth) {
  float den = depth * k.z - k.x;
  return abs(den) < 1e-20 ? 0.0 : -(k.y - depth * k.w) / den;
}

// Mirrors a border texel's octahedral coordinate onto the texel it continues.
vec2 probe_octahedral_wrap(vec2 u) {
  if (u.x < 0.0) u = vec2(-u.x, 1.0 - u.y);
  else if (u.x > 1.0) u = vec2(2.0 - u.x, 1.0 - u.y);
  if (u.y < 0.0) u = vec2(1.0 - u.x, -u.y);
  else if (u.y > 1.0) u = vec2(1.0 - u.x, 2.0 - u.y);
  return u;
}
