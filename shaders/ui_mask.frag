#version 450
// A masked UI layer composited back: the premultiplied layer times the
// mask's coverage (an image tile, a gradient or the plain mask box), by
// alpha or by luminance.
layout(location = 0) in vec2 uv_unused;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D layer;
layout(set = 2, binding = 1) uniform sampler2D mask_image;
layout(set = 3, binding = 0) uniform MaskBlock {
  vec4 row_x;  // a, c, tx, mask width
  vec4 row_y;  // b, d, ty, mask height
  vec4 image_rect;
  vec4 mode;  // mode (0 box, 1 image, 2 gradient), repeat x, repeat y, luminance
  vec4 target;  // target width, height
  vec4 gradient[12];
} u;

float g(int j) { return u.gradient[j / 4][j % 4]; }
// 1.0 the compiler cannot prove constant: a branch on a uniform alone makes
// software rasterisers compile the shader again, every draw.
float live_one() { return float(gl_FragCoord.x > -1e30); }

vec4 gradient_at(vec2 p, vec2 size) {
  int n = int(g(0) * live_one());
  int kind = int(g(1) * live_one());
  vec4 geo = u.gradient[1];
  float t;
  if (kind == 1) {
    t = length((p - geo.xy) / max(geo.zw, vec2(1e-4)));
  } else if (kind == 2) {
    vec2 d = p - geo.xy;
    t = fract(atan(d.x, -d.y) / 6.2831853 - geo.z);
  } else {
    t = dot(p - size * 0.5, geo.xy) / max(geo.z, 1e-4) + 0.5;
  }
  t = clamp(t, 0.0, 1.0);
  vec4 col = u.gradient[2];
  // Bounded by a value the compiler cannot fold: a constant bound gets the
  // loop unrolled, and a software rasteriser runs every copy on every pixel.
  int stops = min(n, int(8.0 * live_one()));
  for (int i = 1; i < stops; ++i) {
    float a = g(40 + i - 1), b = g(40 + i);
    if (t >= a) col = mix(u.gradient[2 + i - 1], u.gradient[2 + i], clamp((t - a) / max(b - a, 1e-6), 0.0, 1.0));
  }
  return col;
}

void main() {
  vec2 f = gl_FragCoord.xy;
  vec4 c = texture(layer, f / max(u.target.xy, vec2(1.0)));
  vec2 p = vec2(dot(u.row_x.xyz, vec3(f, 1.0)), dot(u.row_y.xyz, vec3(f, 1.0)));
  vec2 size = vec2(u.row_x.w, u.row_y.w);
  float cov = 0.0;
  bool in_box = p.x >= 0.0 && p.y >= 0.0 && p.x <= size.x && p.y <= size.y;
  vec4 m = vec4(0.0);
  vec4 mode = u.mode * live_one();
  if (mode.x > 1.5) {
    m = in_box ? gradient_at(p, size) : vec4(0.0);
  } else if (mode.x > 0.5) {
    vec2 t = (p - u.image_rect.xy) / max(u.image_rect.zw, vec2(1e-4));
    bool inside = (mode.y > 0.5 || (t.x >= 0.0 && t.x <= 1.0)) && (mode.z > 0.5 || (t.y >= 0.0 && t.y <= 1.0));
    m = inside && in_box ? texture(mask_image, fract(t)) : vec4(0.0);
  } else {
    m = in_box ? vec4(1.0) : vec4(0.0);
  }
  cov = mode.w > 0.5 ? dot(m.rgb, vec3(0.2126, 0.7152, 0.0722)) * m.a : m.a;
  frag = c * cov;
}
