#version 450
#extension GL_GOOGLE_include_directive : require
// The fog integrated front to back: each invocation walks one column of
// froxels and stores, per slice, the light scattered toward the camera up
// to the slice's far edge (rgb) and the transmittance to there (a).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler3D density;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image3D fog_out;
layout(set = 2, binding = 0) uniform FogPass { vec4 rows[2]; } pass;
#include "volumetric_fog_common.glsl"

// A block value that steers a branch or a loop, tied to the invocation (the
// term added is always 0), so no driver specialises the shader on it:
// lavapipe builds, and keeps, a copy per new binding of the block otherwise.
float volfog_switch(float value) { return value + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }

void main() {
  ivec3 size = ivec3(pass.rows[0].xyz + 0.5);
  ivec2 id = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(id, size.xy))) return;
  float length_m = pass.rows[0].w;
  float spread = pass.rows[1].x;
  vec3 scattered = vec3(0.0);
  float transmittance = 1.0;
  float near_d = 0.0;
  int depth_slices = int(volfog_switch(float(size.z)));
  for (int z = 0; z < depth_slices; ++z) {
    float far_d = volfog_depth(float(z + 1) / float(size.z), length_m, spread);
    float step_m = max(far_d - near_d, 0.0);
    vec4 s = texelFetch(density, ivec3(id, z), 0);
    float extinction = max(s.a, 1e-6);
    float slice_t = exp(-extinction * step_m);
    // The light a slice scatters, integrated over its thickness.
    scattered += transmittance * max(s.rgb, vec3(0.0)) * (1.0 - slice_t) / extinction;
    transmittance *= slice_t;
    imageStore(fog_out, ivec3(id, z), vec4(scattered, transmittance));
    near_d = far_d;
  }
}
