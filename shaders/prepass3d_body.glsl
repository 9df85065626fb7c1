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

#ifdef PREPASS3D_DECALS
#include "mesh3d_decal_core.glsl"
// The frame rows: a head, the camera position and forward axis, then the
// cluster rows of the colour pass (slices, grid, view-projection).
uint prepass3d_cluster_base(vec3 p) {
  vec4 slices = frame.rows[3];
  vec4 grid = frame.rows[4];
  mat4 vp = mat4(frame.rows[5], frame.rows[6], frame.rows[7], frame.rows[8]);
  vec4 clip = vp * vec4(p, 1.0);
  vec2 ndc = clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w);
  vec2 tile = clamp(floor((ndc * 0.5 + 0.5) * grid.xy), vec2(0.0), grid.xy - 1.0);
  float depth = dot(p - frame.rows[1].xyz, frame.rows[2].xyz);
  float s = slices.w > 0.5 ? depth * slices.x + slices.y : log(max(depth, 1e-4)) * slices.x + slices.y;
  float slice = clamp(floor(s), 0.0, slices.z - 1.0);
  uint cluster = uint(tile.x) + uint(tile.y) * uint(grid.x) + uint(slice) * uint(grid.x) * uint(grid.y);
  return cluster * uint(grid.z);
}

vec4 prepass3d_decal_row(uint decal, uint row) { return cluster_decals.decal_data[decal * 12u + row]; }

// The decals' normals and roughness, so the screen-space effects see them.
void prepass3d_decals(vec3 p, inout vec3 n, inout float roughness) {
  Mesh3dDecalPoint at = mesh3d_decal_point(p, n);
  if (prepass.dither.w < 0.5) return;
  uint list = prepass3d_cluster_base(p) + uint(frame.rows[4].w);
  uint listed = min(cluster_grid.cluster_data[list], 32u);
  Mesh3dDecalSurface painted = Mesh3dDecalSurface(vec3(0.0), vec3(0.0), n, vec3(1.0, roughness, 0.0));
  for (uint k = 0u; k < listed; ++k) {
    uint d = cluster_grid.cluster_data[list + 1u + k];
    mesh3d_decal(prepass3d_decal_row(d, 0u), prepass3d_decal_row(d, 1u), prepass3d_decal_row(d, 2u),
                 prepass3d_decal_row(d, 3u), prepass3d_decal_row(d, 4u), prepass3d_decal_row(d, 5u),
                 prepass3d_decal_row(d, 6u), prepass3d_decal_row(d, 7u), prepass3d_decal_row(d, 8u),
                 prepass3d_decal_row(d, 9u).x, 1.0, at, painted);
  }
  n = painted.normal;
  roughness = painted.orm.y;
}
#endif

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
  float roughness = prepass.material.y;
  // A metallic-roughness texture scales the roughness by its green channel.
  roughness *= mix(1.0, texture(metallic_roughness_texture, v_uv).g, clamp(prepass.material.w, 0.0, 1.0));
#ifdef PREPASS3D_DECALS
  prepass3d_decals(v_position, n, roughness);
#endif
  roughness = mix(roughness, min(roughness, 0.25), clamp(prepass.material.z, 0.0, 1.0));
  vec3 view_n = vec3(dot(n, prepass.camera_x.xyz), dot(n, prepass.camera_y.xyz), dot(n, prepass.camera_z.xyz));
  out_normal_roughness = vec4(view_n * 0.5 + 0.5, clamp(roughness, 0.0, 1.0));
}
