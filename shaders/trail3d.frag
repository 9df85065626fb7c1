#version 450
#extension GL_GOOGLE_include_directive : require
// Trail ribbons, premultiplied: texture times vertex colour times the
// trail's brightness. Light emission takes the band's alpha out of the
// output, so the premultiplied blend turns from covering (0) to adding (1);
// fogged by distance and by the volumetric fog in front of them.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) in vec3 v_position;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D trail_texture;
layout(set = 2, binding = 1) uniform sampler3D fog_volume;
#include "particles3d_draw.glsl"

void main() {
  vec4 c = texture(trail_texture, v_uv) * v_color;
  vec3 rgb = c.rgb * draw.lighting.rgb;
  float emission = clamp(draw.codes.z, 0.0, 1.0);
  rgb = particles3d_trail_fogged(rgb, v_position, emission);
  out_color = vec4(rgb * c.a, c.a * (1.0 - emission));
}
