// Four Particles3D emitters of 1,000 live particles each, in view of the
// camera in an 800 x 600 window (run it under Xvfb: lavapipe presents
// there); in the same run Godot 3 (`godot3`, GLES3 on Mesa's llvmpipe under
// xvfb-run) draws the same four emitters as CPUParticles. Counters:
// Tavric's simulation, quad building, vertex writing and upload per frame
// (the budget record and the particle batch's statistics) and frame time;
// Godot's frame time; the frame-time ratio. Without a DISPLAY the Tavric
// case is skipped, without godot3 on PATH the Godot case.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "bench_window.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/scene_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Writes two temporary projects, a Tavric scene and a Godot one, from shared constants, and times
// a fixed number of frames in each after a warm-up. projects() does the writing once, for
// whichever case asks first. The Tavric case steps its scene tree in process and sums the
// per-stage statistics; the Godot case starts a child process and reads the time it prints.
// g_tavric_frame_ms carries the first result to the second, so the ratio needs the Tavric case to
// run earlier.
constexpr int kEmitters = 4;
constexpr int kPerEmitter = 1000;
constexpr int kWarmup = 30;
// Anything that does not read as a positive number gives 200, which keeps the later divisions by
// kFrames away from zero.
int measured_frames() {
  const char* v = std::getenv("TAVRIC_PARTICLES_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 200;
}
const int kFrames = measured_frames();

// Spreads the emitters evenly about x = 0: four of them have offsets of -1.5, -0.5, 0.5 and 1.5,
// giving -3.75, -1.25, 1.25 and 3.75. Both scenes take their positions from here.
double emitter_x(int i) { return (i - (kEmitters - 1) / 2.0) * 2.5; }

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// An 8 x 8 soft white dot.
std::string dot_png(const fs::path& dir) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<uint8_t*>(s->pixels);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = px + y * s->pitch + x * 4;
      // Squared distance from the centre (3.5, 3.5), with coordinates doubled to stay in integers.
      // The four middle pixels get 1 + 1 = 2, the corners 49 + 49 = 98.
      const int d = (2 * x - 7) * (2 * x - 7) + (2 * y - 7) * (2 * y - 7);
      p[0] = p[1] = p[2] = 255;
      // Alpha falls from 245 at d = 2 to 85 at d = 34, the largest value below 50 that occurs. The
      // cut-off is needed because 255 - d * 5 is negative from d = 52 on and would wrap in the
      // cast, making the corners faintly visible.
      p[3] = static_cast<uint8_t>(d < 50 ? 255 - d * 5 : 0);
    }
  const std::string path = (dir / "dot.png").string();
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path make_projects() {
  const fs::path root = fs::temp_directory_path() / ("tavric_particles3d_bench_" + std::to_string(getpid()));
  const fs::path tavric = root / "tavric";
  write_file(tavric / "textures" / "dot.png", dot_png(root));
  // Emitting kPerEmitter / 2 per second with a lifetime of 2 s holds 500 * 2 = 1,000 particles
  // alive, which is also the cap. The 2 in the division is that lifetime, so the two have to
  // change together. Prewarm corresponds to preprocess = 2.0 in the Godot scene.
  write_file(tavric / "particles" / "fountain.particles.json",
             R"({"dimension": "3d",
  "main": {"looping": true, "prewarm": true, "start_lifetime": 2, "start_speed": 2, "start_size": 0.1,
           "start_color": [1, 0.8, 0.4, 0.8], "max_particles": )" +
                 std::to_string(kPerEmitter) + R"(, "gravity": [0, -1, 0], "space": "world", "seed": 9},
  "emission": {"rate_over_time": )" + std::to_string(kPerEmitter / 2) + R"(},
  "shape": {"type": "box", "extents": [0.5, 0.5, 0.5]},
  "renderer": {"texture": "textures/dot.png", "blend": "additive"}})");
  std::ostringstream scene;
  scene << R"({"nodes": [{"type": "Camera3D", "name": "Eye", "position": [0, 1, 6], "fov": 60, "current": true})";
  for (int i = 0; i < kEmitters; ++i) {
    scene << R"(, {"type": "Particles3D", "name": "F)" << i << R"(", "position": [)" << emitter_x(i)
          << R"(, 0, 0], "particles": "particles/fountain.particles.json"})";
  }
  scene << "]}";
  write_file(tavric / "scenes" / "main.json", scene.str());

  // Godot: four CPUParticles with the same counts, lifetime, box, speed and
  // gravity, drawing an unshaded additive billboard quad.
  const fs::path godot = root / "godot";
  std::ostringstream tscn;
  tscn << "[gd_scene load_steps=4 format=2]\n\n"
       << "[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
       << "[sub_resource type=\"SpatialMaterial\" id=2]\nflags_transparent = true\nflags_unshaded = true\n"
       << "vertex_color_use_as_albedo = true\nparams_blend_mode = 1\nparams_billboard_mode = 3\n\n"
       << "[sub_resource type=\"QuadMesh\" id=3]\nmaterial = SubResource( 2 )\nsize = Vector2( 0.1, 0.1 )\n\n"
       << "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n";
  for (int i = 0; i < kEmitters; ++i) {
    tscn << "[node name=\"F" << i << "\" type=\"CPUParticles\" parent=\".\"]\n"
         << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, " << emitter_x(i) << ", 0, 0 )\n"
         << "amount = " << kPerEmitter << "\nlifetime = 2.0\npreprocess = 2.0\nmesh = SubResource( 3 )\n"
         << "emission_shape = 2\nemission_box_extents = Vector3( 0.5, 0.5, 0.5 )\n"
         << "direction = Vector3( 0, 1, 0 )\nspread = 180.0\ngravity = Vector3( 0, -1, 0 )\n"
         << "initial_velocity = 2.0\ncolor = Color( 1, 0.8, 0.4, 0.8 )\n\n";
  }
  tscn << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\n"
       << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 6 )\nfov = 60.0\ncurrent = true\n";
  write_file(godot / "main.tscn", tscn.str());
  write_file(godot / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // t0 is taken as the counter reaches 30 and compared at 30 + kFrames, so kFrames intervals are
  // divided by kFrames. The Godot case parses the printed figures, so a change to their format
  // needs a matching change to the sscanf there.
  write_file(godot / "bench.gd",
             "extends Spatial\n\nvar frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n\tOS.vsync_enabled = false\n\n"
             "func _process(_delta):\n"
             "\tframes += 1\n"
             "\tif frames == " + std::to_string(kWarmup) + ":\n"
             "\t\tt0 = OS.get_ticks_usec()\n"
             "\telif frames == " + std::to_string(kWarmup + kFrames) + ":\n"
             "\t\tvar ms = (OS.get_ticks_usec() - t0) / 1000.0 / " + std::to_string(kFrames) + ".0\n"
             "\t\tprint(\"GODOT_BENCH %f %s\" % [ms, VisualServer.get_video_adapter_name()])\n"
             "\t\tget_tree().quit()\n");
  return root;
}

const fs::path& projects() {
  // The function-local static runs make_projects on the first call and keeps the path, so a run
  // where both cases are skipped at their start writes nothing.
  static const fs::path root = make_projects();
  return root;
}

double g_tavric_frame_ms = 0.0;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_Tavric_FourEmittersOf1000(benchmark::State& state) {
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric particles bench", window, device)) return;
  double process = 0, build = 0, vertex = 0, upload = 0, frame = 0;
  int alive = 0;
  {
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    const std::string root = (projects() / "tavric").string() + "/";
    game::set_project_roots({.project = root, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root});
    game::SceneLoader loader(&renderer);
    game::LoaderSettings settings;
    settings.workers = 0;
    loader.create_asset_loader(settings);
    auto tree = std::make_unique<game::SceneTree>();
    tree->set_viewport_size_2d({800.0f, 600.0f});
    if (!loader.load_scene("scenes/main.json", *tree)) {
      state.SkipWithError("the scene did not load");
      return;
    }
    for (auto _ : state) {
      process = build = vertex = upload = 0;
      Clock::time_point t0{};
      for (int f = 0; f < kWarmup + kFrames; ++f) {
        if (f == kWarmup) t0 = Clock::now();
        SDL_PumpEvents();
        // A fixed step makes the simulated time independent of how fast frames are drawn: by
        // default the run covers (30 + 200) / 60, about 3.8 s.
        tree->update(1.0f / 60.0f);
        tree->render(renderer);
        // The figures belong to the frame just updated and rendered, so they are read after both
        // calls. t0 was taken before the first counted frame, so the sums and the clock cover the
        // same kFrames frames.
        if (f >= kWarmup) {
          const game::ParticleBatchStats3D& s = renderer.render3d().particle_batch().stats();
          process += tree->particles3d_budget().process_ms;
          build += s.build_ms;
          vertex += s.vertex_ms;
          upload += s.upload_ms;
        }
      }
      frame = ms(t0, Clock::now()) / kFrames;
      // A count from the last frame, not a mean like the timings.
      alive = tree->particles3d_budget().alive_total;
    }
    state.counters["process_ms"] = process / kFrames;
    state.counters["build_ms"] = build / kFrames;
    state.counters["vertex_ms"] = vertex / kFrames;
    state.counters["upload_ms"] = upload / kFrames;
    state.counters["alive"] = alive;
    state.counters["frame_ms"] = frame;
    state.counters["fps"] = 1000.0 / frame;
    g_tavric_frame_ms = frame;
    // Teardown runs from user to provider: the scene before the renderer that drew it, then the
    // device, then the window.
    tree.reset();
    renderer.shutdown();
  }
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
BENCHMARK(BM_Tavric_FourEmittersOf1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_FourCpuParticlesOf1000(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  // The -a option lets xvfb-run pick a free display number, and 2>&1 brings Godot's error output
  // into the same stream as its timing line.
  const std::string cmd = "xvfb-run -a -s '-screen 0 800x600x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--resolution 800x600 --path '" +
                          (projects() / "godot").string() + "' 2>&1";
  double frame = 0;
  std::string adapter;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    if (!out.started) {
      state.SkipWithError("could not start godot3");
      return;
    }
    char name[256] = {};
    // The time is required and the adapter name optional: one converted field is enough, and the
    // zeroed buffer then gives an empty label. The scan set takes the rest of the line, spaces
    // included, so "16.5 llvmpipe (x)" yields 16.5 and "llvmpipe (x)". The width 255 leaves the
    // last byte for the terminator.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %255[^\n]", &frame, name) < 1) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
    adapter = name;
  }
  state.counters["frame_ms"] = frame;
  state.counters["fps"] = 1000.0 / frame;
  state.SetLabel(adapter);
  // The Tavric time is still 0 if its case was skipped or filtered out, and no ratio is reported
  // then. 20 ms against 10 ms gives 2, Tavric taking twice as long.
  if (g_tavric_frame_ms > 0 && frame > 0) state.counters["frame_over_godot"] = g_tavric_frame_ms / frame;
}
BENCHMARK(BM_Godot3_FourCpuParticlesOf1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
