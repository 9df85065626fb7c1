#pragma once
// The terrain's camera-centred geometry clipmap: L nested square levels of
// flat grid pieces, each level's cells twice the size of the one inside it.
// The piece meshes never depend on the data (seven per piece size, shared
// by every terrain and frame); a frame only places pieces and fills one
// 128-byte record per drawn piece. Positions count level-0 cells.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mesh_vertex_3d.h"
#include "gpu/types.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"

namespace game {

class Render3D;
struct DrawRecord3D;
struct TerrainGpu3D;
namespace gpu {
class Device;
}

// Kinds index the mesh set: 0 block, 1 vertical fix-up, 2 horizontal
// fix-up, 3 centre cross, 4 vertical trim, 5 horizontal trim, 6 stitching ring.
inline constexpr int kTerrainPieceKinds = 7;

struct TerrainPiece3D {
  uint8_t kind = 0;
  int32_t level = 0;
  int64_t origin_x = 0;  // level-0 cells, a multiple of step
  int64_t origin_z = 0;
  int64_t step = 1;  // 2^level
  int32_t width = 0;  // piece cells
  int32_t height = 0;
};
static_assert(sizeof(TerrainPiece3D) == 40, "the placed piece is 40 bytes");

struct TerrainPieceUniform3D {
  std::array<float, 32> v{};
};
static_assert(sizeof(TerrainPieceUniform3D) == 128, "the piece record is 128 bytes");

struct TerrainMeshData3D {
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;
};

// The unit cells (x, z) as one indexed mesh: corners in the order (x, z),
// (x + 1, z), (x, z + 1), (x + 1, z + 1), numbered by first use; two
// triangles a cell.
TerrainMeshData3D build_cell_mesh(const std::vector<std::pair<int32_t, int32_t>>& cells);
// Every cell of a width x height grid, rows of z outside, x inside.
TerrainMeshData3D build_grid_mesh(int32_t width, int32_t height);
// The mesh of one kind for piece size `a`; any other kind is empty.
TerrainMeshData3D build_piece_mesh(int kind, int32_t a);
int piece_vertex_count(int kind, int32_t a);

// This frame's pieces around the camera at (cx, cz) cells: level by level,
// blocks, fix-ups, the cross (level 0), then the trims and the ring (every
// level but the last).
void build_clipmap_pieces(int32_t a, int32_t levels, double cx, double cz, std::vector<TerrainPiece3D>& out);

// A block a decal's box meets is drawn as smaller blocks of the same cells
// and triangles, so that only the parts the decal reaches take the shaders
// that read it (each part's record carries its own origin parity for the
// morph). The part's cell count: a quarter of `a`, else a half; 0 when `a`
// does not split so.
int32_t terrain_block_part_size(int32_t a);
// The parts of block `block`, `part` cells square, rows of z outside.
void split_terrain_block(const TerrainPiece3D& block, int32_t part, std::vector<TerrainPiece3D>& out);

// The vertex record of one drawn piece; (cell_x, cell_z) is the camera's
// cell, floor of (cx, cz).
TerrainPieceUniform3D fill_piece_uniform(const TerrainGpu3D& terrain, const TerrainPiece3D& piece, int64_t cell_x,
                                         int64_t cell_z, double cx, double cz, int32_t a, int32_t levels,
                                         float cell_size);

// The camera's cell: floor, not truncation, and held inside the range
// where 64-bit cell arithmetic stays exact.
int64_t terrain_cell_floor(double cells);

// The terrain part of the 3D renderer that outlives frames: the piece
// meshes by piece size, and the scratch lists a draw reuses.
class TerrainRenderer3D {
 public:
  // The mesh store's two calls (create gives 0 on failure).
  using CreateMesh = std::function<int(const TerrainMeshData3D& mesh)>;
  using DestroyMesh = std::function<void(int id)>;
  // The seven mesh ids of kinds 0 to 6 for piece size `a`, built on first
  // use; null (nothing cached, nothing left alive) when a creation fails.
  const std::array<int, kTerrainPieceKinds>* piece_meshes(int32_t a, const CreateMesh& create,
                                                          const DestroyMesh& destroy);
  const std::array<int, kTerrainPieceKinds>* piece_meshes(Render3D& renderer, int32_t a);
  size_t cached_piece_sizes() const { return piece_meshes_.size(); }
  // The grid mesh of a block part for piece size `a` (terrain_block_part_size),
  // built on first use; 0 when it cannot be.
  int block_part_mesh(Render3D& renderer, int32_t a);
  std::vector<TerrainPiece3D>& block_parts() { return block_parts_; }

  std::vector<TerrainPiece3D>& pieces() { return pieces_; }
  std::vector<TerrainPieceUniform3D>& piece_uniforms() { return piece_uniforms_; }
  const std::vector<TerrainPieceUniform3D>& piece_uniforms() const { return piece_uniforms_; }

  // ---- per frame ---------------------------------------------------------------
  // Empties the piece records and zeroes the counters.
  void begin_frame();
  TerrainCounters3D& counters() { return counters_; }
  const TerrainCounters3D& counters() const { return counters_; }

  // ---- shaders and pipelines ---------------------------------------------------
  using VertexShaderLoader = std::function<gpu::Shader(const std::string& stem, gpu::ShaderStage stage,
                                                       uint32_t samplers, uint32_t uniform_buffers)>;
  // Loads the three terrain vertex shaders on first use. After a failure
  // (logged once) false until teardown, without further attempts.
  bool ensure_pipelines(const VertexShaderLoader& load);
  bool shaders_failed() const { return shaders_failed_; }
  gpu::Shader vertex_shader() const { return vertex_; }
  gpu::Shader motion_vertex_shader() const { return motion_vertex_; }
  gpu::Shader shadow_vertex_shader() const { return shadow_vertex_; }
  // The colour pipeline slot of a terrain draw: the engine shading
  // (surface_shader 0) by [pbr][clustered], else by surface shader.
  gpu::GraphicsPipeline* color_slot(bool pbr, bool clustered, uint32_t index, uint16_t surface_shader);
  gpu::GraphicsPipeline* shadow_slot(uint32_t cull) { return &shadow_pipelines_[cull < 3 ? cull : 2]; }
  // `decal` is the prepass's decal variant.
  gpu::GraphicsPipeline* prepass_slot(uint32_t cull, bool decal) {
    return &prepass_pipelines_[(decal ? 0 : 3) + (cull < 3 ? cull : 2)];
  }
  // The colour pipelines (a target format changed); shadow and prepass ones stay.
  void release_pipelines(gpu::Device* device);
  size_t color_pipeline_count() const;

  // ---- binding -------------------------------------------------------------------
  // Vertex samplers 0 to 4 of the record and the piece's record as vertex
  // uniform slot 3; nothing for a null record or an index outside this
  // frame's records. False when nothing was bound.
  bool bind_piece(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int32_t piece, const TerrainGpu3D* record,
                  gpu::Sampler nearest_clamp, gpu::Sampler linear_clamp) const;
  // The fragment samplers and the 560-byte fragment block of a layered
  // draw. `standard` holds the draw's 13 PBR bindings; the sixteenth
  // binding only with `sixteenth`. False (the draw is skipped) when the
  // layer view lacks either texture array.
  // The bindings themselves, in slot order; 0 when the view lacks an array.
  static uint32_t layer_bindings(const DrawRecord3D& draw, const gpu::TextureSamplerBinding* standard,
                                 gpu::Sampler material, gpu::Sampler linear_clamp, gpu::Texture fallback,
                                 bool sixteenth, gpu::TextureSamplerBinding* out);
  static bool bind_terrain_layers(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw,
                                  const gpu::TextureSamplerBinding* standard, gpu::Sampler material,
                                  gpu::Sampler linear_clamp, gpu::Texture fallback, bool sixteenth);

  // The "terrain" member of the statistics, starting with its comma.
  void write_stats(std::ostream& out, const std::unordered_map<int, TerrainGpu3D>& terrains) const;

  // Teardown: releases the pipelines and shaders (with a device), then
  // forgets them, the failure, the cached piece sets and the frame's records.
  void destroy(gpu::Device* device = nullptr);

 private:
  struct SizeHash {
    size_t operator()(int32_t size) const;
  };
  std::unordered_map<int32_t, std::array<int, kTerrainPieceKinds>, SizeHash> piece_meshes_;
  std::unordered_map<int32_t, int, SizeHash> part_meshes_;
  std::vector<TerrainPiece3D> pieces_;
  std::vector<TerrainPiece3D> block_parts_;
  std::vector<TerrainPieceUniform3D> piece_uniforms_;
  TerrainCounters3D counters_{};
  gpu::Shader vertex_{}, motion_vertex_{}, shadow_vertex_{};
  bool shaders_failed_ = false;
  // [pbr][clustered][variant]; variant = cull for opaque and alpha-tested
  // draws, 3 + 3 * blend mode + cull for blended ones.
  using Family = std::array<std::array<gpu::GraphicsPipeline, 15>, 2>;
  std::array<Family, 2> color_pipelines_{};
  std::unordered_map<uint16_t, Family> surface_pipelines_;
  std::array<gpu::GraphicsPipeline, 3> shadow_pipelines_{};
  std::array<gpu::GraphicsPipeline, 6> prepass_pipelines_{};
};

}  // namespace game
