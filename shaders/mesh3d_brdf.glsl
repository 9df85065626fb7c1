// Metallic-roughness GGX, shared by the PBR mesh and the terrain shaders.
#ifndef MESH3D_BRDF_GLSL
#define MESH3D_BRDF_GLSL

float mesh3d_ggx(float ndh, float a) {
  float a2 = a * a;
  float d = ndh * ndh * (a2 - 1.0) + 1.0;
  return a2 / max(MESH3D_PI * d * d, 1e-7);
}

float mesh3d_visibility(float ndl, float ndv, float a) {
  float a2 = a * a;
  float gv = ndl * sqrt(ndv * ndv * (1.0 - a2) + a2);
  float gl = ndv * sqrt(ndl * ndl * (1.0 - a2) + a2);
  return 0.5 / max(gv + gl, 1e-7);
}

vec3 mesh3d_fresnel(float vdh, vec3 f0) { return f0 + (1.0 - f0) * pow(1.0 - vdh, 5.0); }

// Diffuse without the 1 / pi (a light of energy 1 lights a white face at
// full strength, as the lambert path does); the highlight scaled to match.
vec3 mesh3d_brdf(vec3 n, vec3 v, vec3 l, vec3 base, float metallic, float a, vec3 f0, float ndl) {
  vec3 h = normalize(l + v);
  float ndv = max(dot(n, v), 1e-4);
  vec3 f = mesh3d_fresnel(max(dot(v, h), 0.0), f0);
  vec3 spec = f * mesh3d_ggx(max(dot(n, h), 0.0), a) * mesh3d_visibility(ndl, ndv, a) * MESH3D_PI;
  vec3 kd = (1.0 - f) * (1.0 - metallic);
  return (kd * base * mesh3d_steps(ndl) + spec * ndl);
}

#endif
