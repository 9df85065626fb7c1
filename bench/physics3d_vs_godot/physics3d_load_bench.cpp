// 1,000 physics bodies with their shape children, loaded from a generated
// scene file into a tree (which makes their world bodies and shapes): 400
// rigid boxes, 300 character capsules, 250 rigid hulls of a sphere mesh and
// 50 static triangle meshes of one glTF ground. In the same run Godot 3
// (`godot3` under Xvfb) loads the same bodies from a generated .tscn, timed
// inside Godot from load() to add_child(). Counters: Tavric's parse and
// build split, the time per body of both, and their ratio. Without godot3
// on PATH the Godot case is skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "godot_peer.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "testkit/gltf_writer.h"
#include "testkit/recording_renderer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// These counts size both generated scenes. Their sum, 1,000, divides each per-body figure and is
// what both benchmarks compare their finished trees against, so a new group of bodies has to join
// the sum and both scene files.
constexpr int kBoxes = 400;
constexpr int kCapsules = 300;
constexpr int kHulls = 250;
constexpr int kGrounds = 50;
constexpr int kBodies = kBoxes + kCapsules + kHulls + kGrounds;
constexpr int kGroundCells = 32;  // a 32 x 32 grid: 2,048 triangles

// Makes the missing parent folders and replaces an existing file. The stream is a temporary, so
// the file is flushed and closed before the function returns and can be read at once.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The grid's corners (metres, y a gentle wave) and its triangles.
void ground_mesh(std::vector<float>& positions, std::vector<uint32_t>& indices) {
  // 32 cells need 33 corners a side. Corners are stored row by row with x running fastest, so
  // corner (x, z) has index z * n + x, which the triangle loop relies on.
  const int n = kGroundCells + 1;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // The grid is centred on the origin, from -16 to 16 on both axes. Heights step through 0 to
      // 0.8: corner x = 1, z = 0 gives 7 % 5 = 2, so 0.4.
      positions.insert(positions.end(), {static_cast<float>(x - kGroundCells / 2),
                                         0.2f * static_cast<float>((x * 7 + z * 3) % 5),
                                         static_cast<float>(z - kGroundCells / 2)});
    }
  for (int z = 0; z < kGroundCells; ++z)
    for (int x = 0; x < kGroundCells; ++x) {
      // Two triangles share the edge b-c and wind so that their normals point up. The first cell
      // has a = 0, b = 1, c = 33, d = 34 and gives 0, 33, 1 and 1, 33, 34.
      const uint32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
}

// The hull's source: a 16 x 8 sphere primitive of radius 0.5.
ordered_json hull_mesh() {
  return {{"primitive", "sphere"}, {"radius", 0.5}, {"radial_segments", 16}, {"rings", 8}};
}

// Writes the flat x, y, z list as a Godot 3 scene literal. Seven significant digits keep the
// coordinates closer than the stream's default six.
std::string pool(const std::vector<float>& xyz) {
  std::ostringstream out;
  out.precision(7);
  out << "PoolVector3Array( ";
  for (size_t i = 0; i < xyz.size(); ++i) out << (i ? ", " : "") << xyz[i];
  out << " )";
  return out.str();
}

// Spreads the bodies 3 m apart in layers of 40 x 40. Body 85 lands at x = 15, z = 6; body 999 at x
// = 117, z = 72. The integer division i / 1600 stays 0 for all 1,000, so they share the height 2.
void place(int i, double p[3]) {
  p[0] = (i % 40) * 3.0;
  p[1] = 2.0 + (i / 1600) * 3.0;
  p[2] = ((i / 40) % 40) * 3.0;
}

// The position comes from place(), as in godot_body(), so index i means the same spot in both
// scenes. The single Shape child is what the completeness count looks for.
ordered_json body(const char* type, const std::string& name, int i, ordered_json shape) {
  double p[3];
  place(i, p);
  return {{"type", type},
          {"name", name},
          {"position", {p[0], p[1], p[2]}},
          {"children", ordered_json::array({{{"type", "CollisionShape3D"}, {"name", "Shape"}, {"shape", shape}}})}};
}

// The transform is an identity basis followed by the origin. The shape node finds its parent by
// name, so body names must be unique in the scene; shape_id is the id of a sub_resource in the
// scene's header.
std::string godot_body(const char* type, const std::string& name, int i, int shape_id) {
  double p[3];
  place(i, p);
  std::ostringstream out;
  out << "\n[node name=\"" << name << "\" type=\"" << type << "\" parent=\".\"]\n"
      << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, " << p[0] << ", " << p[1] << ", " << p[2] << " )\n"
      << "\n[node name=\"Shape\" type=\"CollisionShape\" parent=\"" << name << "\"]\n"
      << "shape = SubResource( " << shape_id << " )\n";
  return out.str();
}

fs::path make_projects() {
  // The process id in the folder name keeps runs at the same time out of each other's files.
  const fs::path root = fs::temp_directory_path() / ("tavric_physics3d_bench_" + std::to_string(::getpid()));
  std::vector<float> ground_xyz;
  std::vector<uint32_t> ground_tris;
  ground_mesh(ground_xyz, ground_tris);
  testkit::GltfWriter w;
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(ground_xyz, {}, {}, ground_tris)})}}));
  const std::vector<uint8_t> glb = w.glb();
  write_file(root / "tavric/assets/ground.glb", std::string(glb.begin(), glb.end()));

  // Godot has no importer run in a fresh project: the ground's triangles and
  // the sphere's vertices go inline, each in one shape its bodies share.
  std::vector<float> faces;
  // A concave shape takes three points per triangle and no indices, so shared corners are written
  // out again: 2,048 triangles become 6,144 points.
  for (uint32_t idx : ground_tris) faces.insert(faces.end(), &ground_xyz[idx * 3], &ground_xyz[idx * 3] + 3);
  // Segments and rings repeat those of hull_mesh(), so that both engines build their hull from the
  // same sphere; change them together. The radius is left at the spec's default.
  game::PrimitiveSpec3D sphere;
  sphere.kind = static_cast<uint8_t>(game::PrimitiveKind3D::Sphere);
  sphere.sphere_radial_segments = 16;
  sphere.sphere_rings = 8;
  std::vector<float> hull;
  for (const game::MeshVertex3D& v : game::build_primitive_mesh(sphere).vertices)
    hull.insert(hull.end(), v.position, v.position + 3);

  ordered_json nodes = ordered_json::array();
  std::ostringstream tscn;
  // Godot 3 measures these shapes differently from the JSON scene. Box extents are half sizes, so
  // 0.5 stands for size 1. Capsule height leaves out the caps, so 0.6 + 2 x 0.3 matches the JSON
  // height of 1.2.
  tscn << "[gd_scene load_steps=5 format=2]\n\n"
       << "[sub_resource type=\"BoxShape\" id=1]\nextents = Vector3( 0.5, 0.5, 0.5 )\n\n"
       << "[sub_resource type=\"CapsuleShape\" id=2]\nradius = 0.3\nheight = 0.6\n\n"
       << "[sub_resource type=\"ConvexPolygonShape\" id=3]\npoints = " << pool(hull) << "\n\n"
       << "[sub_resource type=\"ConcavePolygonShape\" id=4]\ndata = " << pool(faces) << "\n\n"
       << "[node name=\"Root\" type=\"Spatial\"]\n";
  // i runs on through all four loops while k restarts for the names. Walker0 is therefore body
  // 400, at x = 0, z = 30, and no two bodies share a place.
  int i = 0;
  for (int k = 0; k < kBoxes; ++k, ++i) {
    nodes.push_back(body("RigidBody3D", "Box" + std::to_string(k), i, {{"kind", "box"}, {"size", {1, 1, 1}}}));
    tscn << godot_body("RigidBody", "Box" + std::to_string(k), i, 1);
  }
  for (int k = 0; k < kCapsules; ++k, ++i) {
    nodes.push_back(body("CharacterBody3D", "Walker" + std::to_string(k), i,
                         {{"kind", "capsule"}, {"radius", 0.3}, {"height", 1.2}}));
    tscn << godot_body("KinematicBody", "Walker" + std::to_string(k), i, 2);
  }
  for (int k = 0; k < kHulls; ++k, ++i) {
    // Each rock carries its own copy of the mesh description, while the Godot rocks all refer to
    // sub-resource 3.
    nodes.push_back(body("RigidBody3D", "Rock" + std::to_string(k), i, {{"kind", "convex"}, {"mesh", hull_mesh()}}));
    tscn << godot_body("RigidBody", "Rock" + std::to_string(k), i, 3);
  }
  for (int k = 0; k < kGrounds; ++k, ++i) {
    nodes.push_back(body("StaticBody3D", "Ground" + std::to_string(k), i,
                         {{"kind", "trimesh"}, {"mesh", "assets/ground.glb"}}));
    tscn << godot_body("StaticBody", "Ground" + std::to_string(k), i, 4);
  }
  write_file(root / "tavric/scenes/bodies.json", ordered_json{{"nodes", nodes}}.dump(1));

  const fs::path godot = root / "godot";
  write_file(godot / "bodies.tscn", tscn.str());
  // The project starts main.tscn, whose only node runs bench.gd, so the measurement begins without
  // any input.
  write_file(godot / "project.godot", "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n");
  write_file(godot / "main.tscn",
             "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[node name=\"Main\" type=\"Node\"]\nscript = ExtResource( 1 )\n");
  // The script times load() apart from instance() plus add_child(), and converts microseconds to
  // milliseconds. Its GODOT_BENCH line holds load, instance and body count in the order the sscanf
  // below reads them. quit() ends the process, which the benchmark needs to go on.
  write_file(godot / "bench.gd",
             "extends Node\n\n"
             "func _ready():\n"
             "\tvar t0 = OS.get_ticks_usec()\n"
             "\tvar packed = load(\"res://bodies.tscn\")\n"
             "\tvar t1 = OS.get_ticks_usec()\n"
             "\tvar tree = packed.instance()\n"
             "\tadd_child(tree)\n"
             "\tvar t2 = OS.get_ticks_usec()\n"
             "\tvar count = 0\n"
             "\tfor n in tree.get_children():\n"
             "\t\tif n is PhysicsBody and n.get_child_count() == 1:\n"
             "\t\t\tcount += 1\n"
             "\tprint(\"GODOT_BENCH %f %f %d\" % [(t1 - t0) / 1000.0, (t2 - t1) / 1000.0, count])\n"
             "\tget_tree().quit()\n");
  return root;
}

const fs::path& projects() {
  // The static makes the files on the first call only. Both benchmarks call this before their
  // timed loops, so they read the same files and generation stays out of the figures.
  static const fs::path root = make_projects();
  return root;
}

// Per-body milliseconds of the last Godot run, for the ratio.
double g_godot_ms_per_body = 0.0;

void BM_Godot3_Load1kBodies(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  // xvfb-run -a picks a free display number, and 2>&1 puts Godot's error output into the same
  // stream as its figures.
  const std::string cmd = "xvfb-run -a godot3 --audio-driver Dummy --video-driver GLES2 --path '" +
                          (projects() / "godot").string() + "' 2>&1";
  double load = 0, instance = 0;
  int bodies = 0;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    double l = -1, i = -1;
    // All three figures must be read. A failed run leaves before g_godot_ms_per_body is set, so no
    // ratio is worked out from a partial result.
    if (!out.started || !out.found || std::sscanf(out.figures.c_str(), "%lf %lf %d", &l, &i, &bodies) != 3) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
    // Manual time is in seconds. Only the script's own figures count, so the start of Xvfb and the
    // engine is left out.
    state.SetIterationTime((l + i) / 1000.0);
    load += l;
    instance += i;
  }
  const double n = static_cast<double>(state.iterations());
  // The mean run divided by the body count: 500 ms a run gives 0.5 ms a body, shown as 500 in
  // us_per_body.
  g_godot_ms_per_body = (load + instance) / n / kBodies;
  state.counters["load_ms"] = load / n;
  state.counters["instance_ms"] = instance / n;
  state.counters["file_to_tree_ms"] = (load + instance) / n;
  state.counters["us_per_body"] = 1000.0 * g_godot_ms_per_body;
  state.counters["bodies"] = bodies;
  if (bodies != kBodies) state.SkipWithError("Godot's tree is not complete");
}
// Registered ahead of the Tavric benchmark, which reads the global this one fills.
BENCHMARK(BM_Godot3_Load1kBodies)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Tavric_Load1kBodies(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  const std::string root = (projects() / "tavric").string() + "/";
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  double parse = 0, build = 0, total = 0;
  int bodies = 0;
  for (auto _ : state) {
    // Renderer, tree and loader are new in each iteration, and making them is not timed.
    state.PauseTiming();
    testkit::RecordingRenderer renderer;
    auto tree = std::make_unique<game::SceneTree>();
    auto loader = std::make_unique<game::SceneLoader>(&renderer);
    game::LoaderSettings settings;
    settings.workers = 0;
    loader->create_asset_loader(settings);
    state.ResumeTiming();

    const auto t0 = std::chrono::steady_clock::now();
    loader->load_scene("scenes/bodies.json", *tree);
    const auto t1 = std::chrono::steady_clock::now();

    state.PauseTiming();
    // This refers to data held by the loader, so it has to be read before loader.reset() below.
    const game::SceneLoadTimings& t = loader->last_load_timings();
    parse += t.parse_ms;
    build += t.build_ms;
    total += std::chrono::duration<double, std::milli>(t1 - t0).count();
    // Restarted each time, so the count covers one tree and not the sum of all iterations. A body
    // counts when it has a nonzero body id and exactly one child.
    bodies = 0;
    for (const auto& c : tree->root()->children()) {
      const auto* b = dynamic_cast<const game::PhysicsCollisionObject3D*>(c.get());
      bodies += b != nullptr && b->body_id() != 0 && c->children().size() == 1;
    }
    // The tree goes before the loader and the renderer it was loaded with, and while timing is
    // paused.
    tree.reset();
    loader.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["parse_ms"] = parse / n;
  state.counters["build_ms"] = build / n;
  state.counters["file_to_tree_ms"] = total / n;
  state.counters["us_per_body"] = 1000.0 * total / n / kBodies;
  // Below 1 means Tavric is faster: 0.2 ms against 0.5 ms a body gives 0.4. Without a finished
  // Godot run the global is 0 and the counter is left out.
  if (g_godot_ms_per_body > 0) state.counters["x_godot"] = (total / n / kBodies) / g_godot_ms_per_body;
  state.counters["bodies"] = bodies;
  if (bodies != kBodies) state.SkipWithError("the tree is not complete");
}
BENCHMARK(BM_Tavric_Load1kBodies)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
