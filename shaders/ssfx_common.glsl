// What the screen-space occlusion passes share: the 192-byte frame block
// (compute uniform slot 0, declared by each pass on its own line, where the
// build counts it, as `ssfx`) and the view-space reconstruction. View space
// here has x right, y up and z the positive distance in front of the
// camera; screen y grows downwards.

vec2 ssfx_viewport_origin() { return ssfx.rows[0].xy; }
vec2 ssfx_viewport_size() { return ssfx.rows[0].zw; }
vec2 ssfx_inv_viewport() { return ssfx.rows[1].zw; }

// A block value that steers a branch or a loop, tied to the invocation (the
// term added is always 0), so no driver specialises the shader on it:
// lavapipe builds, and keeps, a copy per new binding of the block otherwise.
float ssfx_switch(float value) { return value + float(gl_GlobalInvocationID.x == 0xFFFFFFFFu); }

// Projection elements 0, 5, 8, 9 | 12, 13, 11, 15 | 10, 14.
float ssfx_p(int i) { return ssfx.rows[2 + i / 4][i % 4]; }

// The positive view distance of a depth-buffer value (reversed, [0, 1]);
// the far plane and beyond read as very far.
float ssfx_linear_depth(float d) {
  float p11 = ssfx.rows[3].z, p15 = ssfx.rows[3].w, p10 = ssfx.rows[4].x, p14 = ssfx.rows[4].y;
  float den = d * p11 - p10;
  if (d <= 0.0 || abs(den) < 1e-12) return 1.0e6;
  float z = (p14 - d * p15) / den;
  return clamp(-z, 0.0, 1.0e6);
}

// The clip w of a point at view distance `depth` (the depth itself under a
// perspective, 1 under an orthographic projection).
float ssfx_clip_w(float depth) { return max(-ssfx.rows[3].z * depth + ssfx.rows[3].w, 1e-6); }

// The view-space point at viewport uv (0 top-left) and view distance.
vec3 ssfx_view_position(vec2 uv, float depth) {
  vec2 ndc = vec2(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0);
  float z = -depth;
  float w = ssfx_clip_w(depth);
  float x = (ndc.x * w - ssfx.rows[2].z * z - ssfx.rows[3].x) / ssfx.rows[2].x;
  float y = (ndc.y * w - ssfx.rows[2].w * z - ssfx.rows[3].y) / ssfx.rows[2].y;
  return vec3(x, y, depth);
}

// The viewport uv a view-space point projects to.
vec2 ssfx_project(vec3 q) {
  float z = -q.z;
  float w = ssfx_clip_w(q.z);
  vec2 ndc = vec2(ssfx.rows[2].x * q.x + ssfx.rows[2].z * z + ssfx.rows[3].x,
                  ssfx.rows[2].y * q.y + ssfx.rows[2].w * z + ssfx.rows[3].y) / w;
  return vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
}

// A per-pixel value in [0, 1) (interleaved gradient noise), moved each
// temporal anti-aliasing frame by the noise offset.
float ssfx_noise(vec2 pixel, float salt) {
  float n = fract(52.9829189 * fract(dot(pixel + salt * 17.0, vec2(0.06711056, 0.00583715))));
  return fract(n + ssfx.rows[11].x + ssfx.rows[8].x * 0.0);
}
