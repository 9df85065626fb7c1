// One terrain's draws for the frame: every clipmap piece inside the data
// becomes an ordinary draw of the 3D draw list (colour pass, prepass and
// shadow views), lifted onto the surface by the terrain vertex shaders.
#include <algorithm>
#include <cmath>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

constexpr uint8_t kStitchingRing = 6;
// Degrees kept between a piece's slope bound and the triplanar start, for
// the rounding of the normals on the way to the fragment's slope.
constexpr float kTriplanarMargin = 1.0f;

// What a piece's slope lets it drop.
struct PieceVariant {
  bool flat = false;   // the triplanar sides
  uint8_t layers = 0;  // the layers it walks when fewer than the material's (0: all)
};

// The piece lies wholly beyond the data on some side.
bool piece_outside(const TerrainPiece3D& p, const std::array<int64_t, 4>& bounds) {
  const int64_t right = p.origin_x + static_cast<int64_t>(p.width) * p.step;
  const int64_t far = p.origin_z + static_cast<int64_t>(p.height) * p.step;
  return right < bounds[0] || p.origin_x > bounds[2] || far < bounds[1] || p.origin_z > bounds[3];
}

}  // namespace

void Render3D::draw_terrain(const TerrainDraw3D& request) {
  if (!scene_open_) return;
  auto found = terrains_.find(request.handle);
  if (found == terrains_.end()) return;
  const TerrainGpu3D& record = found->second;
  TerrainCounters3D& counters = terrain_.counters();
  ++counters.draws;

  DrawParams3D material = request.material;
  material.render_layers = request.render_layers;

  // The capture sees the coarse region meshes, whether or not the clipmap can draw.
  if (probe_capture_.recording) {
    for (uint32_t id : request.capture_meshes) {
      const GpuMesh3D* mesh = find_mesh(static_cast<int>(id));
      if (mesh == nullptr) continue;
      const AABB local{{mesh->bounds[0], mesh->bounds[1], mesh->bounds[2]},
                       {mesh->bounds[3], mesh->bounds[4], mesh->bounds[5]}};
      record_probe_capture_draw(0, id, request.transform, local, material, request.uv, mesh->vertex_color != 0);
    }
  }

  if (!(request.cell_size > 0.0f) || !terrain_.ensure_pipelines(setup_.vertex_shader)) return;
  warm_pipeline_for_draw(material, false, false, false, true);
  const int32_t a = request.piece_size;
  const std::array<int, kTerrainPieceKinds>* meshes = terrain_.piece_meshes(*this, a);
  if (meshes == nullptr) return;

  const FrameEnvironment3D& env = frame_env_;
  const double cell = static_cast<double>(request.cell_size);
  const Vec3d& node = request.transform.origin;
  const double cx = (env.origin.x - node.x) / cell;
  const double cz = (env.origin.z - node.z) / cell;
  const int64_t cell_x = terrain_cell_floor(cx);
  const int64_t cell_z = terrain_cell_floor(cz);

  // The clipmap follows the camera in whole cells; the node's rotation and
  // scale do not apply to it.
  Transform3D draw_transform;
  draw_transform.origin = {static_cast<double>(cell_x) * cell + node.x, node.y,
                           static_cast<double>(cell_z) * cell + node.z};
  // Material projections follow the terrain, not the snapped transform.
  Transform3D inverse;
  if (std::fabs(request.transform.basis.determinant()) <= 1e-12) {
    inverse.origin = env.origin;
  } else {
    Transform3D relative = request.transform;
    relative.origin = request.transform.origin - env.origin;
    inverse = relative.affine_inverse();
  }

  std::vector<TerrainPiece3D>& pieces = terrain_.pieces();
  build_clipmap_pieces(a, request.level_count, cx, cz, pieces);
  std::vector<TerrainPieceUniform3D>& uniforms = terrain_.piece_uniforms();

  const bool shadows = (env.cascade0.valid != 0 || env.positional.used > 0) && material.casts_shadows != 0;
  const double low = static_cast<double>(record.min_height);
  const double span = std::max(static_cast<double>(record.max_height) - low, 0.001);
  const UvTransform3D uv{};

  // The local box of a piece, in the snapped draw transform.
  const auto local_box = [&](const TerrainPiece3D& p) {
    return AABB{{static_cast<double>(static_cast<float>(static_cast<double>(p.origin_x - cell_x) * cell)),
                 static_cast<double>(static_cast<float>(low)),
                 static_cast<double>(static_cast<float>(static_cast<double>(p.origin_z - cell_z) * cell))},
                {static_cast<double>(static_cast<float>(static_cast<double>(p.width) * static_cast<double>(p.step) *
                                                        cell)),
                 static_cast<double>(static_cast<float>(span)),
                 static_cast<double>(static_cast<float>(static_cast<double>(p.height) *
                                                        static_cast<double>(p.step) * cell))}};
  };
  // The decals gathered last frame pick the blocks drawn in parts: which
  // parts a decal reaches is decided per draw in the colour pass, so a
  // block left whole only costs that frame its decal shading.
  const int32_t part = terrain_block_part_size(a);
  const auto near_decal = [&](const AABB& local) {
    if (part <= 0 || decal_boxes_.empty()) return false;
    for (const AABB& box : decal_boxes_) {
      bool apart = false;
      for (int k = 0; k < 3 && !apart; ++k) {
        const double lo = draw_transform.origin[k] + local.position[k], hi = lo + local.size[k];
        apart = hi < box.position[k] || box.position[k] + box.size[k] < lo;
      }
      if (!apart) return true;
    }
    return false;
  };
  // The layered material's triplanar start, where its sides can show, and
  // the slopes from which its masked layers weigh anything: a piece whose
  // data stays below them draws without the sides and those layers (the
  // last ones only: the variants walk the first n). Only front faces of
  // per-pixel shaded pieces qualify: a back face flips the normal, a flat
  // shaded face takes the morphed triangle's.
  const TerrainLayers3D* layers = material.terrain_layers;
  const bool qualifies = layers != nullptr && material.shading == 2 && material.cull == 0;
  const float* lp = layers != nullptr ? layers->params.data() : nullptr;
  const bool triplanar = qualifies && lp[6] != 0.0f;
  const uint32_t layer_count = qualifies ? static_cast<uint32_t>(std::clamp(lp[0], 1.0f, 4.0f)) : 1u;
  // A masked layer's slope band is zero at and below its start less its fade.
  const auto layer_off_below = [&](uint32_t i, float slope) {
    const float* row = lp + 44 + 4 * i;
    return row[3] > 0.5f && slope + kTriplanarMargin < row[0] - std::max(row[2], 1e-4f);
  };
  const auto piece_variant = [&](const TerrainPiece3D& p) {
    PieceVariant v;
    if (!qualifies || p.kind == kStitchingRing) return v;
    const bool far_level = p.level >= record.far_level;
    const float slope = terrain_piece_max_slope(record.slopes, p, far_level, request.cell_size);
    v.flat = triplanar && slope + kTriplanarMargin < lp[4];
    if (v.flat || !triplanar) {
      uint32_t n = layer_count;
      while (n > 1 && layer_off_below(n - 1, slope)) --n;
      v.layers = n < layer_count ? static_cast<uint8_t>(n) : 0;
    }
    return v;
  };
  const auto push_uniform = [&](const TerrainPiece3D& p) {
    uniforms.push_back(fill_piece_uniform(record, p, cell_x, cell_z, cx, cz, a, request.level_count,
                                          request.cell_size));
    return static_cast<int32_t>(uniforms.size() - 1);
  };
  // One colour draw of a piece (a whole one or a block's part).
  const auto color_draw = [&](const AABB& local, const DrawParams3D& params, uint32_t mesh_id, uint64_t vertices,
                              int32_t index, const PieceVariant& variant, bool after_first = false,
                              size_t block_parts = 0) {
    DrawRecord3D& draw = draws_.emplace_back();
    draw.kind = 0;
    draw.mesh_id = mesh_id;
    draw.terrain_part_after_first = after_first ? 1 : 0;
    draw.terrain_block_parts = static_cast<uint8_t>(std::min<size_t>(block_parts, 255));
    if (!cull_draw(env, draw_transform, local, params, uv, setup_.convert_color, draw, false, Vec3d{})) {
      draws_.pop_back();
      return false;
    }
    draw.terrain_vertex_record = index;
    draw.terrain_vertex_textures = &record;
    draw.terrain_flat = variant.flat ? 1 : 0;
    draw.terrain_layers_kept = variant.layers;
    counters.flat_draws += variant.flat ? 1 : 0;
    counters.fewer_layer_draws += variant.layers != 0 ? 1 : 0;
    if (draw.pbr != 0) {
      for (int r = 0; r < 3; ++r) {
        const Vec3d row = inverse.basis.row(r);
        draw.fragment2.set4(64 + 16 * static_cast<uint32_t>(r), static_cast<float>(row.x), static_cast<float>(row.y),
                            static_cast<float>(row.z), static_cast<float>(inverse.origin[r]));
      }
    }
    if (motion_wanted_) fill_previous_transforms(draw, draw_transform, 0, nullptr, 0);
    draw_record_fixup(draw);
    counters.vertices_drawn += vertices;
    push_draw();
    return true;
  };

  for (const TerrainPiece3D& piece : pieces) {
    const uint64_t vertices = static_cast<uint64_t>(piece_vertex_count(piece.kind, a));
    ++counters.pieces;
    counters.vertices += vertices;
    if (piece_outside(piece, record.data_bounds)) {
      ++counters.outside;
      continue;
    }
    const AABB local = local_box(piece);
    DrawParams3D params = material;
    // The ring's triangles have both windings once lifted.
    if (piece.kind == kStitchingRing) params.cull = 2;
    const uint32_t mesh_id = static_cast<uint32_t>((*meshes)[piece.kind]);
    const int32_t index = push_uniform(piece);

    if (shadows) {
      ShadowCaster3D caster;
      if (cull_shadow_draw(env, draw_transform, local, params, uv, caster, false, Vec3d{})) {
        ShadowDraw3D draw;
        draw.mesh_id = mesh_id;
        draw.terrain_vertex_record = index;
        draw.terrain_vertex_textures = &record;
        if (env.cascade0.valid && (params.render_layers & env.shadow_caster_mask) != 0) {
          for (int32_t i = 0; i < env.cascade_count; ++i) {
            const RenderView3D& v = i == 0 ? env.cascade0 : env.cascades[static_cast<size_t>(i - 1)];
            if (!caster.draw_for_view(v.view_projection, v.planes, draw)) continue;
            draw.view = i;
            shadow_draws_.push_back(draw);
            ++counters.shadow_draws;
          }
        }
        const PositionalShadows3D& pos = env.positional;
        for (int32_t s = 0; s < pos.used; ++s) {
          const ShadowSlot3D& slot = pos.slots[static_cast<size_t>(s)];
          if ((params.render_layers & slot.caster_mask) == 0) continue;
          for (int32_t j = 0; j < slot.faces; ++j) {
            const size_t f = static_cast<size_t>(j);
            if (!caster.draw_for_view(slot.view_projection[f], slot.planes[f], draw)) continue;
            draw.view = 4 + slot.first_tile + j;
            shadow_draws_.push_back(draw);
            ++counters.shadow_draws;
          }
        }
      }
    }

    // A block a decal reaches is drawn in parts, each with its own variant.
    // (Splitting a block only for its flat parts costs more in draws than
    // the parts' variants save.)
    const int part_mesh = piece.kind == 0 && near_decal(local) ? terrain_.block_part_mesh(*this, a) : 0;
    if (part_mesh == 0) {
      if (color_draw(local, params, mesh_id, vertices, index, piece_variant(piece))) {
        ++counters.drawn;
      } else {
        ++counters.culled;
      }
      continue;
    }
    std::vector<TerrainPiece3D>& parts = terrain_.block_parts();
    split_terrain_block(piece, part, parts);
    // The block counts as the one draw of its own vertices it would be
    // whole: its first drawn part stands for it, the others follow.
    bool any = false;
    for (const TerrainPiece3D& p : parts) {
      any = color_draw(local_box(p), params, static_cast<uint32_t>(part_mesh), any ? 0 : vertices, push_uniform(p),
                       piece_variant(p), any, any ? 0 : parts.size()) ||
            any;
    }
    if (any) {
      ++counters.drawn;
    } else {
      ++counters.culled;
    }
  }
}

}  // namespace game
