#ifndef SKY3D_COMMON_GLSL
#define SKY3D_COMMON_GLSL
// Sky directions and the two lookups every sky shader shares.
const float SKY_PI = 3.14159265358979;

// Equirect convention: u = 0 looks toward -Z, u = 0.25 toward +X, v = 0 up.
vec2 sky_equirect_uv(vec3 s) {
  float phi = atan(s.x, -s.z);
  if (phi < 0.0) phi += 2.0 * SKY_PI;
  return vec2(phi / (2.0 * SKY_PI), acos(clamp(s.y, -1.0, 1.0)) / SKY_PI);
}

vec2 sky_octahedral_uv(vec3 s) {
  float n = abs(s.x) + abs(s.y) + abs(s.z);
  if (n <= 0.0) return vec2(0.5);
  vec2 p = s.xy / n;
  if (s.z / n < 0.0) {
    vec2 sgn = vec2(p.x >= 0.0 ? 1.0 : -1.0, p.y >= 0.0 ? 1.0 : -1.0);
    p = (1.0 - abs(p.yx)) * sgn;
  }
  return p * 0.5 + 0.5;
}

vec3 sky_octahedral_direction(vec2 uv) {
  vec2 p = clamp(uv, 0.0, 1.0) * 2.0 - 1.0;
  float z = 1.0 - abs(p.x) - abs(p.y);
  if (z < 0.0) {
    vec2 sgn = vec2(p.x >= 0.0 ? 1.0 : -1.0, p.y >= 0.0 ? 1.0 : -1.0);
    p = (1.0 - abs(p.yx)) * sgn;
  }
  return normalize(vec3(p, z));
}
#endif
