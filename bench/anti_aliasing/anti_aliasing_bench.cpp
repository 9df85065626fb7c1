// The 3D anti-aliasing at 1280x720 on the headless device, in one run:
// - a cube scene frame plain, with one extra full-screen passthrough pass
//   (a postprocess Material of "quad_passthrough.frag") as the yardstick,
//   with TAA and with FXAA. Target: (effect - plain) <= 3 x (passthrough - plain).
// - the same cube scene at 1x and at 4x MSAA, and Godot 3.2.3 (`godot3`,
//   GLES3 on Mesa's llvmpipe under xvfb-run) drawing the same cubes at 1x and
//   4x. Target: Tavric's 4x / 1x frame-time ratio at most Godot's.
// Process CPU milliseconds per frame with the device's rasteriser threads
// (lavapipe) for Tavric, frame milliseconds for Godot. Without godot3 on
// PATH the Godot cases are skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "godot_peer.h"
#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::headless_device;
using post_bench::shader_dir;

// Times one grid of 72 cubes under different anti-aliasing settings and turns the times into
// ratios. The Tavric benchmarks build a device, renderer and mesh per case, let run_frames warm up
// and time the drawing, and leave the result in file-level arrays. Later cases divide by what
// earlier ones stored, so registration order matters: plain and passthrough before the effects, 1x
// before 4x, Tavric before Godot. A zero there means the case has not run, and ratios that need it
// are left out. The Godot cases write a project to the temp directory, run it as a separate
// process and read back its frame time.
constexpr uint32_t kW = 1280, kH = 720;
constexpr int kColumns = 12, kRows = 6;
constexpr int kFrames = 60;

// The values serve both as the benchmark argument and as the index into g_variant_ms, so a new
// variant also needs a new slot in that array.
enum Variant : int64_t { kPlain = 0, kPassthrough = 1, kTaa = 2, kFxaa = 3 };
// CPU milliseconds per frame, unlike the MSAA arrays below, which hold wall time. TAA and FXAA
// read slots 0 and 1 for their cost.
double g_variant_ms[4] = {0, 0, 0, 0};
double g_tavric_msaa_ms[2] = {0, 0};  // 1x, 4x: wall time, as Godot's is measured
// Second result of run_frames, next to the CPU time it returns. Read it right after the call,
// because the next run overwrites it.
double g_last_wall_ms = 0.0;
double g_godot_msaa_ms[2] = {0, 0};

// Cube i of the grid: position and a turn about y (degrees), the same in both engines.
void cube_pose(int i, double pos[3], double& turn) {
  // Columns run fastest. Cube 13 is column 1, row 1: x = (1 - 5.5) * 1.6 = -7.2, y = (1 - 2.5) *
  // 1.6 = -2.4, and its turn is 221 % 90 = 41 degrees. Subtracting half the grid centres it on the
  // view axis.
  const int c = i % kColumns, r = i / kColumns;
  pos[0] = (c - (kColumns - 1) / 2.0) * 1.6;
  pos[1] = (r - (kRows - 1) / 2.0) * 1.6;
  pos[2] = -12.0;
  turn = static_cast<double>((i * 17) % 90);
}

// Builds a cube of edge 1, the size the Godot scene gives its CubeMesh. Each face has four
// vertices of its own, 24 in all with 36 indices, since a shared corner could hold just one of its
// three face normals.
int cube_mesh(SDLGpuRenderer& renderer) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  // Each row is a face normal followed by the two in-plane axes, whose cross product is that
  // normal. This keeps the winding the same on all six faces; flipping one axis would turn that
  // face around.
  const double axes[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                             {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (const auto& a : axes) {
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (const auto& c : corners) {
      MeshVertex3D m{};
      for (int k = 0; k < 3; ++k) {
        // Corner = half of normal + axis1 * c0 + axis2 * c1. The first face with corner (-1, -1)
        // gives (-0.5, -0.5, 0.5).
        m.position[k] = static_cast<float>(0.5 * (a[k] + a[3 + k] * c[0] + a[6 + k] * c[1]));
        m.normal[k] = static_cast<float>(a[k]);
      }
      for (uint8_t& k : m.color) k = 255;
      v.push_back(m);
    }
    // Two triangles per face, offset by the vertices already stored: the second face has base 4
    // and adds 4, 5, 6 and 4, 6, 7.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  return renderer.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

// Draws one complete frame. The warm-up and the timed loop both call it, so whatever is added here
// counts towards every Tavric figure.
void cube_frame(SDLGpuRenderer& renderer, int mesh) {
  renderer.begin_frame([](Vec2) { return Transform2D{}; });
  renderer.select_canvas_layer(0);
  // The camera sits at the origin and the cubes at z = -12. Near and far appear twice, in the
  // projection and as separate arguments, and must be changed together; field of view and far
  // plane also have to match the Camera node in godot_project.
  const RenderView3D camera(Transform3D{}, Mat4d::perspective(70.0, 16.0 / 9.0, 0.05, 200.0), false, 0.05f, 200.0f);
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {0.4, 0.7, 0.6};
  EnvironmentSettings env;
  env.ambient_color = {0.2f, 0.2f, 0.25f, 1};
  env.ambient_energy = 1.0f;
  renderer.draw_scene_3d(camera, env, lights);
  DrawParams3D p;
  p.albedo_color = {0.9f, 0.6f, 0.3f, 1};
  for (int i = 0; i < kColumns * kRows; ++i) {
    double pos[3], turn = 0;
    cube_pose(i, pos, turn);
    Transform3D t;
    // The factor is pi / 180: cube_pose gives degrees, the basis takes radians.
    t.basis = Basis::from_axis_angle({0, 1, 0}, turn * 0.017453292519943295);
    t.origin = {pos[0], pos[1], pos[2]};
    // The last argument is nonzero, differs per cube and stays the same from frame to frame: 256
    // for cube 0, 18432 for cube 71.
    renderer.draw_mesh_3d(t, static_cast<uint32_t>(mesh), p, UvTransform3D{}, static_cast<uint64_t>(i + 1) << 8);
  }
  renderer.end_frame();
  // Waiting here keeps frames from overlapping. Without it, rasteriser work of the last frames
  // could fall after the final clock reading and be missing from the average.
  renderer.wait_for_gpu_idle();
}

// Runs the frames; the process CPU milliseconds per frame (the rasteriser
// threads included: on a shared machine it follows the work far more
// closely than wall time), the wall milliseconds as a counter.
double run_frames(benchmark::State& state, SDLGpuRenderer& renderer, int mesh) {
  for (int i = 0; i < 10; ++i) cube_frame(renderer, mesh);  // pipelines built, histories filled
  uint64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  // Both clocks start after the warm-up, so pipeline creation is not averaged into the frames.
  const double cpu_start = post_bench::process_cpu_ms();
  for (auto _ : state) {
    cube_frame(renderer, mesh);
    ++frames;
  }
  // The loop body does not run if the state was already marked as failed. Returning here avoids a
  // division by zero and leaves g_last_wall_ms as it was.
  if (frames == 0) return 0.0;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  g_last_wall_ms = wall / static_cast<double>(frames);
  state.counters["wall_ms_per_frame"] = g_last_wall_ms;
  return (post_bench::process_cpu_ms() - cpu_start) / static_cast<double>(frames);
}

void BM_AntiAliasingFrame(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, kW, kH);
  if (!device) return;
  const Variant v = static_cast<Variant>(state.range(0));
  RenderingConfig config;
  // Plain and passthrough both leave the two effects off; they differ just in the postprocess
  // material set below.
  config.anti_aliasing.use_taa = v == kTaa;
  config.anti_aliasing.screen_space_aa = v == kFxaa ? 1 : 0;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{kW, kH}, config)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  // The renderer is handed the address of this local, so it has to outlive the drawing. It is
  // declared after the renderer and thus destroyed before it, which is why the pointer is cleared
  // at the end.
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  if (v == kPassthrough) renderer.set_postprocess_material(&passthrough);
  const int mesh = cube_mesh(renderer);
  const double ms = run_frames(state, renderer, mesh);
  g_variant_ms[v] = ms;
  state.counters["cpu_ms_per_frame"] = ms;
  // Cost of one full-screen pass. With plain at 20 ms, passthrough at 22 and TAA at 25, the
  // yardstick is 2 and the TAA cost is 5 / 2 = 2.5.
  const double yardstick = g_variant_ms[kPassthrough] - g_variant_ms[kPlain];
  // If the passthrough case was filtered out, its slot is 0 and the yardstick comes out negative;
  // noise can do the same. The ratio would mean nothing then, so it is not reported.
  if ((v == kTaa || v == kFxaa) && g_variant_ms[kPlain] > 0 && yardstick > 0) {
    state.counters["cost_over_passthrough"] = (ms - g_variant_ms[kPlain]) / yardstick;  // target <= 3
  }
  // Read while the renderer is still up, after the last timed frame, so it describes the frames
  // just measured.
  const std::string stats = renderer.inspect_render_stats();
  if (std::getenv("AA_BENCH_STATS")) std::fprintf(stderr, "%s\n", stats.c_str());
  // For plain and passthrough this looks up the FXAA entry, but the result is ignored, as the next
  // check applies to the two effects alone. An effect that stayed off would otherwise pass with a
  // cost near zero.
  const bool active = stats.find(v == kTaa ? "\"taa\":{\"active\":true" : "\"fxaa\":{\"active\":true") != std::string::npos;
  if ((v == kTaa || v == kFxaa) && !active) state.SkipWithError("the effect did not run");
  renderer.set_postprocess_material(nullptr);
  renderer.shutdown();
}
// The arguments are registered in the order the ratio needs: both reference variants first, then
// the effects.
BENCHMARK(BM_AntiAliasingFrame)
    ->ArgName("plain0_passthrough1_taa2_fxaa3")
    ->Arg(kPlain)
    ->Arg(kPassthrough)
    ->Arg(kTaa)
    ->Arg(kFxaa)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CubeSceneMsaa(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, kW, kH);
  if (!device) return;
  RenderingConfig config;
  // The argument is the sample count itself, 1 or 4, while Godot takes a setting number.
  config.anti_aliasing.msaa_3d = static_cast<uint32_t>(state.range(0));
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{kW, kH}, config)) {
    state.SkipWithError("renderer did not start");
    return;
  }
  const int mesh = cube_mesh(renderer);
  const double ms = run_frames(state, renderer, mesh);
  // Static, so the CPU time of the 1x case is still there when the function is called again for
  // 4x.
  static double cpu_1x = 0.0;
  if (state.range(0) == 1) cpu_1x = ms;
  g_tavric_msaa_ms[state.range(0) == 1 ? 0 : 1] = g_last_wall_ms;
  state.counters["cpu_ms_per_frame"] = ms;
  // The 4x case reports two ratios: wall time, which is compared with Godot's, and CPU time, which
  // is less disturbed by other load on the machine.
  if (state.range(0) == 4 && g_tavric_msaa_ms[0] > 0) {
    state.counters["ratio_4x_over_1x"] = g_last_wall_ms / g_tavric_msaa_ms[0];
    if (cpu_1x > 0) state.counters["cpu_ratio_4x_over_1x"] = ms / cpu_1x;
  }
  // With fewer samples than asked for, the ratio would compare 1x with itself, so the case is
  // marked as failed instead.
  if (state.range(0) == 4 && renderer.inspect_render_stats().find("\"samples\":4") == std::string::npos) {
    state.SkipWithError("the device draws no 4x");
  }
  renderer.shutdown();
}
BENCHMARK(BM_CubeSceneMsaa)->Arg(1)->Arg(4)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before Godot is started.
  std::ofstream(p, std::ios::binary) << text;
}

// The same cubes for Godot 3: Godot's msaa setting 2 is 4x.
fs::path godot_project(int msaa_setting) {
  // Process id and setting in the name keep parallel runs and the two cases apart.
  const fs::path root =
      fs::temp_directory_path() / ("tavric_aa_bench_" + std::to_string(getpid()) + "_" + std::to_string(msaa_setting));
  std::ostringstream tscn;
  tscn << "[gd_scene load_steps=4 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
       << "[sub_resource type=\"SpatialMaterial\" id=2]\nalbedo_color = Color( 0.9, 0.6, 0.3, 1 )\n\n"
       << "[sub_resource type=\"CubeMesh\" id=3]\nmaterial = SubResource( 2 )\nsize = Vector3( 1, 1, 1 )\n\n"
       << "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
       << "[node name=\"Sun\" type=\"DirectionalLight\" parent=\".\"]\n"
       << "transform = Transform( 1, 0, 0, 0, 0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0 )\n\n";
  for (int i = 0; i < kColumns * kRows; ++i) {
    double p[3], turn = 0;
    // Positions and turns come from the function cube_frame uses, so a change to the grid
    // constants reaches both scenes.
    cube_pose(i, p, turn);
    const double c = std::cos(turn * 0.017453292519943295), s = std::sin(turn * 0.017453292519943295);
    tscn << "[node name=\"C" << i << "\" type=\"MeshInstance\" parent=\".\"]\n"
         << "transform = Transform( " << c << ", 0, " << -s << ", 0, 1, 0, " << s << ", 0, " << c << ", " << p[0]
         << ", " << p[1] << ", " << p[2] << " )\nmesh = SubResource( 3 )\n\n";
  }
  // No transform is written, which leaves the camera at the origin as in cube_frame.
  tscn << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\nfov = 70.0\nfar = 200.0\ncurrent = true\n";
  write_file(root / "main.tscn", tscn.str());
  // Vsync is off because it would hold each frame to the display's refresh interval. The window
  // size is spelled out in the text and does not follow kW and kH.
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=1280\nwindow/size/height=720\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\nquality/filters/msaa=" +
                 std::to_string(msaa_setting) + "\n");
  // The script skips the first 10 frames, then takes the time from frame 10 to frame 70, which is
  // 60 frame intervals. Microseconds / 1000 / 60 gives milliseconds per frame: 600000 us becomes
  // 10 ms. Quitting afterwards ends the process the benchmark is waiting for.
  write_file(root / "bench.gd",
             "extends Spatial\n\nvar frames = 0\nvar t0 = 0\n\nfunc _process(_delta):\n\tframes += 1\n"
             "\tif frames == 10:\n\t\tt0 = OS.get_ticks_usec()\n\telif frames == " +
                 std::to_string(10 + kFrames) +
                 ":\n\t\tprint(\"GODOT_BENCH %f\" % ((OS.get_ticks_usec() - t0) / 1000.0 / " + std::to_string(kFrames) +
                 ".0))\n\t\tget_tree().quit()\n");
  return root;
}

void BM_Godot3CubeSceneMsaa(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  const int samples = static_cast<int>(state.range(0));
  const fs::path project = godot_project(samples == 4 ? 2 : 0);
  // xvfb-run supplies a virtual display, with -a picking a free server number; its screen is as
  // large as the game window. Godot's error output is dropped.
  const std::string cmd = "xvfb-run -a -s '-screen 0 1280x720x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--path '" + project.string() + "' 2>/dev/null";
  // Stays 0 if no figure arrives or it cannot be parsed, which the check after the loop turns into
  // an error.
  double ms = 0.0;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    if (!out.started) {
      state.SkipWithError("could not start godot3");
      break;
    }
    if (out.found) std::sscanf(out.figures.c_str(), "%lf", &ms);
  }
  // Runs before the error check, so the project directory is removed on failure too.
  fs::remove_all(project);
  if (ms <= 0.0) {
    state.SkipWithError("godot3 printed no timing");
    return;
  }
  g_godot_msaa_ms[samples == 1 ? 0 : 1] = ms;
  state.counters["ms_per_frame"] = ms;
  if (samples == 4 && g_godot_msaa_ms[0] > 0) {
    const double godot_ratio = ms / g_godot_msaa_ms[0];
    state.counters["ratio_4x_over_1x"] = godot_ratio;
    // If Godot goes from 10 to 15 ms (1.5) and Tavric from 20 to 28 ms (1.4), the result is 1.4 /
    // 1.5 = 0.93, which meets the target.
    if (g_tavric_msaa_ms[0] > 0 && g_tavric_msaa_ms[1] > 0) {
      // Target: at most 1.
      state.counters["tavric_ratio_over_godot_ratio"] = (g_tavric_msaa_ms[1] / g_tavric_msaa_ms[0]) / godot_ratio;
    }
  }
}
// One iteration is enough, as a single Godot run already averages 60 frames.
BENCHMARK(BM_Godot3CubeSceneMsaa)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace game
