#version 450
#extension GL_GOOGLE_include_directive : require
// 3D particles: texture times vertex colour, times the emitter's light
// (white unless it is flat shaded), fogged by distance and by the
// volumetric fog in front of them.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) in vec3 v_position;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D particle_texture;
layout(set = 2, binding = 1) uniform sampler3D fog_volume;
layout(set = 3, binding = 0) uniform ParticleDraw {
  vec4 lighting;  // rgb: the emitter's light
  vec4 codes;     // blend code (1 normal .. 4 screen), fog off, light emission, 0
  vec4 frame[9];  // the frame's draw constants
  vec4 extra[5];  // the volumetric fog's sampling rows (all zero: no fog this frame)
} draw;
#include "particles3d_fog.glsl"
#include "volumetric_fog_common.glsl"

// The froxel volume in front of the point as the mesh draws read it: normal
// blending takes the in-scattered light, light that adds, screens or
// multiplies only fades with the transmittance.
vec3 particles3d_volumetric_fog(vec3 rgb, vec3 p, float code) {
  vec4 r0 = draw.extra[0], r1 = draw.extra[1], r2 = draw.extra[2], r3 = draw.extra[3], r4 = draw.extra[4];
  if (r4.w < 0.5 || draw.codes.y > 0.5) return rgb;
  vec3 q = p - env.camera.xyz;
  vec3 v = vec3(dot(q, r0.xyz), dot(q, r1.xyz), dot(q, r2.xyz));
  vec2 uv = volfog_view_uv(v, vec4(r0.w, r1.w, r3.x, r3.y), vec4(r3.z, r3.w, r4.x, r4.y));
  float w = pow(clamp(v.z * r2.w, 0.0, 1.0), r4.z);
  float slices = float(textureSize(fog_volume, 0).z);
  vec4 f = texture(fog_volume, vec3(uv, w - 0.5 / slices));
  if (code < 1.5) return rgb * f.a + f.rgb;
  if (code > 2.5 && code < 3.5) return mix(vec3(1.0), rgb, f.a);
  return rgb * f.a;
}

void main() {
  vec4 c = texture(particle_texture, v_uv) * v_color;
  vec3 rgb = c.rgb * draw.lighting.rgb;
  rgb = particles3d_fogged(rgb, draw.codes.x, particles3d_fog_amount(v_position, draw.codes.y));
  rgb = particles3d_volumetric_fog(rgb, v_position, draw.codes.x);
  // Multiply and screen have no alpha term in their blend factors: the
  // colour comes weighted by alpha.
  out_color = vec4(rgb * mix(1.0, c.a, step(2.5, draw.codes.x)), c.a);
}
