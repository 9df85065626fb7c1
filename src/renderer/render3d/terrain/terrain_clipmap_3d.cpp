#include "renderer/render3d/terrain/terrain_clipmap_3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fnv1a64.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"

namespace game {
namespace {

// Cell coordinates stay within ±2^52, where doubles still hold every
// integer and the piece arithmetic (a few thousand cells times 2^9) cannot
// leave 64 bits.
constexpr double kCellLimit = 4503599627370496.0;

MeshVertex3D piece_vertex(int64_t x, int64_t z) {
  MeshVertex3D v;
  v.position[0] = static_cast<float>(x);
  v.position[2] = static_cast<float>(z);
  v.normal[0] = 0.0f;
  v.normal[1] = 1.0f;
  v.normal[2] = 0.0f;
  return v;
}

// a - b in 64 bits without undefined overflow, then to float.
float diff(int64_t a, int64_t b) {
  return static_cast<float>(static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

int64_t floor_div(double value, int64_t step) { return terrain_cell_floor(value / static_cast<double>(step)); }

void add(std::vector<TerrainPiece3D>& out, int kind, int32_t level, int64_t x, int64_t z, int64_t step,
         int64_t width, int64_t height) {
  out.push_back(TerrainPiece3D{static_cast<uint8_t>(kind), level, x, z, step, static_cast<int32_t>(width),
                               static_cast<int32_t>(height)});
}

}  // namespace

int64_t terrain_cell_floor(double cells) {
  if (std::isnan(cells)) return 0;
  const double f = std::floor(cells);
  if (f < -kCellLimit) return static_cast<int64_t>(-kCellLimit);
  if (f > kCellLimit) return static_cast<int64_t>(kCellLimit);
  return static_cast<int64_t>(f);
}

TerrainMeshData3D build_cell_mesh(const std::vector<std::pair<int32_t, int32_t>>& cells) {
  TerrainMeshData3D mesh;
  std::unordered_map<uint64_t, uint32_t> seen;
  auto corner = [&](int32_t x, int32_t z) {
    const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
    auto [it, fresh] = seen.emplace(key, static_cast<uint32_t>(mesh.vertices.size()));
    if (fresh) mesh.vertices.push_back(piece_vertex(x, z));
    return it->second;
  };
  mesh.indices.reserve(cells.size() * 6);
  for (const auto& [x, z] : cells) {
    const uint32_t c0 = corner(x, z), c1 = corner(x + 1, z), c2 = corner(x, z + 1), c3 = corner(x + 1, z + 1);
    mesh.indices.insert(mesh.indices.end(), {c0, c1, c2, c1, c3, c2});
  }
  return mesh;
}

TerrainMeshData3D build_grid_mesh(int32_t width, int32_t height) {
  std::vector<std::pair<int32_t, int32_t>> cells;
  cells.reserve(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
  for (int32_t z = 0; z < height; ++z) {
    for (int32_t x = 0; x < width; ++x) cells.emplace_back(x, z);
  }
  return build_cell_mesh(cells);
}

TerrainMeshData3D build_piece_mesh(int kind, int32_t a) {
  switch (kind) {
    case 0: return build_grid_mesh(a, a);
    case 1: return build_grid_mesh(1, a);
    case 2: return build_grid_mesh(a, 1);
    case 3: {
      std::vector<std::pair<int32_t, int32_t>> cells;
      for (int32_t i = 0; i <= 2 * a; ++i) cells.emplace_back(a, i);
      for (int32_t i = 0; i <= 2 * a; ++i) {
        if (i != a) cells.emplace_back(i, a);
      }
      return build_cell_mesh(cells);
    }
    case 4: return build_grid_mesh(1, 4 * a + 2);
    case 5: return build_grid_mesh(4 * a + 1, 1);
    case 6: {
      // The border of an n x n square walked once around; every odd vertex
      // is the middle of a triangle along one edge, of zero area until the
      // vertex shader moves it onto the coarser level.
      TerrainMeshData3D mesh;
      const int32_t n = 4 * a + 2;
      for (int32_t i = 0; i < n; ++i) mesh.vertices.push_back(piece_vertex(i, 0));
      for (int32_t j = 0; j < n; ++j) mesh.vertices.push_back(piece_vertex(n, j));
      for (int32_t i = n; i >= 1; --i) mesh.vertices.push_back(piece_vertex(i, n));
      for (int32_t j = n; j >= 1; --j) mesh.vertices.push_back(piece_vertex(0, j));
      const uint32_t count = static_cast<uint32_t>(mesh.vertices.size());
      for (uint32_t j = 1; j < count; j += 2) mesh.indices.insert(mesh.indices.end(), {j - 1, j, (j + 1) % count});
      return mesh;
    }
    default: return {};
  }
}

int piece_vertex_count(int kind, int32_t a) {
  switch (kind) {
    case 0: return (a + 1) * (a + 1);
    case 1:
    case 2: return 2 * a + 2;
    case 3: return 8 * a + 4;
    case 4: return 8 * a + 6;
    case 5: return 8 * a + 4;
    case 6: return 16 * a + 8;
    default: return 0;
  }
}

void build_clipmap_pieces(int32_t a32, int32_t levels, double cx, double cz, std::vector<TerrainPiece3D>& out) {
  out.clear();
  const int64_t a = a32;
  for (int32_t i = 0; i < levels; ++i) {
    const int64_t e = int64_t{1} << i;
    const int64_t f = floor_div(cx, e);
    const int64_t g = floor_div(cz, e);
    for (int64_t j = 0; j < 4; ++j) {
      for (int64_t k = 0; k < 4; ++k) {
        // Inner levels leave their centre to the level inside.
        if (i > 0 && (j == 1 || j == 2) && (k == 1 || k == 2)) continue;
        add(out, 0, i, e * (f - 2 * a + k * a + (k >= 2 ? 1 : 0)), e * (g - 2 * a + j * a + (j >= 2 ? 1 : 0)), e, a,
            a);
      }
    }
    add(out, 1, i, e * f, e * (g - 2 * a), e, 1, a);
    add(out, 1, i, e * f, e * (g + a + 1), e, 1, a);
    add(out, 2, i, e * (f - 2 * a), e * g, e, a, 1);
    add(out, 2, i, e * (f + a + 1), e * g, e, a, 1);
    if (i == 0) add(out, 3, i, e * (f - a), e * (g - a), e, 2 * a + 1, 2 * a + 1);
    if (i + 1 < levels) {
      // The next level's hole, 4a + 2 cells of this level wide: the trims
      // fill the side this level does not reach, which flips with parity.
      const int64_t w = 2 * e * floor_div(cx, 2 * e) - 2 * a * e;
      const int64_t b = 2 * e * floor_div(cz, 2 * e) - 2 * a * e;
      const int64_t start_x = e * (f - 2 * a);
      const int64_t start_z = e * (g - 2 * a);
      add(out, 4, i, start_x == w ? w + (4 * a + 1) * e : w, b, e, 1, 4 * a + 2);
      add(out, 5, i, start_x, start_z == b ? b + (4 * a + 1) * e : b, e, 4 * a + 1, 1);
      add(out, 6, i, w, b, e, 4 * a + 2, 4 * a + 2);
    }
  }
}

int32_t terrain_block_part_size(int32_t a) {
  if (a >= 8 && a % 8 == 0) return a / 4;
  if (a >= 4 && a % 4 == 0) return a / 2;
  return 0;
}

void split_terrain_block(const TerrainPiece3D& block, int32_t part, std::vector<TerrainPiece3D>& out) {
  out.clear();
  if (part <= 0) return;
  for (int32_t z = 0; z < block.height; z += part) {
    for (int32_t x = 0; x < block.width; x += part) {
      TerrainPiece3D p = block;
      p.origin_x = block.origin_x + static_cast<int64_t>(x) * block.step;
      p.origin_z = block.origin_z + static_cast<int64_t>(z) * block.step;
      p.width = std::min(part, block.width - x);
      p.height = std::min(part, block.height - z);
      out.push_back(p);
    }
  }
}

TerrainPieceUniform3D fill_piece_uniform(const TerrainGpu3D& t, const TerrainPiece3D& p, int64_t cell_x,
                                         int64_t cell_z, double cx, double cz, int32_t a, int32_t levels,
                                         float cell_size) {
  TerrainPieceUniform3D u{};  // every float 0 first
  float* v = u.v.data();
  const bool last = p.level + 1 >= levels;
  v[0] = diff(p.origin_x, cell_x);
  v[1] = diff(p.origin_z, cell_z);
  v[2] = static_cast<float>(p.step);
  v[3] = static_cast<float>(p.level);
  v[4] = diff(cell_x, static_cast<int64_t>(t.region_size) * t.map_origin_x);
  v[5] = diff(cell_z, static_cast<int64_t>(t.region_size) * t.map_origin_z);
  v[6] = cell_size;
  v[7] = static_cast<float>(t.region_size);
  v[8] = static_cast<float>(cx - static_cast<double>(cell_x));
  v[9] = static_cast<float>(cz - static_cast<double>(cell_z));
  v[10] = last ? 1e30f : static_cast<float>(2 * a - 1 - a / 2);
  v[11] = last ? 0.0f : 2.0f / static_cast<float>(a);
  v[12] = static_cast<float>(t.map_width);
  v[13] = static_cast<float>(t.map_height);
  v[14] = p.level >= t.far_level ? 1.0f : 0.0f;
  v[15] = p.level + 1 >= t.far_level ? 1.0f : 0.0f;
  v[16] = diff(cell_x, t.far_origin_x);
  v[17] = diff(cell_z, t.far_origin_z);
  v[18] = static_cast<float>(t.far_step);
  v[19] = t.far_present ? 1.0f : 0.0f;
  v[20] = static_cast<float>(t.far_width);
  v[21] = static_cast<float>(t.far_height);
  v[22] = t.color_present ? 1.0f : 0.0f;
  v[23] = t.holes_present ? 1.0f : 0.0f;
  v[24] = diff(cell_x, t.extent[0]);
  v[25] = diff(cell_z, t.extent[1]);
  const int64_t ext_w = static_cast<int64_t>(static_cast<uint64_t>(t.extent[2]) - static_cast<uint64_t>(t.extent[0]));
  const int64_t ext_h = static_cast<int64_t>(static_cast<uint64_t>(t.extent[3]) - static_cast<uint64_t>(t.extent[1]));
  v[26] = 1.0f / static_cast<float>(std::max<int64_t>(ext_w, 1));
  v[27] = 1.0f / static_cast<float>(std::max<int64_t>(ext_h, 1));
  const int64_t step = p.step > 0 ? p.step : 1;
  v[28] = static_cast<float>(((p.origin_x / step) % 2 + 2) % 2);
  v[29] = static_cast<float>(((p.origin_z / step) % 2 + 2) % 2);
  return u;
}

size_t TerrainRenderer3D::SizeHash::operator()(int32_t size) const {
  return static_cast<size_t>(fnv1a64(&size, sizeof size));
}

const std::array<int, kTerrainPieceKinds>* TerrainRenderer3D::piece_meshes(int32_t a, const CreateMesh& create,
                                                                           const DestroyMesh& destroy) {
  if (auto it = piece_meshes_.find(a); it != piece_meshes_.end()) return &it->second;
  std::array<int, kTerrainPieceKinds> ids{};
  for (size_t kind = 0; kind < ids.size(); ++kind) {
    ids[kind] = create(build_piece_mesh(static_cast<int>(kind), a));
    if (ids[kind] == 0) {
      for (size_t made = 0; made < kind; ++made) destroy(ids[made]);
      return nullptr;
    }
  }
  return &piece_meshes_.emplace(a, ids).first->second;
}

int TerrainRenderer3D::block_part_mesh(Render3D& renderer, int32_t a) {
  if (auto it = part_meshes_.find(a); it != part_meshes_.end()) return it->second;
  const int32_t part = terrain_block_part_size(a);
  if (part <= 0) return 0;
  const TerrainMeshData3D mesh = build_grid_mesh(part, part);
  const int id = renderer.create_mesh_3d(mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size()),
                                         mesh.indices.data(), static_cast<int>(mesh.indices.size()));
  if (id != 0) part_meshes_.emplace(a, id);
  return id;
}

const std::array<int, kTerrainPieceKinds>* TerrainRenderer3D::piece_meshes(Render3D& renderer, int32_t a) {
  return piece_meshes(
      a,
      [&renderer](const TerrainMeshData3D& mesh) {
        return renderer.create_mesh_3d(mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size()),
                                       mesh.indices.data(), static_cast<int>(mesh.indices.size()));
      },
      [&renderer](int id) { renderer.destroy_mesh(id); });
}

}  // namespace game
