// The sky background shared by sky3d.frag and its cloud variant (each
// declares the inputs, samplers and the SkyBlock first).

// A block value that steers a branch or a loop, tied to the pixel (the term
// added is always 0). lavapipe specialises a shader on block values that
// steer branches on their own and builds, and keeps, a new copy each time
// the block is bound again: every frame, a megabyte or more each time.
float sky_switch(float value) { return value + float(abs(v_ndc.x) > 4.0); }

// The paths the frame's sky takes, fixed when the pipeline is built
// (specialisation constant 0), as a software rasteriser runs both sides of
// every branch and each loop at least once: bits 0-1 the mode (1 panorama,
// 2 procedural, 3 atmosphere), 2 the blur, 3 the blur's lower level from
// the sharp sky, 4 the fog volume, 5 the sun, 8-12 the cloud layer's march
// steps, 13-16 its noise octaves. Every bit set (the default) takes each
// from the block at run time.
layout(constant_id = 0) const uint SKY3D_PATHS = 0xFFFFFFFFu;
const bool SKY3D_AT_RUN_TIME = SKY3D_PATHS == 0xFFFFFFFFu;
float sky_mode() { return SKY3D_AT_RUN_TIME ? sky_switch(sky.rows[7].x) : float(SKY3D_PATHS & 3u); }
bool sky_path(uint bit, float value) { return SKY3D_AT_RUN_TIME ? sky_switch(value) > 0.5 : (SKY3D_PATHS & bit) != 0u; }
bool sky_has_sun() { return sky_path(32u, sky.rows[14].w); }
int sky_cloud_steps() {
  return SKY3D_AT_RUN_TIME ? int(sky_switch(sky.rows[27].w) + 0.5) : int((SKY3D_PATHS >> 8u) & 31u);
}
int sky_cloud_octaves() {
  return SKY3D_AT_RUN_TIME ? int(sky_switch(sky.rows[24].w) + 0.5) : int((SKY3D_PATHS >> 13u) & 15u);
}

vec3 procedural_radiance(vec3 v) {
  float y = clamp(v.y, -1.0, 1.0);
  if (v.y >= 0.0) {
    float s = clamp(pow(1.0 - y, sky.rows[13].x), 0.0, 1.0);
    vec3 c = mix(sky.rows[9].rgb, sky.rows[10].rgb, s);
    if (sky_has_sun()) {
      float cs = dot(v, sky.rows[14].xyz);
      float disc = sky.rows[15].w, glow = sky.rows[13].z;
      if (cs > disc) return sky.rows[15].rgb;
      if (cs > glow) {
        float t = 1.0 - (disc - cs) / (disc - glow);
        c = mix(c, sky.rows[15].rgb, clamp(pow(t, sky.rows[13].w), 0.0, 1.0));
      }
    }
    return c;
  }
  float g = clamp(pow(y + 1.0, sky.rows[13].y), 0.0, 1.0);
  return mix(sky.rows[11].rgb, sky.rows[12].rgb, g);
}

// The atmosphere: the sky-view table looked up by the inverse of its bake's
// mapping (azimuth from the sun, squared; zenith angle concentrated at the
// horizon), times the sun's illuminance, and the sun disc with its limb
// darkened (coefficient in row 20.w; the disc averages 0.8 of its centre,
// which its colour already makes up for).
vec3 atmosphere_radiance(vec3 d) {
  float zha = sky.rows[19].x, beta = sky.rows[19].y;
  vec2 size = sky.rows[19].zw;
  float theta = acos(clamp(d.y, -1.0, 1.0));
  float l = length(d.xz);
  float cos_phi = l > 1e-6 ? dot(d.xz, sky.rows[20].xy) / l : 1.0;
  float u = sqrt(clamp(acos(clamp(cos_phi, -1.0, 1.0)) / SKY_PI, 0.0, 1.0));
  float v = theta < zha ? 0.5 * (1.0 - sqrt(max(0.0, 1.0 - theta / zha))) :
                          0.5 + 0.5 * sqrt(clamp((theta - zha) / max(beta, 1e-6), 0.0, 1.0));
  // The table's texel centres sit on the edges of its [0, 1] range.
  vec2 uv = (vec2(u, v) * (size - 1.0) + 0.5) / max(size, vec2(1.0));
  vec3 c = textureLod(sky_source, uv, 0.0).rgb * sky.rows[21].rgb;
  if (sky_has_sun()) {
    float cs = dot(d, sky.rows[14].xyz);
    if (cs > sky.rows[15].w) {
      float edge = sqrt(max(0.0, 1.0 - cs * cs)) / max(sky.rows[20].z, 1e-6);
      float mu = sqrt(max(0.0, 1.0 - min(edge * edge, 1.0)));
      c += sky.rows[15].rgb * (1.0 - sky.rows[20].w * (1.0 - mu));
    }
  }
  return c;
}

#ifdef SKY3D_CLOUDS
#include "sky3d_clouds.glsl"
#endif

vec3 sharp_sky(vec3 s, float mode) {
  if (mode < 1.5) return textureLod(sky_source, sky_equirect_uv(s), sky.rows[7].w).rgb;
  if (mode < 2.5) return procedural_radiance(s);
#ifdef SKY3D_CLOUDS
  return sky_clouds_over(atmosphere_radiance(s), s);
#else
  return atmosphere_radiance(s);
#endif
}

vec3 atlas_level(vec4 rect, vec3 s) { return textureLod(sky_atlas, rect.xy + sky_octahedral_uv(s) * rect.zw, 0.0).rgb; }

void main() {
  vec3 view = vec3((v_ndc.x + sky.rows[3].x) / sky.rows[3].y, (v_ndc.y + sky.rows[3].z) / sky.rows[3].w, -1.0);
  vec3 d = normalize(vec3(dot(sky.rows[0].xyz, view), dot(sky.rows[1].xyz, view), dot(sky.rows[2].xyz, view)));
  vec3 s = vec3(dot(sky.rows[4].xyz, d), dot(sky.rows[5].xyz, d), dot(sky.rows[6].xyz, d));
  float mode = sky_mode();
  vec3 c;
  if (sky_path(4u, sky.rows[16].x)) {
    vec3 upper = atlas_level(sky.rows[18], s);
    vec3 lower = sky_path(8u, sky.rows[16].z) ? sharp_sky(s, mode) : atlas_level(sky.rows[17], s);
    c = mix(lower, upper, sky.rows[16].y);
  } else {
    c = sharp_sky(s, mode);
  }
  c *= sky.rows[7].y;
  c = mix(c, sky.rows[8].rgb, clamp(sky.rows[7].z, 0.0, 1.0));
  if (sky_path(16u, sky.rows[22].x)) {
    // The froxel volume's far slice: in-scattered light and transmittance.
    vec4 f = texture(fog_volume, vec3(v_ndc.x * 0.5 + 0.5, 0.5 - v_ndc.y * 0.5, 1.0));
    c = mix(c, c * f.a + f.rgb, clamp(sky.rows[22].y, 0.0, 1.0));
  }
  out_color = vec4(c, 1.0);
}
