// The baked probes as a lit surface reads them. The ProbeGI block (env.rest
// 247-250) gives indirect diffuse light: the eight probes around a biased
// point, trilinear, wrap-shaded and weighted by their Chebyshev visibility
// (left out by a CPU device's cheaper variant, feature bit 12),
// blended with the environment by how far inside the grid the point is.
// The reflection block (env.rest 251-306) gives up to eight boxes of
// prefiltered radiance. Both blocks are zero without a published bake, and
// a zero block reads as no coverage and no box.
// Needs sky3d_common.glsl, env and probe_atlas.

vec2 mesh3d_probe_uv(float index, vec3 d, float tile, float interior, float row_offset) {
  vec4 atlas = env.rest[250];  // columns, distance row, 1 / width, 1 / height
  float columns = max(atlas.x, 1.0);
  float row = floor((index + 0.5) / columns);
  float column = index - row * columns;
  vec2 o = sky_octahedral_uv(d);
  return vec2((column * tile + 1.0 + o.x * interior) * atlas.z,
              (row * tile + row_offset + 1.0 + o.y * interior) * atlas.w);
}

// 1 between the outermost probes, falling to 0 one spacing beyond them.
float mesh3d_probe_coverage(vec3 p) {
  vec3 origin = env.rest[247].xyz;
  vec3 spacing = max(env.rest[248].xyz, vec3(1e-6));
  vec3 counts = env.rest[249].xyz;
  vec3 d = max(p - (origin + (counts - 1.0) * spacing), origin - p) / spacing;
  float coverage = clamp(1.0 - max(0.0, max(d.x, max(d.y, d.z))), 0.0, 1.0);
  return coverage * step(0.5, min(counts.x, min(counts.y, counts.z)));
}

vec3 mesh3d_probe_irradiance(vec3 p, vec3 n, vec3 v) {
  vec3 origin = env.rest[247].xyz;
  float max_distance = env.rest[247].w;
  vec3 spacing = max(env.rest[248].xyz, vec3(1e-6));
  float bias = env.rest[248].w;
  vec3 counts = env.rest[249].xyz;
  float distance_row = env.rest[250].y;
  vec3 b = p + (0.2 * n + 0.8 * v) * bias;
  vec3 t = (b - origin) / spacing;
  vec3 base = min(max(floor(t), vec3(0.0)), counts - 2.0);
  vec3 alpha = clamp(t - base, 0.0, 1.0);
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec3 bits = vec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
    vec3 cell = base + bits;
    float index = cell.x + (cell.y + cell.z * counts.y) * counts.x;
    vec3 q = origin + cell * spacing;
    vec3 to_probe = q - p;
    float lq = length(to_probe);
    vec3 dir = lq > 0.0 ? to_probe / lq : vec3(0.0);
    float wrap = (dot(dir, n) + 1.0) * 0.5;
    wrap = wrap * wrap + 0.2;
    vec3 tri = max(vec3(0.001), mix(1.0 - alpha, alpha, bits));
    float visibility = 1.0;
    if (MESH3D_PROBE_VISIBILITY) {
      vec3 r = b - q;
      float delta = length(r);
      vec3 rd = delta > 0.0 ? r / delta : vec3(0.0, 1.0, 0.0);
      vec2 moments = textureLod(probe_atlas, mesh3d_probe_uv(index, rd, 18.0, 16.0, distance_row), 0.0).rg *
                     vec2(max_distance, max_distance * max_distance);
      if (delta > moments.x) {
        float variance = abs(moments.x * moments.x - moments.y);
        float dd = delta - moments.x;
        float c = variance / max(dd * dd + variance, 1e-12);
        visibility = max(0.0, c * c * c);
      }
    }
    float w = max(1e-6, wrap * max(visibility, 0.05));
    if (w < 0.2) w = w * w * w / 0.04;
    w *= tri.x * tri.y * tri.z;
    vec3 e = textureLod(probe_atlas, mesh3d_probe_uv(index, n, 10.0, 8.0, 0.0), 0.0).rgb;
    sum += w * sqrt(max(e, vec3(0.0)));
    total += w;
  }
  vec3 mean = total > 0.0 ? sum / total : vec3(0.0);
  return mean * mean * env.rest[249].w;
}

// The environment's irradiance with the probes' blended in by coverage.
vec3 mesh3d_probe_diffuse(vec3 p, vec3 n, vec3 v, vec3 environment) {
  // A set built for a draw the grid's coverage misses has no look-up.
  if (!MESH3D_PROBE_GRID) return environment;
  float coverage = mesh3d_probe_coverage(p);
  if (coverage <= 0.0) return environment;
  return mix(environment, mesh3d_probe_irradiance(p, n, v), coverage);
}

float mesh3d_box_fade(vec3 l, vec3 h, float blend) {
  if (blend <= 0.0) return 1.0;
  vec3 m = min(h, vec3(blend));
  vec3 f = clamp(1.0 - (abs(l) - h + m) / max(m, vec3(1e-6)), 0.0, 1.0);
  float k = f.x * f.y * f.z;
  return k * k;
}

vec3 mesh3d_box_project(vec3 l, vec3 d, vec3 h, vec3 offset) {
  d = normalize(d);
  vec3 bound = mix(-h, h, step(0.0, d));
  vec3 safe = mix(vec3(1e-30), d, greaterThan(abs(d), vec3(0.0)));
  vec3 t = mix(vec3(1e30), (bound - l) / safe, greaterThan(abs(d), vec3(0.0)));
  float tmin = min(min(t.x, t.y), min(t.z, 1e30));
  return l + d * tmin - offset;
}

// Sums the boxes around p in direction d; `total` returns their weight.
vec3 mesh3d_probe_reflection(vec3 p, vec3 d, float roughness, out float total) {
  total = 0.0;
  vec3 sum = vec3(0.0);
  // A set built for a draw no box meets has no walk.
  if (!MESH3D_PROBE_BOXES) return sum;
  float count = floor(env.rest[251].x + 0.5);
  float level = clamp(roughness, 0.0, 1.0) * env.rest[251].y;
  int l0 = int(floor(level));
  int l1 = min(6, l0 + 1);
  vec4 r0 = env.rest[252 + clamp(l0, 0, 6)];
  vec4 r1 = env.rest[252 + l1];
  for (int k = 0; k < 8; ++k) {
    int at = 259 + 6 * k;
    vec4 x = env.rest[at], y = env.rest[at + 1], z = env.rest[at + 2];
    vec4 half_blend = env.rest[at + 3];
    vec4 offset = env.rest[at + 4];
    vec4 tile = env.rest[at + 5];
    vec3 l = vec3(dot(x.xyz, p) + x.w, dot(y.xyz, p) + y.w, dot(z.xyz, p) + z.w);
    if (float(k) >= count || total >= 1.0 || any(greaterThan(abs(l), half_blend.xyz))) continue;
    float fade = mesh3d_box_fade(l, half_blend.xyz, half_blend.w);
    vec3 dir = d;
    if (tile.z > 0.5) {
      vec3 local = mesh3d_box_project(l, vec3(dot(x.xyz, d), dot(y.xyz, d), dot(z.xyz, d)), half_blend.xyz,
                                      offset.xyz);
      dir = x.xyz * local.x + y.xyz * local.y + z.xyz * local.z;
    }
    float w = max(fade - total, 0.0);
    vec2 o = sky_octahedral_uv(dir);
    vec3 a = textureLod(probe_atlas, vec2(o.x * r0.z + r0.x + tile.x, r0.y + tile.y + o.y * r0.w), 0.0).rgb;
    vec3 b = textureLod(probe_atlas, vec2(o.x * r1.z + r1.x + tile.x, r1.y + tile.y + o.y * r1.w), 0.0).rgb;
    sum += mix(a, b, level - float(l0)) * offset.w * w;
    total += w;
  }
  return sum;
}
