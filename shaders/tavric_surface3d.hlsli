// Tavric 3D surface shaders in HLSL. A project shader
// <project>/shaders/<name>.frag.hlsl defines
//
//   void surface(SurfaceInput i, inout Surface s)
//
// and, to move the vertices of the plain meshes that use it, also
//
//   #define TAVRIC_VERTEX_HOOK 1        (before including this file)
//   void vertex(inout VertexInput v)
//
// then includes this file. `s` arrives filled with the material's own
// values (albedo, alpha, normal, metallic, roughness, emission, occlusion);
// surface() changes what it wants and the engine lights the result.
// vertex() edits the object-space vertex; it runs in the colour, prepass,
// motion and shadow passes alike, with the frame time and the material's
// sixteen surface parameters.
//
// One source gives every variant (glslc -x hlsl, see the README):
//   fragment:  (nothing), -DTAVRIC_CLUSTERED, -DTAVRIC_MOTION, both
// (-DTAVRIC_CLUSTERED lights from the frame's clustered light lists instead
// of the eight forward lights)
//   vertex():  -DTAVRIC_VERTEX, with -DTAVRIC_MOTION or -DTAVRIC_SHADOW
//
// The per-draw blocks keep their switches out of branches: a software
// rasteriser specialises a shader on the uniform values it branches on.

static const float TAVRIC_PI = 3.14159265;

struct VertexInput {
  float3 position;   // object space
  float3 normal;     // object space
  float2 uv;
  float4 color;
  float time;        // seconds (the previous frame's time for the motion target's previous pose)
  float4 params[4];  // the material's sixteen surface parameters
};

struct SurfaceInput {
  float3 position;        // world position relative to the render origin (the camera)
  float3 world_position;  // absolute world position
  float3 normal;          // world normal, facing the viewer
  float3 view;            // unit vector towards the camera
  float2 uv;
  float2 uv2;
  float4 color;           // vertex colour
  float time;             // seconds
  float4 params[4];       // the material's sixteen surface parameters
};

struct Surface {
  float3 albedo;
  float alpha;
  float3 normal;  // world space, unit length
  float metallic;
  float roughness;
  float3 emission;
  float occlusion;  // 1 = unoccluded
};

#ifdef TAVRIC_VERTEX_HOOK
void vertex(inout VertexInput v);
#endif

#if defined(TAVRIC_VERTEX)
// ---- vertex variants -------------------------------------------------------

struct DrawVertex {
  float4x4 mvp;
  float4 normal_rows[3];
  float4 uv_row0;
  float4 uv_row1;
};
struct ObjectVertex {
  float4x4 model;
  float4 flat_centre;
  float4 sway_clip;
  float4 sway_world;
  float4 sway_params;
};
struct ShadowVertex {
  float4x4 clip_from_object;
  float4 uv_row0;
  float4 uv_row1;
  float4 sway_clip;
  float4 sway_params;
};
struct MotionVertex {
  float4x4 previous_mvp;
  float4 jitter;
  float4 previous_sway_clip;
};
// The hook block (vertex uniform slot 3).
struct HookVertex {
  float4x4 view_projection;           // takes origin-relative positions to clip space
  float4x4 previous_view_projection;
  float4x4 model;                     // origin made relative to the render origin
  float4x4 previous_model;
  float4 times;                       // current, previous
  float4 params[4];
  float4 origin_high;
  float4 origin_low;
};

#ifdef TAVRIC_SHADOW
[[vk::binding(0, 1)]] ConstantBuffer<ShadowVertex> tavric_shadow;
#else
[[vk::binding(0, 1)]] ConstantBuffer<DrawVertex> tavric_draw;
[[vk::binding(1, 1)]] ConstantBuffer<ObjectVertex> tavric_object;
#endif
#ifdef TAVRIC_MOTION
[[vk::binding(2, 1)]] ConstantBuffer<MotionVertex> tavric_motion;
#endif
[[vk::binding(3, 1)]] ConstantBuffer<HookVertex> tavric_hook;

struct TavricVertexIn {
  [[vk::location(0)]] float3 position : POSITION;
  [[vk::location(1)]] float3 normal : NORMAL;
  [[vk::location(2)]] float2 uv : TEXCOORD0;
  [[vk::location(3)]] float4 color : COLOR0;
};

#ifdef TAVRIC_SHADOW
struct TavricVertexOut {
  float4 clip : SV_Position;
  [[vk::location(0)]] float2 uv : TEXCOORD0;
  [[vk::location(1)]] float2 uv2 : TEXCOORD1;
  [[vk::location(2)]] float alpha : TEXCOORD2;
};
#else
struct TavricVertexOut {
  float4 clip : SV_Position;
  [[vk::location(0)]] float3 position : TEXCOORD0;
  [[vk::location(1)]] float3 normal : TEXCOORD1;
  [[vk::location(2)]] float2 uv : TEXCOORD2;
  [[vk::location(3)]] float4 color : COLOR0;
  [[vk::location(4)]] float2 uv2 : TEXCOORD3;
  [[vk::location(5)]] nointerpolation float4 flat_centre : TEXCOORD4;
#ifdef TAVRIC_MOTION
  [[vk::location(6)]] float4 now_clip : TEXCOORD5;
  [[vk::location(7)]] float4 previous_clip : TEXCOORD6;
#endif
};
#endif

VertexInput tavric_vertex_input(TavricVertexIn i, float time) {
  VertexInput v;
  v.position = i.position;
  v.normal = i.normal;
  v.uv = i.uv;
  v.color = i.color;
  v.time = time;
  v.params = tavric_hook.params;
#ifdef TAVRIC_VERTEX_HOOK
  vertex(v);
#endif
  return v;
}

float2 tavric_uv(float4 row0, float4 row1, float2 uv) {
  return float2(row0.x * uv.x + row0.y * uv.y + row0.z, row1.x * uv.x + row1.y * uv.y + row1.z);
}

TavricVertexOut main(TavricVertexIn i) {
  TavricVertexOut o;
  VertexInput v = tavric_vertex_input(i, tavric_hook.times.x);
  float4 world = mul(tavric_hook.model, float4(v.position, 1.0));
  // The hook block's view-projection is the pass's own (the colour pass's
  // with its TAA jitter, or the shadow view's).
  o.clip = mul(tavric_hook.view_projection, world);
#ifdef TAVRIC_SHADOW
  o.uv = tavric_uv(tavric_shadow.uv_row0, tavric_shadow.uv_row1, v.uv);
  o.uv2 = v.uv + float2(tavric_shadow.uv_row0.w, tavric_shadow.uv_row1.w);
  o.alpha = v.color.a;
#else
  o.position = world.xyz;
  o.normal = float3(dot(tavric_draw.normal_rows[0].xyz, v.normal), dot(tavric_draw.normal_rows[1].xyz, v.normal),
                    dot(tavric_draw.normal_rows[2].xyz, v.normal));
  o.uv = tavric_uv(tavric_draw.uv_row0, tavric_draw.uv_row1, v.uv);
  o.uv2 = v.uv + float2(tavric_draw.uv_row0.w, tavric_draw.uv_row1.w);
  o.color = v.color;
  o.flat_centre = tavric_object.flat_centre;
#ifdef TAVRIC_MOTION
  // The jitter moves the picture, not the scene: it is no motion.
  o.now_clip = o.clip - float4(tavric_motion.jitter.xy * o.clip.w, 0.0, 0.0);
  VertexInput before = tavric_vertex_input(i, tavric_hook.times.y);
  o.previous_clip = mul(tavric_hook.previous_view_projection,
                        mul(tavric_hook.previous_model, float4(before.position, 1.0)));
#endif
#endif
  return o;
}

#else
// ---- fragment variants -------------------------------------------------------

struct DrawFragment {
  float4 albedo;
  float4 ambient;
  float4 sun_direction;
  float4 sun_color;
  float4 flags;      // unshaded, alpha test, threshold, blend code
  float4 uv2_row0;
  float4 uv2_row1;
  float4 surface;    // normal scale, specular strength, sharpness, vertex coloured
  float4 extra;      // fog disabled, screen effects, dither x, dither y
};
struct EnvironmentFragment {
  float4 head;       // light count, shading steps, cascade 0 valid, shadow blur
  float4 camera;     // camera position minus origin, fog mode
  float4 forward;
  float4 fog_color;
  float4 fog_depth;
  float4 fog_height;
  float4 origin_high;
  float4 origin_low;
  float4x4 cascade0;
  float4 cascade0_rows[4];
  float4 lights[40];  // row k of light i at 8 k + i
#ifdef TAVRIC_CLUSTERED
  float4 rest[399];   // shadow, effect, probe and decal rows, then the cluster rows
#else
  float4 rest[393];   // shadow, effect, probe and decal rows
#endif
};
struct PbrFragment {
  float4 material;   // metallic, roughness, occlusion strength, wetness
  float4 emission;   // rgb, frame time
  float4 surface_input[9];  // viewport, constants, inverse model rows, then the sixteen parameters
  float4 backlight;
};

[[vk::binding(0, 2)]] Texture2D tavric_albedo_texture;
[[vk::binding(1, 2)]] Texture2D tavric_sun_shadow_map;
[[vk::binding(7, 2)]] Texture2D tavric_shadow_atlas;
[[vk::binding(2, 2)]] Texture2D tavric_normal_texture;
[[vk::binding(3, 2)]] Texture2D tavric_metallic_roughness_texture;
[[vk::binding(4, 2)]] Texture2D tavric_emission_texture;
[[vk::binding(5, 2)]] Texture2D tavric_occlusion_texture;
// The frame's screen-space occlusion result (r ambient occlusion, g the
// sun's contact shadow), in the slot the engine's PBR shaders read it from;
// white when the frame has none.
[[vk::binding(8, 2)]] Texture2D tavric_occlusion_result;
SamplerState tavric_sampler;
SamplerComparisonState tavric_compare;
#ifdef TAVRIC_CLUSTERED
// The clustered light lists, behind the thirteen samplers: the light records
// (five rows a light) and per cluster its light count and light indices.
[[vk::binding(13, 2)]] StructuredBuffer<float4> tavric_cluster_lights;
[[vk::binding(14, 2)]] StructuredBuffer<uint> tavric_cluster_grid;
#endif
[[vk::binding(0, 3)]] ConstantBuffer<DrawFragment> tavric_draw;
[[vk::binding(1, 3)]] ConstantBuffer<EnvironmentFragment> tavric_env;
[[vk::binding(2, 3)]] ConstantBuffer<PbrFragment> tavric_pbr;

struct TavricFragmentIn {
  float4 frag_coord : SV_Position;
  bool front_facing : SV_IsFrontFace;
  [[vk::location(0)]] float3 position : TEXCOORD0;
  [[vk::location(1)]] float3 normal : TEXCOORD1;
  [[vk::location(2)]] float2 uv : TEXCOORD2;
  [[vk::location(3)]] float4 color : COLOR0;
  [[vk::location(4)]] float2 uv2 : TEXCOORD3;
  [[vk::location(5)]] nointerpolation float4 flat_centre : TEXCOORD4;
#ifdef TAVRIC_MOTION
  [[vk::location(6)]] float4 now_clip : TEXCOORD5;
  [[vk::location(7)]] float4 previous_clip : TEXCOORD6;
#endif
};

struct TavricFragmentOut {
  [[vk::location(0)]] float4 color : SV_Target0;
#ifdef TAVRIC_MOTION
  [[vk::location(1)]] float4 motion : SV_Target1;
#endif
};

float tavric_steps(float ndl) {
  float steps = tavric_env.head.y;
  return steps < 1.0 ? ndl : floor(ndl * steps + 0.5) / steps;
}

float tavric_ggx(float ndh, float a) {
  float a2 = a * a;
  float d = ndh * ndh * (a2 - 1.0) + 1.0;
  return a2 / max(TAVRIC_PI * d * d, 1e-7);
}

float tavric_visibility(float ndl, float ndv, float a) {
  float a2 = a * a;
  float gv = ndl * sqrt(ndv * ndv * (1.0 - a2) + a2);
  float gl = ndv * sqrt(ndl * ndl * (1.0 - a2) + a2);
  return 0.5 / max(gv + gl, 1e-7);
}

// The engine's metallic-roughness GGX: diffuse without the 1 / pi, so a
// light of energy 1 lights a white face at full strength.
float3 tavric_brdf(float3 n, float3 v, float3 l, float3 base, float metallic, float a, float3 f0, float ndl) {
  float3 h = normalize(l + v);
  float ndv = max(dot(n, v), 1e-4);
  float3 f = f0 + (1.0 - f0) * pow(1.0 - max(dot(v, h), 0.0), 5.0);
  float3 spec = f * tavric_ggx(max(dot(n, h), 0.0), a) * tavric_visibility(ndl, ndv, a) * TAVRIC_PI;
  float3 kd = (1.0 - f) * (1.0 - metallic);
  return kd * base * tavric_steps(ndl) + spec * ndl;
}

// A light's colour at the point and its direction (towards the light), from
// its rows (the forward rows and the clustered records share one layout).
float3 tavric_light_rows(float4 r0, float4 r1, float4 r2, float4 r3, float mask, float3 p, out float3 l) {
  float3 to_light = r0.xyz - p;
  float d = length(to_light);
  l = d > 1e-5 ? to_light / d : float3(0.0, 1.0, 0.0);
  float x = d * r0.w;
  float falloff = x >= 1.0 ? 0.0 : pow(max(1.0 - x, 0.0), max(r1.w, 0.0001));
  float c = dot(-l, r2.xyz);
  float t = saturate((c - r2.w) / max(1.0 - r2.w, 1e-4));
  float cone = c <= r2.w ? 0.0 : pow(t, 1.0 / max(r3.x, 1e-4));
  falloff *= lerp(1.0, cone, step(0.5, r3.y));
  uint layers = uint(tavric_draw.sun_color.w);
  float reaches = (layers & uint(mask)) != 0u ? 1.0 : 0.0;
  return r1.rgb * falloff * reaches;
}

// A forward light's colour at the point and its direction (towards the light).
float3 tavric_light(int i, float3 p, out float3 l) {
  return tavric_light_rows(tavric_env.lights[i], tavric_env.lights[8 + i], tavric_env.lights[16 + i],
                           tavric_env.lights[24 + i], tavric_env.lights[32 + i].x, p, l);
}

float tavric_fog(float3 p) {
  float mode = tavric_env.camera.w;
  float d = length(p - tavric_env.camera.xyz);
  float span = max(tavric_env.fog_depth.y - tavric_env.fog_depth.x, 1e-4);
  float linear_fog = pow(saturate((d - tavric_env.fog_depth.x) / span),
                         tavric_env.fog_depth.z > 0.0 ? tavric_env.fog_depth.z : 1.0);
  float f = mode < 1.5 ? linear_fog : 1.0 - exp(-tavric_env.fog_color.w * d);
  f = max(f, tavric_env.fog_height.y > 0.0 ? saturate((tavric_env.fog_height.x - p.y) * tavric_env.fog_height.y) : 0.0);
  return mode < 0.5 ? 0.0 : saturate(f) * (1.0 - saturate(tavric_draw.extra.x));
}

// ---- shadows: the engine's cascades and positional atlas ---------------------
// Rows of the environment block behind the forward light rows.
#define TAVRIC_CASCADE_HEAD 0
#define TAVRIC_CASCADE_FARS 1
#define TAVRIC_CASCADE_MATRICES 2
#define TAVRIC_CASCADE_ROWS 18
#define TAVRIC_CASCADE_ANCHORS 22
#define TAVRIC_ATLAS_HEAD 26
#define TAVRIC_SLOT_ROWS 27
#define TAVRIC_SLOT_TINTS 35
#define TAVRIC_TILE_MATRICES 43

// The engine's matrices stored as four columns of the block.
float4 tavric_apply_columns(int at, float3 p) {
  return mul(float4(p, 1.0),
             float4x4(tavric_env.rest[at], tavric_env.rest[at + 1], tavric_env.rest[at + 2], tavric_env.rest[at + 3]));
}

float tavric_shadow_tap(bool atlas, float2 uv, float ref) {
  return atlas ? tavric_shadow_atlas.SampleCmpLevelZero(tavric_compare, uv, ref)
               : tavric_sun_shadow_map.SampleCmpLevelZero(tavric_compare, uv, ref);
}

// The blur's tap grid (1, 3 x 3, 5 x 5 or 4 x 4 taps); reversed depth: lit
// when the point's depth is greater than the stored one.
float tavric_shadow_filter(bool atlas, float3 coord, float texel, float blur, float radius, float2 anchor) {
  float ref = max(coord.z, 1e-6);
  if (blur <= 0.0) return tavric_shadow_tap(atlas, coord.xy, ref);
  int n = blur <= 1.0 ? 3 : (blur < 2.0 ? 5 : 4);
  float step_texels = n == 4 ? radius / 1.5 : radius / float((n - 1) / 2);
  float2 shift = float2(0.0, 0.0);
  if (n == 4) {
    float2 world_texel = floor(coord.xy / texel + anchor);
    shift = (fmod(world_texel.x + world_texel.y, 2.0) * 0.25 * step_texels).xx;
  }
  float half_span = float(n - 1) * 0.5;
  float sum = 0.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      float2 o = (float2(float(x), float(y)) - half_span) * step_texels + shift;
      sum += tavric_shadow_tap(atlas, coord.xy + o * texel, ref);
    }
  }
  return sum / float(n * n);
}

float tavric_cascade_visibility(int i, float3 p, float3 n, float3 sun_l) {
  float texel = tavric_env.cascade0_rows[0].z;
  if (tavric_env.rest[TAVRIC_CASCADE_HEAD].x < 1.5) {
    float4 rows = tavric_env.cascade0_rows[0];
    float4 c = mul(tavric_env.cascade0, float4(p + n * rows.y + sun_l * rows.x, 1.0));
    return tavric_shadow_filter(false, c.xyz / c.w, texel, tavric_env.head.w, tavric_env.head.w,
                                tavric_env.cascade0_rows[2].xy);
  }
  float4 rows = tavric_env.rest[TAVRIC_CASCADE_ROWS + i];
  float4 c = tavric_apply_columns(TAVRIC_CASCADE_MATRICES + 4 * i, p + n * rows.y + sun_l * rows.x);
  return tavric_shadow_filter(false, c.xyz / c.w, texel, rows.z, rows.z * rows.w,
                              tavric_env.rest[TAVRIC_CASCADE_ANCHORS + i].xy);
}

// The sun's colour factor at the point: its shadow tint in shadow, 1 in light.
float3 tavric_sun_shadow(float3 p, float3 n, float3 sun_l) {
  if (tavric_env.head.z < 0.5) return float3(1.0, 1.0, 1.0);
  float depth = dot(p - tavric_env.camera.xyz, tavric_env.forward.xyz);
  float4 fade = tavric_env.cascade0_rows[1];
  if (depth >= fade.y) return float3(1.0, 1.0, 1.0);
  int count = int(tavric_env.rest[TAVRIC_CASCADE_HEAD].x + 0.5);
  float v;
  if (count < 2) {
    v = tavric_cascade_visibility(0, p, n, sun_l);
  } else {
    float4 fars = tavric_env.rest[TAVRIC_CASCADE_FARS];
    int i = count - 1;
    for (int k = 0; k < 4; ++k) {
      if (k < count && depth < fars[k]) {
        i = k;
        break;
      }
    }
    v = tavric_cascade_visibility(i, p, n, sun_l);
    if (tavric_env.rest[TAVRIC_CASCADE_HEAD].y > 0.5 && i < count - 1) {
      float near_i = i == 0 ? 0.0 : fars[i - 1];
      float t = smoothstep(fars[i] - 0.2 * (fars[i] - near_i), fars[i], depth);
      if (t > 0.0) v = lerp(v, tavric_cascade_visibility(i + 1, p, n, sun_l), t);
    }
  }
  v = lerp(v, 1.0, smoothstep(fade.x, fade.y, depth));
  return lerp(tavric_env.cascade0_rows[3].rgb, float3(1.0, 1.0, 1.0), v);
}

// A light's colour factor through its atlas tile (the cube face the point
// lies in, or the spot's one view); lights without a slot are unshadowed.
float3 tavric_light_shadow_rows(float4 r0, float4 r3, float3 p, float3 n, float3 l) {
  int slot = int(r3.z + 0.5) - 1;
  float texel = tavric_env.rest[TAVRIC_ATLAS_HEAD].x;
  if (slot < 0 || slot > 7 || texel <= 0.0) return float3(1.0, 1.0, 1.0);
  float4 rows = tavric_env.rest[TAVRIC_SLOT_ROWS + slot];
  float3 to_point = p - r0.xyz;
  int face = 0;
  if (r3.y < 0.5) {
    float3 a = abs(to_point);
    if (a.x >= a.y && a.x >= a.z) {
      face = to_point.x > 0.0 ? 0 : 1;
    } else if (a.y >= a.z) {
      face = to_point.y > 0.0 ? 2 : 3;
    } else {
      face = to_point.z > 0.0 ? 4 : 5;
    }
  }
  float3 q = p + l * rows.x + n * (rows.y * 0.5 * max(length(to_point), 1.0));
  float4 c = tavric_apply_columns(TAVRIC_TILE_MATRICES + 4 * (int(rows.w + 0.5) + face), q);
  if (c.w <= 0.0) return float3(1.0, 1.0, 1.0);
  float v = tavric_shadow_filter(true, c.xyz / c.w, texel, rows.z, rows.z, float2(0.0, 0.0));
  return lerp(tavric_env.rest[TAVRIC_SLOT_TINTS + slot].rgb, float3(1.0, 1.0, 1.0), v);
}

float3 tavric_light_shadow(int i, float3 p, float3 n, float3 l) {
  return tavric_light_shadow_rows(tavric_env.lights[i], tavric_env.lights[24 + i], p, n, l);
}

#ifdef TAVRIC_CLUSTERED
#define TAVRIC_CLUSTER_SLICES 393
#define TAVRIC_CLUSTER_GRID 394
#define TAVRIC_CLUSTER_VIEW_PROJECTION 395

// The first word of the point's cluster list (its light count).
uint tavric_cluster_base(float3 p) {
  float4 slices = tavric_env.rest[TAVRIC_CLUSTER_SLICES];
  float4 grid = tavric_env.rest[TAVRIC_CLUSTER_GRID];
  float4 clip = tavric_apply_columns(TAVRIC_CLUSTER_VIEW_PROJECTION, p);
  float2 ndc = clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w);
  float2 tile = clamp(floor((ndc * 0.5 + 0.5) * grid.xy), float2(0.0, 0.0), grid.xy - 1.0);
  float depth = dot(p - tavric_env.camera.xyz, tavric_env.forward.xyz);
  float s = slices.w > 0.5 ? depth * slices.x + slices.y : log(max(depth, 1e-4)) * slices.x + slices.y;
  float slice = clamp(floor(s), 0.0, slices.z - 1.0);
  uint cluster = uint(tile.x) + uint(tile.y) * uint(grid.x) + uint(slice) * uint(grid.x) * uint(grid.y);
  return cluster * uint(grid.z);
}

// A clustered light's colour at the point (its shadow included) and its direction.
float3 tavric_cluster_light(uint light, float3 p, float3 n, out float3 l) {
  uint at = light * 5u;
  float4 r0 = tavric_cluster_lights[at], r1 = tavric_cluster_lights[at + 1u];
  float4 r2 = tavric_cluster_lights[at + 2u], r3 = tavric_cluster_lights[at + 3u];
  float3 c = tavric_light_rows(r0, r1, r2, r3, tavric_cluster_lights[at + 4u].x, p, l);
  // Out of the light's reach the atlas is not read.
  if (max(c.r, max(c.g, c.b)) > 0.0) c *= tavric_light_shadow_rows(r0, r3, p, n, l);
  return c;
}
#endif

// The environment rows of the screen-space effects: occlusion result
// present, light_affect, ao_channel_affect, reflection result present; then
// 1 / render width and height.
#define TAVRIC_SSFX_ROW 235

// The screen-space occlusion at this pixel, taken as the engine's shaders
// take it: x the ambient factor, y the direct light's (light_affect), z the
// sun's contact shadow. A draw outside the prepass reads 1 throughout.
float3 tavric_screen_effects(float4 frag_coord) {
  float4 row = tavric_env.rest[TAVRIC_SSFX_ROW];
  float2 inv = tavric_env.rest[TAVRIC_SSFX_ROW + 1].xy;
  float4 r = tavric_occlusion_result.SampleLevel(tavric_sampler, frag_coord.xy * inv, 0.0);
  float receives = saturate(tavric_draw.extra.y) * saturate(row.x);
  float ao = lerp(1.0, r.r, receives);
  return float3(ao, lerp(1.0, ao, saturate(row.y)), lerp(1.0, r.g, receives));
}

// The surface's own occlusion with the screen-space term:
// ao_channel_affect 0 takes the darker of the two, 1 their product.
float tavric_combined_occlusion(float material, float screen) {
  return lerp(min(material, screen), material * screen, saturate(tavric_env.rest[TAVRIC_SSFX_ROW].z));
}

void surface(SurfaceInput i, inout Surface s);

TavricFragmentOut main(TavricFragmentIn i) {
  float2 second = float2(tavric_draw.uv2_row0.x * i.uv2.x + tavric_draw.uv2_row0.y * i.uv2.y + tavric_draw.uv2_row0.z,
                         tavric_draw.uv2_row1.x * i.uv2.x + tavric_draw.uv2_row1.y * i.uv2.y + tavric_draw.uv2_row1.z);
  float2 uv2 = lerp(i.uv, second, saturate(tavric_draw.uv2_row0.w));
  float4 base = tavric_draw.albedo * tavric_albedo_texture.Sample(tavric_sampler, i.uv) *
                lerp(float4(1, 1, 1, 1), i.color, saturate(tavric_draw.surface.w));
  float3 p = fmod(i.flat_centre.w, 2.0) > 0.5 ? i.flat_centre.xyz : i.position;
  float3 n = normalize(i.normal);
  n = i.front_facing ? n : -n;

  SurfaceInput si;
  si.position = i.position;
  si.world_position = i.position + tavric_env.origin_high.xyz + tavric_env.origin_low.xyz;
  si.normal = n;
  si.view = normalize(tavric_env.camera.xyz - p);
  si.uv = i.uv;
  si.uv2 = uv2;
  si.color = i.color;
  si.time = tavric_pbr.emission.w;
  for (int k = 0; k < 4; ++k) si.params[k] = tavric_pbr.surface_input[5 + k];

  float4 mr = tavric_metallic_roughness_texture.Sample(tavric_sampler, i.uv);
  Surface s;
  s.albedo = base.rgb;
  s.alpha = base.a;
  s.normal = n;
  s.metallic = saturate(tavric_pbr.material.x * mr.b);
  s.roughness = saturate(tavric_pbr.material.y * mr.g);
  s.emission = tavric_pbr.emission.rgb * tavric_emission_texture.Sample(tavric_sampler, uv2).rgb;
  s.occlusion = lerp(1.0, tavric_occlusion_texture.Sample(tavric_sampler, i.uv).r, tavric_pbr.material.z);
  surface(si, s);

  // Not alpha-tested: a threshold nothing is below.
  if (s.alpha < lerp(-1.0, tavric_draw.flags.z, saturate(tavric_draw.flags.y))) discard;
  n = normalize(s.normal);
  float3 v = si.view;
  float metallic = saturate(s.metallic);
  float wet = tavric_pbr.material.w;
  float roughness = lerp(saturate(s.roughness), min(saturate(s.roughness), 0.25), wet);
  float3 albedo = s.albedo * (1.0 - 0.5 * wet);
  float a = max(roughness * roughness, 0.002);
  float3 f0 = lerp(float3(0.04, 0.04, 0.04), albedo, metallic);
  float3 ssfx = tavric_screen_effects(i.frag_coord);
  float occlusion = tavric_combined_occlusion(saturate(s.occlusion), ssfx.x);
  float3 lit = tavric_draw.ambient.rgb * albedo * (1.0 - metallic * 0.5) * occlusion;
  float3 sun_l = normalize(tavric_draw.sun_direction.xyz);
  float sun_ndl = max(dot(n, sun_l), 0.0);
  float3 sun = tavric_draw.sun_color.rgb * ssfx.y * ssfx.z;
  if (sun_ndl > 0.0) sun *= tavric_sun_shadow(p, n, sun_l);
  lit += sun * tavric_brdf(n, v, sun_l, albedo, metallic, a, f0, sun_ndl);
  lit += tavric_draw.sun_color.rgb * tavric_pbr.backlight.rgb * albedo * max(dot(-n, sun_l), 0.0);
#ifdef TAVRIC_CLUSTERED
  uint list = tavric_cluster_base(p);
  uint listed = tavric_cluster_grid[list];
  for (uint k = 0u; k < listed; ++k) {
    float3 l;
    float3 c = tavric_cluster_light(tavric_cluster_grid[list + 1u + k], p, n, l) * ssfx.y;
    float ndl = max(dot(n, l), 0.0);
    lit += c * tavric_brdf(n, v, l, albedo, metallic, a, f0, ndl);
    lit += c * tavric_pbr.backlight.rgb * albedo * max(dot(-n, l), 0.0);
  }
#else
  int count = int(tavric_env.head.x);
  for (int k = 0; k < 8; ++k) {
    if (k >= count) break;
    float3 l;
    float3 c = tavric_light(k, p, l) * ssfx.y;
    // Out of the light's reach the atlas is not read.
    if (max(c.r, max(c.g, c.b)) > 0.0) c *= tavric_light_shadow(k, p, n, l);
    float ndl = max(dot(n, l), 0.0);
    lit += c * tavric_brdf(n, v, l, albedo, metallic, a, f0, ndl);
    lit += c * tavric_pbr.backlight.rgb * albedo * max(dot(-n, l), 0.0);
  }
#endif
  float3 rgb = lerp(lit, albedo, saturate(tavric_draw.flags.x)) + s.emission;
  rgb = lerp(rgb, tavric_env.fog_color.rgb, tavric_fog(i.position));

  TavricFragmentOut o;
  // Multiply and screen take the colour weighted by alpha.
  o.color = float4(rgb * lerp(1.0, s.alpha, step(2.5, tavric_draw.flags.w)), s.alpha);
#ifdef TAVRIC_MOTION
  float2 now = i.now_clip.xy / max(abs(i.now_clip.w), 1e-6);
  float2 before = i.previous_clip.xy / max(abs(i.previous_clip.w), 1e-6);
  o.motion = float4((now - before) * 0.5, i.frag_coord.z, 1.0);
#endif
  return o;
}
#endif
