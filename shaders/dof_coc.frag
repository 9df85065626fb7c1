#version 450
// Depth of field, first pass: copies the 3D picture's colour into the
// depth-of-field target with the blur amount in alpha (0 sharp, 1 the full
// radius). Depth mode ramps the blur in beyond the far distance and before
// the near one; tilt-shift keeps a band of rows sharp and feathers out of it.
layout(location = 0) in vec2 uv;  // 0..1 over the 3D picture, 0 = top
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D scene;
layout(set = 2, binding = 1) uniform sampler2D depth;  // the scene colour again without a depth texture
layout(set = 3, binding = 0) uniform DofBlock {
  vec4 viewport;   // x, y, width, height of the 3D picture in target pixels
  vec4 target;     // 1 / width, 1 / height, radius in pixels, 1 in depth mode
  vec4 camera;     // near, far, 1 when orthographic, 1 when the depth is the blue channel
  vec4 far_zone;   // enabled, distance, transition
  vec4 near_zone;  // enabled, distance, transition
  vec4 band;       // centre, width, feather (picture uv)
} u;

// 0 up to the edge of a zone, 1 a transition past it (a step without one).
float ramp(float past, float transition) { return clamp(past / max(transition, 1e-4), 0.0, 1.0); }

void main() {
  vec2 st = gl_FragCoord.xy * u.target.xy;
  vec4 colour = texture(scene, st);
  vec4 depth_texel = texture(depth, st);
  float d = u.camera.w > 0.5 ? depth_texel.b : depth_texel.r;
  float n = u.camera.x, f = u.camera.y;
  float perspective = n * f / max(f - d * (f - n), 1e-6);
  float z = mix(perspective, n + d * (f - n), u.camera.z);
  float by_depth = max(u.far_zone.x * ramp(z - u.far_zone.y, u.far_zone.z),
                       u.near_zone.x * ramp(u.near_zone.y - z, u.near_zone.z));
  float by_band = ramp(abs(uv.y - u.band.x) - u.band.y * 0.5, u.band.z);
  frag = vec4(colour.rgb, mix(by_band, by_depth, u.target.w));
}
