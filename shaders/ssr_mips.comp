#version 450
#extension GL_GOOGLE_include_directive : require
// The colour chain's lower half: chain1's four mips from chain0's last,
// each texel the mean of the four below it (the colour is weighted by its
// coverage, so the mean of a hit and a miss is a dimmer half-covered
// reflection). A group turns an 8 x 8 tile of mip 0 into one texel of mip 3.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D chain0;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D mip0;
layout(set = 1, binding = 1, rgba16f) uniform writeonly image2D mip1;
layout(set = 1, binding = 2, rgba16f) uniform writeonly image2D mip2;
layout(set = 1, binding = 3, rgba16f) uniform writeonly image2D mip3;
layout(set = 2, binding = 0) uniform SsrBlock { vec4 rows[13]; } ssr;
#include "ssr_common.glsl"

shared vec4 tile[8][8];

vec4 coarse(ivec2 b) {
  ivec2 size = textureSize(chain0, 3);
  return texelFetch(chain0, clamp(b, ivec2(0), size - 1), 3);
}

void store(int level, ivec2 p, vec4 v) {
  if (level == 1) imageStore(mip1, p, v);
  else if (level == 2) imageStore(mip2, p, v);
  else imageStore(mip3, p, v);
}

void main() {
  ivec2 l = ivec2(gl_LocalInvocationID.xy);
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 b = p * 2;
  vec4 v = (coarse(b) + coarse(b + ivec2(1, 0)) + coarse(b + ivec2(0, 1)) + coarse(b + ivec2(1, 1))) * 0.25;
  imageStore(mip0, p, v);
  tile[l.y][l.x] = v;
  barrier();
  for (int level = 1; level <= 3; ++level) {
    int s = 1 << level, h = s >> 1;
    bool lead = (l.x % s) == 0 && (l.y % s) == 0;
    vec4 m = vec4(0.0);
    if (lead) m = (tile[l.y][l.x] + tile[l.y][l.x + h] + tile[l.y + h][l.x] + tile[l.y + h][l.x + h]) * 0.25;
    barrier();
    if (lead) {
      tile[l.y][l.x] = m;
      store(level, p >> level, m);
    }
    barrier();
  }
}
