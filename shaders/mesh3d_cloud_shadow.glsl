// The cloud layer's shade on the sun's light at a surface point (relative
// to the render origin): the point moved along the sun direction up to the
// layer and looked up in the cloud block of the decal atlas (linear
// coverage through the sRGB sampler), past the block's edge the mean
// coverage. Rows 308 to 312 of the environment block's rest; all zero when
// the frame has no cloud shadow. Needs `decal_atlas`.
#define MESH3D_CLOUD_SHADOW_ROW 308

// Switched by arithmetic, not branches (see mesh3d_lighting.glsl): a zero
// block gives a strength of 0.
vec3 mesh3d_cloud_shadow(vec3 p) {
  vec4 r0 = env.rest[MESH3D_CLOUD_SHADOW_ROW], r1 = env.rest[MESH3D_CLOUD_SHADOW_ROW + 1];
  vec4 rect = env.rest[MESH3D_CLOUD_SHADOW_ROW + 2], k = env.rest[MESH3D_CLOUD_SHADOW_ROW + 3];
  vec4 tint = env.rest[MESH3D_CLOUD_SHADOW_ROW + 4];
  vec2 uv = vec2(r0.x * p.x + r0.y * p.y + r0.w, r1.z * p.z + r1.y * p.y + r1.w);
  float inside = float(all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0))));
  float sampled = textureLod(decal_atlas, rect.xy + clamp(uv, 0.0, 1.0) * rect.zw, 0.0).r;
  float coverage = mix(tint.w, sampled, inside);
  float t = exp(-coverage * k.x * k.y);
  float strength = clamp(k.z, 0.0, 1.0) * step(0.5, k.w);
  return mix(vec3(1.0), mix(tint.rgb, vec3(1.0), t), strength);
}
