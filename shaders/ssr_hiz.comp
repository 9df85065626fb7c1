#version 450
#extension GL_GOOGLE_include_directive : require
// The hierarchical depth of the reflection: every texel keeps the nearest
// view distance of the four below it, so a ray in front of a cell's value
// passes everything in the cell. Dispatch 0 reduces the prepass depth (the
// work area, the rest reads as far) into hiz0's four mips; dispatch 1
// reduces hiz0's last mip into hiz1's. A group turns an 8 x 8 tile of its
// mip 0 into one texel of its mip 3.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 1, binding = 0, r32f) uniform writeonly image2D mip0;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D mip1;
layout(set = 1, binding = 2, r32f) uniform writeonly image2D mip2;
layout(set = 1, binding = 3, r32f) uniform writeonly image2D mip3;
layout(set = 2, binding = 0) uniform SsrBlock { vec4 rows[13]; } ssr;
#include "ssr_common.glsl"

shared float tile[8][8];

float base_distance(ivec2 b) {
  ivec2 work = ivec2(ssr_work() + 0.5);
  if (any(greaterThanEqual(b, work))) return SSR_FAR;
  return ssr_linear_depth(texelFetch(source, ssr_prepass_texel(b, textureSize(source, 0)), 0).r);
}

float coarse_distance(ivec2 b) {
  ivec2 size = textureSize(source, 3);
  return texelFetch(source, clamp(b, ivec2(0), size - 1), 3).r;
}

void store(int level, ivec2 p, float v) {
  if (level == 1) imageStore(mip1, p, vec4(v));
  else if (level == 2) imageStore(mip2, p, vec4(v));
  else imageStore(mip3, p, vec4(v));
}

void main() {
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 b = p * 2;
  float v;
  if (ssr.rows[11].z < 0.5) {
    v = min(min(base_distance(b), base_distance(b + ivec2(1, 0))),
            min(base_distance(b + ivec2(0, 1)), base_distance(b + ivec2(1, 1))));
  } else {
    v = min(min(coarse_distance(b), coarse_distance(b + ivec2(1, 0))),
            min(coarse_distance(b + ivec2(0, 1)), coarse_distance(b + ivec2(1, 1))));
  }
  if (all(lessThan(p, imageSize(mip0)))) imageStore(mip0, p, vec4(v));
  tile[l.y][l.x] = v;
  barrier();
  for (int level = 1; level <= 3; ++level) {
    int s = 1 << level, h = s >> 1;
    bool lead = (l.x % s) == 0 && (l.y % s) == 0;
    float m = 0.0;
    if (lead) {
      m = min(min(tile[l.y][l.x], tile[l.y][l.x + h]), min(tile[l.y + h][l.x], tile[l.y + h][l.x + h]));
    }
    barrier();
    if (lead) {
      tile[l.y][l.x] = m;
      store(level, p >> level, m);
    }
    barrier();
  }
}
