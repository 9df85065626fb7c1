// Value noise over the plane, shared by the terrain's masks and anti-tiling
// and the water's ripples.
#ifndef MESH3D_NOISE_GLSL
#define MESH3D_NOISE_GLSL

float mesh3d_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float mesh3d_value_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(mesh3d_hash(i), mesh3d_hash(i + vec2(1.0, 0.0)), u.x),
             mix(mesh3d_hash(i + vec2(0.0, 1.0)), mesh3d_hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

#endif
