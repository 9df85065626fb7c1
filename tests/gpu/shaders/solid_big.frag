#version 450
// Reads its colour from the end of a 7 KB uniform block, and a tint from a
// second slot, so large pushes and two slots are both exercised.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 3, binding = 0) uniform Big { vec4 filler[447]; vec4 color; } big;
layout(set = 3, binding = 1) uniform Tint { vec4 tint; } t;
void main() { frag = big.color * t.tint + big.filler[0] * 0.0; }
