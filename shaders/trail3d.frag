#version 450
#extension GL_GOOGLE_include_directive : require
// Trail ribbons, premultiplied: texture times vertex colour times the
// trail's brightness. Light emission takes the band's alpha out of the
// output, so the premultiplied blend turns from covering (0) to adding (1).
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 2) in vec3 v_position;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D trail_texture;
layout(set = 3, binding = 0) uniform TrailDraw {
  vec4 lighting;  // rgb: brightness
  vec4 codes;     // blend code, fog off, light emission, 0
  vec4 frame[9];
  vec4 extra[5];
} draw;
#include "particles3d_fog.glsl"
void main() {
  vec4 c = texture(trail_texture, v_uv) * v_color;
  vec3 rgb = c.rgb * draw.lighting.rgb;
  rgb = particles3d_fogged(rgb, draw.codes.x, particles3d_fog_amount(v_position, draw.codes.y));
  out_color = vec4(rgb * c.a, c.a * (1.0 - clamp(draw.codes.z, 0.0, 1.0)));
}
