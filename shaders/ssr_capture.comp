#version 450
#extension GL_GOOGLE_include_directive : require
// The finished scene colour at the trace size: the next frame's reflections
// fetch their colour from it.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D scene_color;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D history;
layout(set = 2, binding = 0) uniform SsrBlock { vec4 rows[13]; } ssr;
#include "ssr_common.glsl"

void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 trace = ivec2(ssr.rows[2].xy + 0.5);
  if (any(greaterThanEqual(p, trace))) return;
  vec2 at = ssr_origin() + (vec2(p) + 0.5) * ssr.rows[2].z;
  vec3 c = textureLod(scene_color, at * ssr.rows[1].xy, 0.0).rgb;
  imageStore(history, p, vec4(max(c, vec3(0.0)), 1.0));
}
