#version 450
#extension GL_GOOGLE_include_directive : require
// UI backdrop-filter boxes into an sRGB-encoded stage.
#define UI_SRGB_ENCODED 1
layout(set = 2, binding = 0) uniform sampler2D backdrop;
layout(set = 3, binding = 0) uniform BackdropBlock {
  vec4 head;  // opacity
  vec4 radius_x;
  vec4 radius_y;
  vec4 shape;  // w, h, softness, 0
  vec4 clip_head;
  mat4 clip_shapes[16];
  vec4 filter_head;
  vec4 filters[80];
  vec4 map_x;  // target pixel -> backdrop uv: (sx, 0, ox, 0)
  vec4 map_y;  // (0, sy, oy, 0)
  vec4 tonemap;  // exposure multiplier, operator, knee, white
} u;
#include "ui_backdrop_body.glsl"
