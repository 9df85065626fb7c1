// A generated scene of 10,000 nodes, 5,000 of them from 1,000 prefab
// instances with children patches, loaded from file to the first drawn frame.
// Counters split the load into parse, expansion, pre-pass and node building.
// Textures are served without decoding or GPU upload (the asset loader's own
// benchmarks cover those), so the figures are the loader's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/decode_jobs.h"
#include "assets/project_roots.h"
#include "assets/texture.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/scene_tree.h"
#include "bench_project.h"
#include "testkit/recording_renderer.h"

namespace {

namespace fs = std::filesystem;
using bench_loader::install_plain_textures;
using bench_loader::write_file;
using nlohmann::ordered_json;

// 1,000 instances of a five-node prefab and 5,000 plain nodes.
fs::path make_project() {
  // The process id in the name gives each running process its own project directory, which the
  // benchmark removes at its end.
  const fs::path root = fs::temp_directory_path() / ("tavric_loader_bench_" + std::to_string(::getpid()));
  // Filler bytes, not images: the texture factory installed by the benchmark reads them and hands
  // out a 64 x 64 texture without decoding.
  for (int i = 0; i < 8; ++i) write_file(root / ("assets/tex" + std::to_string(i) + ".png"), std::string(4096, 'x'));
  // ordered_json keeps keys in the order they are written here. The root and its four children
  // make five nodes, so 1,000 instances add 5,000 nodes to the scene; adding a child here changes
  // the total by 1,000.
  ordered_json prefab = {
      {"type", "Node2D"},
      {"name", "Enemy"},
      {"children",
       {{{"type", "Sprite2D"}, {"name", "Body"}, {"texture", "assets/tex0.png"}, {"region", {0, 0, 16, 16}}},
        {{"type", "AnimatedSprite2D"},
         {"name", "Fx"},
         {"animations", {{"idle", {{"frames", {{0, 0, 8, 8}, {8, 0, 8, 8}}}, {"fps", 8}}}}},
         {"default_animation", "idle"},
         {"autoplay", true}},
        {{"type", "Node2D"}, {"name", "Muzzle"}, {"position", {4, 0}}},
        {{"type", "Sprite2D"}, {"name", "Shadow"}, {"texture", "assets/tex1.png"}, {"opacity", 0.5}}}}};
  write_file(root / "scenes/prefabs/enemy.json", prefab.dump());
  ordered_json nodes = ordered_json::array();
  for (int i = 0; i < 1000; ++i) {
    // In an instance, children is an object keyed by child name, not an array as in the prefab: it
    // patches Body and leaves the other three children as they are. Positions form a grid of 100
    // columns and 10 rows. For i = 257 the position is (57 * 20, 2 * 20) = (1140, 40) and the
    // texture is tex1, as 257 % 8 = 1. When i % 8 is 0 the patch names the prefab's own tex0.
    ordered_json inst = {{"$instance", "scenes/prefabs/enemy.json"},
                         {"name", "Enemy" + std::to_string(i)},
                         {"position", {i % 100 * 20, i / 100 * 20}},
                         {"children", {{"Body", {{"texture", "assets/tex" + std::to_string(i % 8) + ".png"}}}}}};
    nodes.push_back(inst);
  }
  // One group node and nine tiles make ten nodes, so 500 groups give the 5,000 plain nodes.
  for (int g = 0; g < 500; ++g) {
    ordered_json group = {{"type", "Node2D"}, {"name", "Group" + std::to_string(g)}, {"children", ordered_json::array()}};
    for (int k = 0; k < 9; ++k) {
      // Adding g shifts the textures from one group to the next, and nine tiles run through all
      // eight files: in group 10 the first tile takes tex2, and so does the last, as 18 % 8 = 2.
      group["children"].push_back({{"type", "Sprite2D"},
                                   {"name", "Tile" + std::to_string(k)},
                                   {"texture", "assets/tex" + std::to_string((g + k) % 8) + ".png"},
                                   {"position", {k * 16, g * 16}},
                                   {"order_in_layer", k}});
    }
    nodes.push_back(group);
  }
  // An indent of one puts the values on separate lines, so the parser also reads that whitespace.
  // The prefab is written compactly.
  write_file(root / "scenes/big.json", ordered_json{{"nodes", nodes}}.dump(1));
  return root;
}

void BM_LoadScene10k(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  const fs::path root = make_project();
  // Set before the first load, because the scene, the prefab and the textures are all named by
  // paths relative to the project.
  game::set_project_roots({.project = root.string() + "/", .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root.string() + "/"});
  double parse = 0, expand = 0, prefetch = 0, build = 0, first_frame = 0, total = 0;
  size_t nodes = 0;
  for (auto _ : state) {
    // Building the renderer, tree and loader is kept out of the reported time. They are made anew
    // for each iteration, so a load never starts with a tree that already holds the scene.
    state.PauseTiming();
    testkit::RecordingRenderer renderer;
    auto tree = std::make_unique<game::SceneTree>();
    auto loader = std::make_unique<game::SceneLoader>(&renderer);
    install_plain_textures(*loader);
    state.ResumeTiming();

    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = loader->load_scene("scenes/big.json", *tree);
    const auto t1 = std::chrono::steady_clock::now();
    // One update with a step of 1/60 s and one render complete the first frame. Drawing goes to
    // the recording renderer, so the frame time holds the tree's work on the CPU.
    tree->update(1.0f / 60.0f);
    tree->render(renderer);
    const auto t2 = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("the scene did not load");

    state.PauseTiming();
    // Used only while the loader is alive; the sums are taken before loader.reset() below.
    const game::SceneLoadTimings& t = loader->last_load_timings();
    parse += t.parse_ms;
    expand += t.expand_ms;
    prefetch += t.prefetch_ms;
    build += t.build_ms;
    first_frame += std::chrono::duration<double, std::milli>(t2 - t1).count();
    // Runs from t0 to t2 and therefore already contains the first frame; the two figures must not
    // be added.
    total += std::chrono::duration<double, std::milli>(t2 - t0).count();
    // Counted again from zero in each iteration, so the counter shows the size of one scene and
    // not a sum.
    nodes = 0;
    // Walks the tree with an explicit stack instead of recursion. The raw pointers own nothing and
    // are valid only until tree.reset(). Visiting order does not matter for a count, and the walk
    // runs while the timer is paused.
    std::vector<game::Node*> stack{tree->root()};
    while (!stack.empty()) {
      game::Node* n = stack.back();
      stack.pop_back();
      ++nodes;
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    // Tearing down the tree and the loader happens before the timer resumes, so it is not part of
    // the load figure.
    tree.reset();
    loader.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  // The sums become means per load. file_to_frame_ms is measured by the clock around the calls,
  // while the four step times come from the loader itself.
  state.counters["parse_ms"] = parse / n;
  state.counters["expand_ms"] = expand / n;
  state.counters["prefetch_ms"] = prefetch / n;
  state.counters["build_ms"] = build / n;
  state.counters["first_frame_ms"] = first_frame / n;
  state.counters["file_to_frame_ms"] = total / n;
  state.counters["nodes"] = static_cast<double>(nodes - 1);  // without the root
  fs::remove_all(root);
}

BENCHMARK(BM_LoadScene10k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
