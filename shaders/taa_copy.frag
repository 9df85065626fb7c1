#version 450
// Copies an anti-aliased picture back into the scene colour; the pipeline
// writes red, green and blue only, so the scene's alpha stays.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
layout(set = 3, binding = 0) uniform AaBlock {
  vec4 viewport;
  vec4 params;  // 1 / width, 1 / height
  mat4 reprojection;
  vec4 tuning;
} u;
void main() { frag = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }
