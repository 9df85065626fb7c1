// What particles and trail ribbons share: the draw's block (fragment
// uniform slot 0), the fog volume (the second texture-sampler pair), the
// distance and height fog, and the volumetric fog in front of the point.
// The including shader declares its samplers (its texture at binding 0,
// `fog_volume` at binding 1) itself: the build counts them in its source.
layout(set = 3, binding = 0) uniform ParticleDraw {
  vec4 lighting;  // rgb: the emitter's light, or the trail's brightness
  vec4 codes;     // blend code (1 normal .. 4 screen), fog off, light emission, 0
  vec4 frame[9];  // the frame's draw constants
  vec4 extra[5];  // the volumetric fog's sampling rows (all zero: no fog this frame)
} draw;
#include "particles3d_fog.glsl"
#include "volumetric_fog_common.glsl"

// The froxel volume in front of the point as the mesh draws read it:
// in-scattered light and transmittance. No fog this frame, or the draw's
// fog off: nothing in front (clear air).
vec4 particles3d_fog_volume_at(vec3 p) {
  vec4 r0 = draw.extra[0], r1 = draw.extra[1], r2 = draw.extra[2], r3 = draw.extra[3], r4 = draw.extra[4];
  if (particles3d_switch(r4.w) < 0.5 || particles3d_switch(draw.codes.y) > 0.5) return vec4(0.0, 0.0, 0.0, 1.0);
  vec3 q = p - env.camera.xyz;
  vec3 v = vec3(dot(q, r0.xyz), dot(q, r1.xyz), dot(q, r2.xyz));
  vec2 uv = volfog_view_uv(v, vec4(r0.w, r1.w, r3.x, r3.y), vec4(r3.z, r3.w, r4.x, r4.y));
  float w = pow(clamp(v.z * r2.w, 0.0, 1.0), r4.z);
  float slices = float(textureSize(fog_volume, 0).z);
  return texture(fog_volume, vec3(uv, w - 0.5 / slices));
}

// Normal blending takes the in-scattered light; light that adds, screens or
// multiplies only fades with the transmittance.
vec3 particles3d_volumetric_fog(vec3 rgb, vec3 p, float code) {
  vec4 f = particles3d_fog_volume_at(p);
  code = particles3d_switch(code);
  if (code < 1.5) return rgb * f.a + f.rgb;
  if (code > 2.5 && code < 3.5) return mix(vec3(1.0), rgb, f.a);
  return rgb * f.a;
}

// A trail's light emission turns its blend from covering (0) to adding (1):
// the covered part takes the fog's colour (distance fog) and in-scattered
// light (volumetric fog), the added part only fades.
vec3 particles3d_trail_fogged(vec3 rgb, vec3 p, float emission) {
  float f = particles3d_fog_amount(p, draw.codes.y);
  rgb = rgb * (1.0 - f) + env.fog_color.rgb * (f * (1.0 - emission));
  vec4 v = particles3d_fog_volume_at(p);
  return rgb * v.a + v.rgb * (1.0 - emission);
}
