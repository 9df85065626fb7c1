// The layered terrain shader: up to four surface layers from two texture
// arrays, weighted by the splat map and each layer's slope, height and noise
// masks, blended by the layers' heights, with hex anti-tiling, triplanar
// sides on steep slopes and macro variation; then the decals that reach the
// point, and the sun, the sky and the lamps (the eight forward ones, or the
// point's cluster list). Switches on the blocks are selects, not branches: a
// software rasterizer recompiles a shader for every change of a branched-on
// uniform value.
#include "mesh3d_lighting.glsl"
#include "mesh3d_sky.glsl"
#include "mesh3d_shadows.glsl"
#ifdef MESH3D_CLUSTERED
#include "mesh3d_clusters.glsl"
#endif
#include "mesh3d_decals.glsl"
#include "mesh3d_volumetric_fog.glsl"
#include "mesh3d_brdf.glsl"
#include "mesh3d_noise.glsl"

// The terrain's variant bits (shader_features_3d.h): the layers walked, and
// the optional paths. Each cleared bit drops work the terrain's values
// would zero out, so both sides draw the same picture; the default keeps
// all four layers and every path.
const int TERRAIN_LAYERS = 1 + int((MESH3D_FEATURES >> 16u) & 1u) + int((MESH3D_FEATURES >> 17u) & 1u) +
                           int((MESH3D_FEATURES >> 18u) & 1u);
const bool TERRAIN_HEX = (MESH3D_FEATURES & 0x80000u) != 0u;
const bool TERRAIN_TRIPLANAR = (MESH3D_FEATURES & 0x100000u) != 0u;
const bool TERRAIN_NOISE = (MESH3D_FEATURES & 0x200000u) != 0u;
const bool TERRAIN_MACRO = (MESH3D_FEATURES & 0x400000u) != 0u;

// Hex anti-tiling: three samples of the layer from the corners of the hex
// cell around uv, each with its own offset, blended by closeness. With
// anti-tiling off (`hex` 0) the weights collapse onto one plain sample.
// The offsets jump from one cell to the next, so the samples take the
// gradients of the continuous uv: the jump's own derivative would pick the
// coarsest mip along every cell edge (a grid of light seams).
struct TerrainHex { vec2 uv[3]; vec3 w; vec2 dx; vec2 dy; };

TerrainHex terrain_hex(vec2 uv, float hex) {
  if (!TERRAIN_HEX) {
    TerrainHex plain;
    plain.dx = dFdx(uv);
    plain.dy = dFdy(uv);
    plain.uv[0] = uv;
    plain.uv[1] = uv;
    plain.uv[2] = uv;
    plain.w = vec3(1.0, 0.0, 0.0);
    return plain;
  }
  const mat2 skew = mat2(1.0, 0.0, -0.57735027, 1.15470054);
  vec2 s = skew * (uv * 3.4641016);
  vec2 base = floor(s);
  vec3 t = vec3(fract(s), 0.0);
  t.z = 1.0 - t.x - t.y;
  vec2 v1, v2, v3;
  vec3 w;
  if (t.z > 0.0) {
    w = vec3(t.z, t.y, t.x);
    v1 = base; v2 = base + vec2(0.0, 1.0); v3 = base + vec2(1.0, 0.0);
  } else {
    w = vec3(-t.z, 1.0 - t.y, 1.0 - t.x);
    v1 = base + vec2(1.0, 1.0); v2 = base + vec2(1.0, 0.0); v3 = base + vec2(0.0, 1.0);
  }
  w = pow(max(w, vec3(0.0)), vec3(7.0));
  w /= max(w.x + w.y + w.z, 1e-6);
  TerrainHex h;
  h.dx = dFdx(uv);
  h.dy = dFdy(uv);
  h.uv[0] = uv + vec2(mesh3d_hash(v1), mesh3d_hash(v1 + 17.0)) * hex;
  h.uv[1] = uv + vec2(mesh3d_hash(v2), mesh3d_hash(v2 + 17.0)) * hex;
  h.uv[2] = uv + vec2(mesh3d_hash(v3), mesh3d_hash(v3 + 17.0)) * hex;
  h.w = mix(vec3(1.0, 0.0, 0.0), w, hex);
  return h;
}

vec4 terrain_sample(sampler2DArray t, TerrainHex h, float layer) {
  // Without anti-tiling the weights are (1, 0, 0) and the first corner is uv.
  if (!TERRAIN_HEX) return textureGrad(t, vec3(h.uv[0], layer), h.dx, h.dy);
  return textureGrad(t, vec3(h.uv[0], layer), h.dx, h.dy) * h.w.x +
         textureGrad(t, vec3(h.uv[1], layer), h.dx, h.dy) * h.w.y +
         textureGrad(t, vec3(h.uv[2], layer), h.dx, h.dy) * h.w.z;
}

// A mask that is 1 inside [lo, hi] and fades to 0 over `fade` outside it.
float terrain_band(float x, float lo, float hi, float fade) {
  float f = max(fade, 1e-4);
  return clamp((x - lo) / f + 1.0, 0.0, 1.0) * clamp((hi - x) / f + 1.0, 0.0, 1.0);
}

void main() {
  vec4 h0 = pbr.layer_rows[0];  // layer count, height blend, hex, macro variation
  vec4 h1 = pbr.layer_rows[1];  // triplanar start, end, on, 1 / macro scale
  vec4 h2 = pbr.layer_rows[2];  // 1 / terrain width, 1 / depth, splat size
  vec3 p = mesh3d_shading_point();
  vec3 geo = mesh3d_geometric_normal();
  // Terrain-local position through the world-to-object rows.
  vec3 q = vec3(dot(pbr.surface_input[2].xyz, p) + pbr.surface_input[2].w,
                dot(pbr.surface_input[3].xyz, p) + pbr.surface_input[3].w,
                dot(pbr.surface_input[4].xyz, p) + pbr.surface_input[4].w);
  float slope = degrees(acos(clamp(geo.y, -1.0, 1.0)));
  vec4 splat = texture(splat_map, v_uv2);
  splat = h2.z > 0.0 ? splat : vec4(1.0, 0.0, 0.0, 0.0);
  float side = h1.z * smoothstep(h1.x, max(h1.y, h1.x + 1e-3), slope);

  float weights[4] = float[4](0.0, 0.0, 0.0, 0.0);
  float total = 0.0;
  for (int i = 0; i < TERRAIN_LAYERS; ++i) {
    vec4 slope_row = pbr.layer_rows[11 + i];
    vec4 height_row = pbr.layer_rows[15 + i];
    vec4 noise_row = pbr.layer_rows[19 + i];
    float mask = terrain_band(slope, slope_row.x, slope_row.y, slope_row.z) *
                 terrain_band(q.y, height_row.x, height_row.y, height_row.z);
    if (TERRAIN_NOISE) {
      float noise = mesh3d_value_noise(q.xz * noise_row.x);
      mask *= noise_row.x > 0.0 ? smoothstep(1.0 - height_row.w - 0.1, 1.0 - height_row.w + 0.1, noise) : 1.0;
    }
    mask = slope_row.w > 0.5 ? mask : 1.0;
    float w = splat[i] * mask * (float(i) < h0.x ? 1.0 : 0.0);
    weights[i] = w;
    total += w;
  }
  // Nothing left: the base layer.
  weights[0] = total > 1e-4 ? weights[0] : 1.0;

  vec3 albedo = vec3(0.0);
  vec3 tn = vec3(0.0);
  float rough = 0.0, ao = 0.0, sum = 0.0;
  float peak = -1e9;
  vec4 samples_a[4];
  vec4 samples_n[4];
  for (int i = 0; i < TERRAIN_LAYERS; ++i) {
    samples_a[i] = vec4(1.0, 1.0, 1.0, 0.5);
    samples_n[i] = vec4(0.5, 0.5, 1.0, 1.0);
    if (weights[i] <= 1e-4) continue;
    vec4 uvn = pbr.layer_rows[7 + i];
    TerrainHex top = terrain_hex(v_uv2 * uvn.xy, h0.z);
    vec4 a = terrain_sample(layer_albedo_height, top, float(i));
    vec4 n = terrain_sample(layer_normal_roughness_ao, top, float(i));
    // Steep sides take the projections across both horizontal axes, blended
    // by how squarely the slope faces each: a hard switch between them would
    // draw a seam where a cliff turns.
    samples_a[i] = a;
    samples_n[i] = n;
    if (TERRAIN_TRIPLANAR) {
      vec2 bx = pow(vec2(abs(geo.x), abs(geo.z)), vec2(4.0));
      bx /= max(bx.x + bx.y, 1e-6);
      vec3 side_x = vec3(q.zy * h2.xy * uvn.xy, float(i));
      vec3 side_z = vec3(q.xy * h2.xy * uvn.xy, float(i));
      vec4 as = texture(layer_albedo_height, side_x) * bx.x + texture(layer_albedo_height, side_z) * bx.y;
      vec4 ns = texture(layer_normal_roughness_ao, side_x) * bx.x + texture(layer_normal_roughness_ao, side_z) * bx.y;
      samples_a[i] = mix(a, as, side);
      samples_n[i] = mix(n, ns, side);
    }
    peak = max(peak, weights[i] + samples_a[i].a * h0.y);
  }
  // Height blend: the taller layer shows through near a transition.
  for (int i = 0; i < TERRAIN_LAYERS; ++i) {
    float w = weights[i] <= 1e-4 ? 0.0 : max(weights[i] + samples_a[i].a * h0.y - peak + max(h0.y, 1e-3), 0.0);
    vec4 row = pbr.layer_rows[3 + i];
    vec4 uvn = pbr.layer_rows[7 + i];
    albedo += w * samples_a[i].rgb * row.rgb;
    vec2 nxy = (samples_n[i].xy * 2.0 - 1.0) * uvn.z;
    tn += w * vec3(nxy.x, 0.0, nxy.y);
    rough += w * row.w * samples_n[i].z;
    ao += w * mix(1.0, samples_n[i].w, uvn.w);
    sum += w;
  }
  float inv = 1.0 / max(sum, 1e-6);
  albedo *= inv;
  rough *= inv;
  ao = sum > 0.0 ? ao * inv : 1.0;
  vec3 n = normalize(geo + tn * inv);
  if (TERRAIN_MACRO) {
    float macro = mesh3d_value_noise(q.xz * h1.w) * 0.5 + mesh3d_value_noise(q.xz * h1.w * 4.0) * 0.5;
    albedo *= mix(1.0, 0.75 + 0.5 * macro, clamp(h0.w, 0.0, 1.0));
  }

  vec4 base = mesh3d_base_color(vec4(albedo, 1.0));
  vec3 emission = pbr.emission.rgb * texture(emission_texture, v_uv).rgb;
  vec3 v = normalize(env.camera.xyz - p);
  float roughness = clamp(pbr.material.y * rough, 0.0, 1.0);
#ifdef MESH3D_CLUSTERED
  uint list = mesh3d_cluster_base(v_position);
#else
  uint list = 0u;
#endif
  // Decals paint over the blended layers, before wetness darkens them.
  Mesh3dDecalSurface painted = Mesh3dDecalSurface(base.rgb, emission, n, vec3(ao, roughness, 0.0));
  if (MESH3D_DECALS) mesh3d_decals(mesh3d_decal_point(v_position, geo), list, painted);
  base.rgb = painted.albedo;
  emission = painted.emission;
  n = painted.normal;
  ao = painted.orm.x;
  roughness = painted.orm.y;
  float metallic = painted.orm.z;  // the layers are dielectric; a decal may paint metal over them
  float wet = pbr.material.w;
  roughness = mix(roughness, min(roughness, 0.25), wet);
  base.rgb *= 1.0 - 0.5 * wet;
  float a = max(roughness * roughness, 0.002);
  vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
  vec3 rgb = base.rgb + emission;
  if (MESH3D_LIT) {
    vec3 lit = mesh3d_sky_ambient(n, v, base.rgb, metallic, roughness, f0, draw.ambient.rgb) * ao;
    vec3 sun_l = normalize(draw.sun_direction.xyz);
    float sun_ndl = max(dot(n, sun_l), 0.0);
    vec3 sun = draw.sun_color.rgb;
    if (sun_ndl > 0.0) sun *= mesh3d_sun_shadow(p, n, sun_l);
    lit += sun * mesh3d_brdf(n, v, sun_l, base.rgb, metallic, a, f0, sun_ndl);
#ifdef MESH3D_CLUSTERED
    // A set for a draw the forward rows light walks them instead of its cluster.
    if (MESH3D_CLUSTER_LIGHTS) {
      uint listed = mesh3d_cluster_light_count(list);
      for (uint k = 0u; k < listed; ++k) {
        vec3 l;
        vec3 c = mesh3d_cluster_light(cluster_grid.cluster_data[list + 1u + k], p, n, l);
        lit += c * mesh3d_brdf(n, v, l, base.rgb, metallic, a, f0, max(dot(n, l), 0.0));
      }
    } else
#endif
    {
      int count = MESH3D_FORWARD_COUNT;
      for (int i = 0; i < MESH3D_LAMP_LIMIT; ++i) {
        if (i >= count) break;
        vec3 l;
        vec3 c = mesh3d_forward_lamp(i, p, n, l);
        lit += c * mesh3d_brdf(n, v, l, base.rgb, metallic, a, f0, max(dot(n, l), 0.0));
      }
    }
    rgb = mix(lit, base.rgb, clamp(draw.flags.x, 0.0, 1.0)) + emission;
  }
  if (MESH3D_FOG) rgb = mesh3d_fogged(rgb, v_position);
  out_color = mesh3d_output(rgb, base.a);
}
