// The lambert mesh shader: ambient, the sun and the eight forward lights
// with a normalised Blinn-Phong highlight, fog.
#include "mesh3d_lighting.glsl"
#include "mesh3d_shadows.glsl"
#include "sky3d_common.glsl"
#include "mesh3d_probes.glsl"
#ifdef MESH3D_CLUSTERED
#include "mesh3d_clusters.glsl"
#endif
#include "mesh3d_decals.glsl"
#include "mesh3d_volumetric_fog.glsl"

void main() {
  if (MESH3D_CUTOUT) mesh3d_fade_discard(v_flat_centre, draw.extra.zw);
  vec4 base = mesh3d_base_color(texture(albedo_texture, v_uv));
  vec3 p = mesh3d_shading_point();
  vec3 n = mesh3d_geometric_normal();
  Mesh3dDecalPoint at = mesh3d_decal_point(v_position, n);
  vec2 uv2 = mesh3d_second_uv();
  if (MESH3D_NORMAL_MAP) n = mesh3d_apply_normal_map(n, texture(normal_texture, uv2).rgb, uv2);
#ifdef MESH3D_CLUSTERED
  uint list = mesh3d_cluster_base(v_position);
#else
  uint list = 0u;
#endif
  Mesh3dDecalSurface painted = Mesh3dDecalSurface(base.rgb, vec3(0.0), n, vec3(1.0));
  if (MESH3D_DECALS) mesh3d_decals(at, list, painted);
  base.rgb = painted.albedo;
  n = painted.normal;
  vec3 emission = painted.emission;
  vec3 rgb = base.rgb + emission;
  if (MESH3D_LIT) {
    vec3 v = normalize(env.camera.xyz - p);
    // Without a sun (or outside its light mask) its colour row is zero.
    vec3 sun_l = normalize(draw.sun_direction.xyz);
    float sun_ndl = max(dot(n, sun_l), 0.0);
    vec3 ssfx = MESH3D_SCREEN_EFFECTS ? mesh3d_screen_effects() : vec3(1.0);
    vec3 sun = draw.sun_color.rgb * ssfx.y * ssfx.z;
    if (sun_ndl > 0.0) sun *= mesh3d_sun_shadow(p, n, sun_l);
    vec3 ambient = MESH3D_PROBES ? mesh3d_probe_diffuse(p, n, v, draw.ambient.rgb) : draw.ambient.rgb;
    vec3 diffuse = ambient * ssfx.x + sun * mesh3d_steps(sun_ndl);
    vec3 specular = sun * mesh3d_highlight(n, sun_l, v, sun_ndl);
#ifdef MESH3D_CLUSTERED
    // A set for a draw the forward rows light walks them instead of its cluster.
    if (MESH3D_CLUSTER_LIGHTS) {
      uint listed = mesh3d_cluster_light_count(list);
      for (uint k = 0u; k < listed; ++k) {
        vec3 l;
        vec3 c = mesh3d_cluster_light(cluster_grid.cluster_data[list + 1u + k], p, n, l);
        float ndl = max(dot(n, l), 0.0);
        diffuse += c * mesh3d_steps(ndl);
        specular += c * mesh3d_highlight(n, l, v, ndl);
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
        diffuse += c * mesh3d_steps(ndl);
        specular += c * mesh3d_highlight(n, l, v, ndl);
      }
    }
    rgb = mix(base.rgb * diffuse + specular, base.rgb, clamp(draw.flags.x, 0.0, 1.0)) + emission;
  }
  if (MESH3D_FOG) rgb = mesh3d_fogged(rgb, v_position);
  out_color = mesh3d_output(rgb, base.a);
#ifdef MESH3D_MOTION
  out_motion = mesh3d_motion();
#endif
}
