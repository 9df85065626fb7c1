#version 450
#extension GL_GOOGLE_include_directive : require
// The full-size reflection the PBR draws sample: per work pixel a level of
// the colour chain picked from the surface roughness (widened by the ray's
// length, as a cone's footprint grows), sharp for mirrors and blurred and
// dimmer for rough surfaces. rgb the reflected light, a its coverage.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D prepass_depth;
layout(set = 0, binding = 1) uniform sampler2D prepass_normal_roughness;
layout(set = 0, binding = 2) uniform sampler2D hiz0;  // bound, not read
layout(set = 0, binding = 3) uniform sampler2D aux;
layout(set = 0, binding = 4) uniform sampler2D chain0;
layout(set = 0, binding = 5) uniform sampler2D chain1;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D result;
layout(set = 2, binding = 0) uniform SsrBlock { vec4 rows[13]; } ssr;
#include "ssr_common.glsl"

vec4 chain_level(int level, vec2 uv) {
  if (level <= 3) return textureLod(chain0, uv, float(level));
  return textureLod(chain1, uv, float(level - 4));
}

void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 work = ivec2(ssr_work() + 0.5);
  if (any(greaterThanEqual(p, work))) return;
  ivec2 target = p + ivec2(ssr_origin() + 0.5);
  ivec2 depth_size = textureSize(prepass_depth, 0);
  // Only this pixel's own depth: hiz0's texel over it is the nearest of four
  // depths that include this one, so it is sky only where this pixel is.
  float d = ssr_linear_depth(texelFetch(prepass_depth, ssr_prepass_texel(p, depth_size), 0).r);
  if (d >= SSR_FAR * 0.1) {
    imageStore(result, target, vec4(0.0));
    return;
  }
  float roughness = texelFetch(prepass_normal_roughness, ssr_prepass_texel(p, depth_size), 0).w;
  float scale = ssr.rows[2].z;
  vec2 traced = (vec2(p) + 0.5) / scale;
  ivec2 trace_texel = clamp(ivec2(traced), ivec2(0), ivec2(ssr.rows[2].xy + 0.5) - 1);
  float ray_length = texelFetch(aux, trace_texel, 0).b;
  float top = ssr.rows[2].w;
  float level = clamp(roughness * 10.0 * (0.5 + ray_length), 0.0, top);
  vec2 uv = traced / ssr.rows[12].zw;
  int lower = int(floor(level));
  vec4 c = mix(chain_level(lower, uv), chain_level(min(lower + 1, int(top)), uv), level - float(lower));
  float coverage = clamp(c.a, 0.0, 1.0);
  vec3 colour = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
  imageStore(result, target, vec4(colour, coverage));
}
