#version 450
// Reads no inputs: pairs with any vertex shader.
layout(location = 0) out vec4 frag;
void main() { frag = vec4(1.0); }
