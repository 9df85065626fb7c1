// A generated scene of 10,000 Node3D descriptors with transforms (100
// groups of one group node and 99 children), loaded from file into a tree;
// in the same run Godot 3 (`godot3` under Xvfb) loads the same tree from a
// generated .tscn file, measured inside Godot from load() to add_child().
// Counters: Tavric's parse and build split, Godot's load and instance split,
// and the ratio of the two file-to-tree times. Without godot3 on PATH the
// Godot case is skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "godot_peer.h"
#include "assets/project_roots.h"
#include "core/math/transform3d.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// One group node plus its 99 children makes 100 nodes a group, 10,000 in all. The completeness
// check at the end of the Tavric case computes its expected count from these two, so it follows
// any change here.
constexpr int kGroups = 100;
constexpr int kChildren = 99;

// The directories come first because an ofstream does not create them. An existing file is
// replaced, and binary mode writes line ends as given.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct Pose {
  double position[3];
  double rotation[3];  // degrees, Euler YXZ
  double scale[3];
};

// Depends on nothing but its two indices, so both scene files get the same numbers. Child 0 is the
// group node itself. For example, group 2, child 20 gives position (8, 5, -4), rotation (140 mod
// 90 = 50, 82, 100 mod 45 = 10) and scale (1.02, 1, 1.004).
Pose pose_of(int group, int child) {
  const double g = group, c = child;
  return {{g * 4.0, c * 0.25, -g * 2.0},
          {std::fmod(c * 7.0, 90.0), std::fmod(g * 11.0 + c * 3.0, 360.0), std::fmod(c * 5.0, 45.0)},
          {1.0 + c * 0.001, 1.0, 1.0 + g * 0.002}};
}

// The outer list becomes a JSON object because each element is a pair that starts with a string;
// the inner lists of three numbers become arrays. Rotation stays in degrees here, while the Godot
// file gets a finished matrix.
ordered_json descriptor(const std::string& name, const Pose& p) {
  return {{"type", "Node3D"},
          {"name", name},
          {"position", {p.position[0], p.position[1], p.position[2]}},
          {"rotation", {p.rotation[0], p.rotation[1], p.rotation[2]}},
          {"scale", {p.scale[0], p.scale[1], p.scale[2]}}};
}

// Godot's text form of the same local transform: the basis rows, then the
// origin, computed by the engine's own Node3D so both trees match.
std::string godot_transform(const Pose& p) {
  game::Node3D node;
  node.set_rotation_degrees({p.rotation[0], p.rotation[1], p.rotation[2]});
  node.set_scale({p.scale[0], p.scale[1], p.scale[2]});
  node.set_position({p.position[0], p.position[1], p.position[2]});
  const game::Transform3D t = node.get_transform();
  std::ostringstream out;
  // Nine significant digits are enough to bring back any 32-bit float unchanged.
  out.precision(9);
  out << "Transform( ";
  // The basis holds axis columns; Godot writes rows.
  const game::Vec3d* axes[3] = {&t.basis.x_axis, &t.basis.y_axis, &t.basis.z_axis};
  auto at = [](const game::Vec3d& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  // Row r takes component r of each axis, so the first row is x_axis.x, y_axis.x, z_axis.x. Each
  // of the nine numbers ends in a comma because the origin follows in the same list.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out << at(*axes[c], r) << ", ";
  }
  out << t.origin.x << ", " << t.origin.y << ", " << t.origin.z << " )";
  return out.str();
}

fs::path make_projects() {
  // The process id keeps two runs at the same time from writing into each other's files.
  const fs::path root = fs::temp_directory_path() / ("tavric_scene3d_bench_" + std::to_string(::getpid()));
  ordered_json nodes = ordered_json::array();
  std::ostringstream tscn;
  tscn << "[gd_scene format=2]\n\n[node name=\"Root\" type=\"Spatial\"]\n";
  // One loop feeds both formats from the same pose_of calls, so the trees cannot drift apart. In
  // the .tscn text a group is written before its children, whose parent attribute names it by its
  // path from the root; "." is the root itself.
  for (int g = 0; g < kGroups; ++g) {
    const std::string group = "Group" + std::to_string(g);
    ordered_json d = descriptor(group, pose_of(g, 0));
    d["children"] = ordered_json::array();
    tscn << "\n[node name=\"" << group << "\" type=\"Spatial\" parent=\".\"]\ntransform = "
         << godot_transform(pose_of(g, 0)) << "\n";
    for (int c = 1; c <= kChildren; ++c) {
      const std::string child = "Item" + std::to_string(c);
      d["children"].push_back(descriptor(child, pose_of(g, c)));
      tscn << "\n[node name=\"" << child << "\" type=\"Spatial\" parent=\"" << group << "\"]\ntransform = "
           << godot_transform(pose_of(g, c)) << "\n";
    }
    // Moved only once its children are complete, since d is empty of use afterwards.
    nodes.push_back(std::move(d));
  }
  write_file(root / "tavric/scenes/big3d.json", ordered_json{{"nodes", nodes}}.dump(1));

  const fs::path godot = root / "godot";
  write_file(godot / "big.tscn", tscn.str());
  write_file(godot / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n");
  write_file(godot / "main.tscn",
             "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[node name=\"Main\" type=\"Node\"]\nscript = ExtResource( 1 )\n");
  // The script takes its two times in microseconds and prints them as milliseconds, followed by
  // the node count. The counting walk runs after the last time is taken, so it costs the figures
  // nothing. It starts at the scene's Root, which the final "count - 1" leaves out: 10,001 visited
  // prints 10,000.
  write_file(godot / "bench.gd",
             "extends Node\n\n"
             "func _ready():\n"
             "\tvar t0 = OS.get_ticks_usec()\n"
             "\tvar packed = load(\"res://big.tscn\")\n"
             "\tvar t1 = OS.get_ticks_usec()\n"
             "\tvar tree = packed.instance()\n"
             "\tadd_child(tree)\n"
             "\tvar t2 = OS.get_ticks_usec()\n"
             "\tvar count = 0\n"
             "\tvar stack = [tree]\n"
             "\twhile stack.size() > 0:\n"
             "\t\tvar n = stack.pop_back()\n"
             "\t\tcount += 1\n"
             "\t\tfor k in n.get_children():\n"
             "\t\t\tstack.push_back(k)\n"
             "\tprint(\"GODOT_BENCH %f %f %d\" % [(t1 - t0) / 1000.0, (t2 - t1) / 1000.0, count - 1])\n"
             "\tget_tree().quit()\n");
  return root;
}

// The static makes generation run once, on the first call. Both cases call this before their
// loops, so writing the files is never part of a timed iteration.
const fs::path& projects() {
  static const fs::path root = make_projects();
  return root;
}

void BM_Tavric_Load10kNode3D(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  const std::string root = (projects() / "tavric").string() + "/";
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  double parse = 0, build = 0, total = 0;
  size_t nodes = 0;
  for (auto _ : state) {
    // Each iteration loads into a new tree with a new loader, so no nodes pile up from the load
    // before. Building these objects is kept out of the timing.
    state.PauseTiming();
    testkit::RecordingRenderer renderer;
    auto tree = std::make_unique<game::SceneTree>();
    auto loader = std::make_unique<game::SceneLoader>(&renderer);
    state.ResumeTiming();

    const auto t0 = std::chrono::steady_clock::now();
    loader->load_scene("scenes/big3d.json", *tree);
    const auto t1 = std::chrono::steady_clock::now();

    state.PauseTiming();
    // The split is read before the loader is destroyed at the end of the iteration.
    const game::SceneLoadTimings& t = loader->last_load_timings();
    parse += t.parse_ms;
    build += t.build_ms;
    total += std::chrono::duration<double, std::milli>(t1 - t0).count();
    // Starts again for each tree, so after the loop it holds the count of the last one.
    nodes = 0;
    std::vector<game::Node*> stack{tree->root()};
    while (!stack.empty()) {
      game::Node* n = stack.back();
      stack.pop_back();
      // The comparison adds 1 for a Node3D and 0 for any other node, whose children are still
      // visited.
      nodes += dynamic_cast<game::Node3D*>(n) != nullptr;
      for (const auto& c : n->children()) stack.push_back(c.get());
    }
    // Freed by hand while the timer is paused; left to the end of the scope, the teardown of
    // 10,000 nodes would be timed.
    tree.reset();
    loader.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["parse_ms"] = parse / n;
  state.counters["build_ms"] = build / n;
  state.counters["file_to_tree_ms"] = total / n;
  state.counters["node3d"] = static_cast<double>(nodes);
  if (nodes != kGroups * (kChildren + 1)) state.SkipWithError("the tree is not complete");
}
BENCHMARK(BM_Tavric_Load10kNode3D)->Unit(benchmark::kMillisecond)->Iterations(10);

// One fresh Godot process per iteration (its resource cache would otherwise
// answer the second load); the process start is not timed, only Godot's own
// load() to add_child().
void BM_Godot3_Load10kSpatial(benchmark::State& state) {
  // Tested before projects() is called, so a machine without Godot writes no files for this case.
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  // The quotes keep a path with spaces in one piece, and 2>&1 merges Godot's error output into the
  // stream that is read.
  const std::string cmd = "xvfb-run -a godot3 --audio-driver Dummy --video-driver GLES2 --path '" +
                          (projects() / "godot").string() + "' 2>&1";
  double load = 0, instance = 0;
  int nodes = 0;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    if (!out.started) {
      state.SkipWithError("could not start godot3");
      return;
    }
    double l = -1, i = -1;
    // All three numbers must be read, or the case is skipped rather than reported with partial
    // figures. "120.5 30.25 10000" gives l = 120.5, i = 30.25 and nodes = 10000.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %lf %d", &l, &i, &nodes) != 3) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
    // The library expects seconds: 120.5 ms + 30.25 ms is passed as 0.15075. UseManualTime in the
    // registration makes this the reported time, in place of the clock around the whole process.
    state.SetIterationTime((l + i) / 1000.0);
    load += l;
    instance += i;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_ms"] = load / n;
  state.counters["instance_ms"] = instance / n;
  state.counters["file_to_tree_ms"] = (load + instance) / n;
  state.counters["spatial"] = nodes;
}
BENCHMARK(BM_Godot3_Load10kSpatial)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
