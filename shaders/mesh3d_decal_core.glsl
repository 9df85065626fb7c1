// One decal on a surface point, shared by the colour shaders and the
// prepass. A record maps the point into its box (x and z 0 to 1 across it,
// y -1 at the bottom face to +1 at the top); inside, the atlas paints the
// albedo, normal, ORM and emission, faded toward the top and bottom faces
// and on faces turned away from the box's +Y. Needs `decal_atlas`.

struct Mesh3dDecalPoint {
  vec3 p;
  vec3 n;
  vec3 dpdx;
  vec3 dpdy;
};

// What the decals paint: albedo, emission, the shading normal and
// occlusion, roughness, metallic.
struct Mesh3dDecalSurface {
  vec3 albedo;
  vec3 emission;
  vec3 normal;
  vec3 orm;
};

vec4 mesh3d_decal_sample(vec4 rect, vec2 uv, vec2 gx, vec2 gy) {
  return textureGrad(decal_atlas, rect.xy + uv * rect.zw, gx * rect.zw, gy * rect.zw);
}

// Rows 0 to 2: position to box; 3 to 6 albedo, normal, ORM and emission rects; 7 colour
// and faded alpha; 8 albedo mix, normal fade, upper fade, lower fade; 9.x
// faded emission energy.
void mesh3d_decal(vec4 m0, vec4 m1, vec4 m2, vec4 albedo_rect, vec4 normal_rect, vec4 orm_rect, vec4 emission_rect,
                  vec4 colour, vec4 mixes, float energy, float enabled, Mesh3dDecalPoint at,
                  inout Mesh3dDecalSurface s) {
  // Every test mixes the point in: a branch on record values alone would be
  // specialised per draw by some drivers (lavapipe inlines such uniforms).
  vec3 box = vec3(dot(m0.xyz, at.p) + m0.w, dot(m1.xyz, at.p) + m1.w, dot(m2.xyz, at.p) + m2.w);
  float outside = float(box.x < 0.0) + float(box.x > 1.0) + float(box.z < 0.0) + float(box.z > 1.0) +
                  float(abs(box.y) > 1.0) + float(enabled < 0.5);
  if (outside > 0.0) return;
  float fade = pow(max(1.0 - abs(box.y), 0.0), box.y > 0.0 ? mixes.z : mixes.w);
  float facing = dot(at.n, normalize(m1.xyz)) * 0.5 + 0.5;
  fade *= mixes.y > 0.0 ? smoothstep(mixes.y, 1.0, facing) : 1.0;
  vec2 uv = box.xz;
  vec2 gx = vec2(dot(m0.xyz, at.dpdx), dot(m2.xyz, at.dpdx));
  vec2 gy = vec2(dot(m0.xyz, at.dpdy), dot(m2.xyz, at.dpdy));
  // The albedo's alpha masks the normal and ORM too; without an albedo they paint the whole box.
  float mask = colour.a * fade;
  if (min(albedo_rect.z, fade) > 0.0) {
    vec4 t = mesh3d_decal_sample(albedo_rect, uv, gx, gy);
    mask *= t.a;
    s.albedo = mix(s.albedo, t.rgb * colour.rgb, clamp(mask * mixes.x, 0.0, 1.0));
  }
  mask = clamp(mask, 0.0, 1.0);
  if (min(normal_rect.z, mask) > 0.0) {
    // Tangent space of the box: u along its x, v along its z, up its +Y.
    vec3 t_n = mesh3d_decal_sample(normal_rect, uv, gx, gy).rgb * 2.0 - 1.0;
    vec3 world = normalize(normalize(m0.xyz) * t_n.x + normalize(m2.xyz) * t_n.y + normalize(m1.xyz) * t_n.z);
    s.normal = normalize(mix(s.normal, world, mask));
  }
  if (min(orm_rect.z, mask) > 0.0) {
    s.orm = mix(s.orm, mesh3d_decal_sample(orm_rect, uv, gx, gy).rgb, mask);
  }
  if (min(emission_rect.z, fade) > 0.0) {
    s.emission += mesh3d_decal_sample(emission_rect, uv, gx, gy).rgb * colour.rgb * energy * fade;
  }
}

Mesh3dDecalPoint mesh3d_decal_point(vec3 p, vec3 n) {
  Mesh3dDecalPoint at;
  at.p = p;
  at.n = n;
  at.dpdx = dFdx(p);
  at.dpdy = dFdy(p);
  return at;
}

