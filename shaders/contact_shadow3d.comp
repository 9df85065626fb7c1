#version 450
// The sun's screen-space contact shadow: from each pixel a short ray
// towards the sun is marched through the view depth; a step that lands
// behind a surface no thicker than the thickness is shadowed. Written at
// the render target's pixel as g (1 = lit), the channel the result keeps it
// in, so the colour pass reads either texture the same way.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D view_depth;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D contact;
layout(set = 2, binding = 0) uniform SsfxBlock { vec4 rows[12]; } ssfx;
#include "ssfx_common.glsl"

void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  ivec2 work = ivec2(ssfx_viewport_size() + 0.5);
  if (any(greaterThanEqual(p, work))) return;
  ivec2 target = p + ivec2(ssfx_viewport_origin() + 0.5);
  float c = texelFetch(view_depth, p, 0).r;
  vec3 sun = ssfx.rows[9].xyz;
  float lit = 1.0;
  if (c < 1.0e5 && ssfx_switch(ssfx.rows[10].w) > 0.5 && dot(sun, sun) > 0.5) {
    vec2 uv = (vec2(p) + 0.5) * ssfx_inv_viewport();
    vec3 pos = ssfx_view_position(uv, c);
    int steps = max(int(ssfx_switch(ssfx.rows[10].y) + 0.5), 1);
    float length_v = ssfx.rows[9].w;
    float thickness = max(ssfx.rows[10].x, 1e-4);
    float step_len = length_v / float(steps);
    float jitter = ssfx_noise(vec2(p), 2.0);
    // Start a little off the surface so it does not shadow itself.
    vec3 start = pos * (1.0 - 0.002);
    for (int i = 0; i < steps; ++i) {
      vec3 q = start + sun * step_len * (float(i) + jitter);
      vec2 quv = ssfx_project(q);
      if (any(lessThan(quv, vec2(0.0))) || any(greaterThan(quv, vec2(1.0)))) break;
      float scene = textureLod(view_depth, quv, 0.0).r;
      float behind = q.z - scene;
      if (behind > 0.02 * q.z * 0.05 && behind < thickness) {
        // Occluders near the end of the ray fade out.
        lit = min(lit, float(i) / float(steps));
        break;
      }
    }
  }
  imageStore(contact, target, vec4(1.0, lit, 1.0, 1.0));
}
