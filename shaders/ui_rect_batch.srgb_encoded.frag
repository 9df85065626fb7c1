#version 450
#extension GL_GOOGLE_include_directive : require
// Instanced UI boxes without gradient or image, and outer shadows, into an sRGB-encoded stage.
#define UI_SRGB_ENCODED 1
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform BoxBlock {
  vec4 color;
  vec4 border_color;
  vec4 radius_x;
  vec4 radius_y;
  vec4 geom;  // shape w, h, border width, softness
  vec4 quad;  // quad w, h, mode (0 box, 1 outer shadow, 2 inset shadow), 0
  vec4 clip_head;
  mat4 clip_shapes[16];
  vec4 filter_head;
  vec4 filters[80];
  vec4 grad_colors[3];
  vec4 grad_head;  // has gradient, direction x, y, has via
  vec4 grad_table[12];
  vec4 image[5];
} u;
#include "ui_rect_batch_body.glsl"
