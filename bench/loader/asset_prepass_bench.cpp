// The asset pre-pass over a generated scene of 10,000 mesh nodes (100 groups
// of 100 MeshInstance3D, 50 glTF files, 20 textures in their materials),
// timed beside the build of the same scene in the same run. Counters: the
// walk alone, the requests it leads to, the node build, the walk's share of
// the build, and how many distinct files reached the asset loader.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/decode_jobs.h"
#include "assets/project_roots.h"
#include "assets/texture.h"
#include "loader/meshes3d/asset_keys_3d.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "bench_project.h"
#include "testkit/recording_renderer.h"

namespace {

namespace fs = std::filesystem;
using bench_loader::install_plain_textures;
using bench_loader::write_file;
using nlohmann::json;

// Together with kPerGroup this gives 100 * 100 = 10,000 MeshInstance3D descriptors. The 100 group
// nodes that hold them come on top of that figure.
constexpr int kGroups = 100;
constexpr int kPerGroup = 100;
// Mesh and texture files repeat over the nodes: a mesh path is used by 10,000 / 50 = 200 nodes and
// a texture path by 10,000 / 20 = 500.
constexpr int kMeshes = 50;
constexpr int kTextures = 20;

// One triangle with its buffer inline.
std::string triangle_gltf() {
  // In an nlohmann initializer list, a list made up of [string, value] pairs becomes an object and
  // other lists become arrays, hence the extra braces around one-element arrays. The buffer length
  // follows from the accessor: 3 vertices * 3 floats * 4 bytes = 36, so count and byteLength must
  // change together.
  const json doc = {
      {"asset", {{"version", "2.0"}}},
      {"buffers", {{{"byteLength", 36}, {"uri", "data:application/octet-stream;base64,"
                                                "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteLength", 36}}}},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}, {"min", {0, 0, 0}},
         {"max", {1, 1, 0}}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
      {"nodes", {{{"mesh", 0}}}},
      {"scenes", {{{"nodes", {0}}}}},
      {"scene", 0}};
  return doc.dump();
}

fs::path make_project() {
  // The process id keeps two benchmark processes running at once from writing into, or deleting,
  // the same directory.
  const fs::path root = fs::temp_directory_path() / ("tavric_prepass_bench_" + std::to_string(::getpid()));
  const std::string gltf = triangle_gltf();
  for (int i = 0; i < kMeshes; ++i) write_file(root / ("assets/m" + std::to_string(i) + ".gltf"), gltf);
  // The content need not be a valid PNG: the factory from install_plain_textures reads the bytes
  // and never decodes them. The files must still exist, since a failed read is reported as an
  // asset error.
  for (int i = 0; i < kTextures; ++i) write_file(root / ("assets/t" + std::to_string(i) + ".png"), std::string(64, 'x'));
  json nodes = json::array();
  for (int g = 0; g < kGroups; ++g) {
    json group = {{"type", "Node3D"}, {"name", "Group" + std::to_string(g)}, {"children", json::array()}};
    for (int k = 0; k < kPerGroup; ++k) {
      // A running index over the whole scene picks the files. For g = 3 and k = 57, n is 357,
      // which gives m7.gltf (357 % 50) and t17.png (357 % 20). Since 50 and 20 both divide 100,
      // each group repeats the same 100 mesh and texture pairs.
      const int n = g * kPerGroup + k;
      group["children"].push_back(
          {{"type", "MeshInstance3D"},
           {"name", "Mesh" + std::to_string(k)},
           {"mesh", "assets/m" + std::to_string(n % kMeshes) + ".gltf"},
           {"position", {k, 0, g}},
           {"material_override", {{"albedo_texture", "assets/t" + std::to_string(n % kTextures) + ".png"}}}});
    }
    nodes.push_back(group);
  }
  write_file(root / "scenes/meshes.json", json{{"nodes", nodes}}.dump(1));
  return root;
}

// Takes the earlier point first; swapped arguments give a negative duration.
double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_AssetPrepass10kMeshes(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  const fs::path root = make_project();
  // The roots must be in place before load_scene, which is given a path relative to the project.
  // Both calls get the same directory, with a trailing slash.
  game::set_project_roots({.project = root.string() + "/", .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
  std::ifstream in(root / "scenes/meshes.json");
  // Parsed once, outside the timed loop, so the walk is measured on a ready document. load_scene
  // still works from the file by itself in each iteration.
  const json scene = json::parse(in);
  double walk = 0, prefetch = 0, build = 0;
  // These two are overwritten in each iteration and so describe the last one, while the times
  // above are summed and divided by the iteration count at the end.
  size_t listed = 0, entries = 0;
  for (auto _ : state) {
    // The walk alone, over the same descriptors the load expands.
    const auto w0 = std::chrono::steady_clock::now();
    listed = 0;
    for (const json& d : scene["nodes"]) {
      // A fresh vector per top-level node, so the cost of growing it for a group of 100 meshes is
      // part of the walk time.
      std::vector<game::AssetPrefetchKey> keys;
      game::collect_asset_keys_3d(d, keys);
      listed += keys.size();
      benchmark::DoNotOptimize(keys.data());
    }
    // The benchmark's own timer is running here too, so the reported time per iteration is this
    // separate walk plus the whole load.
    walk += ms(w0, std::chrono::steady_clock::now());

    state.PauseTiming();
    testkit::RecordingRenderer renderer;
    auto tree = std::make_unique<game::SceneTree>();
    // A new loader and tree for each iteration, built while the timer is paused. The renderer is
    // declared first because the loader is given its address and must not outlive it.
    auto loader = std::make_unique<game::SceneLoader>(&renderer);
    install_plain_textures(*loader);
    state.ResumeTiming();
    if (!loader->load_scene("scenes/meshes.json", *tree)) state.SkipWithError("the scene did not load");
    state.PauseTiming();
    prefetch += loader->last_load_timings().prefetch_ms;
    build += loader->last_load_timings().build_ms;
    // Timings and the entry count have to be read before the loader is reset below.
    entries = loader->asset_loader().entry_count();
    tree.reset();
    loader.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["walk_ms"] = walk / n;
  // The pre-pass step times walk and requests together.
  state.counters["request_ms"] = (prefetch - walk) / n;
  state.counters["build_ms"] = build / n;
  // The iteration count cancels out, so the sums can be divided directly: 10 ms of walk against
  // 400 ms of build gives 0.025. A build time of zero yields 0 instead of a division by zero.
  state.counters["walk_per_build"] = build > 0 ? walk / build : 0;
  state.counters["keys_listed"] = static_cast<double>(listed);
  state.counters["loader_entries"] = static_cast<double>(entries);
  // The number of files written, 50 + 20 = 70, reported next to loader_entries so that the two can
  // be compared.
  state.counters["distinct_files"] = kMeshes + kTextures;
  fs::remove_all(root);
}

// The iteration count is fixed at five, so the averages above are over five loads whatever the
// speed of the machine.
BENCHMARK(BM_AssetPrepass10kMeshes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
