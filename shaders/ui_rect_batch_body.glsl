// Many boxes (without gradient or image) and outer shadows in one instanced
// draw: the arithmetic of ui_rect_body.glsl's box and shadow paths, with the
// per-box values from flat inputs; clip and colour filters stay in the block,
// shared by the whole run. A box is a shadow with no margin and no blur.
//
// The pipeline holds only what its run needs (kFeatures, fixed when the
// pipeline is made): a software rasteriser runs both sides of every branch,
// so a run of plain boxes must not pay for borders, shadows and clips.
layout(constant_id = 0) const int kFeatures = 15;
const bool kBorder = (kFeatures & 1) != 0;    // some box of the run has a border
const bool kShadow = (kFeatures & 2) != 0;    // some shadow of the run is blurred
const bool kClip = (kFeatures & 4) != 0;      // the run has clip shapes or colour filters
const bool kElliptic = (kFeatures & 8) != 0;  // some corner's two radii differ

layout(location = 0) in vec2 uv;
layout(location = 1) flat in vec4 v_color;
layout(location = 2) flat in vec4 v_border_color;
layout(location = 3) flat in vec4 v_radius_x;
layout(location = 4) flat in vec4 v_radius_y;
layout(location = 5) flat in vec4 v_geom;  // shape w, h, border width, shadow blur
layout(location = 6) flat in vec2 v_quad;
layout(location = 0) out vec4 frag;
#include "ui_common.glsl"

// rrect_dist for corners whose two radii are equal: the same distance (the
// elliptic formula reduces to it), without the ellipse's extra roots.
float round_dist(vec2 p, vec2 size, vec4 r4) {
  vec2 c = size * 0.5;
  vec2 q = p - c;
  vec2 rr = q.y < 0.0 ? r4.xy : r4.wz;
  float r = q.x < 0.0 ? rr.x : rr.y;
  vec2 a = abs(q) - (c - vec2(r));
  return length(max(a, vec2(0.0))) + min(max(a.x, a.y), 0.0) - r;
}

float box_dist(vec2 p, vec2 size, vec4 rx, vec4 ry) {
  return kElliptic ? rrect_dist(p, size, rx, ry) : round_dist(p, size, rx);
}

void main() {
  if (kClip && filters_hidden()) discard;
  vec2 p = uv * v_quad;
  vec2 size = v_geom.xy;
  vec2 margin = (v_quad - size) * 0.5;
  float d = box_dist(p - margin, size, v_radius_x, v_radius_y);
  // Derivatives are taken outside the branches on per-box values.
  float sharp = clamp(0.5 - d / max(fwidth(d), 1e-3), 0.0, 1.0);
  float cov = sharp;
  if (kShadow) {
    float sigma = max(v_geom.w * 0.5, 1e-3);
    cov = v_geom.w > 0.0 ? 1.0 / (1.0 + exp(1.702 * d / sigma)) : sharp;
  }
  vec4 fill = v_color;
  if (kBorder) {
    float bw = v_geom.z;
    float din = box_dist(p - vec2(bw), size - vec2(2.0 * bw), max(v_radius_x - bw, 0.0), max(v_radius_y - bw, 0.0));
    float inner = clamp(0.5 - din / max(fwidth(din), 1e-3), 0.0, 1.0);
    if (bw > 0.0) {
      vec4 pre = vec4(fill.rgb * fill.a, fill.a) * inner +
                 vec4(v_border_color.rgb * v_border_color.a, v_border_color.a) * (1.0 - inner);
      fill = vec4(pre.rgb / max(pre.a, 1e-6), pre.a);
    }
  }
  vec4 c = vec4(fill.rgb, fill.a * cov);
  if (kClip) {
    c = apply_filters(c);
    c.a *= clip_coverage();
  }
  frag = c;
}
