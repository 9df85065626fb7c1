// 10,000 billboards of one texture, each its own Sprite3D, drawn in an
// 800 x 600 window (run it under Xvfb: lavapipe presents there); in the same
// run Godot 3 (`godot3`, GLES3 on Mesa's llvmpipe under xvfb-run) draws the
// same boards from a generated scene. Counters: Tavric's build_draw time over
// all boards, its board submissions per frame and frame time; Godot's frame
// time; the frame-rate ratio. Without a DISPLAY the Tavric case is skipped,
// without godot3 on PATH the Godot case.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
#include "assets/texture.h"
#include "bench_window.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/boards/sprite_3d.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 x 100 boards; TAVRIC_SPRITE_BENCH_SIDE sets another side (both engines).
int grid_side() {
  const char* v = std::getenv("TAVRIC_SPRITE_BENCH_SIDE");
  const int n = v ? std::atoi(v) : 0;
  // atoi yields 0 for text that is not a number, so an unset, malformed, zero or negative value
  // falls back to 100.
  return n > 0 ? n : 100;
}
// Read once before main, so the generated Godot scene, board_position and the Tavric loop all work
// from the same side; 100 gives 100 * 100 = 10000 boards.
const int kSide = grid_side();
constexpr int kWarmup = 30;
constexpr double kSpacing = 0.7;
// A side of 100 spans 99 * 0.7 = 69.3 m. At 100 m a 45 degree vertical view, as the Godot camera
// has, covers about 82.8 m, so the whole grid is in sight; a much larger side would spill out of
// it.
constexpr double kDepth = -100.0;
constexpr double kPixelSize = 0.02;  // 32 texels = 0.64 m
int measured_frames() {
  const char* v = std::getenv("TAVRIC_SPRITE_BENCH_FRAMES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 200;
}
// Also written into bench.gd as text, so both engines average over the same number of frames.
const int kFrames = measured_frames();

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

void board_position(int i, double p[3]) {
  // The column is i % kSide and the row i / kSide, both shifted so the grid is centred on the view
  // axis. Dividing by 2.0 keeps the half step of an even side: with side 100, board 0 sits at (0 -
  // 49.5) * 0.7 = -34.65 on both axes, and board 101 at -33.95.
  p[0] = (i % kSide - (kSide - 1) / 2.0) * kSpacing;
  p[1] = (i / kSide - (kSide - 1) / 2.0) * kSpacing;
  p[2] = kDepth;
}

// A 32 x 32 orange disc on a clear ground.
void write_disc_png(const fs::path& path) {
  fs::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<uint8_t*>(s->pixels);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Rows are stepped by the surface's pitch, not by 32 * 4, because SDL may pad them. RGBA32
      // means the bytes lie in R, G, B, A order on either endianness.
      uint8_t* p = px + y * s->pitch + x * 4;
      const int dx = x - 16, dy = y - 16;
      // The test is strict: 14 texels from the centre (196 < 225) is inside, 15 texels (225) is
      // outside. bench.gd repeats the same test and colour, so a change here has to be made there
      // too.
      const bool in = dx * dx + dy * dy < 15 * 15;
      // The clear texels carry the orange as well, so filtering at the disc's edge cannot pull in
      // another colour.
      p[0] = 240;
      p[1] = 150;
      p[2] = 40;
      p[3] = in ? 255 : 0;
    }
  }
  IMG_SavePNG(s, path.string().c_str());
  SDL_FreeSurface(s);
}

fs::path make_projects() {
  // The process id in the name keeps two runs at the same time from overwriting each other's
  // projects.
  const fs::path root = fs::temp_directory_path() / ("tavric_sprite3d_bench_" + std::to_string(getpid()));
  write_disc_png(root / "tavric" / "disc.png");

  const fs::path godot = root / "godot";
  std::ostringstream tscn;
  tscn << "[gd_scene format=2]\n\n[node name=\"Grid\" type=\"Spatial\"]\n\n";
  for (int i = 0; i < kSide * kSide; ++i) {
    double p[3];
    board_position(i, p);
    // The nine leading numbers of the Transform are an identity basis, the last three the
    // position. No texture is named here: bench.gd builds one and assigns it at start, so the
    // scene needs no imported image.
    tscn << "[node name=\"S" << i << "\" type=\"Sprite3D\" parent=\".\"]\n"
         << "transform = Transform( 1, 0, 0, 0, 1, 0, 0, 0, 1, " << p[0] << ", " << p[1] << ", " << p[2] << " )\n"
         << "pixel_size = " << kPixelSize << "\nbillboard = 1\nalpha_cut = 1\n\n";
  }
  // The camera stays at the origin looking down -z, and its far plane has to lie beyond the
  // boards' 100 m.
  tscn << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\nfov = 45.0\nfar = 200.0\ncurrent = true\n";
  write_file(godot / "grid.tscn", tscn.str());
  write_file(godot / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // The instanced scene must keep the node name Grid, since bench.gd finds the boards through
  // $Grid.
  write_file(godot / "main.tscn",
             "[gd_scene load_steps=3 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n"
             "[ext_resource path=\"res://grid.tscn\" type=\"PackedScene\" id=2]\n\n"
             "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
             "[node name=\"Grid\" parent=\".\" instance=ExtResource( 2 )]\n");
  // The script reads the clock on frame kWarmup and again on frame kWarmup + kFrames, for instance
  // 30 and 230, so exactly 200 frame intervals lie between. It divides by kFrames, prints the
  // GODOT_BENCH line with the milliseconds and the adapter name, then quits.
  write_file(godot / "bench.gd",
             "extends Spatial\n\n"
             "var frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n"
             "\tvar img = Image.new()\n"
             "\timg.create(32, 32, false, Image.FORMAT_RGBA8)\n"
             "\timg.lock()\n"
             "\tfor y in range(32):\n"
             "\t\tfor x in range(32):\n"
             "\t\t\tvar dx = x - 16\n\t\t\tvar dy = y - 16\n"
             "\t\t\timg.set_pixel(x, y, Color8(240, 150, 40, 255 if dx * dx + dy * dy < 225 else 0))\n"
             "\timg.unlock()\n"
             "\tvar tex = ImageTexture.new()\n"
             "\ttex.create_from_image(img, 0)\n"
             "\tfor s in $Grid.get_children():\n"
             "\t\tif s is Sprite3D:\n"
             "\t\t\ts.texture = tex\n"
             "\tOS.vsync_enabled = false\n\n"
             "func _process(_delta):\n"
             "\tframes += 1\n"
             "\tif frames == " +
                 std::to_string(kWarmup) +
                 ":\n"
                 "\t\tt0 = OS.get_ticks_usec()\n"
                 "\telif frames == " +
                 std::to_string(kWarmup + kFrames) +
                 ":\n"
                 "\t\tvar ms = (OS.get_ticks_usec() - t0) / 1000.0 / " +
                 std::to_string(kFrames) +
                 ".0\n"
                 "\t\tprint(\"GODOT_BENCH %f %s\" % [ms, VisualServer.get_video_adapter_name()])\n"
                 "\t\tget_tree().quit()\n");
  return root;
}

const fs::path& projects() {
  // Built on the first call and kept, so whichever benchmark runs first writes the files and the
  // other reuses them.
  static const fs::path root = make_projects();
  return root;
}

// Zero stands for no result; the Godot case leaves out the ratio then.
double g_tavric_frame_ms = 0.0;
double g_godot_frame_ms = 0.0;

// Counts the board submissions of each frame.
class CountingRenderer : public game::SDLGpuRenderer {
 public:
  void draw_sprite_3d(const game::Transform3D& world, const game::DrawParams3D& params, const game::UvTransform3D& uv,
                      uint64_t draw_key) override {
    ++submissions;
    SDLGpuRenderer::draw_sprite_3d(world, params, uv, draw_key);
  }
  // Runs on across frames without a reset, so a reader has to take the difference of two readings.
  uint64_t submissions = 0;
};

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_Tavric_10000Billboards(benchmark::State& state) {
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric billboard bench", window, device)) return;
  if (std::getenv("TAVRIC_SPRITE_BENCH_IMMEDIATE")) bench::present_immediately(*device);
  double build = 0, frame = 0, submissions = 0;
  {
    // The inner scope makes the renderer, loader and tree go away before the device and window
    // they depend on.
    CountingRenderer renderer;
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
    const game::Texture* texture = loader.load_texture_pinned("disc.png", game::TextureContent::Color, false);
    if (!texture) {
      state.SkipWithError("disc.png did not load");
      return;
    }
    auto tree = std::make_unique<game::SceneTree>();
    tree->set_viewport_size_2d({800.0f, 600.0f});
    auto* camera = static_cast<game::Camera3D*>(tree->root()->add_child(std::make_unique<game::Camera3D>("eye")));
    camera->far_plane = 200.0f;
    camera->make_current();
    // Borrowed pointers: the tree owns the nodes, so these are valid only until tree.reset().
    std::vector<game::Sprite3D*> boards;
    for (int i = 0; i < kSide * kSide; ++i) {
      double p[3];
      board_position(i, p);
      auto node = std::make_unique<game::Sprite3D>("board");
      node->texture = texture;
      node->set_pixel_size(static_cast<float>(kPixelSize));
      node->billboard = game::kBillboardEnabled;
      // The scene has no lights, and Godot's Sprite3D is unshaded by default too.
      node->board.shading = game::kBoardShadingUnshaded;
      // Profiling aid: TAVRIC_SPRITE_BENCH_OPAQUE draws the boards without the cut-out.
      if (std::getenv("TAVRIC_SPRITE_BENCH_OPAQUE")) node->alpha_cut = 0;
      node->set_position({p[0], p[1], p[2]});
      boards.push_back(static_cast<game::Sprite3D*>(tree->root()->add_child(std::move(node))));
    }
    // Nothing moves the camera, so one reading of its transform serves every build_draw call
    // below.
    game::Transform3D eye;
    tree->current_camera_3d_transform(eye);
    for (auto _ : state) {
      build = 0;
      Clock::time_point t0{};
      uint64_t first_submission = 0;
      for (int f = 0; f < kWarmup + kFrames; ++f) {
        // Clock and counter are read before the first measured frame starts, which leaves the
        // warm-up frames out of both.
        if (f == kWarmup) {
          t0 = Clock::now();
          first_submission = renderer.submissions;
        }
        SDL_PumpEvents();
        // A fixed step, whatever the real frame time, gives each run the same updates.
        tree->update(1.0f / 60.0f);
        tree->render(renderer);
      }
      frame = ms(t0, Clock::now()) / kFrames;
      // A mean per frame: 2,000,000 submissions over 200 frames give 10000.
      submissions = static_cast<double>(renderer.submissions - first_submission) / kFrames;
      // build_draw alone over every board, as render_3d calls it.
      game::SpriteDraw3D out;
      // Timed in a loop of its own, after the frames, so update, render and presentation stay out
      // of it. The result is the time for the whole grid per pass, not per board.
      const Clock::time_point b0 = Clock::now();
      for (int f = 0; f < kFrames; ++f) {
        for (game::Sprite3D* s : boards) {
          benchmark::DoNotOptimize(s->build_draw(static_cast<float>(texture->width),
                                                 static_cast<float>(texture->height), &eye, out));
        }
      }
      build = ms(b0, Clock::now()) / kFrames;
    }
    state.counters["build_draw_ms"] = build;
    state.counters["submissions"] = submissions;
    state.counters["frame_ms"] = frame;
    state.counters["fps"] = 1000.0 / frame;
    // With exceptions turned off, unreadable text gives a discarded value that is not an object,
    // so the sprites_drawn counter is simply left out.
    const nlohmann::json stats = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
    if (stats.is_object() && stats.contains("scene3d")) state.counters["sprites_drawn"] = stats["scene3d"].value("sprites", 0);
    g_tavric_frame_ms = frame;
    // The tree goes while the renderer and the texture its boards point to are still there.
    tree.reset();
    renderer.shutdown();
  }
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
// One iteration is enough because the body averages over kFrames itself. Registered ahead of the
// Godot case, which needs this one's frame time for the ratio.
BENCHMARK(BM_Tavric_10000Billboards)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_10000Billboards(benchmark::State& state) {
  bench::GodotFrameTime run;
  // The time the library reports covers the whole Godot run, and the project files if they are not
  // yet written; the figure to compare is the frame_ms counter.
  for (auto _ : state) run = bench::run_godot3_frame_time((projects() / "godot").string());
  if (!run.error.empty()) {
    state.SkipWithError(run.error.c_str());
    return;
  }
  state.counters["frame_ms"] = run.frame_ms;
  state.counters["fps"] = 1000.0 / run.frame_ms;
  state.SetLabel(run.adapter);
  g_godot_frame_ms = run.frame_ms;
  // The fps ratio (1000 / tavric) / (1000 / godot) reduces to godot / tavric: 10 ms against 4 ms
  // gives 2.5. The check also prevents a division by zero when the Tavric case was skipped.
  if (g_tavric_frame_ms > 0) state.counters["tavric_fps_over_godot"] = g_godot_frame_ms / g_tavric_frame_ms;
}
BENCHMARK(BM_Godot3_10000Billboards)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
