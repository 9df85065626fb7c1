#version 450
// A broken self-test shader: every value is one too large.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(set = 1, binding = 0) buffer Values { uint values[]; } out_values;
layout(set = 2, binding = 0) uniform Params {
  uint count;
  uint multiplier;
  uint addend;
  uint unused;
} p;
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i < p.count) out_values.values[i] = i * p.multiplier + p.addend + 1u;
}
