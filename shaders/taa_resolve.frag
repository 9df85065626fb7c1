#version 450
// TAA resolve: this frame's jittered picture blended with last frame's
// history, fetched where the motion target says the pixel was, clamped to
// the current neighbourhood so that stale history does not ghost.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D scene_color;
layout(set = 2, binding = 1) uniform sampler2D history;
layout(set = 2, binding = 2) uniform sampler2D motion_now;
layout(set = 2, binding = 3) uniform sampler2D motion_before;
layout(set = 3, binding = 0) uniform AaBlock {
  vec4 viewport;      // x, y, w, h in pixels
  vec4 params;        // 1 / width, 1 / height, history valid, history weight limit
  mat4 reprojection;  // previous view-projection times the inverse of this frame's
  vec4 tuning;        // disocclusion distance in pixels, least weight of this frame
} u;

vec3 to_ycocg(vec3 c) {
  return vec3(0.25 * c.r + 0.5 * c.g + 0.25 * c.b, 0.5 * c.r - 0.5 * c.b, -0.25 * c.r + 0.5 * c.g - 0.25 * c.b);
}
vec3 from_ycocg(vec3 c) { return vec3(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z); }

void main() {
  vec2 texel = u.params.xy;
  vec2 p = gl_FragCoord.xy * texel;
  ivec2 at = ivec2(gl_FragCoord.xy);
  vec4 current = texelFetch(scene_color, at, 0);
  if (u.params.z < 0.5) {
    frag = current;
    return;
  }
  // The cross of neighbours bounds what the history may bring back.
  ivec2 last = textureSize(scene_color, 0) - 1;
  vec3 centre = to_ycocg(current.rgb);
  vec3 lo = centre, hi = centre;
  const ivec2 cross[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));
  for (int i = 0; i < 4; ++i) {
    vec3 c = to_ycocg(texelFetch(scene_color, clamp(at + cross[i], ivec2(0), last), 0).rgb);
    lo = min(lo, c);
    hi = max(hi, c);
  }
  vec4 m = texelFetch(motion_now, at, 0);
  vec2 delta;
  if (m.w > 0.5) {
    delta = vec2(m.x, -m.y);  // clip y points up, texture y down
  } else {
    // Nothing was drawn here: the background is reprojected as if infinitely far.
    vec2 ndc = vec2(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0);
    vec4 before = u.reprojection * vec4(ndc, 0.0, 1.0);
    vec2 prev_ndc = abs(before.w) > 1e-6 ? before.xy / before.w : ndc;
    delta = vec2(ndc.x - prev_ndc.x, prev_ndc.y - ndc.y) * 0.5;
  }
  vec2 q = p - delta;
  if (q.x < 0.0 || q.y < 0.0 || q.x > 1.0 || q.y > 1.0) {
    frag = current;
    return;
  }
  vec3 past = clamp(to_ycocg(texture(history, q).rgb), lo, hi);
  float weight = (1.0 - u.tuning.y) * u.params.w;
  if (m.w > 0.5) {
    // A surface that moved differently last frame was uncovered: trust the history less.
    vec4 mb = texture(motion_before, q);
    vec2 change = (m.xy - mb.xy) / max(texel, vec2(1e-6)) * 0.5;
    if (mb.w > 0.5 && length(change) > u.tuning.x) weight *= 0.5;
  }
  vec3 result = mix(centre, past, weight);
  frag = vec4(max(from_ycocg(result), vec3(0.0)), current.a);
}
