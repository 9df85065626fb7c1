#version 450
// Presents the display stage on an extended-linear swapchain (1.0 = SDR
// white). extra.x is the display's headroom and extra.y the SDR white scale;
// values past what the display can show are clipped here, the same way on
// every compositor.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform TimeBlock {
  vec4 params;
  vec4 extra;
  vec4 time_delta_size;
  vec4 mouse;
} u;
void main() {
  vec4 c = texture(source, uv) * u.params;
  float peak = max(u.extra.x, 1.0) * max(u.extra.y, 1e-4);
  frag = vec4(clamp(c.rgb, vec3(0.0), vec3(peak)), c.a);
}
