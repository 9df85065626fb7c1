#version 450
#extension GL_GOOGLE_include_directive : require
// Physics debug view of 2D collision shapes into an sRGB-encoded stage (no texture to encode).
layout(set = 3, binding = 0) uniform QuadFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;  // target width, height, logical width, height
  vec4 time;
} u;
#include "quad_debug_collider_body.glsl"
