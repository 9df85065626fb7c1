#version 450
#extension GL_GOOGLE_include_directive : require
// Offscreen UI layers (premultiplied): 0 copies, 1 a drop shadow from the
// blurred alpha, 2 the composite with the group's clip and colour chain,
// 3 bloom added from the blurred content, 4 the UI layer onto a display of
// another white level or encoding (colour: white scale, source encoded,
// destination encoded). The mode is the pipeline's (a specialisation
// constant): a branch on a uniform alone makes software rasterisers compile
// the shader again with the value inlined, at every draw.
layout(constant_id = 0) const int kMode = 0;
layout(location = 0) in vec2 uv_unused;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D layer;
layout(set = 3, binding = 0) uniform GroupBlock {
  vec4 texel_offset;  // texel size x, y; offset x, y (target px)
  vec4 color;
  vec4 mode;
  vec4 clip_head;
  mat4 clip_shapes[16];
  vec4 filter_head;
  vec4 filters[80];
} u;
#include "ui_common.glsl"
void main() {
  vec2 f = gl_FragCoord.xy;
  int mode = kMode;
  if (mode == 1) {
    float a = texture(layer, (f - u.texel_offset.zw) * u.texel_offset.xy).a;
    frag = vec4(u.color.rgb * u.color.a, u.color.a) * a;
  } else if (mode == 2) {
    if (filters_hidden()) discard;
    vec4 c = texture(layer, f * u.texel_offset.xy);
    vec4 s = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
    s = clamp(apply_filters(s), 0.0, 1.0);
    float cov = clip_coverage();
    frag = vec4(s.rgb * s.a, s.a) * cov;
  } else if (mode == 3) {
    frag = vec4(texture(layer, f * u.texel_offset.xy).rgb * u.color.rgb, 0.0);
  } else if (mode == 4) {
    // Straight colour, to linear, to the display's SDR white, to its encoding.
    vec4 c = texture(layer, f * u.texel_offset.xy);
    vec3 s = c.a > 0.0 ? c.rgb / c.a : vec3(0.0);
    vec3 lin = mix(s, srgb_decode(s), u.color.g) * u.color.r;
    vec3 out_rgb = mix(lin, srgb_encode(lin), u.color.b);
    frag = vec4(out_rgb * c.a, c.a);
  } else {
    frag = texture(layer, f * u.texel_offset.xy);
  }
}
