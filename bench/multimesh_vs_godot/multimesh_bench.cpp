// 100,000 and 500,000 instances of one 200-triangle mesh (a 10 x 10 quad
// patch, 0.4 m across) on a 0.5 m grid, drawn from one instance set in 16 m
// chunks under a camera circling the field, in an 800 x 600 window (run it
// under Xvfb: lavapipe presents there). In the same run Godot 3 (`godot3`,
// GLES3 on Mesa's llvmpipe under xvfb-run) draws the same transforms from
// one MultiMeshInstance of a PlaneMesh subdivided to the same 200
// triangles. Counters: Tavric's frame time, the chunk submission time
// ("multimesh.cpu_ms") and the instances drawn per frame; Godot's frame
// time; the ratio. Without a DISPLAY the Tavric cases are skipped, without
// godot3 on PATH the Godot cases.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_window.h"
#include "core/math/transform3d.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both engines get the same field from the same arithmetic: side_for and instance_position fix the
// grid, camera_at the orbit, and godot_project writes those formulas out again as GDScript. The
// Tavric case uploads the transforms grouped by chunk, draws one range per chunk and stores its
// frame time in g_tavric_ms under the instance count. The Godot case looks that time up for the
// ratio, so it has to run later. A change to spacing, mesh, light or camera on one side must be
// repeated on the other, or the times stop being comparable.
constexpr int kWarmup = 20;
constexpr double kSpacing = 0.5;
constexpr double kChunk = 16.0;
// An unset variable, text that atoi reads as 0, and zero or negative numbers fall back to 100, so
// kFrames can serve as a divisor.
int measured_frames() {
  const char* v = std::getenv("TAVRIC_MULTIMESH_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 100;
}
const int kFrames = measured_frames();

// Rounding up leaves room for every instance: 100,000 gives 317, whose square is 100,489, so the
// end of the grid stays empty.
int side_for(int count) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))); }
void instance_position(int i, int side, double p[3]) {
  p[0] = (i % side - (side - 1) / 2.0) * kSpacing;
  p[1] = 0.0;
  p[2] = (i / side - (side - 1) / 2.0) * kSpacing;
}
// The camera circles the field's centre at a third of its size, 20 m up,
// looking at the centre: one turn over the measured frames.
game::Transform3D camera_at(int frame, int side) {
  const double r = side * kSpacing / 3.0, a = 2.0 * M_PI * frame / kFrames;
  return game::Transform3D::looking_at({r * std::cos(a), 20.0, r * std::sin(a)}, {0.0, 0.0, 0.0});
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

fs::path godot_project(int count) {
  // The process id and the count in the name keep parallel runs and the two field sizes from
  // overwriting each other's project.
  const fs::path root =
      fs::temp_directory_path() / ("tavric_multimesh_bench_" + std::to_string(getpid()) + "_" + std::to_string(count));
  const int side = side_for(count);
  write_file(root / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // The sun's local Z axis, the third column of its basis, is (0, 0.866, 0.5). Godot lights shine
  // along minus Z, which gives the direction (0, -0.866, -0.5) set in the Tavric case. The camera
  // names no field of view, so Godot's default of 70 degrees applies, the same as in the
  // perspective there.
  write_file(root / "main.tscn",
             "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n\n"
             "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
             "[node name=\"Sun\" type=\"DirectionalLight\" parent=\".\"]\n"
             "transform = Transform( 1, 0, 0, 0, 0.5, 0.866, 0, -0.866, 0.5, 0, 10, 0 )\n\n"
             "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\nfar = 500.0\ncurrent = true\n");
  const std::string n = std::to_string(count), s = std::to_string(side), frames = std::to_string(kFrames);
  // Nine subdivisions cut the plane into 10 quads per side. The script's i / side divides two
  // integers and drops the fraction, as the C++ does. The angle counts from frames - 20, so the
  // orbit stands at zero when warm-up ends. The clock starts as frames reaches 20 and stops at 20
  // + kFrames, which spans the kFrames intervals the total is divided by.
  write_file(root / "bench.gd",
             "extends Spatial\n\nvar frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n"
             "\tvar plane = PlaneMesh.new()\n"
             "\tplane.size = Vector2(0.4, 0.4)\n"
             "\tplane.subdivide_width = 9\n\tplane.subdivide_depth = 9\n"
             "\tvar mm = MultiMesh.new()\n"
             "\tmm.transform_format = MultiMesh.TRANSFORM_3D\n"
             "\tmm.mesh = plane\n"
             "\tmm.instance_count = " + n + "\n"
             "\tfor i in range(" + n + "):\n"
             "\t\tvar x = (i % " + s + " - (" + s + " - 1) / 2.0) * " + std::to_string(kSpacing) + "\n"
             "\t\tvar z = (i / " + s + " - (" + s + " - 1) / 2.0) * " + std::to_string(kSpacing) + "\n"
             "\t\tmm.set_instance_transform(i, Transform(Basis(), Vector3(x, 0, z)))\n"
             "\tvar mmi = MultiMeshInstance.new()\n"
             "\tmmi.multimesh = mm\n"
             "\tadd_child(mmi)\n"
             "\tOS.vsync_enabled = false\n\n"
             "func _process(_delta):\n"
             "\tvar r = " + s + " * " + std::to_string(kSpacing) + " / 3.0\n"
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

// The 200-triangle patch, lying in the XZ plane, facing up.
int patch_mesh(game::SDLGpuRenderer& r) {
  std::vector<game::MeshVertex3D> v;
  std::vector<uint32_t> idx;
  for (int z = 0; z <= 10; ++z) {
    for (int x = 0; x <= 10; ++x) {
      game::MeshVertex3D m;
      m.position[0] = static_cast<float>(-0.2 + 0.04 * x);
      m.position[2] = static_cast<float>(-0.2 + 0.04 * z);
      m.normal[1] = 1.0f;
      m.uv[0] = x / 10.0f;
      m.uv[1] = z / 10.0f;
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
  }
  for (uint32_t z = 0; z < 10; ++z) {
    for (uint32_t x = 0; x < 10; ++x) {
      // A row holds 11 vertices for 10 quads, so the next row in z is 11 indices on: the first
      // quad uses 0, 1, 11 and 12. The order a, c, d, then a, d, b runs counter-clockwise seen
      // from above, in agreement with the +Y normals.
      const uint32_t a = z * 11 + x, b = a + 1, c = a + 11, d = c + 1;
      for (uint32_t k : {a, c, d, a, d, b}) idx.push_back(k);
    }
  }
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

std::map<int, double> g_tavric_ms;

void BM_Tavric_MultiMesh(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = side_for(count);
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric multimesh bench", window, device)) return;
  bench::present_immediately(*device);
  double frame = 0, chunk_ms = 0, drawn = 0;
  {
    game::SDLGpuRenderer renderer;
    if (!renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", game::Vec2{800, 600}, {})) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    const int mesh = patch_mesh(renderer);
    // Instances sorted into 16 m chunks, each chunk a range of the set.
    std::map<std::pair<int, int>, std::vector<int>> cells;
    for (int i = 0; i < count; ++i) {
      double p[3];
      instance_position(i, side, p);
      // floor, not the cast alone, keeps the cells even around the origin: x = -0.5 falls in cell
      // -1 and x = 0.5 in cell 0, where truncation would put both in 0 and make that chunk 32 m
      // wide. With side 317 the cells run from -5 to 4 on both axes, 100 chunks in all.
      cells[{static_cast<int>(std::floor(p[0] / kChunk)), static_cast<int>(std::floor(p[2] / kChunk))}].push_back(i);
    }
    std::vector<game::MultiMeshInstanceData3D> data;
    std::vector<game::MultiMeshDrawArgs3D> chunks;
    for (const auto& [cell, members] : cells) {
      game::MultiMeshDrawArgs3D a;
      // Taken before the members are appended, so first and count describe one contiguous run of
      // the shared array. An interior chunk holds 32 x 32 = 1,024 instances.
      a.first = static_cast<uint32_t>(data.size());
      a.count = static_cast<uint32_t>(members.size());
      for (size_t k = 0; k < members.size(); ++k) {
        double p[3];
        instance_position(members[k], side, p);
        game::MultiMeshInstanceData3D d;
        d.rows[0][3] = static_cast<float>(p[0]);
        d.rows[2][3] = static_cast<float>(p[2]);
        data.push_back(d);
        const game::Vec3d o{p[0], p[1], p[2]};
        if (k == 0) a.origins = game::AABB{o, {}};
        a.origins.expand_to(o);
      }
      // The origins box encloses the instance centres, and the patch reaches 0.2 m past them, so
      // the corner moves back by 0.2 and the size grows by 0.4. Origins from 0 to 15.5 m give
      // bounds from -0.2 to 15.7 m.
      a.bounds = game::AABB{a.origins.position - game::Vec3d{0.2, 0.0, 0.2}, a.origins.size + game::Vec3d{0.4, 0.0, 0.4}};
      chunks.push_back(a);
    }
    const int set = renderer.create_multimesh_3d(data.data(), static_cast<int>(data.size()));
    if (set == 0) {
      state.SkipWithError("the instance set did not upload");
      return;
    }
    // The id exists once the upload has succeeded, so the chunks, built earlier, receive it here.
    for (auto& a : chunks) a.multimesh_id = set;
    game::EnvironmentSettings env;
    game::FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = game::Vec3d{0.0, -0.866, -0.5};
    lights.directional.light_cull_mask = 0xFFFFFu;
    game::DrawParams3D params;
    params.albedo_color = {0.5f, 0.8f, 0.3f, 1.0f};
    params.cull = 2;
    const auto one_frame = [&](int f) {
      SDL_PumpEvents();
      renderer.begin_frame([](game::Vec2) { return game::Transform2D{}; });
      renderer.select_canvas_layer(0);
      const game::RenderView3D view(camera_at(f, side), game::Mat4d::perspective(70.0, 800.0 / 600.0, 0.05, 500.0),
                                    false, 0.05f, 500.0f);
      renderer.draw_scene_3d(view, env, lights);
      for (const auto& a : chunks) {
        renderer.draw_multimesh_3d(game::Transform3D{}, static_cast<uint32_t>(mesh), params, game::UvTransform3D{}, a,
                                   1 << 8);
      }
      renderer.end_frame();
    };
    for (auto _ : state) {
      for (int f = 0; f < kWarmup; ++f) one_frame(f);
      chunk_ms = drawn = 0;
      const Clock::time_point t0 = Clock::now();
      for (int f = 0; f < kFrames; ++f) {
        one_frame(f);
        // With exceptions turned off, text that does not parse gives a discarded value, which is
        // no object, so that frame adds nothing to the sums instead of ending the run.
        const nlohmann::json stats = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
        if (stats.is_object() && stats.contains("scene3d")) {
          chunk_ms += stats["scene3d"]["multimesh"].value("cpu_ms", 0.0);
          drawn += stats["scene3d"]["multimesh"].value("instances_drawn", 0.0);
        }
      }
      frame = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kFrames;
    }
    state.counters["frame_ms"] = frame;
    state.counters["chunk_cpu_ms"] = chunk_ms / kFrames;
    state.counters["instances_drawn"] = drawn / kFrames;
    state.counters["chunks"] = static_cast<double>(chunks.size());
    g_tavric_ms[count] = frame;
    renderer.shutdown();
  }
  // The renderer went out of scope with the block above, so the device it used can go now, and the
  // window after that.
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
BENCHMARK(BM_Tavric_MultiMesh)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_MultiMesh(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bench::GodotFrameTime run;
  for (auto _ : state) run = bench::run_godot3_frame_time(godot_project(count).string());
  if (!run.error.empty()) {
    state.SkipWithError(run.error.c_str());
    return;
  }
  state.counters["frame_ms"] = run.frame_ms;
  state.SetLabel(run.adapter);
  auto it = g_tavric_ms.find(count);
  // Above 1 means Tavric took longer: 12 ms against 8 ms gives 1.5.
  if (it != g_tavric_ms.end()) state.counters["tavric_over_godot_frame_ms"] = it->second / run.frame_ms;
}
BENCHMARK(BM_Godot3_MultiMesh)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
