#version 450
#extension GL_GOOGLE_include_directive : require
// Solid and textured UI quads.
#define UI_SRGB_ENCODED 0
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform PlainBlock {
  vec4 color;
  vec4 clip_head;
  mat4 clip_shapes[16];
  vec4 filter_head;
  vec4 filters[80];
} u;
#include "ui_plain_body.glsl"
