#version 450
// The prepass depth as positive view distance, with four smaller mips made
// in the same dispatch: a group covers a 16 x 16 pixel tile, one invocation
// a 2 x 2 quad, and each coarser texel is the depth-weighted mean of its
// four finer ones (nearer samples count more, so thin edges keep their
// occluders).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D prepass_depth;
layout(set = 0, binding = 1) uniform sampler2D prepass_normal_roughness;
layout(set = 1, binding = 0, r32f) uniform writeonly image2D mip0;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D mip1;
layout(set = 1, binding = 2, r32f) uniform writeonly image2D mip2;
layout(set = 1, binding = 3, r32f) uniform writeonly image2D mip3;
layout(set = 1, binding = 4, r32f) uniform writeonly image2D mip4;
layout(set = 2, binding = 0) uniform SsfxBlock { vec4 rows[12]; } ssfx;
#include "ssfx_common.glsl"

shared float tile[8][8];

float mip_filter(float a, float b, float c, float d) {
  float nearest = min(min(a, b), min(c, d));
  float falloff = max(nearest * 0.05, 1e-3);
  float wa = clamp(1.0 - (a - nearest) / falloff, 0.0, 1.0);
  float wb = clamp(1.0 - (b - nearest) / falloff, 0.0, 1.0);
  float wc = clamp(1.0 - (c - nearest) / falloff, 0.0, 1.0);
  float wd = clamp(1.0 - (d - nearest) / falloff, 0.0, 1.0);
  return (a * wa + b * wb + c * wc + d * wd) / max(wa + wb + wc + wd, 1e-6);
}

void store(int level, ivec2 p, float v) {
  if (level == 0) {
    if (all(lessThan(p, imageSize(mip0)))) imageStore(mip0, p, vec4(v));
  } else if (level == 1) {
    if (all(lessThan(p, imageSize(mip1)))) imageStore(mip1, p, vec4(v));
  } else if (level == 2) {
    if (all(lessThan(p, imageSize(mip2)))) imageStore(mip2, p, vec4(v));
  } else if (level == 3) {
    if (all(lessThan(p, imageSize(mip3)))) imageStore(mip3, p, vec4(v));
  } else {
    if (all(lessThan(p, imageSize(mip4)))) imageStore(mip4, p, vec4(v));
  }
}

void main() {
  ivec2 local = ivec2(gl_LocalInvocationID.xy);
  ivec2 quad = ivec2(gl_GlobalInvocationID.xy);
  ivec2 work = ivec2(ssfx_viewport_size() + 0.5);
  ivec2 origin = ivec2(ssfx_viewport_origin() + 0.5);
  ivec2 depth_size = textureSize(prepass_depth, 0);
  float d[4];
  for (int k = 0; k < 4; ++k) {
    ivec2 p = quad * 2 + ivec2(k & 1, k >> 1);
    ivec2 src = clamp(min(p, work - 1) + origin, ivec2(0), depth_size - 1);
    d[k] = ssfx_linear_depth(texelFetch(prepass_depth, src, 0).r);
    if (all(lessThan(p, work))) store(0, p, d[k]);
  }
  // Bindings past the texture's mips repeat its last one: write none there.
  int levels = int(ssfx_switch(float(min(5, findMSB(max(work.x, work.y)) + 1))));
  float v = mip_filter(d[0], d[1], d[2], d[3]);
  if (levels > 1) store(1, quad, v);
  tile[local.y][local.x] = v;
  barrier();
  // Each level halves the busy invocations: 4 x 4, 2 x 2, then 1.
  for (int level = 2; level <= 4; ++level) {
    int stride = 1 << (level - 1);
    bool busy = (local.x % stride) == 0 && (local.y % stride) == 0;
    float m = 0.0;
    if (busy) {
      int h = stride >> 1;
      m = mip_filter(tile[local.y][local.x], tile[local.y][local.x + h], tile[local.y + h][local.x],
                     tile[local.y + h][local.x + h]);
    }
    barrier();
    if (busy) {
      tile[local.y][local.x] = m;
      if (level < levels) store(level, (quad >> (level - 1)), m);
    }
    barrier();
  }
}
