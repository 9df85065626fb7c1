/*
 * Turns a grid of tile ids into textured quads grouped in blocks, then uploads, culls and draws
 * those blocks. build_tile_chunks makes the geometry without touching the renderer; ready runs it
 * only if the texture already has its GPU side, and draw_2d uploads the result on the first draw.
 * A block's mesh_id joins the two halves: 0 keeps the block out of both drawing and freeing.
 * exit_tree has to run while the renderer that took the upload still exists, because it frees the
 * meshes through the pointer kept at that time.
 */
#include "scene/nodes2d/tile_map.h"

#include <algorithm>
#include <chrono>

#include "assets/texture.h"
#include "platform/log.h"
#include "renderer/renderer.h"

namespace game {

void build_tile_chunks(const TileMapData& data, float texture_width, float texture_height,
                       std::vector<TileChunk>& chunks) {
  chunks.clear();
  // Sizes reach 2^31 - 1: products and chunk counts are taken in 64 bits so
  // that no wrapped size can match a short cell list.
  const int64_t cols = data.size.x;
  const int64_t rows = data.size.y;
  // The list is already empty here, so a rejected grid leaves no blocks from an earlier build. The
  // texture sizes divide the UVs below and must be above zero.
  if (cols <= 0 || rows <= 0 || texture_width <= 0.0f || texture_height <= 0.0f) return;
  if (static_cast<uint64_t>(cols * rows) != data.cells.size()) return;

  const TilesetData& set = data.tileset;
  const float tw = data.tile_size.x, th = data.tile_size.y;
  const float sw = set.tile_size.x, sh = set.tile_size.y;
  // Ids are split with % and / by this count, so zero or less becomes one column instead of a
  // division by zero.
  const int32_t columns = set.columns <= 0 ? 1 : set.columns;
  const float mx = set.margin.x, my = set.margin.y;
  const float gx = set.separation.x, gy = set.separation.y;
  const int64_t n = TILE_CHUNK_CELLS;
  // Rounds up so that a partial block at the right or bottom edge gets its own entry: 33 columns
  // give (33 + 31) / 32 = 2 blocks, the second one cell wide.
  const int64_t chunk_cols = (cols + n - 1) / n;
  const int64_t chunk_rows = (rows + n - 1) / n;
  chunks.resize(static_cast<size_t>(chunk_cols * chunk_rows));

  for (int64_t r = 0; r < chunk_rows; ++r) {
    for (int64_t c = 0; c < chunk_cols; ++c) {
      TileChunk& chunk = chunks[static_cast<size_t>(r * chunk_cols + c)];
      const int64_t x0 = n * c, y0 = n * r;
      const int64_t x1 = std::min(cols, x0 + n), y1 = std::min(rows, y0 + n);
      chunk.rect = {static_cast<float>(x0) * tw, static_cast<float>(y0) * th, static_cast<float>(x1 - x0) * tw,
                    static_cast<float>(y1 - y0) * th};
      // Exact room up front: growing by doubling would dominate the build
      // of a large map, and a sparse chunk keeps no more than it draws.
      size_t drawn = 0;
      for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) drawn += data.cells[static_cast<size_t>(y * cols + x)] >= 0;
      }
      chunk.vertices.reserve(drawn * 4);
      chunk.indices.reserve(drawn * 6);
      for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
          const int32_t t = data.cells[static_cast<size_t>(y * cols + x)];
          if (t < 0) continue;
          const float px = static_cast<float>(x) * tw, py = static_cast<float>(y) * th;
          // Id 5 in a 4-column set is column 1, row 1; with 16 px tiles, a separation of 2 and a
          // margin of 1, ax and ay are both 18 * 1 + 1 = 19.
          const float ax = (sw + gx) * static_cast<float>(t % columns) + mx;
          const float ay = (sh + gy) * static_cast<float>(t / columns) + my;
          const float u0 = ax / texture_width, v0 = ay / texture_height;
          const float u1 = (ax + sw) / texture_width, v1 = (ay + sh) / texture_height;
          // Must be read before the four pushes to name the quad's first vertex. A full block has
          // 32 * 32 * 4 = 4096 vertices, which 16-bit indices can reach; with TILE_CHUNK_CELLS
          // above 128 they would wrap.
          const auto b = static_cast<uint16_t>(chunk.vertices.size());
          chunk.vertices.push_back({px, py, u0, v0});
          chunk.vertices.push_back({px + tw, py, u1, v0});
          chunk.vertices.push_back({px, py + th, u0, v1});
          chunk.vertices.push_back({px + tw, py + th, u1, v1});
          chunk.indices.insert(chunk.indices.end(),
                               {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3),
                                static_cast<uint16_t>(b + 2)});
        }
      }
    }
  }
}

TileMap::TileMap(std::string name) : Node2D(std::move(name)) {}

TileMap::~TileMap() = default;

void TileMap::ready() {
  chunks.clear();
  if (!texture || !texture->has_gpu_texture()) return;
  const auto start = std::chrono::steady_clock::now();
  build_tile_chunks(data, static_cast<float>(texture->width), static_cast<float>(texture->height), chunks);
  const auto end = std::chrono::steady_clock::now();
  const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
  platform::log_info("[tilemap] node='%s' chunks=%d cells=%zu build_ms=%.3f", name().c_str(),
                     static_cast<int>(chunks.size()), data.cells.size(), ns / 1e6);
}

void TileMap::draw_2d(Renderer& r) {
  if (!texture || !texture->has_gpu_texture()) return;
  if (!uploaded) {
    for (TileChunk& chunk : chunks) {
      if (chunk.vertices.empty()) continue;
      // A negative result is stored as 0. As uploaded is set after the loop regardless, such a
      // block is skipped by later draws, not tried again, until exit_tree resets the flag.
      chunk.mesh_id = static_cast<uint32_t>(std::max(
          0, r.create_tile_chunk_mesh(chunk.vertices.data(), static_cast<int>(chunk.vertices.size()),
                                      chunk.indices.data(), static_cast<int>(chunk.indices.size()))));
    }
    renderer = &r;
    uploaded = true;
  }
  const Transform2D transform = get_global_transform();
  Rect2 view;
  const bool cull = canvas_layer() == 0 && r.view_rect_2d(view);
  for (const TileChunk& chunk : chunks) {
    if (chunk.mesh_id == 0) continue;
    if (cull) {
      const Rect2& c = chunk.rect;
      // A rotated node tilts the rectangle, so all four corners are transformed and boxed. The box
      // may be larger than the block, which can keep an unseen block but not drop a visible one.
      const Vec2 corners[4] = {transform.xform({c.x, c.y}), transform.xform({c.x + c.w, c.y}),
                               transform.xform({c.x, c.y + c.h}), transform.xform({c.x + c.w, c.y + c.h})};
      float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
      for (const Vec2& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
      }
      if (right < view.x || left > view.x + view.w || bottom < view.y || top > view.y + view.h) continue;
    }
    r.draw_tile_chunk(transform, *texture, static_cast<int>(chunk.mesh_id), modulate);
  }
}

void TileMap::exit_tree() {
  if (renderer) {
    for (TileChunk& chunk : chunks) {
      if (chunk.mesh_id == 0) continue;
      renderer->destroy_tile_chunk_mesh(static_cast<int>(chunk.mesh_id));
      chunk.mesh_id = 0;
    }
    renderer = nullptr;
  }
  uploaded = false;
}

}  // namespace game
