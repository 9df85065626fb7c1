// Shared by the UI fragment shaders: the clip test against the command's
// rounded or transformed shapes, the colour-filter chain and the rounded
// rectangle distance. Expects the block `u` with clip_head, clip_shapes,
// filter_head and filters.

// 1.0 that the compiler cannot prove constant. Control flow on values
// scaled by it depends on the pixel, not on a uniform alone: software
// rasterisers specialise (and recompile) shaders on the uniforms their
// branches read, which with per-draw values would be every draw.
float live_one() { return float(gl_FragCoord.x > -1e30); }

// A loop's length from the block, at most `most`, that the compiler cannot
// bound: given a constant bound it unrolls the loop into `most` copies, each
// behind a masked branch, and a software rasteriser runs every copy on every
// pixel. A real loop ends as soon as no pixel of the block runs it.
int live_count(float n, int most) { return min(int(n * live_one()), int(float(most) * live_one())); }

// Signed distance (negative inside) to the rectangle [0, size] with
// elliptical corner radii (top-left, top-right, bottom-right, bottom-left).
float rrect_dist(vec2 p, vec2 size, vec4 rx, vec4 ry) {
  vec2 c = size * 0.5;
  vec2 q = p - c;
  // The corner's radii by selects: indexing a local vector with a computed
  // index leaves a local variable behind, which lavapipe answers by
  // compiling the shader again with the uniform values inlined, every draw.
  vec4 rxy = q.y < 0.0 ? vec4(rx.x, ry.x, rx.y, ry.y) : vec4(rx.w, ry.w, rx.z, ry.z);
  vec2 r = q.x < 0.0 ? rxy.xy : rxy.zw;
  vec2 a = abs(q) - (c - r);
  if (r.x > 0.0 && r.y > 0.0 && a.x > 0.0 && a.y > 0.0) {
    vec2 n = a / r;
    float l = length(n);
    return (l - 1.0) * l / max(length(a / (r * r)), 1e-6);
  }
  vec2 d = abs(q) - c;
  return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0);
}

// Coverage of the target pixel by every clip shape of the command.
float clip_coverage() {
  float cov = 1.0;
  vec2 f = gl_FragCoord.xy;
  int count = live_count(u.clip_head.x, 16);
  for (int i = 0; i < count; ++i) {
    mat4 m = u.clip_shapes[i];
    vec2 local = vec2(dot(m[0].xyz, vec3(f, 1.0)), dot(m[1].xyz, vec3(f, 1.0)));
    float per_px = sqrt(max(abs(m[0].x * m[1].y - m[0].y * m[1].x), 1e-12));
    float d = rrect_dist(local, vec2(m[0].w, m[1].w), m[2], m[3]) / per_px;
    cov *= clamp(0.5 - d, 0.0, 1.0);
  }
  return cov;
}

// The chain in order, up to its length (entries beyond it hold the identity).
vec4 apply_filters(vec4 c) {
  int count = live_count(u.filter_head.x, 16);
  for (int i = 0; i < count; ++i) {
    int b = i * 5;
    c = u.filters[b] * c.r + u.filters[b + 1] * c.g + u.filters[b + 2] * c.b + u.filters[b + 3] * c.a +
        u.filters[b + 4];
  }
  return c;
}

// A draw under a chain past the limit is hidden.
bool filters_hidden() { return u.filter_head.x * live_one() < 0.0; }

vec3 srgb_encode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 srgb_decode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
