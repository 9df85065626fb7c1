#pragma once
// A grid of tiles cut from one tile-set texture. The grid is meshed once, at
// ready, into blocks of 32 x 32 cells; the first draw uploads every block
// that has a tile and later draws queue one command per block in view.
// Leaving the tree frees the GPU meshes; the CPU blocks stay for re-entry.
#include <cstdint>
#include <vector>

#include "core/math/vec2.h"
#include "renderer/render_types.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes2d/tile_map_documents.h"

namespace game {

struct Texture;

inline constexpr int32_t TILE_CHUNK_CELLS = 32;

struct TileChunk {
  Rect2 rect{};  // node-local pixels
  std::vector<TileChunkVertex> vertices;  // four per drawn cell
  std::vector<uint16_t> indices;          // six per drawn cell
  uint32_t mesh_id = 0;                   // 0 = not uploaded
};

// No chunk at all for an empty grid, a zero-sized texture or a cell count
// that does not match the grid.
void build_tile_chunks(const TileMapData& data, float texture_width, float texture_height,
                       std::vector<TileChunk>& chunks);

class TileMap : public Node2D {
 public:
  explicit TileMap(std::string name = {});
  ~TileMap() override;

  void ready() override;
  void exit_tree() override;
  void draw_2d(Renderer& renderer) override;

  TileMapData data;
  const Texture* texture = nullptr;
  Color modulate{1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<TileChunk> chunks;
  Renderer* renderer = nullptr;
  bool uploaded = false;
};

}  // namespace game
