// The collider overlay (quad_debug_collider.frag and its sRGB-encoded
// variant): a faint fill inside a solid outline in the draw colour. params.x
// picks the shape (0 circle, 1 rectangle), params.y the outline width as a
// fraction of the half size. The colour is staged by the draw, so both
// variants shade alike.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
const float kFillAlpha = 0.25;
void main() {
  vec2 p = abs(uv * 2.0 - 1.0);
  float edge = u.params.x < 0.5 ? length(p) : max(p.x, p.y);
  if (edge > 1.0) discard;  // the circle's corners
  // At least a pixel wide, so the outline of a small shape still shows.
  float width = clamp(max(u.params.y, 1.25 * fwidth(edge)), 0.0, 1.0);
  float a = edge >= 1.0 - width ? 1.0 : kFillAlpha;
  frag = vec4(u.color.rgb, u.color.a * a);
}
