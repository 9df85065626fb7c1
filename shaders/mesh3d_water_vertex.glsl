// The water surface's vertex stage: the flat grid vertex moved by the sum of
// the packed Gerstner waves behind the hook block, in world space (relative
// to the render origin), with the surface normal of that sum. Every wave
// slot is evaluated: unused slots hold zeros and add nothing, so no branch
// depends on the block (lavapipe would specialise the shader per draw).
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec4 color;
layout(set = 1, binding = 3) uniform WaterHook {
  mat4 view_projection;           // origin-relative positions to clip space
  mat4 previous_view_projection;
  mat4 model;                     // relative to the render origin
  mat4 previous_model;
  vec4 times;                     // current, previous
  vec4 params[4];
  vec4 origin_high;
  vec4 origin_low;
  vec4 wave_head;                 // count, 0, 0, 0
  vec4 waves[16];                 // per wave: (dir x, dir z, k, omega), (A, Q, phase, 0)
} hook;

struct WaterPoint {
  vec3 position;  // relative to the render origin
  vec3 normal;
  float fold;     // how far the crests pinch together (0 calm, 1 folding)
};

WaterPoint water_displace(mat4 model, vec3 local, float time) {
  vec3 p = (model * vec4(local, 1.0)).xyz;
  // The waves' phase is taken at the absolute position, split so a far
  // origin keeps its precision.
  vec2 base_high = hook.origin_high.xz;
  vec2 base_low = hook.origin_low.xz + p.xz;
  vec3 offset = vec3(0.0);
  vec3 n = vec3(0.0, 1.0, 0.0);
  float pinch = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec4 a = hook.waves[2 * i];
    vec4 b = hook.waves[2 * i + 1];
    vec2 d = a.xy;
    float k = a.z;
    float theta = k * dot(d, base_high) + k * dot(d, base_low) - a.w * time + b.z;
    float c = cos(theta);
    float s = sin(theta);
    float qa = b.y * b.x;
    offset += vec3(d.x * qa * c, b.x * s, d.y * qa * c);
    float wa = k * b.x;
    n -= vec3(d.x * wa * c, b.y * wa * s, d.y * wa * c);
    pinch += b.y * wa * s;
  }
  WaterPoint w;
  w.position = p + offset;
  w.normal = normalize(n);
  w.fold = clamp(pinch, 0.0, 1.0);
  return w;
}
