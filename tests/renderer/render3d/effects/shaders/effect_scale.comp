#version 450
// Second pass of the stand-in effect: the first pass's texels times the
// uniform scale, plus a ramp in x so a wrong extent shows.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D result;
layout(set = 2, binding = 0) uniform Params { vec4 scale; } p;
void main() {
  ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(at, imageSize(result)))) return;
  vec4 c = texelFetch(source, at, 0) * p.scale;
  c.a = float(at.x) / 255.0;
  imageStore(result, at, c);
}
