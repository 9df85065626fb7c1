#version 450
#extension GL_GOOGLE_include_directive : require
// One tile of the radiance atlas: the sky prefiltered for the tile's
// roughness with 128 GGX samples, in the octahedral mapping, the one-texel
// gutter included (it continues the map clamped to its edge).
#include "sky3d_common.glsl"
layout(location = 0) in vec2 v_ndc;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D sky_source;
// roughness, inner scale, highest source level, base source level;
// source texel solid angle.
layout(set = 3, binding = 0) uniform PrefilterBlock { vec4 a; vec4 b; } pf;

const uint SAMPLES = 128u;

vec2 hammersley(uint i) {
  uint bits = i;
  bits = (bits << 16u) | (bits >> 16u);
  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
  return vec2(float(i) / float(SAMPLES), float(bits) * 2.3283064365386963e-10);
}

vec3 source(vec3 s, float lod) { return textureLod(sky_source, sky_equirect_uv(s), clamp(lod, 0.0, pf.a.z)).rgb; }

void main() {
  vec2 tile = vec2(v_ndc.x * 0.5 + 0.5, 0.5 - v_ndc.y * 0.5);
  vec3 n = sky_octahedral_direction((tile - 0.5) / pf.a.y + 0.5);
  float roughness = pf.a.x;
  if (roughness <= 0.0) {
    out_color = vec4(source(n, pf.a.w), 1.0);
    return;
  }
  float a = roughness * roughness;
  vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
  vec3 t = normalize(cross(up, n));
  vec3 b = cross(n, t);
  vec3 sum = vec3(0.0);
  float weight = 0.0;
  for (uint i = 0u; i < SAMPLES; ++i) {
    vec2 xi = hammersley(i);
    float phi = 2.0 * SKY_PI * xi.x;
    float cos_theta = sqrt((1.0 - xi.y) / (1.0 + (a * a - 1.0) * xi.y));
    float sin_theta = sqrt(max(0.0, 1.0 - cos_theta * cos_theta));
    vec3 h = normalize(t * (sin_theta * cos(phi)) + b * (sin_theta * sin(phi)) + n * cos_theta);
    vec3 l = 2.0 * dot(n, h) * h - n;
    float ndl = dot(n, l);
    if (ndl <= 0.0) continue;
    // The sample's solid angle picks the source level that averages it.
    float ndh = max(dot(n, h), 0.0);
    float d = ndh * ndh * (a * a - 1.0) + 1.0;
    float pdf = a * a / max(SKY_PI * d * d, 1e-7) * 0.25;
    float omega = 1.0 / (float(SAMPLES) * pdf + 1e-6);
    float lod = max(pf.a.w, 0.5 * log2(omega / max(pf.b.x, 1e-12)) + 1.0);
    sum += source(l, lod) * ndl;
    weight += ndl;
  }
  out_color = vec4(sum / max(weight, 1e-6), 1.0);
}
