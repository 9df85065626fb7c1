// The cloud layer over the atmosphere, the GPU twin of the CPU shading that
// lights the world: a slab at the layer radius seen from below, its
// coverage from the drifting fractal noise (or, with SKY3D_CLOUD_MAP, the
// map of the upper hemisphere), self-shadowed toward the sun and lit by the
// sun, the sky above and the ground-lit air below. Rows 23-28 of the block:
// 23 enabled, map flag, coverage, opacity; 24 density, thickness, frequency,
// octaves; 25 view radius, layer radius, radius term, horizon cosine;
// 26 offset (x, z), rotation cos, sin; 27 tint, steps; 28 table size and
// (map size) or (fbm normalisation, gain).

vec3 cloud_table(float row, float u) {
  vec2 size = sky.rows[28].xy;
  vec2 uv = vec2((clamp(u, 0.0, 1.0) * (size.x - 1.0) + 0.5) / size.x, (row + 0.5) / size.y);
  return textureLod(cloud_lookup, uv, 0.0).rgb;
}

float cloud_remap(float raw) {
  float cover = sky_switch(sky.rows[23].z);
  return cover > 0.0 ? clamp((raw - (1.0 - cover)) / cover, 0.0, 1.0) : 0.0;
}

#ifdef SKY3D_CLOUD_MAP
// Coverage (red x alpha) of the map in the direction of (x, y, z).
float cloud_raw(vec2 p, float y, float footprint, bool table_only) {
  vec3 d = vec3(p.x, y, p.y);
  float l = length(d);
  d = l > 0.0 ? d / l : d;
  float c = sky.rows[26].z, s = sky.rows[26].w;
  float a = c * d.x - s * d.z, b = c * d.z + s * d.x;
  float u = atan(a, -b) / (2.0 * SKY_PI);
  if (u < 0.0) u += 1.0;
  float v = min(1.0, acos(clamp(d.y, -1.0, 1.0)) / (0.5 * SKY_PI));
  vec2 size = sky.rows[28].zw;
  // The footprint (km at distance l) as an angle, against one texel's.
  float texel = 2.0 * SKY_PI / size.x;
  float lod = log2(max(1.0, footprint / max(l, 1e-6) / texel));
  vec4 m = textureLod(cloud_map, vec2(u, v), lod);
  return m.r * m.a;
}
#else
// The exact lattice noise (the coarse octaves) and the tiled table.
vec2 cloud_gradient(ivec2 corner) {
  uint hy = uint(corner.y & 63) * 1664525u + 1013904223u;
  uint a = (uint(corner.x & 63) + hy) * 1664525u + 1013904223u;
  uint b = a * 1664525u + hy;
  a ^= a >> 16;
  b ^= b >> 16;
  a += b * 1664525u;
  b += a * 1664525u;
  return vec2(float(a ^ (a >> 16)), float(b ^ (b >> 16))) * (1.0 / 2147483648.0) - 1.0;
}

float cloud_gradient_noise(vec2 p) {
  vec2 i = floor(p), f = p - i;
  ivec2 c = ivec2(i);
  float n00 = dot(cloud_gradient(c), f);
  float n10 = dot(cloud_gradient(c + ivec2(1, 0)), f - vec2(1.0, 0.0));
  float n01 = dot(cloud_gradient(c + ivec2(0, 1)), f - vec2(0.0, 1.0));
  float n11 = dot(cloud_gradient(c + ivec2(1, 1)), f - vec2(1.0, 1.0));
  vec2 s = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  return mix(mix(n00, n10, s.x), mix(n01, n11, s.x), s.y);
}

float cloud_raw(vec2 p, float y, float footprint, bool table_only) {
  vec2 q = p + sky.rows[26].xy;
  float c = sky.rows[26].z, s = sky.rows[26].w, freq = sky.rows[24].z;
  vec2 n = vec2(c * q.x - s * q.y, c * q.y + s * q.x) * freq;
  int octaves = sky_cloud_octaves();
  float gain = sky.rows[28].w, amplitude = 0.5, sum = 0.0, f = freq * footprint;
  // The exact noise for the two coarsest octaves, the table for the rest:
  // two loops, so no octave pays for both (both sides of a choice run on a
  // software rasteriser). The footprint only grows, so an octave that
  // stops the first loop stops the second at its first octave as well.
  int exact = table_only ? 0 : min(octaves, 2);
  for (int i = 0; i < exact; ++i) {
    f *= 2.0;
    float a = 2.0 - f;
    if (a <= 0.0) break;
    sum += amplitude * min(1.0, a) * cloud_gradient_noise(n);
    amplitude *= gain;
    n = vec2(0.8 * n.x - 0.6 * n.y, 0.6 * n.x + 0.8 * n.y) * 2.0 + vec2(17.3, -9.1);
  }
  for (int i = exact; i < octaves; ++i) {
    f *= 2.0;
    float a = 2.0 - f;
    if (a <= 0.0) break;
    // 64 cells per table period: the table's texel centres are the noise's.
    sum += amplitude * min(1.0, a) * textureLod(cloud_noise, n / 64.0, 0.0).r;
    amplitude *= gain;
    n = vec2(0.8 * n.x - 0.6 * n.y, 0.6 * n.x + 0.8 * n.y) * 2.0 + vec2(17.3, -9.1);
  }
  return clamp(sum * 1.75 * sky.rows[28].z + 0.5, 0.0, 1.0);
}
#endif

float cloud_hg(float g, float mu) {
  float d = max(0.000001, 1.0 + g * g - 2.0 * g * mu);
  return (1.0 - g * g) / (12.566371 * d * sqrt(d));
}

// The sky `behind` seen along d with the layer in front of it.
vec3 sky_clouds_over(vec3 behind, vec3 d) {
  float view_r = sky.rows[25].x, layer_r = sky.rows[25].y, term = sky.rows[25].z, hc = sky.rows[25].w;
  float pixel = length(fwidth(d));
  if (d.y <= hc || sky_switch(term) <= 0.0) return behind;
  float e = max(0.0, view_r * view_r * d.y * d.y + term);
  float fr = sqrt(e) + view_r * d.y;
  float t = fr > 1e-12 ? term / fr : 0.0;
  vec3 s = normalize(sky.rows[14].xyz);
  float mu_v = (view_r * d.y + t) / layer_r;
  float cos_vs = dot(s, d);
  float mu_s = (view_r * s.y + t * cos_vs) / layer_r;
  float u = sqrt(clamp((d.y - hc) / max(0.000001, 1.0 - hc), 0.0, 1.0));
  vec3 view_t = cloud_table(0.0, u), front = cloud_table(1.0, u);
  vec3 h = t * d;
  float f0 = t * pixel / max(0.05, mu_v);
  float cover = cloud_remap(cloud_raw(h.xz, h.y, f0, false));
  if (cover <= 0.0) return behind;
  float density = sky.rows[24].x, thickness = sky.rows[24].y;
  float tau_v = thickness * density * cover;
  float tau = tau_v / max(0.02, mu_v);
  float alpha = (1.0 - exp(-tau)) * sky.rows[23].w;
  float k = 1.0 - 0.5 * min(1.0, 1.0 / max(0.000001, tau));
  float m_s = max(0.05, mu_s);
  float path = min(10.0 * thickness, thickness * k / m_s);
  int steps = sky_cloud_steps();
  float C = cover;
  if (steps > 0) {
    vec2 sh = s.xz;
    float shl = sky_switch(length(sh));
    sh = shl < 0.000001 ? vec2(1.0, 0.0) : sh / shl;
    float reach = sqrt(max(0.0, 1.0 - m_s * m_s)) * path;
    float min_fp = f0;
#ifndef SKY3D_CLOUD_MAP
    min_fp = max(min_fp, 0.25 / sky.rows[24].z);
#endif
    float n = float(steps);
    C = 0.0;
    for (int i = 0; i < steps; ++i) {
      float a = (float(i) + 0.5) / n;
      float w = float(2 * i + 1) / (n * n);
      float fp = max(w * reach, min_fp);
      C += cloud_remap(cloud_raw(h.xz + sh * (reach * a * a), h.y, fp, true)) * w;
    }
  }
  float tau_s = C * density * path;
  float S = 0.0;
  for (int j = 0; j < 3; ++j) {
    float a = pow(0.5, float(j));
    S += a * (0.3 * cloud_hg(-0.3 * a, cos_vs) + 0.7 * cloud_hg(0.8 * a, cos_vs)) * exp(-a * tau_s);
  }
  float x = mu_s * 0.5 + 0.5;
  vec3 E = sky.rows[21].rgb;
  vec3 sun = cloud_table(2.0, x) * E, above = cloud_table(3.0, x) * E, below = cloud_table(4.0, x) * E;
  float e1 = exp(-0.5 * tau_v * k), e2 = exp(-0.5 * tau_v * (1.0 - k));
  vec3 radiance = (0.5 * (below * e2 + above * e1) + S * sun) * sky.rows[27].rgb;
  return behind * (1.0 - alpha) + alpha * (view_t * radiance + front * behind);
}
