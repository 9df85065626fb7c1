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
#include "particles3d_draw.glsl"

void main() {
  vec4 c = texture(particle_texture, v_uv) * v_color;
  vec3 rgb = c.rgb * draw.lighting.rgb;
  rgb = particles3d_fogged(rgb, draw.codes.x, particles3d_fog_amount(v_position, draw.codes.y));
  rgb = particles3d_volumetric_fog(rgb, v_position, draw.codes.x);
  // Multiply and screen have no alpha term in their blend factors: the
  // colour comes weighted by alpha.
  out_color = vec4(rgb * mix(1.0, c.a, step(2.5, draw.codes.x)), c.a);
}
