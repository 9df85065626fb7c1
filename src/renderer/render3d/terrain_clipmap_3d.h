#pragma once
// The terrain's camera-centred geometry clipmap: L nested square levels of
// flat grid pieces, each level's cells twice the size of the one inside it.
// The piece meshes never depend on the data (seven per piece size, shared
// by every terrain and frame); a frame only places pieces and fills one
// 128-byte record per drawn piece. Positions count level-0 cells.
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/mesh_vertex_3d.h"

namespace game {

class Render3D;
struct TerrainGpu3D;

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
  // Forgets the cached sets (their meshes belong to the mesh store).
  void destroy();
  size_t cached_piece_sizes() const { return piece_meshes_.size(); }

  std::vector<TerrainPiece3D>& pieces() { return pieces_; }
  std::vector<TerrainPieceUniform3D>& piece_uniforms() { return piece_uniforms_; }

 private:
  struct SizeHash {
    size_t operator()(int32_t size) const;
  };
  std::unordered_map<int32_t, std::array<int, kTerrainPieceKinds>, SizeHash> piece_meshes_;
  std::vector<TerrainPiece3D> pieces_;
  std::vector<TerrainPieceUniform3D> piece_uniforms_;
};

}  // namespace game
