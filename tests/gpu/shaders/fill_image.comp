#version 450
// Writes (x * 16, y * 16, 0, 1) / 255 into every texel of a storage image.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D target;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(p, imageSize(target)))) return;
  imageStore(target, p, vec4(float(p.x * 16) / 255.0, float(p.y * 16) / 255.0, 0.0, 1.0));
}
