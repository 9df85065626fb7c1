#version 450
// First pass of the stand-in effect: the uniform colour into every texel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D result;
layout(set = 2, binding = 0) uniform Params { vec4 color; } p;
void main() {
  ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(at, imageSize(result)))) return;
  imageStore(result, at, p.color);
}
