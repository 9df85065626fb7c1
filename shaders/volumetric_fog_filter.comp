#version 450
#extension GL_GOOGLE_include_directive : require
// Half of the fog's blur: a 7-tap Gaussian along x (pass 0) or y (pass 1)
// over every slice.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(set = 0, binding = 0) uniform sampler3D source;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image3D target;
layout(set = 2, binding = 0) uniform FogPass { vec4 rows[2]; } pass;

const float WEIGHTS[4] = float[4](0.2255, 0.1881, 0.1122, 0.0869);

void main() {
  ivec3 size = ivec3(pass.rows[0].xyz + 0.5);
  ivec3 id = ivec3(gl_GlobalInvocationID);
  if (any(greaterThanEqual(id, size))) return;
  ivec3 axis = pass.rows[1].x < 0.5 ? ivec3(1, 0, 0) : ivec3(0, 1, 0);
  vec4 sum = texelFetch(source, id, 0) * WEIGHTS[0];
  float total = WEIGHTS[0];
  for (int k = 1; k < 4; ++k) {
    ivec3 a = clamp(id + axis * k, ivec3(0), size - 1);
    ivec3 b = clamp(id - axis * k, ivec3(0), size - 1);
    sum += (texelFetch(source, a, 0) + texelFetch(source, b, 0)) * WEIGHTS[k];
    total += 2.0 * WEIGHTS[k];
  }
  imageStore(target, id, sum / total);
}
