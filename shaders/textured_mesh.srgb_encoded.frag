#version 450
// 2D textured mesh into an sRGB-encoded stage.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 tint;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
layout(set = 3, binding = 0) uniform MeshFragment {
  vec4 color;
  vec4 params;
  vec4 sizes;
  vec4 time;
} u;
vec3 encode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
  vec4 t = texture(tex, uv);
  frag = vec4(encode(t.rgb), t.a) * tint * u.color;
}
