#version 450
#extension GL_GOOGLE_include_directive : require
// Signed-distance-field glyphs of world and UI text: the distance read from
// the atlas page becomes coverage of the glyph and of its outline.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D page;
layout(set = 3, binding = 0) uniform TextBlock {
  vec4 color;
  vec4 clip_head;        // x: clip shape count
  mat4 clip_shapes[16];
  vec4 filter_head;      // x: colour filter count, -1 above 16
  vec4 filters[80];      // 16 matrices of five columns
  vec4 outline_color;
  vec4 sdf;              // pixel range, outline, softness (source pixels), 0
} u;

// What the pipeline holds (fixed when it is made): a software rasteriser
// runs both sides of every branch, so plain glyphs do not pay for outlines,
// clip shapes and colour filters.
layout(constant_id = 0) const int kFeatures = 3;
const bool kOutline = (kFeatures & 1) != 0;  // the outline width is not zero
const bool kClip = (kFeatures & 2) != 0;     // clip shapes or colour filters
#include "ui_common.glsl"

vec4 shade() {
  // The page stores 128/255 on the outline and one step per range/255
  // source pixels, growing inward.
  float d = (texture(page, uv).r - 128.0 / 255.0) * u.sdf.x;
  // Half a drawn pixel of antialiasing, widened by the layer's softness.
  float aa = max(0.5 * fwidth(d), 1e-4);
  float edge = max(aa, u.sdf.z);
  float fill = smoothstep(-edge, edge, d);
  // Without an outline the outer edge is the fill's and the colour the fill colour.
  if (!kOutline) return vec4(u.color.rgb, u.color.a * fill);
  float outer = max(smoothstep(-edge, edge, d + u.sdf.y), fill);
  float inner = fill / max(outer, 1e-6);
  vec4 c = mix(u.outline_color, u.color, inner);
  return vec4(c.rgb, c.a * outer);
}

void main() {
  vec4 c = shade();
  if (kClip) {
    c = apply_filters(c);
    c.a *= clip_coverage();
  }
  frag = c;
}
