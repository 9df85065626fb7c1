#version 450
// Depth of field, second pass: a 28-tap disc gather of the depth-of-field
// target, the disc scaled by this pixel's blur. A tap counts as far as its
// own blur reaches this pixel, so a sharp object does not bleed into the
// blurred background around it. Alpha is kept by the pipeline's write mask.
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D coc;  // colour, blur amount in alpha
layout(set = 2, binding = 1) uniform sampler2D depth;
layout(set = 3, binding = 0) uniform DofBlock {
  vec4 viewport;   // x, y, width, height of the 3D picture in target pixels
  vec4 target;     // 1 / width, 1 / height, radius in pixels, 1 in depth mode
  vec4 camera;     // near, far, 1 when orthographic
  vec4 far_zone;   // enabled, distance, transition
  vec4 near_zone;  // enabled, distance, transition
  vec4 band;       // centre, width, feather (picture uv)
} u;

// A unit disc on a golden-angle spiral: equal area per tap.
const vec2 kTaps[28] = vec2[28](
    vec2(0.048424, 0.124548), vec2(-0.207565, -0.102412), vec2(0.286898, -0.083518), vec2(-0.183557, 0.302170),
    vec2(-0.077970, -0.393236), vec2(0.357223, 0.262336), vec2(-0.478994, 0.052031), vec2(0.341639, -0.388767),
    vec2(0.011385, 0.550856), vec2(-0.402252, -0.421282), vec2(0.611004, 0.040920), vec2(-0.500429, 0.400356),
    vec2(0.102760, -0.660204), vec2(0.384712, 0.578048), vec2(-0.698663, -0.172417), vec2(0.653056, -0.356496),
    vec2(-0.248378, 0.726357), vec2(-0.316682, -0.724370), vec2(0.743182, 0.329234), vec2(-0.790941, 0.266160),
    vec2(0.413642, -0.749028), vec2(0.205797, 0.851766), vec2(-0.743825, -0.500295), vec2(0.905902, -0.136480),
    vec2(-0.587917, 0.727567), vec2(-0.059124, -0.952480), vec2(0.700328, 0.675255), vec2(-0.990708, -0.025311));

void main() {
  vec2 px = gl_FragCoord.xy;
  // Taps stay inside the 3D picture: the target holds nothing outside it.
  vec2 lo = u.viewport.xy + 0.5;
  vec2 hi = u.viewport.xy + u.viewport.zw - 0.5;
  vec4 centre = texture(coc, px * u.target.xy);
  float radius = centre.a * u.target.z;
  // In-focus pixels keep their colour; whole blocks of them skip the taps.
  if (radius < 0.5) {
    frag = vec4(centre.rgb, 1.0);
    return;
  }
  vec3 sum = centre.rgb;
  float weight = 1.0;
  for (int i = 0; i < 28; ++i) {
    vec2 offset = kTaps[i] * radius;
    vec4 tap = texture(coc, clamp(px + offset, lo, hi) * u.target.xy);
    float w = clamp(tap.a * u.target.z - length(offset) + 1.0, 0.0, 1.0);
    sum += tap.rgb * w;
    weight += w;
  }
  frag = vec4(sum / weight, 1.0);
}
