// The lambert mesh shader: ambient, the sun and the eight forward lights
// with a normalised Blinn-Phong highlight, fog.
#include "mesh3d_lighting.glsl"

void main() {
  vec4 base = mesh3d_base_color(texture(albedo_texture, v_uv));
  vec3 rgb = base.rgb;
  if (draw.flags.x < 0.5) {
    vec3 p = mesh3d_shading_point();
    vec3 n = mesh3d_geometric_normal();
    vec2 uv2 = mesh3d_second_uv();
    n = mesh3d_apply_normal_map(n, texture(normal_texture, uv2).rgb, uv2);
    vec3 v = normalize(env.camera.xyz - p);
    vec3 diffuse = draw.ambient.rgb;
    vec3 specular = vec3(0.0);
    float strength = draw.surface.y, sharpness = draw.surface.z;
    if (draw.sun_direction.w > 0.5) {
      vec3 l = normalize(draw.sun_direction.xyz);
      float ndl = max(dot(n, l), 0.0);
      diffuse += draw.sun_color.rgb * mesh3d_steps(ndl);
      if (strength > 0.0 && ndl > 0.0)
        specular += draw.sun_color.rgb * strength * pow(max(dot(n, normalize(l + v)), 0.0), sharpness) * ndl;
    }
    int count = int(env.head.x);
    for (int i = 0; i < 8; ++i) {
      if (i >= count) break;
      if (!mesh3d_light_reaches(i)) continue;
      vec3 l;
      vec3 c = mesh3d_light(i, p, l);
      float ndl = max(dot(n, l), 0.0);
      diffuse += c * mesh3d_steps(ndl);
      if (strength > 0.0 && ndl > 0.0) specular += c * strength * pow(max(dot(n, normalize(l + v)), 0.0), sharpness) * ndl;
    }
    rgb = base.rgb * diffuse + specular;
  }
  rgb = mix(rgb, env.fog_color.rgb, mesh3d_fog_amount(v_position));
  out_color = mesh3d_output(rgb, base.a);
#ifdef MESH3D_MOTION
  out_motion = mesh3d_motion();
#endif
}
