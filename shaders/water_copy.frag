#version 450
// The water's copy of the opaque world: the scene colour in rgb and the
// scene depth (reversed: far is 0; 0 when no depth is readable) in alpha,
// so the water reads what lies beneath and how far below it is from one
// texture.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D scene_color;
layout(set = 2, binding = 1) uniform sampler2D scene_depth;
layout(set = 3, binding = 0) uniform CopyFragment {
  vec4 size;  // 1 / width, 1 / height, depth present, 0
} copy;
void main() {
  vec2 uv = gl_FragCoord.xy * copy.size.xy;
  vec3 rgb = texture(scene_color, uv).rgb;
  // The motion target carries the depth in blue, a depth texture in red:
  // the renderer binds whichever it has, and this reads the channel of that.
  vec4 d = texture(scene_depth, uv);
  float depth = mix(0.0, mix(d.r, d.b, step(1.5, copy.size.w)), clamp(copy.size.z, 0.0, 1.0));
  out_color = vec4(rgb, depth);
}
