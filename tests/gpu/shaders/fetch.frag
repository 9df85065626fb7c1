#version 450
// Copies the texel under each pixel, as it reads.
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
void main() { frag = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }
