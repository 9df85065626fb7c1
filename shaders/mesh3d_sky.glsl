// The sky's light on a PBR surface: with image-based lighting its SH9
// irradiance for the diffuse part and the radiance atlas, at the level of
// the roughness, for the specular part; otherwise the uniform ambient.
// Sky block rows: 0 IBL active / energy / highest level, 1-3 rotation,
// 4-12 SH9, 13-19 the atlas level rectangles.

#include "sky3d_common.glsl"

vec3 mesh3d_sky_frame(vec3 d) {
  return vec3(dot(sky.rows[1].xyz, d), dot(sky.rows[2].xyz, d), dot(sky.rows[3].xyz, d));
}

vec3 mesh3d_sky_irradiance(vec3 s) {
  float x = s.x, y = s.y, z = s.z;
  return sky.rows[4].rgb + sky.rows[5].rgb * y + sky.rows[6].rgb * z + sky.rows[7].rgb * x +
         sky.rows[8].rgb * (x * y) + sky.rows[9].rgb * (y * z) + sky.rows[10].rgb * (3.0 * z * z - 1.0) +
         sky.rows[11].rgb * (x * z) + sky.rows[12].rgb * (x * x - y * y);
}

vec3 mesh3d_sky_level(int level, vec3 s) {
  vec4 rect = sky.rows[13 + clamp(level, 0, 6)];
  return textureLod(sky_radiance, rect.xy + sky_octahedral_uv(s) * rect.zw, 0.0).rgb;
}

vec3 mesh3d_sky_ambient(vec3 n, vec3 v, vec3 base, float metallic, float roughness, vec3 f0, vec3 ambient) {
  if (sky.rows[0].x < 0.5) return ambient * (base * (1.0 - metallic) + f0 * 0.25);
  float energy = sky.rows[0].y;
  vec3 diffuse = max(mesh3d_sky_irradiance(mesh3d_sky_frame(n)), vec3(0.0)) * energy;
  float x = clamp(roughness, 0.0, 1.0) * sky.rows[0].z;
  int lower = int(floor(x));
  vec3 r = mesh3d_sky_frame(reflect(-v, n));
  vec3 radiance = mix(mesh3d_sky_level(lower, r), mesh3d_sky_level(lower + 1, r), x - float(lower)) * energy;
  // Split-sum environment term, fitted analytically.
  float ndv = clamp(dot(n, v), 1e-4, 1.0);
  vec4 k = roughness * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
  float a004 = min(k.x * k.x, exp2(-9.28 * ndv)) * k.x + k.y;
  vec2 ab = vec2(-1.04, 1.04) * a004 + k.zw;
  return diffuse * base * (1.0 - metallic) + radiance * (f0 * ab.x + ab.y);
}

#include "mesh3d_probes.glsl"

// The screen-space reflection at this pixel: rgb the reflected light, a its
// coverage; 0 for a draw outside the prepass or a frame without a result
// (the row's fourth value is the result's present flag). Sampled without a
// branch on it: the stand-in is bound whenever there is no result.
vec4 mesh3d_screen_reflection() {
  float present = clamp(env.rest[MESH3D_SSFX_ROW].w, 0.0, 1.0) * clamp(draw.extra.y, 0.0, 1.0);
  vec4 r = texture(reflection_result, gl_FragCoord.xy * env.rest[MESH3D_SSFX_ROW + 1].xy);
  return vec4(max(r.rgb, vec3(0.0)), clamp(r.a, 0.0, 1.0) * present);
}

// The sky's light as above with the baked probes over it: their irradiance
// blended into the diffuse part by coverage and their boxes' radiance over
// the specular part by weight.
vec3 mesh3d_sky_probe_ambient(vec3 p, vec3 n, vec3 v, vec3 base, float metallic, float roughness, vec3 f0,
                              vec3 ambient) {
  float ndv = clamp(dot(n, v), 1e-4, 1.0);
  vec4 k = roughness * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
  float a004 = min(k.x * k.x, exp2(-9.28 * ndv)) * k.x + k.y;
  vec2 ab = vec2(-1.04, 1.04) * a004 + k.zw;
  vec3 irradiance = ambient;
  vec3 specular = ambient * f0 * 0.25;
  if (sky.rows[0].x >= 0.5) {
    float energy = sky.rows[0].y;
    irradiance = max(mesh3d_sky_irradiance(mesh3d_sky_frame(n)), vec3(0.0)) * energy;
    float x = clamp(roughness, 0.0, 1.0) * sky.rows[0].z;
    int lower = int(floor(x));
    vec3 r = mesh3d_sky_frame(reflect(-v, n));
    specular = mix(mesh3d_sky_level(lower, r), mesh3d_sky_level(lower + 1, r), x - float(lower)) * energy *
               (f0 * ab.x + ab.y);
  }
  if (MESH3D_PROBES) {
    irradiance = mesh3d_probe_diffuse(p, n, v, irradiance);
    float weight;
    vec3 reflected = mesh3d_probe_reflection(p, reflect(-v, n), roughness, weight);
    if (weight > 0.0) specular = clamp(1.0 - weight, 0.0, 1.0) * specular + reflected * (f0 * ab.x + ab.y);
  }
  if (MESH3D_SCREEN_EFFECTS) {
    // The screen-space reflection over both, by its coverage at this pixel.
    vec4 screen = mesh3d_screen_reflection();
    specular = mix(specular, screen.rgb * (f0 * ab.x + ab.y), screen.a);
  }
  return irradiance * base * (1.0 - metallic) + specular;
}
