// What the screen-space reflection passes share: the 208-byte frame block
// (compute uniform slot 0, declared by each pass on its own line as `ssr`)
// and the view-space reconstruction. View space has x right, y up and z
// the positive distance in front of the camera; screen y grows downwards.
// Rows: 0 viewport origin, work size | 1 1 / render size, 1 / trace size |
// 2 trace size, scale, top level | 3-5 projection | 6-9 reprojection rows |
// 10 max_steps, fade_in, fade_out, depth_tolerance | 11 history valid,
// half size, hi-z dispatch, strided march | 12 hiz0 size, chain size.

const float SSR_FAR = 1.0e6;

// A block value that steers a branch, kept a run-time value (an always-zero
// term read from the invocation): see tools/check_shader_switch.py.
float ssr_switch(float value) { return value + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }

vec2 ssr_origin() { return ssr.rows[0].xy; }
vec2 ssr_work() { return ssr.rows[0].zw; }
bool ssr_orthographic() { return ssr.rows[5].w > 0.5; }

// The positive view distance of a depth-buffer value (reversed, [0, 1]);
// the far plane and beyond read as SSR_FAR.
float ssr_linear_depth(float d) {
  float p11 = ssr.rows[4].z, p15 = ssr.rows[4].w, p10 = ssr.rows[5].x, p14 = ssr.rows[5].y;
  float den = d * p11 - p10;
  if (d <= 0.0 || abs(den) < 1e-12) return SSR_FAR;
  float z = (p14 - d * p15) / den;
  return clamp(-z, 0.0, SSR_FAR);
}

float ssr_clip_w(float distance) { return max(-ssr.rows[4].z * distance + ssr.rows[4].w, 1e-6); }

// The view-space point at work uv (0 top-left) and view distance.
vec3 ssr_view_position(vec2 uv, float distance) {
  vec2 ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
  float z = -distance;
  float w = ssr_clip_w(distance);
  float x = (ndc.x * w - ssr.rows[3].z * z - ssr.rows[4].x) / ssr.rows[3].x;
  float y = (ndc.y * w - ssr.rows[3].w * z - ssr.rows[4].y) / ssr.rows[3].y;
  return vec3(x, y, distance);
}

// The work uv a view-space point projects to.
vec2 ssr_project(vec3 q) {
  float z = -q.z;
  float w = ssr_clip_w(q.z);
  vec2 ndc = vec2(ssr.rows[3].x * q.x + ssr.rows[3].z * z + ssr.rows[4].x,
                  ssr.rows[3].y * q.y + ssr.rows[3].w * z + ssr.rows[4].y) / w;
  return vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}

// The prepass texel of a work pixel (the prepass covers the render target).
ivec2 ssr_prepass_texel(ivec2 work_pixel, ivec2 size) {
  return clamp(work_pixel + ivec2(ssr_origin() + 0.5), ivec2(0), size - 1);
}
