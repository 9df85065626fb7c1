// Backdrop-filter boxes: the blurred scene behind the box, through the
// frame's exposure and tone-map operator, inside the box's rounded shape.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
#include "ui_common.glsl"
#include "ui_tonemap.glsl"
void main() {
  if (filters_hidden()) discard;
  vec2 p = uv * u.shape.xy;
  float d = rrect_dist(p, u.shape.xy, u.radius_x, u.radius_y);
  float cov = clamp(0.5 - d / max(fwidth(d), 1e-3), 0.0, 1.0);
  vec2 f = gl_FragCoord.xy;
  vec2 t = vec2(dot(u.map_x.xyz, vec3(f.x, 0.0, 1.0)), dot(u.map_y.xyz, vec3(0.0, f.y, 1.0)));
  vec3 c = ui_tonemap(texture(backdrop, t).rgb * u.tonemap.x, u.tonemap);
#if UI_SRGB_ENCODED
  c = srgb_encode(c);
#endif
  vec4 o = apply_filters(vec4(c, 1.0));
  o.a *= u.head.x * cov * clip_coverage();
  frag = o;
}
