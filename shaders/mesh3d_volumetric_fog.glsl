// The volumetric fog in front of a surface point (relative to the render
// origin): the froxel volume's rgb in-scattered light and a transmittance
// at the point's screen position and depth. The sampling rows of the
// environment block are all zero when the fog does not run this frame (the
// same for every draw, so the branch on them costs no recompiles).
#include "volumetric_fog_common.glsl"

#define MESH3D_VOLFOG_ROWS 242

vec3 mesh3d_volumetric_fog(vec3 rgb, vec3 p) {
  vec4 r0 = env.rest[MESH3D_VOLFOG_ROWS], r1 = env.rest[MESH3D_VOLFOG_ROWS + 1];
  vec4 r2 = env.rest[MESH3D_VOLFOG_ROWS + 2], r3 = env.rest[MESH3D_VOLFOG_ROWS + 3];
  vec4 r4 = env.rest[MESH3D_VOLFOG_ROWS + 4];
  if (r4.w < 0.5) return rgb;
  vec3 q = p - env.camera.xyz;
  vec3 v = vec3(dot(q, r0.xyz), dot(q, r1.xyz), dot(q, r2.xyz));
  vec2 uv = volfog_view_uv(v, vec4(r0.w, r1.w, r3.x, r3.y), vec4(r3.z, r3.w, r4.x, r4.y));
  float w = pow(clamp(v.z * r2.w, 0.0, 1.0), r4.z);
  float slices = float(textureSize(fog_volume, 0).z);
  vec4 f = texture(fog_volume, vec3(uv, w - 0.5 / slices));
  vec3 fogged = rgb * f.a + f.rgb;
  return mix(fogged, rgb, clamp(draw.extra.x, 0.0, 1.0));
}

// Aerial perspective, depth and height fog, then the volumetric fog: each
// only in a pipeline whose frame has it.
vec3 mesh3d_fogged(vec3 rgb, vec3 p) {
  if (MESH3D_AERIAL) rgb = mesh3d_aerial(rgb, p);
  if (MESH3D_DEPTH_FOG) rgb = mix(rgb, env.fog_color.rgb, mesh3d_fog_amount(p));
  if (MESH3D_VOLUMETRIC_FOG) rgb = mesh3d_volumetric_fog(rgb, p);
  return rgb;
}
