// Rounded boxes with border, gradient and images, and both kinds of box
// shadow (ui_rect.frag and its sRGB-encoded variant). Lengths are UI pixels
// of the quad's own space.
//
// UI_RECT_PATH picks what one build draws: 0 everything (chosen by the
// block), 1 boxes without gradient or image, 2 outer shadows. A software
// rasteriser runs both sides of every branch, so the common boxes and
// shadows get builds holding only their own path (the same arithmetic).
#ifndef UI_RECT_PATH
#define UI_RECT_PATH 0
#endif
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
#include "ui_common.glsl"

float table(int j) { return u.grad_table[j / 4][j % 4]; }
vec4 table_color(int i) { return u.grad_table[2 + i]; }

vec4 sample_image(vec2 t) {
  vec4 c = texture(tex, t);
#if UI_SRGB_ENCODED
  c.rgb = srgb_encode(c.rgb);
#endif
  return c;
}

// The gradient colour at p: the prepared table when it has two or more
// stops, else the simple from / via / to form along (gradient_a, gradient_b).
vec4 gradient_at(vec2 p, vec2 size) {
  vec2 c = size * 0.5;
  float t;
  int n = int(table(0) * live_one());
  if (n >= 2) {
    // Scaled like every branch value here: a bare uniform in a condition
    // makes lavapipe compile the shader again for every draw.
    int kind = int(table(1) * live_one());
    vec4 g = u.grad_table[1];
    if (kind == 1) {
      t = length((p - g.xy) / max(g.zw, vec2(1e-4)));
    } else if (kind == 2) {
      vec2 d = p - g.xy;
      t = fract(atan(d.x, -d.y) / 6.2831853 - g.z);
    } else {
      t = dot(p - c, g.xy) / max(g.z, 1e-4) + 0.5;
    }
    t = clamp(t, 0.0, 1.0);
    vec4 col = table_color(0);
    int stops = live_count(float(n), 8);
    for (int i = 1; i < stops; ++i) {
      float a = table(40 + i - 1), b = table(40 + i);
      if (t >= a) col = mix(table_color(i - 1), table_color(i), clamp((t - a) / max(b - a, 1e-6), 0.0, 1.0));
    }
    return col;
  }
  vec2 dir = vec2(u.grad_head.y, u.grad_head.z);
  float len = length(dir);
  dir = len * live_one() > 0.0 ? dir / len : vec2(0.0, 1.0);
  float l = abs(size.x * dir.x) + abs(size.y * dir.y);
  t = clamp(dot(p - c, dir) / max(l, 1e-4) + 0.5, 0.0, 1.0);
  if (u.grad_head.w * live_one() > 0.5) {
    return t < 0.5 ? mix(u.grad_colors[0], u.grad_colors[1], t * 2.0) : mix(u.grad_colors[1], u.grad_colors[2], t * 2.0 - 1.0);
  }
  return mix(u.grad_colors[0], u.grad_colors[2], t);
}

// Straight-alpha a over b.
vec4 over(vec4 a, vec4 b) {
  float alpha = a.a + b.a * (1.0 - a.a);
  vec3 rgb = (a.rgb * a.a + b.rgb * b.a * (1.0 - a.a)) / max(alpha, 1e-6);
  return vec4(rgb, alpha);
}

// Normal-distribution coverage of an edge blurred by a CSS blur radius.
float blurred(float d, float blur) {
  if (blur * live_one() <= 0.0) return clamp(0.5 - d / max(fwidth(d), 1e-3), 0.0, 1.0);
  float sigma = max(blur * 0.5, 1e-3);
  return 1.0 / (1.0 + exp(1.702 * d / sigma));
}

// One axis of a border image: texture coordinate (in texels) for a position.
float nine_slice(float p, float size, float w0, float w1, float s0, float s1, float tex_size, float repeat_mode,
                 out bool middle) {
  // Each slice is sampled inside its own texels, so filtering never blends
  // in a neighbouring slice.
  middle = false;
  if (p < w0) return clamp(p / max(w0, 1e-4) * s0, min(0.5, s0 * 0.5), max(s0 - 0.5, s0 * 0.5));
  if (p > size - w1) {
    float t = tex_size - s1 + (p - (size - w1)) / max(w1, 1e-4) * s1;
    return clamp(t, min(tex_size - s1 + 0.5, tex_size - s1 * 0.5), max(tex_size - 0.5, tex_size - s1 * 0.5));
  }
  middle = true;
  float span = max(size - w0 - w1, 1e-4), tile = max(tex_size - s0 - s1, 1e-4);
  float f = (p - w0) / span;
  if (repeat_mode * live_one() > 0.5) {
    float tile_px = tile * (w0 * live_one() > 0.0 && s0 > 0.0 ? w0 / s0 : 1.0);
    f = fract((p - w0) / max(tile_px, 1e-4));
  }
  float lo = s0 + min(0.5, tile * 0.5), hi = s0 + max(tile - 0.5, tile * 0.5);
  return clamp(s0 + f * tile, lo, hi);
}

vec4 box_color(vec2 p) {
  vec2 size = u.geom.xy;
  float live = live_one();
  float bw = u.geom.z * live;
  vec4 fill = u.color;
#if UI_RECT_PATH == 0
  float mode = u.image[0].x * live;
  if (mode > 1.5) {
    // Border image: slices and widths top, right, bottom, left.
    vec2 tex_size = u.image[1].xy;
    vec4 sl = u.image[2], wd = u.image[3];
    bool mx, my;
    float tx = nine_slice(p.x, size.x, wd.w, wd.y, sl.w, sl.y, tex_size.x, u.image[0].y, mx);
    float ty = nine_slice(p.y, size.y, wd.x, wd.z, sl.x, sl.z, tex_size.y, u.image[0].z, my);
    if (mx && my && u.image[0].w * live < 0.5) return vec4(0.0);
    return sample_image(vec2(tx, ty) / max(tex_size, vec2(1.0))) * u.image[4];
  }
  if (u.grad_head.x * live > 0.5) fill = over(gradient_at(p, size), fill);
  if (mode > 0.5) {
    vec4 r = u.image[1];
    vec2 t = (p - r.xy) / max(r.zw, vec2(1e-4));
    bool inside = (u.image[0].y * live > 0.5 || (t.x >= 0.0 && t.x <= 1.0)) && (u.image[0].z * live > 0.5 || (t.y >= 0.0 && t.y <= 1.0));
    if (inside) fill = over(sample_image(fract(t)) * u.image[4], fill);
  }
#endif
  float d = rrect_dist(p, size, u.radius_x, u.radius_y);
  float outer = clamp(0.5 - d / max(fwidth(d), 1e-3), 0.0, 1.0);
  if (bw > 0.0) {
    float din = rrect_dist(p - vec2(bw), size - vec2(2.0 * bw), max(u.radius_x - bw, 0.0), max(u.radius_y - bw, 0.0));
    float inner = clamp(0.5 - din / max(fwidth(din), 1e-3), 0.0, 1.0);
    vec4 pre = vec4(fill.rgb * fill.a, fill.a) * inner + vec4(u.border_color.rgb * u.border_color.a, u.border_color.a) * (1.0 - inner);
    fill = vec4(pre.rgb / max(pre.a, 1e-6), pre.a);
  }
  return vec4(fill.rgb, fill.a * outer);
}

void main() {
  if (filters_hidden()) discard;
  vec2 p = uv * u.quad.xy;
  vec4 c;
#if UI_RECT_PATH == 1
  c = box_color(p);
#elif UI_RECT_PATH == 2
  vec2 margin = (u.quad.xy - u.geom.xy) * 0.5;
  float d = rrect_dist(p - margin, u.geom.xy, u.radius_x, u.radius_y);
  c = vec4(u.color.rgb, u.color.a * blurred(d, u.geom.w));
#else
  float mode = u.quad.z * live_one();
  if (mode > 1.5) {
    // Inset shadow: outside the inset shape, inside the padding box.
    vec4 r = u.image[1];
    float ds = rrect_dist(p - r.xy, r.zw, u.image[2], u.image[3]);
    float dp = rrect_dist(p, u.quad.xy, u.radius_x, u.radius_y);
    float inside = clamp(0.5 - dp / max(fwidth(dp), 1e-3), 0.0, 1.0);
    c = vec4(u.color.rgb, u.color.a * (1.0 - blurred(ds, u.geom.w)) * inside);
  } else if (mode > 0.5) {
    vec2 margin = (u.quad.xy - u.geom.xy) * 0.5;
    float d = rrect_dist(p - margin, u.geom.xy, u.radius_x, u.radius_y);
    c = vec4(u.color.rgb, u.color.a * blurred(d, u.geom.w));
  } else {
    c = box_color(p);
  }
#endif
  c = apply_filters(c);
  c.a *= clip_coverage();
  frag = c;
}
