// About 100,000 rocks (a 12-triangle box) scattered by one
// MultiMeshInstance3D over a 200 m MeshInstance3D ground, loaded from a
// scene file and drawn under a camera circling the field in an 800 x 600
// window (run it under Xvfb). In the same run Godot 3 (`godot3`) draws the
// same transforms from a generated scene. Counters: load to first draw,
// frame time, the tree's render call and the renderer's chunk submission
// time of a frame, the instance count; the ratio of the frame times.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "bench_window.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/multimesh_instance_3d.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both engines draw this many frames before their clock starts.
constexpr int kWarmup = 20;
constexpr double kField = 200.0;
// An unset, non-numeric, zero or negative value falls back to 100, so the result can be used as a
// divisor.
int measured_frames() {
  const char* v = std::getenv("TAVRIC_SCATTER_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 100;
}
// Read once at start-up, so the camera's orbit, the Tavric loop and the generated Godot script
// agree on the count.
const int kFrames = measured_frames();

// The stream is a temporary, so the file is closed by the time this returns and can be read at
// once.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The camera circles the centre at a third of the field, 20 m up.
game::Transform3D camera_at(int frame) {
  // One lap takes exactly kFrames frames. With 100 frames, frame 25 is a quarter turn: x is 0, y
  // is 20 and z is about 66.7.
  const double r = kField / 3.0, a = 2.0 * M_PI * frame / kFrames;
  return game::Transform3D::looking_at({r * std::cos(a), 20.0, r * std::sin(a)}, {0.0, 0.0, 0.0});
}

// 2.5 rocks a square metre over 200 x 200 m: about 100,000.
const char* kScene = R"({"nodes": [
  {"type": "Camera3D", "name": "Cam", "current": true, "far": 500},
  {"type": "DirectionalLight3D", "name": "Sun", "rotation": [-60, 0, 0]},
  {"type": "MeshInstance3D", "name": "Ground", "mesh": {"primitive": "plane", "size": [200, 200]},
   "material": {"albedo_color": [0.3, 0.45, 0.2, 1]}},
  {"type": "MultiMeshInstance3D", "name": "Rocks", "mesh": {"primitive": "box", "size": [0.3, 0.2, 0.25]},
   "material": {"albedo_color": [0.55, 0.53, 0.5, 1]},
   "scatter": [{"surface": "../Ground", "density": 2.5, "seed": 5, "scale": [0.7, 1.3]}]}
]})";

// Filled by BM_Tavric_Scatter and read by godot_project, so that Godot draws the very transforms
// the scatter produced.
std::vector<game::MultiMeshInstanceData3D> g_instances;
// Milliseconds per frame of the Tavric run; zero means there is nothing to compare with.
double g_tavric_ms = 0.0;

// Writes a complete Godot project from g_instances and returns its folder, which the caller
// deletes. The process id in the name keeps simultaneous runs apart.
fs::path godot_project() {
  const fs::path root = fs::temp_directory_path() / ("tavric_scatter_bench_godot_" + std::to_string(getpid()));
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // Godot keeps a MultiMesh's transforms as four Vector3 an instance: the
  // basis columns, then the origin.
  std::string array;
  // An instance is 12 numbers, each at most 11 characters plus a two-character separator (as in ",
  // -1.2346e-05"), so 156 bytes fit in 160.
  array.reserve(g_instances.size() * 160);
  char buf[64];
  for (const game::MultiMeshInstanceData3D& d : g_instances) {
    // The column is the outer loop because rows[r][c] is stored by row: the output runs
    // rows[0][0], rows[1][0], rows[2][0], and column 3 gives the origin. Swapping the loops would
    // scramble every transform.
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 3; ++r) {
        std::snprintf(buf, sizeof buf, "%s%.5g", array.empty() ? "" : ", ", static_cast<double>(d.rows[r][c]));
        array += buf;
      }
    }
  }
  // The sizes repeat those of kScene, and the sun's matrix is its rotation of -60 degrees about X
  // (cosine 0.5, sine -0.866). Change the two scenes together, or the frame times no longer
  // compare the same picture.
  write_file(root / "main.tscn",
             "[gd_scene load_steps=5 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[sub_resource type=\"CubeMesh\" id=1]\nsize = Vector3( 0.3, 0.2, 0.25 )\n\n"
             "[sub_resource type=\"MultiMesh\" id=2]\ntransform_format = 1\ninstance_count = " +
                 std::to_string(g_instances.size()) + "\nmesh = SubResource( 1 )\ntransform_array = PoolVector3Array( " +
                 array + " )\n\n"
                         "[sub_resource type=\"PlaneMesh\" id=3]\nsize = Vector2( 200, 200 )\n\n"
                         "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
                         "[node name=\"Sun\" type=\"DirectionalLight\" parent=\".\"]\n"
                         "transform = Transform( 1, 0, 0, 0, 0.5, 0.866, 0, -0.866, 0.5, 0, 10, 0 )\n\n"
                         "[node name=\"Ground\" type=\"MeshInstance\" parent=\".\"]\nmesh = SubResource( 3 )\n\n"
                         "[node name=\"Rocks\" type=\"MultiMeshInstance\" parent=\".\"]\nmultimesh = SubResource( 2 )\n\n"
                         "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\nfar = 500.0\ncurrent = true\n");
  const std::string frames = std::to_string(kFrames);
  // The script counts its frames, starts the clock when the count reaches kWarmup and stops
  // kFrames later: 20 and 120 by default, so 100 frame intervals. Subtracting kWarmup in the angle
  // puts the start of the measured lap where camera_at(0) puts it.
  write_file(root / "bench.gd",
             "extends Spatial\n\nvar frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n\tOS.vsync_enabled = false\n\n"
             "func _process(_delta):\n"
             "\tvar r = " + std::to_string(kField) + " / 3.0\n"
             "\tvar a = 2.0 * PI * (frames - " + std::to_string(kWarmup) + ") / " + frames + ".0\n"
             "\t$Camera.look_at_from_position(Vector3(r * cos(a), 20.0, r * sin(a)), Vector3(0, 0, 0), Vector3.UP)\n"
             "\tframes += 1\n"
             "\tif frames == " + std::to_string(kWarmup) + ":\n"
             "\t\tt0 = OS.get_ticks_usec()\n"
             "\telif frames == " + std::to_string(kWarmup + kFrames) + ":\n"
             "\t\tvar ms = (OS.get_ticks_usec() - t0) / 1000.0 / " + frames + ".0\n"
             "\t\tprint(\"GODOT_BENCH %f %s\" % [ms, VisualServer.get_video_adapter_name()])\n"
             "\t\tget_tree().quit()\n");
  return root;
}

// The single iteration loads the scene, draws the warm-up frames, then measures one lap. The
// benchmark's own time covers all of that, so the frame figures are in the counters.
void BM_Tavric_Scatter(benchmark::State& state) {
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric scatter bench", window, device)) return;
  bench::present_immediately(*device);
  const fs::path project = fs::temp_directory_path() / ("tavric_scatter_bench_" + std::to_string(getpid()));
  write_file(project / "scenes/meadow.json", kScene);
  // canonical() needs an existing path, so the scene file has to be written first.
  const std::string root = fs::canonical(project).string() + "/";
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  double frame = 0, submit = 0, chunk_cpu = 0, first_draw = 0;
  size_t instances = 0;
  {
    // The inner block ends the renderer's life before the device is released below.
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    for (auto _ : state) {
      game::SceneLoader loader(&renderer);
      game::LoaderSettings settings;
      settings.workers = 2;
      loader.create_asset_loader(settings);
      // Declared after the loader and the renderer, so the tree is destroyed before either of
      // them.
      game::SceneTree tree;
      tree.set_viewport_size_2d({800.0f, 600.0f});
      game::Camera3D* camera = nullptr;
      // Runs a whole frame but returns only the time of the tree's render call; events, camera and
      // update stay out of it. The camera is null until the scene has loaded.
      const auto one_frame = [&](int f) {
        SDL_PumpEvents();
        if (camera) camera->set_transform(camera_at(f));
        tree.update(1.0f / 60.0f);
        const Clock::time_point t = Clock::now();
        tree.render(renderer);
        return ms_since(t);
      };
      const Clock::time_point load_start = Clock::now();
      if (!loader.load_scene("scenes/meadow.json", tree)) {
        state.SkipWithError("the scene did not load");
        return;
      }
      camera = dynamic_cast<game::Camera3D*>(tree.root()->get_node("Cam"));
      one_frame(0);
      // Covers the load and all of frame 0, its update included.
      first_draw = ms_since(load_start);
      auto* rocks = dynamic_cast<game::MultiMeshInstance3D*>(tree.root()->get_node("Rocks"));
      if (rocks) {
        instances = rocks->final_instances.size();
        // Copied because the tree that owns the list dies with this iteration. If the node is not
        // found the list stays empty and the Godot benchmark skips itself.
        g_instances = rocks->final_instances;
      }
      for (int f = 1; f < kWarmup; ++f) one_frame(f);
      submit = chunk_cpu = 0;
      const Clock::time_point t0 = Clock::now();
      for (int f = 0; f < kFrames; ++f) {
        submit += one_frame(f);
        // With exceptions turned off, malformed text yields a discarded value, which fails the
        // is_object() test and adds nothing to the sum.
        const nlohmann::json stats = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
        if (stats.is_object() && stats.contains("scene3d")) {
          chunk_cpu += stats["scene3d"]["multimesh"].value("cpu_ms", 0.0);
        }
      }
      // The mean over the whole loop, so it includes the event pump, the update and the reading of
      // the statistics as well as the render calls summed in submit.
      frame = ms_since(t0) / kFrames;
    }
    state.counters["load_to_first_draw_ms"] = first_draw;
    state.counters["frame_ms"] = frame;
    state.counters["render_call_ms"] = submit / kFrames;
    state.counters["chunk_cpu_ms"] = chunk_cpu / kFrames;
    state.counters["instances"] = static_cast<double>(instances);
    g_tavric_ms = frame;
    renderer.shutdown();
  }
  // The device goes before the window it was opened with.
  device.reset();
  SDL_DestroyWindow(window);
  fs::remove_all(project);
  game::platform::set_log_quiet(false);
}
BENCHMARK(BM_Tavric_Scatter)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_Scatter(benchmark::State& state) {
  // Running this benchmark alone through a filter ends here, since the transforms exist only after
  // a Tavric run in the same process.
  if (g_instances.empty()) {
    state.SkipWithError("no Tavric run gave the transforms");
    return;
  }
  bench::GodotFrameTime run;
  fs::path project;
  for (auto _ : state) {
    project = godot_project();
    run = bench::run_godot3_frame_time(project.string());
  }
  // Deleted before the error check, so a failed Godot run leaves no folder behind.
  fs::remove_all(project);
  if (!run.error.empty()) {
    state.SkipWithError(run.error.c_str());
    return;
  }
  state.counters["frame_ms"] = run.frame_ms;
  state.SetLabel(run.adapter);
  // Below 1 means Tavric was faster: 4 ms against 8 ms gives 0.5.
  if (g_tavric_ms > 0) state.counters["tavric_over_godot_frame_ms"] = g_tavric_ms / run.frame_ms;
}
// Must stay registered after BM_Tavric_Scatter, because benchmarks run in registration order by
// default and this one uses its results.
BENCHMARK(BM_Godot3_Scatter)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
