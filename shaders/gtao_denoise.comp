#version 450
// One edge-aware denoise pass over the occlusion term: a 3 x 3 blur whose
// neighbour weights are the depth edges both pixels agree on, against a
// centre weight of the blur beta (large: the term passes through). The last
// pass writes the result the colour pass samples: r the ambient occlusion,
// g the sun's contact shadow (1 = lit), b and a 1.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D source_term;
layout(set = 0, binding = 1) uniform sampler2D edges;
layout(set = 0, binding = 2) uniform sampler2D contact_shadow;
layout(set = 1, binding = 0, r8) uniform writeonly image2D next_term;
layout(set = 1, binding = 1, rgba8) uniform writeonly image2D result;
layout(set = 2, binding = 0) uniform SsfxBlock { vec4 rows[12]; } ssfx;
#include "ssfx_common.glsl"

vec4 unpack_edges(float packed) {
  uint v = uint(packed * 255.0 + 0.5);
  return vec4(float((v >> 6) & 3u), float((v >> 4) & 3u), float((v >> 2) & 3u), float(v & 3u)) / 3.0;
}

void main() {
  // The term may be smaller than the work size (an occlusion scale of 2):
  // every pass runs per term texel, and the last one writes the blurred
  // texel to each pixel of the result it covers.
  int scale = max(int(ssfx_switch(ssfx.rows[4].z) + 0.5), 1);
  bool last = ssfx_switch(ssfx.rows[8].w) >= 0.5;
  ivec2 work = ivec2(ssfx_viewport_size() + 0.5);
  ivec2 term_size = (work + scale - 1) / scale;
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(p, term_size))) return;
  ivec2 hi = term_size - 1;
  float term_c = texelFetch(source_term, p, 0).r;
  vec4 e = unpack_edges(texelFetch(edges, p, 0).r);  // left, right, top, bottom
  vec4 el = unpack_edges(texelFetch(edges, clamp(p - ivec2(1, 0), ivec2(0), hi), 0).r);
  vec4 er = unpack_edges(texelFetch(edges, clamp(p + ivec2(1, 0), ivec2(0), hi), 0).r);
  vec4 et = unpack_edges(texelFetch(edges, clamp(p - ivec2(0, 1), ivec2(0), hi), 0).r);
  vec4 eb = unpack_edges(texelFetch(edges, clamp(p + ivec2(0, 1), ivec2(0), hi), 0).r);
  // A neighbour counts as far as both sides see no edge between them.
  vec4 w = e * vec4(el.y, er.x, et.w, eb.z);
  // Off the viewport there is no neighbour.
  w *= vec4(p.x > 0 ? 1.0 : 0.0, p.x < hi.x ? 1.0 : 0.0, p.y > 0 ? 1.0 : 0.0, p.y < hi.y ? 1.0 : 0.0);
  float diagonal = 0.425;
  float w_tl = diagonal * w.x * w.z, w_tr = diagonal * w.y * w.z;
  float w_bl = diagonal * w.x * w.w, w_br = diagonal * w.y * w.w;
  float beta = max(ssfx.rows[8].y, 1e-4);
  float sum = term_c * beta;
  float total = beta;
  sum += w.x * texelFetch(source_term, clamp(p - ivec2(1, 0), ivec2(0), hi), 0).r;
  sum += w.y * texelFetch(source_term, clamp(p + ivec2(1, 0), ivec2(0), hi), 0).r;
  sum += w.z * texelFetch(source_term, clamp(p - ivec2(0, 1), ivec2(0), hi), 0).r;
  sum += w.w * texelFetch(source_term, clamp(p + ivec2(0, 1), ivec2(0), hi), 0).r;
  sum += w_tl * texelFetch(source_term, clamp(p + ivec2(-1, -1), ivec2(0), hi), 0).r;
  sum += w_tr * texelFetch(source_term, clamp(p + ivec2(1, -1), ivec2(0), hi), 0).r;
  sum += w_bl * texelFetch(source_term, clamp(p + ivec2(-1, 1), ivec2(0), hi), 0).r;
  sum += w_br * texelFetch(source_term, clamp(p + ivec2(1, 1), ivec2(0), hi), 0).r;
  total += w.x + w.y + w.z + w.w + w_tl + w_tr + w_bl + w_br;
  float ao = clamp(sum / total, 0.0, 1.0);
  if (!last) {
    imageStore(next_term, p, vec4(ao));
    return;
  }
  // The result and the contact shadow have the render target's size; the
  // stand-in bound without a contact shadow is 1 x 1 and white.
  ivec2 contact_size = textureSize(contact_shadow, 0);
  bool no_contact = contact_size.x <= 1 && contact_size.y <= 1;
  for (int j = 0; j < scale; ++j) {
    for (int i = 0; i < scale; ++i) {
      ivec2 g = p * scale + ivec2(i, j);
      if (any(greaterThanEqual(g, work))) continue;
      ivec2 target = g + ivec2(ssfx_viewport_origin() + 0.5);
      float contact = texelFetch(contact_shadow, min(target, contact_size - 1), 0).g;
      if (no_contact) contact = 1.0;
      imageStore(result, target, vec4(ao, contact, 1.0, 1.0));
    }
  }
}
