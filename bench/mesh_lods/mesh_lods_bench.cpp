// One generated .glb of about 100,000 triangles (a bumpy closed sphere that
// shares its vertices), on one thread: the LOD bake of the mesh job (hash,
// generation of every level, cache write), the read of the cache it wrote,
// and, as the yardstick, Debian's gltfpack simplifying the same file to half
// ("gltfpack -noq -si 0.5"; a separate process found on PATH, never linked:
// bench/mesh_lods/run.sh installs it). Targets: the cache read at least 20 x
// faster than the bake, the bake at most 2 x gltfpack's time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/gltf/gltf_decode.h"
#include "assets/gltf/mesh_lod_bake.h"
#include "testkit/gltf_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRings = 224, kSegments = 224;  // 2 x 224 x 223 = 99,904 triangles
constexpr const char* kMesh = "assets/rock.glb";

std::vector<uint8_t> make_glb() {
  std::vector<float> pos, nrm;
  auto add = [&](double theta, double phi) {
    const double r = 1.0 + 0.05 * std::sin(8.0 * theta) * std::cos(6.0 * phi) + 0.02 * std::sin(23.0 * phi);
    const double d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    for (int i = 0; i < 3; ++i) {
      pos.push_back(static_cast<float>(d[i] * r));
      nrm.push_back(static_cast<float>(d[i]));
    }
  };
  add(0.0, 0.0);
  for (int r = 1; r < kRings; ++r)
    for (int k = 0; k < kSegments; ++k) add(M_PI * r / kRings, 2.0 * M_PI * k / kSegments);
  add(M_PI, 0.0);
  const uint32_t bottom = static_cast<uint32_t>(pos.size() / 3 - 1);
  auto ring = [](int r, int k) { return static_cast<uint32_t>(1 + (r - 1) * kSegments + (k % kSegments)); };
  std::vector<uint32_t> idx;
  for (int k = 0; k < kSegments; ++k) idx.insert(idx.end(), {0u, ring(1, k + 1), ring(1, k)});
  for (int r = 1; r + 1 < kRings; ++r)
    for (int k = 0; k < kSegments; ++k) {
      idx.insert(idx.end(), {ring(r, k), ring(r, k + 1), ring(r + 1, k)});
      idx.insert(idx.end(), {ring(r, k + 1), ring(r + 1, k + 1), ring(r + 1, k)});
    }
  for (int k = 0; k < kSegments; ++k) idx.insert(idx.end(), {bottom, ring(kRings - 1, k), ring(kRings - 1, k + 1)});

  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  for (size_t i = 0; i < pos.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], pos[i]);
    hi[i % 3] = std::max(hi[i % 3], pos[i]);
  }
  testkit::GltfWriter w;
  nlohmann::json primitive = w.triangles(pos, nrm, {}, idx);
  nlohmann::json& position = w.doc()["accessors"][primitive["attributes"]["POSITION"].get<int>()];
  position["min"] = lo;
  position["max"] = hi;
  w.add_root(w.add_node({{"mesh", w.add_mesh({primitive})}}));
  return w.glb();
}

// A project folder holding the model and its sidecar, the snapshot over it
// and the decoded model, made once.
struct Fixture {
  fs::path root;
  std::vector<uint8_t> glb;
  game::AssetReadSnapshot snapshot;
  game::GltfDecoded3D decoded;

  Fixture() {
    root = fs::temp_directory_path() / ("tavric_mesh_lods_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "assets");
    glb = make_glb();
    std::ofstream(root / kMesh, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()),
                                                        static_cast<std::streamsize>(glb.size()));
    std::ofstream(root / "assets/rock.import.json") << R"({"meshes": {"generate_lods": true}})";
    snapshot.loose_roots = {root.string() + "/"};
    snapshot.project_root = root.string() + "/";
    game::AssetError error;
    const game::GltfFileReader reader = [](const std::string&, std::vector<uint8_t>&) { return false; };
    if (!game::decode_gltf_3d(glb.data(), glb.size(), kMesh, reader, decoded, error)) std::abort();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  game::LodBakeResult bake() const {
    game::LodBakeResult result;
    std::string code, message;
    game::bake_mesh_lods(snapshot, kMesh, glb.data(), glb.size(), decoded, result, code, message);
    return result;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LodBake(benchmark::State& state) {
  Fixture& f = fixture();
  size_t levels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(f.root / "generated");
    state.ResumeTiming();
    game::LodBakeResult r = f.bake();
    if (r.source != "baked") state.SkipWithError("the bake did not run");
    levels = r.surfaces.empty() ? 0 : r.surfaces[0].levels.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["triangles"] = static_cast<double>(f.decoded.surfaces[0].indices.size() / 3);
  state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_LodBake)->Unit(benchmark::kMillisecond);

void BM_LodCacheRead(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.bake().source != "baked" && !fs::exists(f.root / "generated")) state.SkipWithError("no cache");
  for (auto _ : state) {
    game::LodBakeResult r = f.bake();
    if (r.source != "cache") state.SkipWithError("the cache was not read");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_LodCacheRead)->Unit(benchmark::kMillisecond);

void BM_GltfpackHalf(benchmark::State& state) {
  Fixture& f = fixture();
  if (std::system("command -v gltfpack >/dev/null 2>&1") != 0) {
    state.SkipWithError("gltfpack is not installed (bench/mesh_lods/run.sh installs it)");
    return;
  }
  const std::string command = "gltfpack -noq -si 0.5 -i '" + (f.root / kMesh).string() + "' -o '" +
                              (f.root / "packed.glb").string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("gltfpack failed");
  }
}
BENCHMARK(BM_GltfpackHalf)->Unit(benchmark::kMillisecond);

}  // namespace
