// Time against the amount of data, where a quadratic step would show:
//  - a generated .glb of N nodes, each placing one small mesh (a box of 12
//    triangles) at its own spot: decode_gltf_3d flattens every node into
//    one surface. Linear work makes 160,000 nodes about 4x the time of
//    40,000 (the mark: within 5x, and under 2 s); the same nodes as one
//    deep chain as well.
//  - a terrain of N small regions attached at once (the preload a scene
//    load does): the regions' collision entries and the sorted height list.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/gltf/gltf_decode.h"
#include "scene3d/terrain/terrain_heights_3d.h"
#include "world/terrain_3d.h"
#include "world/terrain_region_reader_3d.h"

namespace {

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One mesh (a unit box: 24 vertices with normals, 36 indices) and `nodes`
// nodes that use it, as a .glb: all roots of the scene, or (`chain`) each
// node the child of the one before.
std::vector<uint8_t> many_node_glb(int nodes, bool chain) {
  std::vector<float> positions, normals;
  std::vector<uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = -1; side <= 1; side += 2) {
      const auto base = static_cast<uint32_t>(positions.size() / 3);
      for (int corner = 0; corner < 4; ++corner) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = 0.5f * static_cast<float>(side);
        p[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
        p[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
        n[axis] = static_cast<float>(side);
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), n, n + 3);
      }
      indices.insert(indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
  }
  std::vector<uint8_t> bin;
  const auto put = [&bin](const void* data, size_t size) {
    const size_t at = bin.size();
    bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return at;
  };
  const size_t pos_at = put(positions.data(), positions.size() * 4);
  const size_t nrm_at = put(normals.data(), normals.size() * 4);
  const size_t idx_at = put(indices.data(), indices.size() * 4);
  nlohmann::json doc = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"buffers", {{{"byteLength", bin.size()}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteOffset", pos_at}, {"byteLength", positions.size() * 4}},
        {{"buffer", 0}, {"byteOffset", nrm_at}, {"byteLength", normals.size() * 4}},
        {{"buffer", 0}, {"byteOffset", idx_at}, {"byteLength", indices.size() * 4}}}},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", 24}, {"type", "VEC3"},
         {"min", {-0.5, -0.5, -0.5}}, {"max", {0.5, 0.5, 0.5}}},
        {{"bufferView", 1}, {"componentType", 5126}, {"count", 24}, {"type", "VEC3"}},
        {{"bufferView", 2}, {"componentType", 5125}, {"count", 36}, {"type", "SCALAR"}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}}}, {"indices", 2}}}}}}},
  };
  nlohmann::json list = nlohmann::json::array(), roots = nlohmann::json::array();
  for (int i = 0; i < nodes; ++i) {
    if (chain) {
      nlohmann::json node = {{"mesh", 0}, {"translation", {0.01, 0.0, 0.0}}};
      if (i + 1 < nodes) node["children"] = {i + 1};
      list.push_back(std::move(node));
    } else {
      list.push_back({{"mesh", 0}, {"translation", {(i % 400) * 2.0, 0.0, (i / 400) * 2.0}}});
      roots.push_back(i);
    }
  }
  if (chain) roots.push_back(0);
  doc["nodes"] = std::move(list);
  doc["scenes"] = {{{"nodes", std::move(roots)}}};
  std::string text = doc.dump();
  while (text.size() % 4) text.push_back(' ');
  while (bin.size() % 4) bin.push_back(0);
  std::vector<uint8_t> glb;
  append_u32(glb, 0x46546C67);  // "glTF"
  append_u32(glb, 2);
  append_u32(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
  append_u32(glb, static_cast<uint32_t>(text.size()));
  append_u32(glb, 0x4E4F534A);  // "JSON"
  glb.insert(glb.end(), text.begin(), text.end());
  append_u32(glb, static_cast<uint32_t>(bin.size()));
  append_u32(glb, 0x004E4942);  // "BIN"
  glb.insert(glb.end(), bin.begin(), bin.end());
  return glb;
}

void decode_many_nodes(benchmark::State& state, bool chain) {
  static std::map<std::pair<int, bool>, std::vector<uint8_t>> files;
  const int nodes = static_cast<int>(state.range(0));
  std::vector<uint8_t>& glb = files[{nodes, chain}];
  if (glb.empty()) glb = many_node_glb(nodes, chain);
  const game::GltfFileReader reader = [](const std::string&, std::vector<uint8_t>&) { return false; };
  size_t indices = 0;
  for (auto _ : state) {
    game::GltfDecoded3D decoded;
    game::AssetError error;
    if (!game::decode_gltf_3d(glb.data(), glb.size(), "many.glb", reader, decoded, error)) {
      state.SkipWithError(error.message.c_str());
      break;
    }
    indices = 0;
    for (const auto& s : decoded.surfaces) indices += s.indices.size();
    benchmark::DoNotOptimize(decoded);
  }
  if (indices != static_cast<size_t>(nodes) * 36) state.SkipWithError("not every node was flattened");
  state.counters["file_MB"] = static_cast<double>(glb.size()) / 1e6;
  state.counters["time_per_node"] = benchmark::Counter(static_cast<double>(nodes),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
void BM_DecodeGltfManyNodes(benchmark::State& state) { decode_many_nodes(state, false); }
BENCHMARK(BM_DecodeGltfManyNodes)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

// The same nodes as one deep hierarchy: the file's checks and the walk
// must not pay a node's depth for each node.
void BM_DecodeGltfNodeChain(benchmark::State& state) { decode_many_nodes(state, true); }
BENCHMARK(BM_DecodeGltfNodeChain)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);

// Regions of 4 x 4 cells on a square grid, handed over at once.
void BM_TerrainAttachRegions(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  constexpr int32_t kSize = 4;
  int side = 1;
  while (side * side < count) ++side;
  std::vector<game::TerrainRegionRef> regions;
  std::vector<game::TerrainRegionCoord3D> coords;
  for (int i = 0; i < count; ++i) {
    const game::TerrainRegionCoord3D c{i % side - side / 2, i / side - side / 2};
    std::vector<float> heights((kSize + 1) * (kSize + 1), static_cast<float>(i % 7));
    regions.push_back(game::make_terrain_region(c, kSize, std::move(heights), {}));
    coords.push_back(c);
  }
  const int64_t lo[2] = {int64_t{-(side / 2)} * kSize, int64_t{-(side / 2)} * kSize};
  const int64_t hi[2] = {int64_t{side} * kSize + lo[0], int64_t{side} * kSize + lo[1]};
  for (auto _ : state) {
    state.PauseTiming();
    auto reader = std::make_unique<game::TerrainMemoryReader3D>();
    for (const auto& r : regions) reader->add(r);
    auto terrain = std::make_unique<game::Terrain3D>("Ground");
    state.ResumeTiming();
    terrain->set_data(kSize, nullptr, lo, hi, std::move(reader), coords, true);
    if (terrain->heights().regions.size() != static_cast<size_t>(count)) {
      state.SkipWithError("not every region was attached");
      break;
    }
    state.PauseTiming();
    terrain.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerrainAttachRegions)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
