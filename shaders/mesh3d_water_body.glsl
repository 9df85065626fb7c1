// The water surface's shading: Fresnel between the sky's reflection (and the
// sun's highlight) and what lies beneath, refracted from the opaque world's
// copy and absorbed over the water's depth toward the scattering colour,
// foam along shores (from the depth under the surface) and on folding
// crests, ripples from the tiling normal map or the procedural set, all
// drifting with the flow. Switches on the block are selects, not branches:
// a software rasterizer recompiles a shader for every change of a
// branched-on uniform value.
#include "mesh3d_lighting.glsl"
#include "mesh3d_sky.glsl"
#include "mesh3d_shadows.glsl"
#include "mesh3d_noise.glsl"

// The water's variant bits (shader_features_3d.h); the default keeps both.
const bool WATER_RIPPLE_MAP = (MESH3D_FEATURES & 0x10000u) != 0u;
const bool WATER_PROCEDURAL = (MESH3D_FEATURES & 0x20000u) != 0u;

vec4 water_row(int i) { return water.rows[i]; }

// The slope (d/dx, d/dz) of three procedural ripple octaves at p (metres).
vec2 water_procedural_slope(vec2 p, float time) {
  vec2 slope = vec2(0.0);
  float scale = 1.0;
  float weight = 1.0;
  for (int i = 0; i < 3; ++i) {
    float angle = 0.9 + float(i) * 2.1;
    vec2 d = vec2(cos(angle), sin(angle));
    float k = 6.2831853 * scale;
    float w = sqrt(9.81 * k);
    float phase = dot(d, p) * k - w * time * 0.5 + mesh3d_value_noise(p * scale * 0.37) * 3.0;
    slope += d * cos(phase) * weight;
    scale *= 2.13;
    weight *= 0.55;
  }
  return slope * 0.25;
}

// The slope of the ripple map's two drifting samples.
vec2 water_map_slope(vec2 ripple_p, vec4 flow_row, float time) {
  vec2 map_a = texture(ripple_texture, ripple_p + flow_row.zw * time * 0.03).xy * 2.0 - 1.0;
  vec2 map_b = texture(ripple_texture, ripple_p * 1.9 - flow_row.wz * time * 0.05).xy * 2.0 - 1.0;
  return (map_a + map_b) * 0.5;
}

// A scene point of the copy's depth (reversed: far is 0) at a screen uv.
vec3 water_scene_point(vec2 uv, float depth) {
  mat4 inv = mat4(water_row(38), water_row(39), water_row(40), water_row(41));
  vec4 h = inv * vec4(uv * 2.0 - 1.0, depth, 1.0);
  return h.xyz / max(abs(h.w), 1e-9) * sign(h.w);
}

void main() {
  vec4 head = water_row(29);         // time, refraction, depth, ripple map present
  vec4 scatter_row = water_row(33);  // scattering, roughness
  vec4 absorb_row = water_row(34);   // absorption per metre, refraction strength
  vec4 foam_row = water_row(35);     // shore foam, crest foam, ripple strength, 1 / ripple scale
  vec4 flow_row = water_row(37);     // flow, wave direction
  float time = head.x;
  vec3 p = v_position;
  vec3 v = normalize(env.camera.xyz - p);

  // Ripples: the surface point's absolute position on the ground (the
  // corner's high and low parts plus its place along the two edges), in
  // ripple lengths, drifting with the flow. The prepass finds the same one.
  vec2 world_xz = water_row(30).xz + (vec2(water_row(31).w, water_row(32).w) + v_uv2.x * water_row(31).xz +
                                      v_uv2.y * water_row(32).xz);
  // A variant keeps only the ripple path its surface uses (the other is
  // weighted by zero), or none without ripple strength.
  vec2 ripple_p = (world_xz - flow_row.xy * time) * foam_row.w;
  vec2 slope = vec2(0.0);
  if (WATER_RIPPLE_MAP && WATER_PROCEDURAL) {
    slope = mix(water_procedural_slope(ripple_p, time), water_map_slope(ripple_p, flow_row, time),
                clamp(head.w, 0.0, 1.0)) * foam_row.z;
  } else if (WATER_RIPPLE_MAP) {
    slope = water_map_slope(ripple_p, flow_row, time) * foam_row.z;
  } else if (WATER_PROCEDURAL) {
    slope = water_procedural_slope(ripple_p, time) * foam_row.z;
  }
  vec3 n = normalize(normalize(v_normal) + vec3(-slope.x, 0.0, -slope.y));
  float ndv = max(dot(n, v), 1e-4);
  float roughness = scatter_row.w;

  // What lies beneath: the copy, offset along the surface's tilt, and its
  // distance under the surface (depth along the view ray).
  vec2 inv_size = water_row(46).xy;
  vec2 screen = gl_FragCoord.xy * inv_size;
  float has_copy = clamp(head.y, 0.0, 1.0);
  float has_depth = clamp(head.z, 0.0, 1.0);
  vec2 bent = screen + n.xz * 0.05 * absorb_row.w * has_copy;
  vec4 under = texture(refraction_texture, bent);
  vec4 under_straight = texture(refraction_texture, screen);
  // A refracted sample that lands in front of the water (the copy's depth
  // above the surface) is taken straight instead.
  vec3 under_p = water_scene_point(screen, under.a);
  vec3 under_bent_p = water_scene_point(bent, under.a);
  float surface_distance = length(env.camera.xyz - p);
  float in_front = step(length(env.camera.xyz - under_bent_p), surface_distance);
  under = mix(under, under_straight, in_front);
  float depth_straight = max(length(env.camera.xyz - under_p) - surface_distance, 0.0);
  // Without a depth the water counts as deep.
  float water_depth = mix(1000.0, depth_straight, has_depth * has_copy);
  vec3 transmittance = exp(-absorb_row.rgb * water_depth);
  vec3 scattering = scatter_row.rgb;
  // Deep water (no copy) is the scattering colour alone.
  vec3 beneath = mix(scattering, under.rgb * transmittance + scattering * (1.0 - transmittance), has_copy);

  // The sky's reflection and the sun.
  vec3 f0 = vec3(0.02);
  vec3 sky_ambient = mesh3d_sky_ambient(n, v, vec3(0.0), 0.0, roughness, f0, draw.ambient.rgb);
  float fresnel = 0.02 + 0.98 * pow(1.0 - ndv, 5.0);
  vec3 reflected = sky_ambient / max(f0.x * 1.04 + 0.04, 1e-3);  // the split-sum term without f0
  vec3 sun_l = normalize(draw.sun_direction.xyz);
  float sun_ndl = max(dot(n, sun_l), 0.0);
  vec3 sun = draw.sun_color.rgb;
  vec3 h = normalize(sun_l + v);
  float a = max(roughness * roughness, 0.002);
  float a2 = a * a;
  float d = max(dot(n, h), 0.0);
  d = d * d * (a2 - 1.0) + 1.0;
  float spec = a2 / max(MESH3D_PI * d * d, 1e-7) * 0.25;
  vec3 highlight = sun * spec * sun_ndl * fresnel * mesh3d_sun_shadow(p, n, sun_l);
  // The body of the water lit by the sun and the sky.
  vec3 body_light = draw.ambient.rgb + sun * max(sun_l.y, 0.0);
  vec3 body = mix(scattering * body_light, beneath, has_copy);
  vec3 rgb = mix(body, reflected, fresnel) + highlight;

  // Foam: along shores over the last metres of depth, and on folding crests.
  float shore = (1.0 - clamp(water_depth / max(foam_row.x, 1e-4), 0.0, 1.0)) * step(1e-4, foam_row.x);
  float grain = mesh3d_value_noise(world_xz * 3.1 - flow_row.xy * time * 3.1);
  float crest = clamp(v_color.a * foam_row.y * 2.0 - 0.5 + grain * 0.5, 0.0, 1.0) * step(1e-4, foam_row.y);
  float foam = clamp(max(shore * (0.55 + 0.45 * grain), crest), 0.0, 1.0);
  rgb = mix(rgb, water_row(36).rgb * body_light, foam);

  if (MESH3D_FOG) {
    rgb = mesh3d_aerial(rgb, p);
    rgb = mix(rgb, env.fog_color.rgb, mesh3d_fog_amount(p));
  }
  out_color = vec4(rgb, 1.0);
#ifdef MESH3D_MOTION
  out_motion = mesh3d_motion();
#endif
}
