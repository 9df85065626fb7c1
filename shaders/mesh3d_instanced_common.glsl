// What the instanced vertex shaders share: the instance stream (binding 1,
// locations 4 to 9), the instanced vertex block and the per-instance
// transform, sway factor and band test.
layout(location = 4) in vec4 instance_row0;
layout(location = 5) in vec4 instance_row1;
layout(location = 6) in vec4 instance_row2;
layout(location = 7) in vec4 instance_color;
layout(location = 8) in vec4 instance_custom;
layout(location = 9) in vec4 instance_extra;  // x the angle from the ground position

// The node's point in the instance: the 3x4 rows applied to p.
vec3 instance_point(vec3 p) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(instance_row0, q), dot(instance_row1, q), dot(instance_row2, q));
}

// The origin of the instance in the node's space.
vec3 instance_origin() { return vec3(instance_row0.w, instance_row1.w, instance_row2.w); }

// The normal through the instance basis: its cofactors (the inverse
// transpose up to the determinant's size), keeping the determinant's sign.
vec3 instance_normal(vec3 n) {
  vec3 c0 = vec3(instance_row0.x, instance_row1.x, instance_row2.x);
  vec3 c1 = vec3(instance_row0.y, instance_row1.y, instance_row2.y);
  vec3 c2 = vec3(instance_row0.z, instance_row1.z, instance_row2.z);
  float det = dot(c0, cross(c1, c2));
  return (cross(c1, c2) * n.x + cross(c2, c0) * n.y + cross(c0, c1) * n.z) * (det < 0.0 ? -1.0 : 1.0);
}

// sin(phase + angle) from the block's (sin, cos) of the phase.
float instance_sway(vec2 phase) {
  float a = instance_extra.x;
  return phase.x * cos(a) + phase.y * sin(a);
}

// A second stable value in [0, 1) for the instance, from its angle.
float instance_hash() { return fract(sin(instance_extra.x * 12.9898 + 78.233) * 43758.5453); }

float band_smooth(vec4 row, float d) {
  float t = clamp((d - row.x) / max(row.y - row.x, 1e-6), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// How much of the instance the camera keeps at distance d: the begin and
// end ramps of mode "self" in the margins, hard edges without a margin.
// Written without branches on the block: lavapipe would specialise the
// shader for every draw's values.
float band_keep(vec4 begin_row, vec4 end_row, float d) {
  float a = mix(step(begin_row.x, d), band_smooth(begin_row, d), begin_row.w);
  float b = mix(1.0 - step(end_row.x, d), 1.0 - band_smooth(end_row, d), end_row.w);
  return mix(1.0, a, begin_row.z) * mix(1.0, b, end_row.z);
}

// Shadows switch at the band values themselves.
float band_keep_shadow(vec4 begin_row, vec4 end_row, float d) {
  float a = step(0.5 * (begin_row.x + begin_row.y), d);
  float b = 1.0 - step(0.5 * (end_row.x + end_row.y), d);
  return mix(1.0, a, begin_row.z) * mix(1.0, b, end_row.z);
}

// Outside the clip volume: the instance's triangles are clipped away.
const vec4 kDroppedPosition = vec4(0.0, 0.0, -2.0, 1.0);
