#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 3, binding = 0) uniform Solid { vec4 color; } u;
void main() { frag = u.color; }
