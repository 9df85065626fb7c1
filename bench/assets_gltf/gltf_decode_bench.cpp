// One generated .glb of 100,000 triangles with two embedded 512 x 512 PNGs,
// on one thread: the import (decode_gltf_3d), the image decode of the mesh
// job, the main-thread assembly into a MeshAsset3D, and, as the yardstick,
// tinygltf's parse of the same bytes alone (images not decoded either).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "assets/asset_resolver.h"
#include "assets/gltf/gltf_decode.h"
#include "assets/image_decode.h"
#include "assets/project_roots.h"
#include "assets/texture.h"
#include "loader/scene_loader.h"
#include "scene3d/meshes/mesh_asset_3d.h"

namespace {

// Measures the stages that turn a .glb into a mesh asset, each in a benchmark of its own, next to
// a bare tinygltf parse. All of them take their input from model(), which builds the file in
// memory once, outside the timed loops. The stages do not feed each other: the assembly benchmark
// prepares its own decoded input before timing starts.
constexpr int kQuadsX = 250, kQuadsY = 200;  // 100,000 triangles
constexpr int kImageSide = 512;

std::vector<uint8_t> encode_png(int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(kImageSide) * kImageSide * 4);
  // A fixed generator per seed, so the two images differ and every run decodes the same bytes.
  uint32_t s = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int y = 0; y < kImageSide; ++y)
    for (int x = 0; x < kImageSide; ++x) {
      s = s * 1103515245u + 12345u;
      uint8_t* p = &px[(static_cast<size_t>(y) * kImageSide + x) * 4];
      p[0] = static_cast<uint8_t>(x + (s >> 28));
      p[1] = static_cast<uint8_t>(y + ((s >> 24) & 15));
      p[2] = static_cast<uint8_t>((x + y + seed) & 255);
      p[3] = 255;
    }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kImageSide, kImageSide, 32, kImageSide * 4,
                                                            SDL_PIXELFORMAT_ABGR8888);
  // Room for the PNG in a stream that cannot grow: twice the raw 1 MiB plus 64 KiB. It is cut to
  // the written size at the end.
  std::vector<uint8_t> buffer(px.size() * 2 + 65536);
  SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  IMG_SavePNG_RW(surface, out, 0);
  // The position has to be read before the stream is closed; the 0 passed to the save call left it
  // open.
  const Sint64 size = SDL_RWtell(out);
  SDL_RWclose(out);
  SDL_FreeSurface(surface);
  buffer.resize(static_cast<size_t>(size));
  return buffer;
}

// The PNGs are kept a second time outside the .glb so that the image decode can be timed without
// parsing the file.
struct Model {
  std::vector<uint8_t> glb;
  std::vector<std::vector<uint8_t>> pngs;
};

// The first caller pays for building the model. Benchmarks must call this before their loop, or
// that cost ends up in the timing.
const Model& model() {
  static const Model m = [] {
    Model out;
    std::vector<uint8_t> bin;
    nlohmann::json views = nlohmann::json::array(), accessors = nlohmann::json::array();
    // Appends a block to the binary chunk and returns the index of its buffer view. Padding comes
    // first, so the recorded offset is a multiple of 4, as float and 32-bit index data require.
    auto view = [&](const void* data, size_t size) {
      while (bin.size() % 4) bin.push_back(0);
      views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}});
      const auto* p = static_cast<const uint8_t*>(data);
      bin.insert(bin.end(), p, p + size);
      return views.size() - 1;
    };
    // One more vertex than quads per direction: 251 * 201 = 50451 vertices, shared between
    // neighbouring quads.
    const int vx = kQuadsX + 1, vy = kQuadsY + 1;
    std::vector<float> pos, nrm, uv;
    for (int y = 0; y < vy; ++y)
      for (int x = 0; x < vx; ++x) {
        // Heights step through 0 to 0.4 in a repeating pattern, so the surface is not flat.
        pos.insert(pos.end(), {static_cast<float>(x), 0.1f * static_cast<float>((x * 7 + y * 3) % 5), static_cast<float>(y)});
        nrm.insert(nrm.end(), {0.0f, 1.0f, 0.0f});
        uv.insert(uv.end(), {static_cast<float>(x) / kQuadsX, static_cast<float>(y) / kQuadsY});
      }
    std::vector<uint32_t> idx;
    for (int y = 0; y < kQuadsY; ++y)
      for (int x = 0; x < kQuadsX; ++x) {
        // For the first quad a = 0, b = 1, c = 251, d = 252, giving triangles 0, 251, 1 and 1,
        // 251, 252. Seen from above they run counter-clockwise, which agrees with the upward
        // normals.
        const uint32_t a = static_cast<uint32_t>(y * vx + x), b = a + 1, c = a + static_cast<uint32_t>(vx), d = c + 1;
        idx.insert(idx.end(), {a, c, b, b, c, d});
      }
    const size_t n = pos.size() / 3;
    // The order of these four entries is fixed by the JSON below, which names positions, normals,
    // texture coordinates and indices as 0 to 3. Each push also creates its buffer view, so
    // accessor and view numbers match.
    accessors.push_back({{"bufferView", view(pos.data(), pos.size() * 4)}, {"componentType", 5126}, {"count", n},
                         {"type", "VEC3"}});
    accessors.push_back({{"bufferView", view(nrm.data(), nrm.size() * 4)}, {"componentType", 5126}, {"count", n},
                         {"type", "VEC3"}});
    accessors.push_back({{"bufferView", view(uv.data(), uv.size() * 4)}, {"componentType", 5126}, {"count", n},
                         {"type", "VEC2"}});
    accessors.push_back({{"bufferView", view(idx.data(), idx.size() * 4)}, {"componentType", 5125},
                         {"count", idx.size()}, {"type", "SCALAR"}});
    out.pngs = {encode_png(1), encode_png(2)};
    nlohmann::json images = nlohmann::json::array();
    // The images follow the geometry as views 4 and 5. Image 0 becomes the base colour and image 1
    // the normal map through the textures listed below.
    for (const auto& png : out.pngs) images.push_back({{"bufferView", view(png.data(), png.size())}, {"mimeType", "image/png"}});
    while (bin.size() % 4) bin.push_back(0);
    nlohmann::json doc = nlohmann::json::parse(R"({
      "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3,
                                  "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}, "normalTexture": {"index": 1}}],
      "textures": [{"source": 0}, {"source": 1}]})");
    doc["images"] = images;
    doc["accessors"] = accessors;
    doc["bufferViews"] = views;
    // The buffer has no uri, which in a .glb makes it refer to the binary chunk. Its length is
    // taken after the final padding.
    doc["buffers"] = nlohmann::json::array({{{"byteLength", bin.size()}}});
    // The text is then padded with spaces, because GLB chunks must end on a 4-byte boundary and
    // trailing spaces are harmless in JSON.
    std::string text = doc.dump();
    while (text.size() % 4) text.push_back(' ');
    // Copies the value in the machine's own byte order, which on a little-endian host is the order
    // GLB prescribes.
    auto u32 = [&out](uint32_t v) {
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      out.glb.insert(out.glb.end(), b, b + 4);
    };
    // A 12-byte GLB header of magic, version and total length comes first, followed by the JSON
    // chunk and the binary chunk. Each chunk starts with 8 bytes of length and type, hence the two
    // 8s in the total.
    u32(0x46546C67);
    u32(2);
    u32(static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    u32(static_cast<uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.glb.insert(out.glb.end(), text.begin(), text.end());
    u32(static_cast<uint32_t>(bin.size()));
    u32(0x004E4942);
    out.glb.insert(out.glb.end(), bin.begin(), bin.end());
    return out;
  }();
  return m;
}

// Reports success without touching the image. With tinygltf's own loader the parse would also
// decode both PNGs and no longer be a fair yardstick for the import.
bool no_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

void BM_TinygltfParseAlone(benchmark::State& state) {
  const Model& m = model();
  for (auto _ : state) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(no_image, nullptr);
    tinygltf::Model parsed;
    std::string err, warn;
    const bool ok = loader.LoadBinaryFromMemory(&parsed, &err, &warn, m.glb.data(), static_cast<unsigned>(m.glb.size()));
    if (!ok) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // Throughput is counted in bytes of the .glb, as in BM_DecodeGltf3D, so the two rates can be
  // compared directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.glb.size()));
}
BENCHMARK(BM_TinygltfParseAlone)->Unit(benchmark::kMillisecond);

void BM_DecodeGltf3D(benchmark::State& state) {
  const Model& m = model();
  // Refuses every read. Buffers and images are all embedded, so the import has to manage without
  // other files.
  const game::GltfFileReader reader = [](const std::string&, std::vector<uint8_t>&) { return false; };
  for (auto _ : state) {
    game::GltfDecoded3D decoded;
    game::AssetError error;
    if (!game::decode_gltf_3d(m.glb.data(), m.glb.size(), "bench.glb", reader, decoded, error))
      state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.glb.size()));
}
BENCHMARK(BM_DecodeGltf3D)->Unit(benchmark::kMillisecond);

// The mesh job's image step: both PNGs to RGBA8 with their mip chains.
void BM_DecodeImages(benchmark::State& state) {
  const Model& m = model();
  for (auto _ : state) {
    for (size_t i = 0; i < m.pngs.size(); ++i) {
      game::DecodedTexture texture;
      std::string reason;
      // Image 0 is decoded as colour and image 1, the normal map, as plain data, matching their
      // roles in the material.
      if (!game::decode_image_bytes(m.pngs[i].data(), m.pngs[i].size(),
                                    i == 0 ? game::TextureContent::Color : game::TextureContent::Data, true, texture,
                                    reason))
        state.SkipWithError(reason.c_str());
      benchmark::DoNotOptimize(texture);
    }
  }
}
BENCHMARK(BM_DecodeImages)->Unit(benchmark::kMillisecond);

// The main-thread assembly: materials, textures (size-only, no GPU) and the
// geometry moved into the mesh.
void BM_FinalizeMeshAsset(benchmark::State& state) {
  const Model& m = model();
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "tavric-gltf-bench";
  std::filesystem::create_directories(root);
  { std::ofstream(root / "bench.glb", std::ios::binary).write(reinterpret_cast<const char*>(m.glb.data()),
                                                             static_cast<std::streamsize>(m.glb.size())); }
  // The roots, like the switch to textures without a GPU, are process-wide settings and have to be
  // in place before the assembly runs.
  game::set_project_roots({.project = root.string() + "/", .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
  game::set_textures_without_gpu(true);
  game::GltfDecoded3D prototype;
  game::AssetError error;
  const game::GltfFileReader reader = [](const std::string&, std::vector<uint8_t>&) { return false; };
  // Import and image decode happen once up front, so the loop below times the assembly alone.
  game::decode_gltf_3d(m.glb.data(), m.glb.size(), "bench.glb", reader, prototype, error);
  for (size_t i = 0; i < m.pngs.size(); ++i) {
    auto texture = std::make_shared<game::DecodedTexture>();
    std::string reason;
    const auto content = i == 0 ? game::TextureContent::Color : game::TextureContent::Data;
    game::decode_image_bytes(m.pngs[i].data(), m.pngs[i].size(), content, true, *texture, reason);
    // Filed by content type and image index. The map holds shared pointers, so copying the
    // prototype in each iteration does not copy the pixels.
    prototype.decoded_images[{true, content, static_cast<int32_t>(i)}] = texture;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The assembly takes the geometry out of its input, so every iteration needs a fresh copy,
    // made while the clock is stopped.
    game::GltfDecoded3D decoded = prototype;
    auto loader = std::make_unique<game::SceneLoader>(nullptr);  // nothing resident yet
    state.ResumeTiming();
    auto mesh = loader->build_mesh_asset(decoded, error);
    if (!mesh) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(mesh);
    // Freeing the mesh and the loader is not part of the assembly and stays out of the timing. The
    // mesh goes first, while its loader still exists.
    state.PauseTiming();
    mesh.reset();
    loader.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_FinalizeMeshAsset)->Unit(benchmark::kMillisecond);

}  // namespace
