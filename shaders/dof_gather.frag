#version 450
#extension GL_EXT_control_flow_attributes : require
// Depth of field, second pass: a 28-tap disc gather of the depth-of-field
// target, the disc scaled by this pixel's blur. A tap counts as far as its
// own blur reaches this pixel, so a sharp object does not bleed into the
// blurred background around it. Alpha is kept by the pipeline's write mask.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D coc;  // colour, blur amount in alpha
layout(set = 2, binding = 1) uniform sampler2D depth;
layout(set = 3, binding = 0) uniform DofBlock {
  vec4 viewport;   // x, y, width, height of the 3D picture in target pixels
  vec4 target;     // 1 / width, 1 / height, radius in pixels, 1 in depth mode
  vec4 camera;     // near, far, 1 when orthographic
  vec4 far_zone;   // enabled, distance, transition
  vec4 near_zone;  // enabled, distance, transition
  vec4 band;       // centre, width, feather (picture uv)
} u;

// The disc: 7 rings of 4 taps a quarter turn apart, each ring turned a
// golden angle from the one before. Ring k lies at radius sqrt((k + 0.5) / 7),
// so every tap stands for the same area of the unit disc.
const int kRings = 7;
const float kGolden = 2.3999632;

void main() {
  vec2 st = gl_FragCoord.xy * u.target.xy;
  vec4 centre = texture(coc, st);
  float radius = centre.a * u.target.z;
  if (radius < 0.5) {
    frag = vec4(centre.rgb, 1.0);
    return;
  }
  // Taps stay inside the 3D picture: the target holds nothing outside it.
  vec2 lo = (u.viewport.xy + 0.5) * u.target.xy;
  vec2 hi = (u.viewport.xy + u.viewport.zw - 0.5) * u.target.xy;
  const vec2 turn = vec2(cos(kGolden), sin(kGolden));
  vec2 dir = vec2(1.0, 0.0);
  float area = 0.5 / float(kRings);
  vec3 sum = centre.rgb;
  float weight = 1.0;
  // A real loop, one ring a step: a CPU rasteriser leaves a loop as soon as
  // none of its pixels runs it, so blocks of in-focus pixels pay for one
  // masked ring; an unrolled body would run all 28 taps masked for them.
  [[dont_unroll]] for (int k = 0; k < kRings; ++k) {
    float r = sqrt(area);
    vec2 a = dir * (r * radius);  // pixels; b is a quarter turn on
    vec2 b = vec2(-a.y, a.x) * u.target.xy;
    a *= u.target.xy;
    vec4 t0 = texture(coc, clamp(st + a, lo, hi));
    vec4 t1 = texture(coc, clamp(st + b, lo, hi));
    vec4 t2 = texture(coc, clamp(st - a, lo, hi));
    vec4 t3 = texture(coc, clamp(st - b, lo, hi));
    vec4 w = clamp(vec4(t0.a, t1.a, t2.a, t3.a) * u.target.z + (1.0 - r * radius), 0.0, 1.0);
    sum += t0.rgb * w.x + t1.rgb * w.y + t2.rgb * w.z + t3.rgb * w.w;
    weight += w.x + w.y + w.z + w.w;
    dir = vec2(dir.x * turn.x - dir.y * turn.y, dir.x * turn.y + dir.y * turn.x);
    area += 1.0 / float(kRings);
  }
  frag = vec4(sum / weight, 1.0);
}
