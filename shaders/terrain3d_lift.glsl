// Places a clipmap piece vertex on the terrain surface. The piece vertex
// is (x, 0, z) in piece cells; the piece record gives its offset from the
// camera cell, its step, the region and far-map lookups and the morph.
// Switches on the record are selects, not branches: a software rasterizer
// recompiles a shader for every change of a branched-on uniform value.
//
// Record rows (floats 0 to 31):
//   p[0] piece origin - camera cell (x, z), step, level
//   p[1] camera cell - region map origin in cells (x, z), cell size, region size
//   p[2] camera inside its cell (x, z), morph start, morph scale
//   p[3] region map size (w, h), this level reads the far map, the next level does
//   p[4] camera cell - far origin (x, z), far step, far present
//   p[5] far size (w, h), colour present, holes present
//   p[6] camera cell - extent min (x, z), 1 / extent size (x, z)
//   p[7] origin parity (x, z) in steps, 0, 0
// The including stage declares the five textures (set 0, bindings 0 to 4:
// heights array, region map, far heights, colour, holes array) and the
// piece record `piece` (set 1, binding 3), one resource a line.

// Missing samples are -1e30; anything below this counts as missing.
const float TERRAIN_MISSING = -1e29;
// A hole of a resident region: no surface, and the far map does not fill it.
const float TERRAIN_HOLE = -3e30;

int terrain_floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One region texel: region r of the map, sample s inside it; -1e30 when
// the region is absent or the sample missing, TERRAIN_HOLE in a hole.
float terrain_region_texel(ivec2 r, ivec2 s) {
  ivec2 map = ivec2(piece.p[3].xy);
  bool inside = all(greaterThanEqual(r, ivec2(0))) && all(lessThan(r, map));
  float layer = texelFetch(terrain_region_map, clamp(r, ivec2(0), map - 1), 0).r;
  ivec3 size = textureSize(terrain_heights, 0);
  ivec3 at = ivec3(clamp(s, ivec2(0), size.xy - 1), clamp(int(layer), 0, size.z - 1));
  float h = texelFetch(terrain_heights, at, 0).r;
  ivec3 hsize = textureSize(terrain_holes, 0);
  float hole = texelFetch(terrain_holes, clamp(at, ivec3(0), hsize - 1), 0).r;
  bool ok = inside && layer >= 0.0;
  h = ok ? h : -1e30;
  return hole > 0.5 && ok ? TERRAIN_HOLE : h;
}

// The region height at a level-0 cell given relative to the camera cell.
// Neighbouring regions share their edge samples: the region holding the
// cell's floor answers.
float terrain_region_height(vec2 cell) {
  int rs = max(int(piece.p[1].w), 1);
  ivec2 g = ivec2(round(piece.p[1].xy + cell));
  ivec2 r = ivec2(terrain_floor_div(g.x, rs), terrain_floor_div(g.y, rs));
  return terrain_region_texel(r, g - r * rs);
}

float terrain_far_texel(ivec2 t) {
  ivec2 size = ivec2(piece.p[5].xy);
  return texelFetch(terrain_far_heights, clamp(t, ivec2(0), size - 1), 0).r;
}

// The far map's height (bilinear between its texels) at a level-0 cell
// relative to the camera cell; -1e30 outside it or where a texel is missing.
float terrain_far_height(vec2 cell) {
  vec2 t = (piece.p[4].xy + cell) / max(piece.p[4].z, 1.0);
  vec2 size = piece.p[5].xy;
  bool inside = piece.p[4].w > 0.5 && all(greaterThanEqual(t, vec2(0.0))) && all(lessThanEqual(t, size - 1.0));
  ivec2 i = ivec2(floor(t));
  vec2 f = t - vec2(i);
  float h00 = terrain_far_texel(i);
  float h10 = terrain_far_texel(i + ivec2(1, 0));
  float h01 = terrain_far_texel(i + ivec2(0, 1));
  float h11 = terrain_far_texel(i + ivec2(1, 1));
  bool all_there = min(min(h00, h10), min(h01, h11)) > TERRAIN_MISSING;
  float h = mix(mix(h00, h10, f.x), mix(h01, h11, f.x), f.y);
  return inside && all_there ? h : -1e30;
}

// The height a level samples: the far map from its far level on, else the
// regions with the far map filling where no region is resident.
float terrain_height(vec2 cell, bool far_level) {
  float region = terrain_region_height(cell);
  float far = terrain_far_height(cell);
  float near = region > TERRAIN_MISSING || region < -2e30 ? region : far;
  return far_level ? far : near;
}

struct TerrainVertex {
  vec3 local;    // relative to the camera-snapped draw transform, metres
  vec3 normal;
  vec2 uv;       // terrain-wide texture coordinate
  vec4 color;
  bool surface;  // false: no surface at this vertex (missing data or a hole)
};

TerrainVertex terrain_lift(vec3 position) {
  float step = piece.p[0].z;
  float cell_size = piece.p[1].z;
  vec2 grid = position.xz;
  vec2 cell = piece.p[0].xy + grid * step;
  bool far_this = piece.p[3].z > 0.5;
  bool far_next = piece.p[3].w > 0.5;

  // Toward the outer edge of the level a vertex blends to the coarser
  // level's surface: at the edge it lies on the coarser level's triangles.
  vec2 d2 = abs(cell - piece.p[2].xy) / step;
  float alpha = clamp((max(d2.x, d2.y) - piece.p[2].z) * piece.p[2].w, 0.0, 1.0);
  ivec2 odd = (ivec2(grid) + ivec2(piece.p[7].xy)) & 1;
  float fine = terrain_height(cell, far_this);
  // The coarser triangle edge the vertex lies on: along x, along z, or the
  // cell diagonal from (+x, -z) to (-x, +z) that the mesh's cells split on.
  vec2 ea = vec2(0.0), eb = vec2(0.0);
  ea = odd.x == 1 && odd.y == 0 ? vec2(-step, 0.0) : ea;
  eb = odd.x == 1 && odd.y == 0 ? vec2(step, 0.0) : eb;
  ea = odd.x == 0 && odd.y == 1 ? vec2(0.0, -step) : ea;
  eb = odd.x == 0 && odd.y == 1 ? vec2(0.0, step) : eb;
  ea = odd.x == 1 && odd.y == 1 ? vec2(step, -step) : ea;
  eb = odd.x == 1 && odd.y == 1 ? vec2(-step, step) : eb;
  float ca = terrain_height(cell + ea, far_next);
  float cb = terrain_height(cell + eb, far_next);
  float coarse = 0.5 * (ca + cb);
  bool coarse_ok = min(ca, cb) > TERRAIN_MISSING;
  // Where the coarser surface is missing the vertex keeps its own height.
  float h = coarse_ok ? mix(fine, coarse, alpha) : fine;

  // The slope toward the next samples along x and z.
  float hx = terrain_height(cell + vec2(step, 0.0), far_this);
  float hz = terrain_height(cell + vec2(0.0, step), far_this);
  bool slope_ok = min(min(hx, hz), fine) > TERRAIN_MISSING;
  vec3 n = normalize(vec3(fine - hx, step * cell_size, fine - hz));

  TerrainVertex v;
  v.local = vec3(cell.x * cell_size, h, cell.y * cell_size);
  v.normal = slope_ok ? n : vec3(0.0, 1.0, 0.0);
  v.uv = (piece.p[6].xy + cell) * piece.p[6].zw;
  // Nearest texel: the vertex stage has no use for filtering between colour texels.
  ivec2 far_texel = ivec2(floor((piece.p[4].xy + cell) / max(piece.p[4].z, 1.0) + 0.5));
  vec4 tint = texelFetch(terrain_color, clamp(far_texel, ivec2(0), textureSize(terrain_color, 0) - 1), 0);
  v.color = piece.p[5].z > 0.5 ? tint : vec4(1.0);
  v.surface = fine > TERRAIN_MISSING;
  return v;
}

// The clip position of a vertex, or where there is no surface a position
// in front of the near plane by far more than any surface lies behind it:
// clipping leaves nothing of a triangle touching it. A select, not a branch.
vec4 terrain_clip(vec4 clip, bool surface) { return mix(vec4(0.0, 0.0, 1e6, 1.0), clip, bvec4(surface)); }
