#version 450
// Batched sprite: texture times the instance colour.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 tint;
layout(location = 2) in vec4 material;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D tex;
void main() { frag = texture(tex, uv) * tint; }
