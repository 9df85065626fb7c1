// Solid or textured UI quads (ui_plain.frag and its sRGB-encoded variant).
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
#include "ui_common.glsl"
void main() {
  if (filters_hidden()) discard;
  vec4 t = texture(tex, uv);
#if UI_SRGB_ENCODED
  t.rgb = srgb_encode(t.rgb);
#endif
  vec4 c = apply_filters(t * u.color);
  c.a *= clip_coverage();
  frag = c;
}
