// The 3D scene's distance and height fog as particles and trails read it:
// the head of the environment block the colour pass pushes (fragment
// uniform slot 1) and the draw's fog-off value.
layout(set = 3, binding = 1) uniform ParticleEnvironment {
  vec4 head;        // light count, shading steps, cascade 0 valid, shadow blur
  vec4 camera;      // camera position minus origin, fog mode
  vec4 forward;
  vec4 fog_color;   // rgb, density
  vec4 fog_depth;   // begin, end, curve, 0
  vec4 fog_height;  // height, height density, 0, 0
} env;

// A block value that steers a branch or a loop, tied to the pixel (the
// term added is always 0), so no driver specialises the shader on it:
// lavapipe builds, and keeps, a copy per new binding of the block otherwise.
float particles3d_switch(float value) { return value + float(gl_FragCoord.x < 0.0); }

// p: relative to the render origin.
float particles3d_fog_amount(vec3 p, float fog_off) {
  float mode = particles3d_switch(env.camera.w);
  if (mode < 0.5) return 0.0;
  float d = length(p - env.camera.xyz);
  float f;
  if (mode < 1.5) {
    float span = max(env.fog_depth.y - env.fog_depth.x, 1e-4);
    f = pow(clamp((d - env.fog_depth.x) / span, 0.0, 1.0), particles3d_switch(env.fog_depth.z) > 0.0 ? env.fog_depth.z : 1.0);
  } else {
    f = 1.0 - exp(-env.fog_color.w * d);
  }
  if (particles3d_switch(env.fog_height.y) > 0.0) f = max(f, clamp((env.fog_height.x - p.y) * env.fog_height.y, 0.0, 1.0));
  return clamp(f, 0.0, 1.0) * (1.0 - clamp(fog_off, 0.0, 1.0));
}

// Normal blending fades to the fog colour; light that adds or screens fades
// out; multiply fades to white (no change).
vec3 particles3d_fogged(vec3 rgb, float code, float f) {
  code = particles3d_switch(code);
  if (code < 1.5) return mix(rgb, env.fog_color.rgb, f);
  if (code > 2.5 && code < 3.5) return mix(rgb, vec3(1.0), f);
  return rgb * (1.0 - f);
}
