// The PBR mesh shader: metallic-roughness GGX for the sun and the eight
// forward lights, ambient, occlusion, emission, backlight, wetness, fog.
#include "mesh3d_lighting.glsl"
#include "mesh3d_sky.glsl"
#include "mesh3d_shadows.glsl"
#ifdef MESH3D_CLUSTERED
#include "mesh3d_clusters.glsl"
#endif
#include "mesh3d_decals.glsl"
#include "mesh3d_volumetric_fog.glsl"
#include "mesh3d_brdf.glsl"

void main() {
  if (MESH3D_CUTOUT) mesh3d_fade_discard(v_flat_centre, draw.extra.zw);
  vec4 base = mesh3d_base_color(texture(albedo_texture, v_uv));
  vec4 albedo = base;
  vec2 uv2 = mesh3d_second_uv();
  vec3 emission = pbr.emission.rgb * texture(emission_texture, uv2).rgb;
  vec3 p = mesh3d_shading_point();
  vec3 n = mesh3d_geometric_normal();
  Mesh3dDecalPoint at = mesh3d_decal_point(v_position, n);
  if (MESH3D_NORMAL_MAP) n = mesh3d_apply_normal_map(n, texture(normal_texture, uv2).rgb, uv2);
  vec3 v = normalize(env.camera.xyz - p);
  float metallic = 0.0, roughness = 1.0, occlusion = 1.0;
  if (MESH3D_LIT) {
    vec4 mr = texture(metallic_roughness_texture, v_uv);
    metallic = clamp(pbr.material.x * mr.b, 0.0, 1.0);
    roughness = clamp(pbr.material.y * mr.g, 0.0, 1.0);
    occlusion = mix(1.0, texture(occlusion_texture, v_uv).r, pbr.material.z);
  }
#ifdef MESH3D_CLUSTERED
  uint list = mesh3d_cluster_base(v_position);
#else
  uint list = 0u;
#endif
  Mesh3dDecalSurface painted = Mesh3dDecalSurface(base.rgb, emission, n, vec3(occlusion, roughness, metallic));
  if (MESH3D_DECALS) mesh3d_decals(at, list, painted);
  base.rgb = painted.albedo;
  albedo.rgb = base.rgb;
  emission = painted.emission;
  vec3 rgb = albedo.rgb + emission;
  if (MESH3D_LIT) {
    n = painted.normal;
    occlusion = painted.orm.x;
    roughness = painted.orm.y;
    metallic = painted.orm.z;
    float wet = pbr.material.w;
    roughness = mix(roughness, min(roughness, 0.25), wet);
    base.rgb *= 1.0 - 0.5 * wet;
    float a = max(roughness * roughness, 0.002);
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
    vec3 ssfx = MESH3D_SCREEN_EFFECTS ? mesh3d_screen_effects() : vec3(1.0);
    occlusion = mesh3d_combined_occlusion(occlusion, ssfx.x);
    vec3 lit = mesh3d_sky_probe_ambient(p, n, v, base.rgb, metallic, roughness, f0, draw.ambient.rgb) * occlusion;
    vec3 backlight = pbr.backlight.rgb;
    // Without a sun (or outside its light mask) its colour row is zero.
    vec3 sun_l = normalize(draw.sun_direction.xyz);
    float sun_ndl = max(dot(n, sun_l), 0.0);
    vec3 sun = draw.sun_color.rgb * ssfx.y * ssfx.z;
    if (sun_ndl > 0.0) sun *= mesh3d_sun_shadow(p, n, sun_l);
    lit += sun * mesh3d_brdf(n, v, sun_l, base.rgb, metallic, a, f0, sun_ndl);
    lit += draw.sun_color.rgb * backlight * base.rgb * max(dot(-n, sun_l), 0.0);
#ifdef MESH3D_CLUSTERED
    // A set for a draw the forward rows light walks them instead of its cluster.
    if (MESH3D_CLUSTER_LIGHTS) {
      uint listed = mesh3d_cluster_light_count(list);
      for (uint k = 0u; k < listed; ++k) {
        vec3 l;
        vec3 c = mesh3d_cluster_light(cluster_grid.cluster_data[list + 1u + k], p, n, l);
        float ndl = max(dot(n, l), 0.0);
        lit += c * mesh3d_brdf(n, v, l, base.rgb, metallic, a, f0, ndl);
        lit += c * backlight * base.rgb * max(dot(-n, l), 0.0);
      }
    } else
#endif
    {
      int count = MESH3D_FORWARD_COUNT;
      for (int i = 0; i < MESH3D_LAMP_LIMIT; ++i) {
        if (i >= count) break;
        vec3 l;
        vec3 c = mesh3d_forward_lamp(i, p, n, l);
        float ndl = max(dot(n, l), 0.0);
        lit += c * mesh3d_brdf(n, v, l, base.rgb, metallic, a, f0, ndl);
        lit += c * backlight * base.rgb * max(dot(-n, l), 0.0);
      }
    }
    rgb = mix(lit, albedo.rgb, clamp(draw.flags.x, 0.0, 1.0)) + emission;
  }
  if (MESH3D_FOG) rgb = mesh3d_fogged(rgb, v_position);
  out_color = mesh3d_output(rgb, base.a);
#ifdef MESH3D_MOTION
  out_motion = mesh3d_motion();
#endif
}
