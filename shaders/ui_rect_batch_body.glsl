// Many boxes (without gradient or image) and outer shadows in one instanced
// draw: the arithmetic of ui_rect_body.glsl's box and shadow paths, with the
// per-box values from flat inputs; clip and colour filters stay in the block,
// shared by the whole run. A box is a shadow with no margin and no blur.
layout(location = 0) in vec2 uv;
layout(location = 1) flat in vec4 v_color;
layout(location = 2) flat in vec4 v_border_color;
layout(location = 3) flat in vec4 v_radius_x;
layout(location = 4) flat in vec4 v_radius_y;
layout(location = 5) flat in vec4 v_geom;  // shape w, h, border width, shadow blur
layout(location = 6) flat in vec2 v_quad;
layout(location = 0) out vec4 frag;
#include "ui_common.glsl"

void main() {
  if (filters_hidden()) discard;
  vec2 p = uv * v_quad;
  vec2 size = v_geom.xy;
  vec2 margin = (v_quad - size) * 0.5;
  float d = rrect_dist(p - margin, size, v_radius_x, v_radius_y);
  // Derivatives are taken outside the branches on per-box values.
  float sharp = clamp(0.5 - d / max(fwidth(d), 1e-3), 0.0, 1.0);
  float sigma = max(v_geom.w * 0.5, 1e-3);
  float cov = v_geom.w > 0.0 ? 1.0 / (1.0 + exp(1.702 * d / sigma)) : sharp;
  float bw = v_geom.z;
  float din = rrect_dist(p - vec2(bw), size - vec2(2.0 * bw), max(v_radius_x - bw, 0.0), max(v_radius_y - bw, 0.0));
  float inner = clamp(0.5 - din / max(fwidth(din), 1e-3), 0.0, 1.0);
  vec4 fill = v_color;
  if (bw > 0.0) {
    vec4 pre = vec4(fill.rgb * fill.a, fill.a) * inner + vec4(v_border_color.rgb * v_border_color.a, v_border_color.a) * (1.0 - inner);
    fill = vec4(pre.rgb / max(pre.a, 1e-6), pre.a);
  }
  vec4 c = vec4(fill.rgb, fill.a * cov);
  c = apply_filters(c);
  c.a *= clip_coverage();
  frag = c;
}
