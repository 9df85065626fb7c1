#version 450
// The encoded-stage variant of the test Material: inverts the image, scaled by
// the first extra parameter (0 keeps the image).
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
  vec4 c = texture(source, uv);
  frag = vec4(mix(c.rgb, 1.0 - c.rgb, u.extra.x), 1.0);
}
