// The depth and normal-roughness prepass of the screen-space effects: the
// view-space normal (through the camera basis) as rgb * 0.5 + 0.5 and the
// roughness as alpha. Alpha-tested draws cut out as in the colour pass;
// fading draws drop the dithered pixels the colour pass drops.
layout(location = 0) in vec3 v_position;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) in vec4 v_color;
layout(location = 4) in vec2 v_uv2;
layout(location = 5) flat in vec4 v_flat_centre;
layout(location = 0) out vec4 out_normal_roughness;

#include "mesh3d_fade.glsl"

void main() {
  vec4 texel = texture(albedo_texture, v_uv);
  float alpha = prepass.values.x * texel.a * mix(1.0, v_color.a, clamp(prepass.values.w, 0.0, 1.0));
  // Not alpha-tested: a threshold nothing is below.
  if (alpha < mix(-1.0, prepass.values.z, clamp(prepass.values.y, 0.0, 1.0))) discard;
  mesh3d_fade_discard(v_flat_centre, prepass.dither.xy);

  vec3 n;
  if (mesh3d_flat(v_flat_centre)) {
    n = normalize(cross(dFdx(v_position), dFdy(v_position)));
  } else {
    n = normalize(v_normal);
    n = gl_FrontFacing ? n : -n;
  }
  float scale = prepass.material.x;
  if (abs(scale) > 1e-8) {
    vec3 t_n = texture(normal_texture, v_uv2).rgb * 2.0 - 1.0;
    t_n.xy *= scale;
    vec3 dp1 = dFdx(v_position), dp2 = dFdy(v_position);
    vec2 duv1 = dFdx(v_uv2), duv2 = dFdy(v_uv2);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float len = max(dot(t, t), dot(b, b));
    if (len > 1e-20) {
      float inv = inversesqrt(len);
      n = normalize(mat3(t * inv, b * inv, n) * t_n);
    }
  }
  vec3 view_n = vec3(dot(n, prepass.camera_x.xyz), dot(n, prepass.camera_y.xyz), dot(n, prepass.camera_z.xyz));
  float roughness = prepass.material.y;
  // A metallic-roughness texture scales the roughness by its green channel.
  roughness *= mix(1.0, texture(metallic_roughness_texture, v_uv).g, clamp(prepass.material.w, 0.0, 1.0));
  roughness = mix(roughness, min(roughness, 0.25), clamp(prepass.material.z, 0.0, 1.0));
  out_normal_roughness = vec4(view_n * 0.5 + 0.5, clamp(roughness, 0.0, 1.0));
}
