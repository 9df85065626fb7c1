// Loading a GridMap of 100,000 cells from a scene: Tavric reads a grid file
// (*.grid.json) against a four-item MeshLibrary file through the scene
// loader, then builds every octant (bodies and meshes) on a headless device;
// in the same run Godot 3 (`godot3` under xvfb-run) loads a generated scene
// holding the same GridMap and builds its octants. Without a Vulkan device
// the Tavric case is skipped, without godot3 on PATH the Godot case.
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

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "loader/nodes3d/node_keys_3d.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/gridmap/grid_map_keys.h"
#include "testkit/peak_rss.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One layer is 80 x 80 = 6,400 cells, so 100,000 cells fill 15 layers and 4,000 cells of a
// sixteenth.
constexpr int kSide = 80;
constexpr int kCells = 100000;

struct Cell {
  int x, y, z, item, orient;
};
// Maps n to a position of its own, x running fastest, then z, then y. For n = 12345: x = 25, z =
// 154 % 80 = 74, y = 1, item = 100 % 4 = 0, orient = 149 % 4 = 1. The script in make_godot_project
// repeats these formulas, so a change here has to be made there as well.
Cell cell(int n) {
  const int x = n % kSide, z = (n / kSide) % kSide, y = n / (kSide * kSide);
  return {x, y, z, (x + y + z) % 4, (x * 3 + z) % 4};
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The stream is a temporary, so the file is flushed and closed before this returns and can be read
// at once.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Writes the mesh library and the grid file into a temporary directory. The process id in its name
// keeps concurrent runs apart; the caller removes it.
fs::path make_tavric_project() {
  const fs::path root = fs::temp_directory_path() / ("tavric_gridmap_load_" + std::to_string(getpid()));
  nlohmann::json items = nlohmann::json::array();
  const char* names[4] = {"red", "green", "blue", "yellow"};
  const double colours[4][3] = {{0.8, 0.3, 0.2}, {0.2, 0.7, 0.3}, {0.3, 0.4, 0.9}, {0.9, 0.9, 0.4}};
  for (int i = 0; i < 4; ++i) {
    // Ids 0 to 3 are the values cell() produces for item, so each cell refers to an entry of the
    // library.
    items.push_back({{"id", i},
                     {"name", names[i]},
                     {"mesh", {{"primitive", "box"}, {"size", {1, 1, 1}}}},
                     {"material", {{"albedo_color", {colours[i][0], colours[i][1], colours[i][2], 1}}}}});
  }
  write_file(root / "tiles.meshlib.json", nlohmann::json{{"items", items}}.dump());
  std::ostringstream grid;
  grid << "{\"cells\": [";
  for (int n = 0; n < kCells; ++n) {
    const Cell c = cell(n);
    // The separator goes before each row but the first, because JSON allows no trailing comma.
    grid << (n ? ",\n" : "\n") << "[" << c.x << ", " << c.y << ", " << c.z << ", " << c.item << ", " << c.orient << "]";
  }
  grid << "\n]}\n";
  write_file(root / "world.grid.json", grid.str());
  return root;
}

// Total of the Tavric case, kept for the ratio in the Godot case. It stays 0 when the Tavric case
// is skipped or has not run before it.
double g_tavric_load_ms = 0.0;

// Times the load in three phases (scene loader, octant bodies, first render), with the parsing and
// the cell stores measured separately beforehand.
void BM_Tavric_GridMapLoad100k(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  game::gpu::DeviceDesc desc;
  desc.headless_width = 800;
  desc.headless_height = 600;
  auto device = game::gpu::Device::create(desc);
  if (!device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const fs::path project = make_tavric_project();
  const std::string root = project.string() + "/";
  // The roots are set before any loader exists, so that the relative file names in the descriptor
  // resolve to the generated project.
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  // Plain assignments in the loop overwrite these, so the counters show the last iteration; the
  // registration asks for just one.
  double parse = 0, stores = 0, load = 0, bodies = 0, meshes = 0;
  {
    // The renderer is given a bare pointer to the device, so it lives in an inner scope that ends
    // before device.reset().
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    for (auto _ : state) {
      // The grid file alone: read, JSON parse, cell checks.
      const Clock::time_point p0 = Clock::now();
      std::ifstream in(project / "world.grid.json", std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::vector<game::GridCellSpec3D> cells;
      game::Scene3DDiag diag;
      game::read_grid_cells_file(nlohmann::json::parse(text), cells, diag);
      const Clock::time_point p1 = Clock::now();
      // The cell stores alone, into a grid of its own.
      {
        // The probe is destroyed before p2 is taken, so stores_ms includes freeing its cells.
        game::GridMap probe("probe");
        for (const game::GridCellSpec3D& c : cells) {
          probe.set_cell_item({c.x, c.y, c.z}, static_cast<uint32_t>(c.item), static_cast<uint32_t>(c.orient));
        }
      }
      const Clock::time_point p2 = Clock::now();
      // These two are breakdown figures only. The loader below does its own reading and storing,
      // so adding them to total_ms would count that work twice.
      parse = ms(p0, p1);
      stores = ms(p1, p2);

      auto loader = std::make_unique<game::SceneLoader>(&renderer);
      game::LoaderSettings settings;
      // A single worker limits how much the loader's threads can do in parallel.
      settings.workers = 1;
      loader->create_asset_loader(settings);
      auto tree = std::make_unique<game::SceneTree>();
      tree->set_viewport_size_2d({800.0f, 600.0f});
      auto* camera = static_cast<game::Camera3D*>(tree->root()->add_child(std::make_unique<game::Camera3D>("eye")));
      // The camera looks toward greater z. With cells of one unit the grid ends at z = 80, which
      // puts it behind the camera.
      camera->set_position({40, 60, 140});
      camera->look_at({40, 60, 300}, {0, 1, 0});
      camera->far_plane = 400.0f;
      camera->make_current();

      // Both file names must match what make_tavric_project() wrote.
      const nlohmann::json descriptor = {{"type", "GridMap"},
                                         {"name", "Grid"},
                                         {"mesh_library", "tiles.meshlib.json"},
                                         {"cells_file", "world.grid.json"}};
      const Clock::time_point l0 = Clock::now();
      game::Node3DBuildResult result;
      loader->build_node_3d(result, descriptor, "/Grid", "Grid", "GridMap", "scenes/bench.json");
      const Clock::time_point l1 = Clock::now();
      if (!result.node) {
        state.SkipWithError("the GridMap did not load");
        return;
      }
      // The octant bodies are built when the grid enters the tree.
      const Clock::time_point b0 = Clock::now();
      // Ownership moves to the tree; the grid pointer is good only until tree.reset(). The cast
      // relies on the descriptor's type being GridMap.
      auto* grid = static_cast<game::GridMap*>(tree->root()->add_child(std::move(result.node)));
      // One 60 Hz step, counted with entering the tree as octant_bodies_ms.
      grid->physics_process(1.0f / 60.0f);
      const Clock::time_point b1 = Clock::now();
      // The first render after the grid is added, so octant_meshes_ms covers building the meshes
      // together with the rest of that frame.
      tree->render(renderer);
      const Clock::time_point b2 = Clock::now();
      load = ms(l0, l1);
      bodies = ms(b0, b1);
      meshes = ms(b1, b2);
      // Read while the grid still exists. A full load shows 100,000 here.
      state.counters["cells"] = static_cast<double>(grid->cell_count());
      state.counters["peak_mb"] = static_cast<double>(testkit::peak_rss_bytes()) / 1048576.0;
      // Teardown runs against the order of creation: the tree first, then the loader, which was
      // given a pointer to the renderer.
      tree.reset();
      loader.reset();
    }
    renderer.shutdown();
  }
  device.reset();
  game::platform::set_log_quiet(false);
  fs::remove_all(project);
  state.counters["parse_ms"] = parse;
  state.counters["stores_ms"] = stores;
  state.counters["load_ms"] = load;
  state.counters["octant_bodies_ms"] = bodies;
  state.counters["octant_meshes_ms"] = meshes;
  // Sums the three phases of the real load; the Godot case forms its total from its own load and
  // octant times.
  state.counters["total_ms"] = load + bodies + meshes;
  g_tavric_load_ms = load + bodies + meshes;
}
// The library's own time column also covers the separate probes and the camera setup, so total_ms
// is the figure to compare.
BENCHMARK(BM_Tavric_GridMapLoad100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// The Godot project: a first run builds the GridMap from a script and saves
// it as a scene; the timed run loads that scene and builds its octants.
fs::path make_godot_project() {
  const fs::path root = fs::temp_directory_path() / ("tavric_gridmap_load_godot_" + std::to_string(getpid()));
  // Vsync is off and the window is small, which keeps display work low next to the loading.
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=320\nwindow/size/height=240\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  write_file(root / "main.tscn",
             "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n");
  // One script serves both runs and chooses by whether grid.tscn exists. Without it, the script
  // builds, packs and saves the grid, prints "saved" and quits. With it, t0 to t1 covers loading,
  // instancing and adding the scene, and t1 to t2 the octants. Calling _update_octants_callback
  // directly puts that work inside the span instead of leaving it for a deferred call. GDScript
  // divides integers as C++ does, so the cells come out the same.
  write_file(root / "bench.gd",
             "extends Spatial\n\n"
             "func make_grid():\n"
             "\tvar lib = MeshLibrary.new()\n"
             "\tvar colours = [Color(0.8, 0.3, 0.2), Color(0.2, 0.7, 0.3), Color(0.3, 0.4, 0.9), Color(0.9, 0.9, 0.4)]\n"
             "\tfor i in range(4):\n"
             "\t\tlib.create_item(i)\n"
             "\t\tvar m = CubeMesh.new()\n"
             "\t\tm.size = Vector3(1, 1, 1)\n"
             "\t\tvar mat = SpatialMaterial.new()\n"
             "\t\tmat.albedo_color = colours[i]\n"
             "\t\tm.material = mat\n"
             "\t\tlib.set_item_mesh(i, m)\n"
             "\t\tvar s = BoxShape.new()\n"
             "\t\ts.extents = Vector3(0.5, 0.5, 0.5)\n"
             "\t\tlib.set_item_shapes(i, [s, Transform()])\n"
             "\tvar g = GridMap.new()\n"
             "\tg.name = \"Grid\"\n"
             "\tg.mesh_library = lib\n"
             "\tg.cell_size = Vector3(1, 1, 1)\n"
             "\tfor n in range(" + std::to_string(kCells) + "):\n"
             "\t\tvar x = n % " + std::to_string(kSide) + "\n"
             "\t\tvar z = (n / " + std::to_string(kSide) + ") % " + std::to_string(kSide) + "\n"
             "\t\tvar y = n / " + std::to_string(kSide * kSide) + "\n"
             "\t\tg.set_cell_item(x, y, z, (x + y + z) % 4, (x * 3 + z) % 4)\n"
             "\treturn g\n\n"
             "func _ready():\n"
             "\tif not ResourceLoader.exists(\"res://grid.tscn\"):\n"
             "\t\tvar g = make_grid()\n"
             "\t\tvar packed = PackedScene.new()\n"
             "\t\tpacked.pack(g)\n"
             "\t\tResourceSaver.save(\"res://grid.tscn\", packed)\n"
             "\t\tprint(\"GODOT_BENCH saved\")\n"
             "\t\tget_tree().quit()\n"
             "\t\treturn\n"
             "\tvar t0 = OS.get_ticks_usec()\n"
             "\tvar scene = ResourceLoader.load(\"res://grid.tscn\")\n"
             "\tvar grid = scene.instance()\n"
             "\tadd_child(grid)\n"
             "\tvar t1 = OS.get_ticks_usec()\n"
             "\tgrid._update_octants_callback()\n"
             "\tvar t2 = OS.get_ticks_usec()\n"
             "\tprint(\"GODOT_BENCH %f %f %d\" % [(t1 - t0) / 1000.0, (t2 - t1) / 1000.0, "
             "grid.get_used_cells().size()])\n"
             "\tget_tree().quit()\n");
  return root;
}

void BM_Godot3_GridMapLoad100k(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  const fs::path project = make_godot_project();
  // Error output is merged into the pipe; run_godot3 ignores lines that do not begin with its tag,
  // so engine messages do no harm. The quotes keep a path with spaces in one piece.
  const std::string cmd = "xvfb-run -a -s '-screen 0 320x240x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--resolution 320x240 --path '" +
                          project.string() + "' 2>&1";
  // Has to come before the loop: it prepares the scene that the measured run loads, and its cost
  // stays out of the timing.
  if (!bench::run_godot3(cmd).found) {  // writes grid.tscn
    state.SkipWithError("godot3 did not save the scene");
    return;
  }
  double load = 0, octants = 0;
  int cells = 0;
  for (auto _ : state) {
    // The same command again, but grid.tscn now exists, so the script takes its timed branch.
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    // All three numbers are required. The "saved" line of a preparing run converts none of them
    // and is rejected here.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %lf %d", &load, &octants, &cells) < 3) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
  }
  fs::remove_all(project);
  state.counters["load_ms"] = load;
  state.counters["octants_ms"] = octants;
  state.counters["total_ms"] = load + octants;
  state.counters["cells"] = cells;
  // Reported only when the Tavric case has left a total. 300 ms against 600 ms gives 0.5; a value
  // below 1 means Tavric was faster.
  if (g_tavric_load_ms > 0) state.counters["tavric_over_godot"] = g_tavric_load_ms / (load + octants);
}
// The library's time column includes starting Xvfb and Godot; the counters hold only what the
// script measured inside the engine.
BENCHMARK(BM_Godot3_GridMapLoad100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
