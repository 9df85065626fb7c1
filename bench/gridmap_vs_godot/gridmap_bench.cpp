// 100,000 GridMap cells of four box items over 200 octants: Tavric's first
// build (the fill, the octant bodies, the octant meshes), one edit with its
// rebuild and the idle draw, on a headless device; in the same run Godot 3
// (`godot3` under xvfb-run) fills a GridMap with the same cells from a
// generated script and builds its octants once. Without a Vulkan device the
// Tavric case is skipped, without godot3 on PATH the Godot case.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "godot_peer.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "testkit/peak_rss.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Cells are split into octants of 8 x 8 x 8, so 80 / 8 = 10 along x and z and 16 / 8 = 2 along y
// give the 200 octants. A new side or layer count changes that number and the Godot script too,
// which takes its side from here.
constexpr int kSide = 80;    // cells along x and z
constexpr int kLayers = 16;  // along y: 10 x 2 x 10 octants
// One layer holds 80 x 80 = 6,400 cells, so the fill completes layers 0 to 14 (96,000 cells) and
// puts the last 4,000 in layer 15, rows z = 0 to 49.
constexpr int kCells = 100000;
constexpr int kIdleFrames = 20;
// Keeps y from cell() below kLayers: 102,400 places for 100,000 cells.
static_assert(kCells <= kSide * kSide * kLayers);

// Cell n of the fill, the same in both engines.
struct Cell {
  // item and orient both stay in 0..3, as each is a sum of non-negative terms modulo 4.
  int x, y, z, item, orient;
};
// n runs along x first, then z, then y, so no two cells share a place. For n = 12345: x = 25, z =
// 154 % 80 = 74, y = 12345 / 6400 = 1, item = 100 % 4 = 0 and orient = (75 + 74) % 4 = 1. The
// generated script repeats these formulas, so a change here has to be made there as well.
Cell cell(int n) {
  const int x = n % kSide, z = (n / kSide) % kSide, y = n / (kSide * kSide);
  return {x, y, z, (x + y + z) % 4, (x * 3 + z) % 4};
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Times every draw of the node.
class TimedGridMap : public game::GridMap {
 public:
  using GridMap::GridMap;
  void render_3d(game::Renderer& renderer) override {
    // The clock covers the node's own draw call alone; whatever else tree->render() does stays out
    // of the figure.
    const Clock::time_point t0 = Clock::now();
    GridMap::render_3d(renderer);
    last_ms = ms(t0, Clock::now());
  }
  // Overwritten by each draw, so it has to be read before the next render.
  double last_ms = 0.0;
};

// Builds the library with ids 0 to 3, the same range cell() yields for item. The geometry is built
// once and copied into a separate mesh for each item, so the items differ in id, name and colour
// but not in shape.
std::shared_ptr<game::MeshLibrary3D> four_items() {
  auto lib = std::make_shared<game::MeshLibrary3D>();
  const game::Color colours[4] = {{0.8f, 0.3f, 0.2f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.3f, 0.4f, 0.9f, 1}, {0.9f, 0.9f, 0.4f, 1}};
  const game::MeshData3D box = game::build_primitive_mesh(game::PrimitiveSpec3D{});
  for (int i = 0; i < 4; ++i) {
    auto mesh = std::make_shared<game::MeshAsset3D>();
    game::MeshSurface3D surface;
    surface.vertices = box.vertices;
    surface.indices = box.indices;
    surface.bounds = box.bounds;
    mesh->surfaces.push_back(std::move(surface));
    game::MeshLibrary3D::Item item;
    item.id = i;
    item.name = "tile" + std::to_string(i);
    item.mesh = std::move(mesh);
    item.material.albedo_color = colours[i];
    // Runs once mesh and material are filled in, and before the item is moved into the library.
    game::MeshLibrary3D::prepare_item(item);
    lib->items.push_back(std::move(item));
  }
  return lib;
}

// Carries the result to the Godot case, which runs later because it is registered later. Zero
// means that the Tavric case did not finish.
double g_tavric_first_build_ms = 0.0;

// The printed counters come from clock readings inside the body; the benchmark's own time also
// includes building the scene and tearing it down. The case is registered for a single iteration,
// which the memory counters need: a peak never falls, so a second pass would start from the first
// one's peak.
void BM_Tavric_GridMap100k(benchmark::State& state) {
  game::platform::set_log_quiet(true);
  game::gpu::DeviceDesc desc;
  desc.headless_width = 800;
  desc.headless_height = 600;
  auto device = game::gpu::Device::create(desc);
  if (!device) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  double fill = 0, bodies = 0, meshes = 0, edit = 0, idle = 0;
  size_t octants = 0;
  {
    // This scope ends the renderer's life before device.reset(), since the renderer works on a
    // device it does not own.
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    for (auto _ : state) {
      auto tree = std::make_unique<game::SceneTree>();
      tree->set_viewport_size_2d({800.0f, 600.0f});
      auto* camera = static_cast<game::Camera3D*>(tree->root()->add_child(std::make_unique<game::Camera3D>("eye")));
      // Turned away from the block: every draw is submitted and culled, so
      // the software rasteriser (GBs for 1.2 M triangles a frame) stays idle.
      camera->set_position({40, 60, 140});
      camera->look_at({40, 60, 300}, {0, 1, 0});
      camera->far_plane = 400.0f;
      camera->make_current();
      // The tree owns the node; this raw pointer is good only until tree.reset().
      auto* grid = static_cast<TimedGridMap*>(tree->root()->add_child(std::make_unique<TimedGridMap>("Grid")));
      grid->set_mesh_library(four_items());

      // The clock starts after the library is built and set, so the fill figure holds only the
      // set_cell_item calls and the arithmetic of cell().
      const Clock::time_point t0 = Clock::now();
      for (int n = 0; n < kCells; ++n) {
        const Cell c = cell(n);
        grid->set_cell_item({c.x, c.y, c.z}, static_cast<uint32_t>(c.item), static_cast<uint32_t>(c.orient));
      }
      const Clock::time_point t1 = Clock::now();
      // The tick builds the octant bodies, and the draw further down builds the meshes. Keeping
      // the two calls apart is what lets each phase have its own time.
      grid->physics_process(1.0f / 60.0f);
      const Clock::time_point t2 = Clock::now();
      // Read before the first draw so that the peak does not yet include the meshes.
      const double rss_bodies = static_cast<double>(testkit::peak_rss_bytes());
      tree->render(renderer);
      state.counters["peak_mb_after_bodies"] = rss_bodies / 1048576.0;
      state.counters["peak_mb_after_first_draw"] = static_cast<double>(testkit::peak_rss_bytes()) / 1048576.0;
      fill = ms(t0, t1);
      bodies = ms(t1, t2);
      // Taken from the node's timer rather than from a clock around the whole render, and before
      // the edit's render replaces it.
      meshes = grid->last_ms;
      octants = grid->octants().size();

      // One edit: its octant's body at the tick, its meshes at the draw.
      const Clock::time_point e0 = Clock::now();
      // The fill already set this cell, as n = 3 x 6400 + 41 x 80 + 41 = 22521, to item 1 and
      // orientation 0. Item 3 with orientation 2 is therefore a real change and not a repeat of
      // the same value.
      grid->set_cell_item({41, 3, 41}, 3, 2);
      grid->physics_process(1.0f / 60.0f);
      const Clock::time_point e1 = Clock::now();
      tree->render(renderer);
      // Adds the call and its tick to the node's draw, leaving out the rest of the render.
      edit = ms(e0, e1) + grid->last_ms;

      idle = 0;
      for (int f = 0; f < kIdleFrames; ++f) {
        tree->render(renderer);
        idle += grid->last_ms;
      }
      // Mean over the 20 draws that follow the edit's own draw, with no cell changed in between.
      idle /= kIdleFrames;
      state.counters["peak_mb"] = static_cast<double>(testkit::peak_rss_bytes()) / 1048576.0;
      // The scene goes first, while the renderer it was drawn with is still running; then the
      // renderer, then the device.
      tree.reset();
    }
    renderer.shutdown();
  }
  device.reset();
  game::platform::set_log_quiet(false);
  const double first = fill + bodies + meshes;
  state.counters["fill_ms"] = fill;
  state.counters["bodies_ms"] = bodies;
  state.counters["meshes_ms"] = meshes;
  state.counters["first_build_ms"] = first;
  state.counters["edit_ms"] = edit;
  state.counters["idle_render_ms"] = idle;
  // Share of a full build that one edit costs: 2 ms against 100 ms gives 0.02.
  state.counters["edit_over_build"] = edit / first;
  state.counters["octants"] = static_cast<double>(octants);
  // Set only at the end of a full run, so a skipped case leaves the zero that the Godot case tests
  // for.
  g_tavric_first_build_ms = first;
}
BENCHMARK(BM_Tavric_GridMap100k)->Unit(benchmark::kMillisecond)->Iterations(1);

// Creates missing parent folders and replaces an existing file; binary mode keeps the line ends as
// written.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The Godot project: the same fill from a script, the octants built by
// GridMap's own deferred update called at once.
fs::path make_godot_project() {
  // The process id keeps two runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("tavric_gridmap_bench_" + std::to_string(getpid()));
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=320\nwindow/size/height=240\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  write_file(root / "main.tscn",
             "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n");
  // The counts are pasted in from the constants above, and GDScript divides two integers as C++
  // does, so both engines get the same cells. BoxShape takes half extents, hence 0.5 for a cube of
  // size 1. The script prints fill time, octant time (both in milliseconds) and the cell count, in
  // the order the sscanf below reads them, then quits so that the command returns.
  write_file(root / "bench.gd",
             "extends Spatial\n\n"
             "func _ready():\n"
             "\tvar lib = MeshLibrary.new()\n"
             "\tfor i in range(4):\n"
             "\t\tlib.create_item(i)\n"
             "\t\tvar m = CubeMesh.new()\n"
             "\t\tm.size = Vector3(1, 1, 1)\n"
             "\t\tlib.set_item_mesh(i, m)\n"
             "\t\tvar s = BoxShape.new()\n"
             "\t\ts.extents = Vector3(0.5, 0.5, 0.5)\n"
             "\t\tlib.set_item_shapes(i, [s, Transform()])\n"
             "\tvar g = GridMap.new()\n"
             "\tg.mesh_library = lib\n"
             "\tg.cell_size = Vector3(1, 1, 1)\n"
             "\tadd_child(g)\n"
             "\tvar t0 = OS.get_ticks_usec()\n"
             "\tfor n in range(" + std::to_string(kCells) + "):\n"
             "\t\tvar x = n % " + std::to_string(kSide) + "\n"
             "\t\tvar z = (n / " + std::to_string(kSide) + ") % " + std::to_string(kSide) + "\n"
             "\t\tvar y = n / " + std::to_string(kSide * kSide) + "\n"
             "\t\tg.set_cell_item(x, y, z, (x + y + z) % 4, (x * 3 + z) % 4)\n"
             "\tvar t1 = OS.get_ticks_usec()\n"
             "\tg._update_octants_callback()\n"
             "\tvar t2 = OS.get_ticks_usec()\n"
             "\tprint(\"GODOT_BENCH %f %f %d\" % [(t1 - t0) / 1000.0, (t2 - t1) / 1000.0, "
             "g.get_used_cells().size()])\n"
             "\tget_tree().quit()\n");
  return root;
}

void BM_Godot3_GridMap100k(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  const fs::path project = make_godot_project();
  // The -a flag lets xvfb-run pick a free display number, and 2>&1 joins the error output to the
  // text that is read back.
  const std::string cmd = "xvfb-run -a -s '-screen 0 320x240x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--resolution 320x240 --path '" +
                          project.string() + "' 2>&1";
  double fill = 0, octants = 0;
  int cells = 0;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    if (!out.started) {
      state.SkipWithError("could not start godot3");
      return;
    }
    // All three figures must parse; a partly read line counts as no timing.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %lf %d", &fill, &octants, &cells) < 3) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
  }
  fs::remove_all(project);
  const double first = fill + octants;
  state.counters["fill_ms"] = fill;
  state.counters["octants_ms"] = octants;
  state.counters["first_build_ms"] = first;
  // The count Godot itself reports, to hold against the 100,000 cells asked for.
  state.counters["cells"] = cells;
  // Below 1 means that Tavric built faster: 50 ms against 200 ms gives 0.25. The ratio is left out
  // when there is no Tavric time.
  if (g_tavric_first_build_ms > 0) state.counters["tavric_over_godot"] = g_tavric_first_build_ms / first;
}
BENCHMARK(BM_Godot3_GridMap100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
