// 1,000 lit cubes on a floor under a four-split sun and four omni lamps,
// every light casting shadows, drawn in an 800 x 600 window (run it under
// Xvfb: lavapipe presents there); in the same run Godot 3 (`godot3`, GLES3
// on Mesa's llvmpipe under xvfb-run) draws the same scene from a generated
// project. Counters: Tavric's frame time, the shadow CPU time and its share
// of the frame, the casters; Godot's frame time; the frame-time ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_window.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Two benchmarks time one scene, first through SDLGpuRenderer and then in a Godot 3 process. The
// layout, lamp, camera and sun constants feed both sides, so an edit here moves both pictures
// together. The first benchmark uploads two boxes, draws the warm-up and measured frames itself
// and leaves its mean frame time in a global. The second writes a project to the temp folder,
// reads one printed line back and divides the global by it, so the ratio needs the Tavric
// benchmark to have run earlier in the same process.
constexpr int kColumns = 40;
constexpr int kRows = 25;
// atoi gives 0 for text that is no number, so unset, malformed, zero and negative values all fall
// back to 200; "50" gives 50.
int measured_frames() {
  const char* v = std::getenv("TAVRIC_SHADOW_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 200;
}
// Read once during static initialization. kWarmup is computed from it and has to stay below it:
// 200 frames give a warm-up of 30, 10 frames one of 10.
const int kFrames = measured_frames();
// A short run (a software rasterizer) warms up as long as it measures.
const int kWarmup = kFrames < 30 ? kFrames : 30;

// Cube i: on the floor, 1.5 m apart, in front of the camera.
game::Vec3d cube_at(int i) {
  // Cube 0 has c = 0 and r = 0 and lands at x = -19.5 * 1.5 = -29.25, z = -4; cube 999 has c = 39
  // and r = 24 and lands at x = 29.25, z = -40. Dividing by 2.0 keeps the half column that centres
  // an even count on x = 0.
  const int c = i % kColumns, r = i / kColumns;
  return {(c - (kColumns - 1) / 2.0) * 1.5, 0.5, -4.0 - r * 1.5};
}
const game::Vec3d kLamps[4] = {{-12, 3, -10}, {12, 3, -10}, {-12, 3, -25}, {12, 3, -25}};
const game::Vec3d kEye{0, 12, 10}, kTarget{0, 0, -18};
// The way the light travels, not of unit length, so each use normalizes it first.
const game::Vec3d kSunAlong{-0.4, -1.0, -0.3};

// Creates the parent folder first, so the first file written also makes the project root. The
// stream is a temporary that closes at the end of the statement, so the text is on disk before
// Godot is launched.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A basis as a Godot 3 scene file writes it: row by row (the axes are its
// columns), so a camera written axis by axis would look the mirrored way.
std::string godot_basis(const game::Basis& b) {
  std::ostringstream o;
  o << b.x_axis.x << ", " << b.y_axis.x << ", " << b.z_axis.x << ", " << b.x_axis.y << ", " << b.y_axis.y << ", "
    << b.z_axis.y << ", " << b.x_axis.z << ", " << b.y_axis.z << ", " << b.z_axis.z;
  return o.str();
}

// Collects the scene as text from the shared constants, then writes main.tscn, project.godot and
// bench.gd and returns their folder. The process id in the folder name keeps runs at the same time
// apart.
fs::path make_godot_project() {
  const fs::path root = fs::temp_directory_path() / ("tavric_shadow_bench_" + std::to_string(getpid()));
  std::ostringstream tscn;
  // The root node already names ExtResource( 1 ); its declaration is inserted once the whole text
  // is built.
  tscn << "[gd_scene load_steps=3 format=2]\n\n"
       << "[sub_resource type=\"CubeMesh\" id=1]\nsize = Vector3( 1, 1, 1 )\n\n"
       << "[sub_resource type=\"PlaneMesh\" id=2]\nsize = Vector2( 200, 200 )\n\n"
       << "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
       << "[node name=\"Floor\" type=\"MeshInstance\" parent=\".\"]\nmesh = SubResource( 2 )\n\n";
  for (int i = 0; i < kColumns * kRows; ++i) {
    const game::Vec3d p = cube_at(i);
    tscn << "[node name=\"C" << i << "\" type=\"MeshInstance\" parent=\".\"]\n"
         << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, " << p.x << ", " << p.y << ", " << p.z
         << " )\nmesh = SubResource( 1 )\n\n";
  }
  // The sun's basis: -z along the light, as Tavric's.
  const game::Basis b = game::Basis::looking_at(kSunAlong.normalized());
  // Only the basis matters for a directional light; the origin 0, 10, 0 has no effect on its
  // shading. Shadow mode 2 is Godot 3's four-split mode, the same number shadowed_lights sets.
  tscn << "[node name=\"Sun\" type=\"DirectionalLight\" parent=\".\"]\ntransform = Transform( " << godot_basis(b)
       << ", 0, 10, 0 )\nshadow_enabled = true\ndirectional_shadow_mode = 2\n"
          "directional_shadow_max_distance = 50.0\n\n";
  for (int i = 0; i < 4; ++i) {
    tscn << "[node name=\"Lamp" << i << "\" type=\"OmniLight\" parent=\".\"]\ntransform = Transform( 1, 0, 0, 0, 1, 0, "
         << "0, 0, 1, " << kLamps[i].x << ", " << kLamps[i].y << ", " << kLamps[i].z
         << " )\nshadow_enabled = true\nomni_range = 8.0\n\n";
  }
  // The same looking_at call as the Tavric camera, so both views come from one basis.
  const game::Transform3D eye = game::Transform3D::looking_at(kEye, kTarget);
  const game::Basis& e = eye.basis;
  tscn << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\ntransform = Transform( " << godot_basis(e)
       << ", " << kEye.x << ", " << kEye.y << ", "
       << kEye.z << " )\nfov = 60.0\nfar = 100.0\ncurrent = true\n";
  std::string text = tscn.str();
  // The first blank line ends the gd_scene header. Adding 2 steps over both newlines, which puts
  // the external resource ahead of the sub-resources and nodes that follow.
  text.insert(text.find("\n\n") + 2, "[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n");
  write_file(root / "main.tscn", text);
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // The script takes t0 at frame kWarmup and prints at kWarmup + kFrames, so 30 and 200 time the
  // 200 intervals between frames 30 and 230. The number has to come before the adapter name, as
  // BM_Godot3_1000ShadowedCubes scans them in that order.
  write_file(root / "bench.gd",
             "extends Spatial\n\nvar frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n\tOS.vsync_enabled = false\n\n"
             "func _process(_delta):\n\tframes += 1\n\tif frames == " +
                 std::to_string(kWarmup) + ":\n\t\tt0 = OS.get_ticks_usec()\n\telif frames == " +
                 std::to_string(kWarmup + kFrames) + ":\n\t\tvar ms = (OS.get_ticks_usec() - t0) / 1000.0 / " +
                 std::to_string(kFrames) +
                 ".0\n\t\tprint(\"GODOT_BENCH %f %s\" % [ms, VisualServer.get_video_adapter_name()])\n"
                 "\t\tget_tree().quit()\n");
  return root;
}

// Vertices of an axis-aligned box with outward normals, clockwise seen from outside.
void add_box(std::vector<game::MeshVertex3D>& v, std::vector<uint32_t>& idx, const game::Vec3d& half) {
  using game::Vec3d;
  const Vec3d X{half.x, 0, 0}, Y{0, half.y, 0}, Z{0, 0, half.z};
  // Each row holds a face's centre and its two in-plane axes, ordered so that the first axis
  // crossed with the second points outward. Swapping the two would turn the winding around.
  const Vec3d faces[6][3] = {{Z, X, Y}, {-Z, -X, Y}, {X, -Z, Y}, {-X, Z, Y}, {Y, X, -Z}, {-Y, X, Z}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (const auto& f : faces) {
    // Faces share no vertices, because a corner needs a different normal on each of its three
    // faces: a box has 24 vertices and 36 indices, with base running 0, 4, up to 20.
    const uint32_t base = static_cast<uint32_t>(v.size());
    const Vec3d n = f[0].normalized();
    for (const auto& c : corners) {
      // With half extents of 0.5 the first corner of the first face is Z - X - Y = (-0.5, -0.5,
      // 0.5).
      const Vec3d p = f[0] + f[1] * c[0] + f[2] * c[1];
      game::MeshVertex3D m{};
      m.position[0] = static_cast<float>(p.x);
      m.position[1] = static_cast<float>(p.y);
      m.position[2] = static_cast<float>(p.z);
      m.normal[0] = static_cast<float>(n.x);
      m.normal[1] = static_cast<float>(n.y);
      m.normal[2] = static_cast<float>(n.z);
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    // Both triangles follow the order of the corners, so they wind the same way as the quad.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
}

// Takes half extents: 0.5 on each axis gives the 1 m cube that the Godot scene declares by its
// full size.
int upload_box(game::SDLGpuRenderer& r, const game::Vec3d& half) {
  std::vector<game::MeshVertex3D> v;
  std::vector<uint32_t> idx;
  add_box(v, idx, half);
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

// TAVRIC_SHADOW_BENCH_CAST: "sun" or "lamps" keeps the shadow of those only, "none" of neither
// (the same lights, for a profile of what the shadows cost).
bool casts(const char* which) {
  const char* v = std::getenv("TAVRIC_SHADOW_BENCH_CAST");
  // With the variable unset both kinds cast; any text other than the two names acts like "none".
  return v == nullptr || std::string(v) == which;
}

game::FrameLightSet3D shadowed_lights() {
  game::FrameLightSet3D l;
  l.directional_count = 1;
  l.directional.basis = game::Basis::looking_at(kSunAlong.normalized());
  // The basis looks along the light's travel, while the direction is its opposite and points
  // towards the sun. Both come from kSunAlong and must change together.
  l.directional.direction = -kSunAlong.normalized();
  l.directional.shadow = casts("sun") ? 1 : 0;
  l.directional.shadow_mode = 2;
  l.directional.energy = 0.8f;
  // TAVRIC_SHADOW_BENCH_BLUR: every light's shadow blur (0: one tap; a profile of the filter).
  const char* blur = std::getenv("TAVRIC_SHADOW_BENCH_BLUR");
  // atof turns text that is no number into 0, which selects the unblurred case.
  const float blur_value = blur ? static_cast<float>(std::atof(blur)) : 1.0f;
  l.directional.shadow_blur = blur_value;
  // TAVRIC_SHADOW_BENCH_LAMPS: how many of the four lamps are lit (a profile of the lamp walk).
  const char* lamps = std::getenv("TAVRIC_SHADOW_BENCH_LAMPS");
  // "9" becomes 4, and "-1" or a word becomes 0. The loop fills all four records whatever the
  // count is, so the count alone decides how many are lit.
  l.positional_count = lamps ? std::clamp(std::atoi(lamps), 0, 4) : 4;
  for (int i = 0; i < 4; ++i) {
    game::LightRecord3D& p = l.positional[static_cast<size_t>(i)];
    p.kind = 0;
    p.position = kLamps[i];
    // Equals omni_range in the generated scene; change both or the lamps light different areas.
    p.range = 8.0f;
    p.shadow = casts("lamps") ? 1 : 0;
    p.shadow_blur = blur_value;
  }
  return l;
}

// Mean frame time handed from the Tavric benchmark to the Godot one. It stays 0 when the former
// was filtered out or stopped early, and then no ratio is reported.
double g_tavric_frame_ms = 0.0;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// One benchmark iteration holds every warm-up and measured frame, so the time the library reports
// covers them all; the per-frame figures are in the counters.
void BM_Tavric_1000ShadowedCubes(benchmark::State& state) {
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric shadow bench", window, device)) return;
  bench::present_immediately(*device);
  double frame = 0, shadow_ms = 0;
  nlohmann::json last;
  {
    // The inner scope destroys the renderer before the device it was initialized with is reset.
    game::SDLGpuRenderer renderer;
    game::RenderingConfig config;
    if (!renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, config)) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    const int cube = upload_box(renderer, {0.5, 0.5, 0.5});
    const int floor = upload_box(renderer, {100, 0.05, 100});
    // The 60 degree field of view and the far distance of 100 repeat the Godot camera's; near and
    // far are passed again beside the matrix and must agree with it.
    const game::RenderView3D camera(game::Transform3D::looking_at(kEye, kTarget),
                                    game::Mat4d::perspective(60.0, 800.0 / 600.0, 0.05, 100.0), false, 0.05f, 100.0f);
    game::EnvironmentSettings env;
    env.ambient_energy = 0.3f;
    const game::FrameLightSet3D lights = shadowed_lights();
    game::DrawParams3D params;
    params.albedo_color = {0.8f, 0.7f, 0.6f, 1.0f};
    // TAVRIC_SHADOW_BENCH_DRAW: "floor" draws the floor alone, "none" nothing (a profile of the fixed cost).
    const char* draw_env = std::getenv("TAVRIC_SHADOW_BENCH_DRAW");
    const std::string draw_what = draw_env ? draw_env : "";
    const bool draw_floor = draw_what != "none";
    // Any value drops the cubes, and only "none" drops the floor as well.
    const int cube_count = draw_what.empty() ? kColumns * kRows : 0;
    for (auto _ : state) {
      shadow_ms = 0;
      Clock::time_point t0{};
      for (int f = 0; f < kWarmup + kFrames; ++f) {
        // With 30 and 200 the clock starts before frame 30, so frames 30 to 229 are timed.
        if (f == kWarmup) t0 = Clock::now();
        SDL_PumpEvents();
        renderer.begin_frame([](game::Vec2) { return game::Transform2D{}; });
        renderer.select_canvas_layer(0);
        renderer.draw_scene_3d(camera, env, lights);
        game::Transform3D t;
        // The floor box is 0.05 in half height, so centring it at -0.05 puts its top at y = 0,
        // where the cubes stand and Godot's plane lies.
        t.origin = {0, -0.05, -20};
        if (draw_floor) renderer.draw_mesh_3d(t, static_cast<uint32_t>(floor), params, game::UvTransform3D{}, 0);
        for (int i = 0; i < cube_count; ++i) {
          t.origin = cube_at(i);
          renderer.draw_mesh_3d(t, static_cast<uint32_t>(cube), params, game::UvTransform3D{}, 0);
        }
        renderer.end_frame();
        if (f >= kWarmup) {
          // With exceptions turned off, text that does not parse yields a value that is no object,
          // and that frame adds no shadow time.
          last = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
          if (last.is_object()) shadow_ms += last["scene3d"]["lights"]["shadow"].value("cpu_ms", 0.0);
        }
      }
      // Divides by the measured frames alone: 1000 ms over 200 frames gives 5 ms.
      frame = ms(t0, Clock::now()) / kFrames;
      shadow_ms /= kFrames;
    }
    state.counters["frame_ms"] = frame;
    state.counters["fps"] = 1000.0 / frame;
    state.counters["shadow_cpu_ms"] = shadow_ms;
    // A fraction, not a percentage: 0.5 ms of a 5 ms frame gives 0.1.
    state.counters["shadow_cpu_share"] = shadow_ms / frame;
    // Caster counts come from the last measured frame; the camera, lights and cubes are the same
    // in every frame.
    if (last.is_object()) {
      const nlohmann::json& s = last["scene3d"]["lights"]["shadow"];
      state.counters["casters"] = s.value("casters", 0);
      state.counters["positional_casters"] = s["positional"].value("casters", 0);
    }
    // The last frame's render statistics on request, for a profile of the passes and lights.
    if (std::getenv("TAVRIC_BENCH_RENDER_STATS") && last.is_object()) std::fprintf(stderr, "%s\n", last.dump().c_str());
    g_tavric_frame_ms = frame;
    renderer.shutdown();
  }
  // Teardown runs from user to used: the renderer is gone by now, then the device goes, then the
  // window.
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
// One iteration is fixed because the function runs its own warm-up and frame loop; a count picked
// by the library would repeat all of it.
BENCHMARK(BM_Tavric_1000ShadowedCubes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_1000ShadowedCubes(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  const fs::path project = make_godot_project();
  // xvfb-run -a picks a free display number. The quotes hold the screen argument and a path with
  // spaces together, and 2>&1 joins both output streams for the reader.
  const std::string cmd = "xvfb-run -a -s '-screen 0 800x600x24' godot3 --audio-driver Dummy --video-driver GLES3 "
                          "--resolution 800x600 --path '" +
                          project.string() + "' 2>&1";
  double frame = 0;
  std::string adapter;
  for (auto _ : state) {
    const bench::GodotBenchOutput out = bench::run_godot3(cmd);
    if (!out.started) {
      state.SkipWithError("could not start godot3");
      return;
    }
    char name[256] = {};
    // The number alone is enough, since a missing adapter name still scans one field. The width of
    // 255 leaves room for the terminator, and the bracket set keeps spaces in the name.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %255[^\n]", &frame, name) < 1) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
    adapter = name;
  }
  state.counters["frame_ms"] = frame;
  state.counters["fps"] = 1000.0 / frame;
  state.SetLabel(adapter);
  // Below 1 means Tavric's frame is shorter: 5 ms against 10 ms gives 0.5.
  if (g_tavric_frame_ms > 0) state.counters["frame_over_godot"] = g_tavric_frame_ms / frame;
}
// Registered after the Tavric benchmark, and benchmarks run in registration order by default, so
// the global is set by the time it is read.
BENCHMARK(BM_Godot3_1000ShadowedCubes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
