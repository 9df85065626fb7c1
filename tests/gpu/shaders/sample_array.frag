#version 450
// Samples one layer and level of a 2D array texture.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2DArray tex;
layout(set = 3, binding = 0) uniform Pick { vec4 layer_lod; } u;
void main() { frag = textureLod(tex, vec3(uv, u.layer_lod.x), u.layer_lod.y); }
