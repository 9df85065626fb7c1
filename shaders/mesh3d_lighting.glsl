// Lighting helpers of the 3D mesh fragment shaders; `draw` and `env` are
// the stage file's blocks. The per-draw block's switches are applied by
// arithmetic, not branches: a software rasterizer (lavapipe) specialises a
// shader on the first block's values used in branches and recompiles it for
// every draw whose values change.
#include "mesh3d_fade.glsl"
#include "mesh3d_features.glsl"

const float MESH3D_PI = 3.14159265;

// The forward light count the walk stops at. A clustered shader's walk of
// the forward rows (feature bit 28) ties it to the invocation, so lavapipe
// does not build a variant of the shader for each count it sees.
#ifdef MESH3D_CLUSTERED
#define MESH3D_FORWARD_COUNT int(env.head.x + float(gl_FragCoord.x < 0.0))
#else
#define MESH3D_FORWARD_COUNT int(env.head.x)
#endif

vec2 mesh3d_second_uv() {
  vec2 second = vec2(draw.uv2_row0.x * v_uv2.x + draw.uv2_row0.y * v_uv2.y + draw.uv2_row0.z,
                     draw.uv2_row1.x * v_uv2.x + draw.uv2_row1.y * v_uv2.y + draw.uv2_row1.z);
  return mix(v_uv, second, clamp(draw.uv2_row0.w, 0.0, 1.0));
}

// The base colour: albedo times the texture, times the vertex colour when
// the draw uses it; alpha-tested draws drop what is below the threshold.
vec4 mesh3d_base_color(vec4 texel) {
  vec4 base = draw.albedo * texel * mix(vec4(1.0), v_color, clamp(draw.surface.w, 0.0, 1.0));
  // Not alpha-tested: a threshold nothing is below.
  if (MESH3D_CUTOUT && base.a < mix(-1.0, draw.flags.z, clamp(draw.flags.y, 0.0, 1.0))) discard;
  return base;
}

vec3 mesh3d_shading_point() { return mesh3d_flat(v_flat_centre) ? v_flat_centre.xyz : v_position; }

// The geometric normal, facing the viewer on two-sided draws; flat shading
// takes the face's normal.
vec3 mesh3d_geometric_normal() {
  vec3 n;
  if (mesh3d_flat(v_flat_centre)) {
    n = normalize(cross(dFdx(v_position), dFdy(v_position)));
    if (dot(n, env.camera.xyz - v_position) < 0.0) n = -n;
    return n;
  }
  n = normalize(v_normal);
  return gl_FrontFacing ? n : -n;
}

// Tangent space from the screen derivatives (the vertex format has no tangents).
vec3 mesh3d_apply_normal_map(vec3 n, vec3 texel, vec2 uv) {
  vec3 t_n = texel * 2.0 - 1.0;
  t_n.xy *= draw.surface.x;
  vec3 dp1 = dFdx(v_position), dp2 = dFdy(v_position);
  vec2 duv1 = dFdx(uv), duv2 = dFdy(uv);
  vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
  vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
  vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
  float scale = max(dot(t, t), dot(b, b));
  if (scale <= 1e-20) return n;
  float inv = inversesqrt(scale);
  vec3 mapped = normalize(mat3(t * inv, b * inv, n) * t_n);
  return normalize(mix(n, mapped, step(1e-8, abs(draw.surface.x))));
}

// "rendering.shading_steps": a banded diffuse term.
float mesh3d_steps(float ndl) {
  float steps = env.head.y;
  if (steps < 1.0) return ndl;
  return floor(ndl * steps + 0.5) / steps;
}

// A light's cull mask (its fifth row's x) against the draw's render layers.
float mesh3d_mask_reaches(float light_mask) {
  uint layers = uint(draw.sun_color.w);
  return float((layers & uint(light_mask)) != 0u);
}

float mesh3d_light_reaches(int i) { return mesh3d_mask_reaches(env.lights[32 + i].x); }

// A normalised Blinn-Phong highlight; strength 0 gives none.
float mesh3d_highlight(vec3 n, vec3 l, vec3 v, float ndl) {
  if (!MESH3D_HIGHLIGHT) return 0.0;
  float ndh = max(dot(n, normalize(l + v)), 1e-4);
  return draw.surface.y * pow(ndh, max(draw.surface.z, 1e-4)) * ndl;
}

// How much the screen-space occlusion dims the direct light of this pixel
// (light_affect); mesh3d_screen_effects sets it before the lamps are summed:
// the omni and spot lamps take it here, the sun through its own factor.
float mesh3d_direct_occlusion = 1.0;

// A light's colour at the point and its direction (towards the light),
// from its first four rows (the forward rows and the clustered records
// share one layout).
vec3 mesh3d_light_rows(vec4 r0, vec4 r1, vec4 r2, vec4 r3, vec3 p, out vec3 l) {
  vec3 to_light = r0.xyz - p;
  float d = length(to_light);
  l = d > 1e-5 ? to_light / d : vec3(0.0, 1.0, 0.0);
  float x = d * r0.w;
  if (x >= 1.0) return vec3(0.0);
  float falloff = pow(1.0 - x, max(r1.w, 0.0001));
  if (mesh3d_spot_row(r3.y)) {
    float c = dot(-l, r2.xyz);
    if (c <= r2.w) return vec3(0.0);
    float t = clamp((c - r2.w) / max(1.0 - r2.w, 1e-4), 0.0, 1.0);
    falloff *= pow(t, 1.0 / max(r3.x, 1e-4));
  }
  return r1.rgb * falloff;
}

// The i-th forward light.
vec3 mesh3d_light(int i, vec3 p, out vec3 l) {
  return mesh3d_light_rows(env.lights[i], env.lights[8 + i], env.lights[16 + i], env.lights[24 + i], p, l) *
         mesh3d_direct_occlusion;
}

float mesh3d_fog_amount(vec3 p) {
  float mode = env.camera.w;
  if (mode < 0.5) return 0.0;
  float d = length(p - env.camera.xyz);
  float f;
  if (mode < 1.5) {
    float span = max(env.fog_depth.y - env.fog_depth.x, 1e-4);
    f = pow(clamp((d - env.fog_depth.x) / span, 0.0, 1.0), env.fog_depth.z > 0.0 ? env.fog_depth.z : 1.0);
  } else {
    f = 1.0 - exp(-env.fog_color.w * d);
  }
  if (env.fog_height.y > 0.0) f = max(f, clamp((env.fog_height.x - p.y) * env.fog_height.y, 0.0, 1.0));
  return clamp(f, 0.0, 1.0) * (1.0 - clamp(draw.extra.x, 0.0, 1.0));
}

// Aerial perspective: the atmosphere between the camera and the point
// (rows from byte 4688 of the environment block: Rayleigh and Mie
// coefficients already times the distance scale, the sun and the multiple
// scattering reaching the camera, its altitude, the sun direction). The
// medium is taken at the segment's middle height; ozone is left out over
// such short paths. Without an atmosphere row 3's w is 0.
#define MESH3D_ATMOSPHERE_ROW 237
vec3 mesh3d_aerial(vec3 rgb, vec3 p) {
  vec4 ms = env.rest[MESH3D_ATMOSPHERE_ROW + 3];
  if (ms.w < 0.5) return rgb;
  vec4 air = env.rest[MESH3D_ATMOSPHERE_ROW], haze = env.rest[MESH3D_ATMOSPHERE_ROW + 1];
  vec4 sun = env.rest[MESH3D_ATMOSPHERE_ROW + 2];
  vec3 to_p = p - env.camera.xyz;
  float metres = length(to_p);
  if (metres <= 0.0) return rgb;
  float km = metres * 0.001;
  float h = max(0.0, sun.w + 0.0005 * to_p.y);
  float d_r = exp(-h * air.w), d_m = exp(-h * haze.z);
  vec3 rayleigh = air.rgb * d_r;
  float mie = haze.x * d_m;
  vec3 extinction = rayleigh + vec3(haze.y * d_m);
  float mu = dot(to_p / metres, env.rest[MESH3D_ATMOSPHERE_ROW + 4].xyz);
  float g = haze.w, g2 = g * g;
  float p_r = 3.0 * (1.0 + mu * mu) / 50.265484;
  float p_m = 3.0 * (1.0 - g2) * (1.0 + mu * mu) /
              (25.132742 * (2.0 + g2) * pow(max(1e-6, 1.0 + g2 - 2.0 * g * mu), 1.5));
  vec3 scatter = (rayleigh * p_r + mie * p_m) * sun.rgb + (rayleigh + mie) * ms.rgb;
  vec3 t = exp(-extinction * km);
  // Clear air (zero extinction) scatters linearly with the distance.
  vec3 span = mix(vec3(km), (1.0 - t) / max(extinction, vec3(1e-9)), greaterThan(extinction, vec3(1e-9)));
  return rgb * t + scatter * span;
}

// The colour as the draw's blend code wants it: multiply and screen take
// the colour weighted by alpha (their blend factors have no alpha term).
vec4 mesh3d_output(vec3 rgb, float alpha) {
  return vec4(rgb * mix(1.0, alpha, step(2.5, draw.flags.w)), alpha);
}

#ifdef MESH3D_MOTION
vec4 mesh3d_motion() {
  vec2 now = v_clip.xy / max(abs(v_clip.w), 1e-6);
  vec2 before = v_previous_clip.xy / max(abs(v_previous_clip.w), 1e-6);
  // Blue carries the depth: under MSAA the depth-reading effects read it here.
  return vec4((now - before) * 0.5, gl_FragCoord.z, 1.0);
}
#endif

// The environment rows of the screen-space effects: occlusion result
// present, light_affect, ao_channel_affect, reflection result present; then
// 1 / render width and height.
#define MESH3D_SSFX_ROW 235

// The screen-space occlusion at this pixel for a draw that receives it: x
// the ambient factor, y the factor of the direct light (light_affect), z the
// sun's contact shadow. The stand-in bound without a result is white, and a
// draw outside the prepass reads 1 throughout.
vec3 mesh3d_screen_effects() {
  vec4 row = env.rest[MESH3D_SSFX_ROW];
  vec2 inv = env.rest[MESH3D_SSFX_ROW + 1].xy;
  vec4 r = texture(occlusion_result, gl_FragCoord.xy * inv);
  float receives = clamp(draw.extra.y, 0.0, 1.0) * clamp(row.x, 0.0, 1.0);
  float ao = mix(1.0, r.r, receives);
  mesh3d_direct_occlusion = mix(1.0, ao, clamp(row.y, 0.0, 1.0));
  return vec3(ao, mesh3d_direct_occlusion, mix(1.0, r.g, receives));
}

// The ambient occlusion of a material's own occlusion with the screen-space
// term: ao_channel_affect 0 takes the darker of the two, 1 their product.
float mesh3d_combined_occlusion(float material, float screen) {
  return mix(min(material, screen), material * screen, clamp(env.rest[MESH3D_SSFX_ROW].z, 0.0, 1.0));
}
