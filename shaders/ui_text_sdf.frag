#version 450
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

// The chain up to its length (entries beyond it hold the identity). The
// bound is scaled by a 1.0 the compiler cannot prove constant: a bare
// uniform in a branch makes lavapipe recompile the shader for every draw.
vec4 apply_filters(vec4 c) {
  float count = u.filter_head.x * float(gl_FragCoord.x > -1e30);
  for (int i = 0; i < 16; ++i) {
    if (float(i) >= count) break;
    int b = i * 5;
    c = u.filters[b] * c.r + u.filters[b + 1] * c.g + u.filters[b + 2] * c.b + u.filters[b + 3] * c.a +
        u.filters[b + 4];
  }
  return c;
}

vec4 shade() {
  // The page stores 128/255 on the outline and one step per range/255
  // source pixels, growing inward.
  float d = (texture(page, uv).r - 128.0 / 255.0) * u.sdf.x;
  // Half a drawn pixel of antialiasing, widened by the layer's softness.
  float aa = max(0.5 * fwidth(d), 1e-4);
  float edge = max(aa, u.sdf.z);
  float fill = smoothstep(-edge, edge, d);
  float outer = max(smoothstep(-edge, edge, d + u.sdf.y), fill);
  float inner = fill / max(outer, 1e-6);
  vec4 c = mix(u.outline_color, u.color, inner);
  return vec4(c.rgb, c.a * outer);
}

void main() { frag = apply_filters(shade()); }
