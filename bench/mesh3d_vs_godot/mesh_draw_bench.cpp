// 2,000 textured boxes of one glTF mesh, each its own MeshInstance3D, drawn
// in an 800 x 600 window (run it under Xvfb: lavapipe presents there); in the
// same run Godot 3 (`godot3`, GLES3 on Mesa's llvmpipe under xvfb-run) draws
// the same boxes from a generated scene. Counters: Tavric's gather (render
// list and lights), submission (visibility step and the 2,000 draws) and
// frame time; Godot's frame time; the frame-rate ratio. Without a DISPLAY
// the Tavric case is skipped, without godot3 on PATH the Godot case.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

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

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "bench_window.h"
#include "godot_peer.h"
#include "gpu/device.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"
#include "testkit/gltf_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Fifty columns by forty rows give the 2,000 boxes. The Godot scene writer and the Tavric node
// loop both run to kColumns * kRows and take each pose from box_pose, so a change here resizes
// both walls together, but not the 2000 in the benchmark names.
constexpr int kColumns = 50;
constexpr int kRows = 40;
// Frames run before the clock starts, in both engines: the Tavric loop skips them and the
// generated bench.gd waits for the same count.
constexpr int kWarmup = 30;
// Measured frames; TAVRIC_MESH_BENCH_FRAMES sets another count (both engines).
int measured_frames() {
  const char* v = std::getenv("TAVRIC_MESH_BENCH_FRAMES");
  // atoi gives 0 for text that is not a number, so an unset, malformed, zero or negative value
  // falls back to 200.
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 200;
}
// Read once at start-up, so the count written into bench.gd and the divisor used for Tavric's
// averages can't differ within a run.
const int kFrames = measured_frames();
constexpr double kDegToRad = 0.017453292519943295;

void write_file(const fs::path& p, const std::string& text) {
  // The parent folder has to exist before the stream opens. Binary mode keeps the .glb bytes
  // unchanged, and the temporary stream closes at the end of its statement, so the file is
  // complete on return.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Box i of the wall: position and rotation (degrees, Euler YXZ), the same in
// both engines.
void box_pose(int i, double pos[3], double rot[3]) {
  // Boxes fill row by row: i = 125 gives c = 25 and r = 2, which lands at x = (25 - 24.5) * 1.2 =
  // 0.6 and y = (2 - 19.5) * 1.2 = -21.
  const int c = i % kColumns, r = i / kColumns;
  pos[0] = (c - (kColumns - 1) / 2.0) * 1.2;
  pos[1] = (r - (kRows - 1) / 2.0) * 1.2;
  // Subtracting half the grid centres the wall on the view axis. At distance 60 a 45 degree
  // vertical view is about 49.7 units high, and the box centres span 46.8, so the whole wall stays
  // in sight. A larger grid or spacing needs a greater distance.
  pos[2] = -60.0;
  rot[0] = 20.0;
  // Yaw runs through whole degrees from 0 to 89. As 7 and 90 share no factor, any 90 consecutive
  // boxes all have different yaws; box 13 gets 91 % 90 = 1.
  rot[1] = static_cast<double>((i * 7) % 90);
  rot[2] = 0.0;
}

// A 64 x 64 checker PNG.
std::string checker_png(const fs::path& dir) {
  // RGBA32 is SDL's byte-order format: the bytes lie in memory as R, G, B, A on either endianness,
  // which the writes to p[0] to p[3] rely on.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<uint8_t*>(s->pixels);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The pitch is the row length in bytes and may include padding, so rows are stepped by it
      // and not by 64 * 4.
      uint8_t* p = px + y * s->pitch + x * 4;
      // Squares are 8 pixels wide: (0, 0) is on, (8, 0) is off, (8, 8) is on again. The script in
      // make_projects repeats this formula and the two colours, so change them together.
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      p[0] = on ? 230 : 40;
      p[1] = on ? 180 : 60;
      p[2] = on ? 60 : 160;
      p[3] = 255;
    }
  // The PNG takes a detour through a file in dir, which must already exist, and comes back as raw
  // bytes to be embedded in the .glb.
  const std::string path = (dir / "checker.png").string();
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unit box as a textured, unlit glTF mesh (glTF winds counter-clockwise).
std::string box_glb(const std::string& png) {
  const game::MeshData3D box = game::build_primitive_mesh(game::PrimitiveSpec3D{});
  std::vector<float> positions, normals, uvs;
  for (const game::MeshVertex3D& v : box.vertices) {
    positions.insert(positions.end(), v.position, v.position + 3);
    normals.insert(normals.end(), v.normal, v.normal + 3);
    uvs.insert(uvs.end(), v.uv, v.uv + 2);
  }
  std::vector<uint32_t> indices;
  // Swapping the last two indices of each triangle, (0, 1, 2) to (0, 2, 1), reverses its winding
  // for glTF. Positions, normals and UVs stay in their original order, so the indices still match
  // them.
  for (size_t t = 0; t < box.indices.size(); t += 3)
    indices.insert(indices.end(), {box.indices[t], box.indices[t + 2], box.indices[t + 1]});
  testkit::GltfWriter w;
  const int image = w.add_image_bytes(std::vector<uint8_t>(png.begin(), png.end()), "image/png");
  const int material = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", w.add_texture(image)}}}}},
                                       {"extensions", {{"KHR_materials_unlit", nlohmann::json::object()}}}});
  // glTF requires an extension used by a material to be named at the top level too; the entry in
  // the material alone is not enough.
  w.doc()["extensionsUsed"] = {"KHR_materials_unlit"};
  // Built from the inside out: the triangles become a primitive, the primitive a mesh, the mesh a
  // node, and the node a root of the scene.
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(positions, normals, uvs, indices, material)})}}));
  const std::vector<uint8_t> bytes = w.glb();
  return std::string(bytes.begin(), bytes.end());
}

fs::path make_projects() {
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path root = fs::temp_directory_path() / ("tavric_mesh3d_bench_" + std::to_string(getpid()));
  // This also creates root itself, which checker_png needs for its file.
  fs::create_directories(root / "tavric");
  const std::string png = checker_png(root);
  write_file(root / "tavric" / "box.glb", box_glb(png));

  // Godot: the same wall of boxes, one CubeMesh shared by every node, the
  // checker made at start-up (a fresh project has no imported files).
  const fs::path godot = root / "godot";
  std::ostringstream tscn;
  // load_steps counts the two sub-resources plus the scene itself.
  tscn << "[gd_scene load_steps=3 format=2]\n\n"
       << "[sub_resource type=\"SpatialMaterial\" id=1]\nflags_unshaded = true\n\n"
       << "[sub_resource type=\"CubeMesh\" id=2]\nmaterial = SubResource( 1 )\nsize = Vector3( 1, 1, 1 )\n\n"
       << "[node name=\"Wall\" type=\"Spatial\"]\n\n";
  for (int i = 0; i < kColumns * kRows; ++i) {
    double p[3], r[3];
    box_pose(i, p, r);
    tscn << "[node name=\"B" << i << "\" type=\"MeshInstance\" parent=\".\"]\n"
         << "transform = Transform( ";
    // Basis from Euler YXZ (Godot's rotation_degrees order), written by rows.
    const double cx = std::cos(r[0] * kDegToRad), sx = std::sin(r[0] * kDegToRad);
    const double cy = std::cos(r[1] * kDegToRad), sy = std::sin(r[1] * kDegToRad);
    // This is the yaw matrix times the pitch matrix. Roll is left out, which holds only because
    // box_pose sets rot[2] to 0; a roll would need a third factor.
    const double m[3][3] = {{cy, sy * sx, sy * cx}, {0, cx, -sx}, {-sy, cy * sx, cy * cx}};
    // Godot writes the three columns (x axis, y axis, z axis), then the origin.
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) tscn << m[row][col] << ", ";
    tscn << p[0] << ", " << p[1] << ", " << p[2] << " )\nmesh = SubResource( 2 )\n\n";
  }
  // The camera stays at the origin and looks down -Z, towards the wall. Its far distance of 200
  // matches the one set on the Tavric camera.
  tscn << "[node name=\"Camera\" type=\"Camera\" parent=\".\"]\nfov = 45.0\nfar = 200.0\ncurrent = true\n";
  write_file(godot / "wall.tscn", tscn.str());
  write_file(godot / "project.godot",
             "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n\n"
             "[display]\n\nwindow/size/width=800\nwindow/size/height=600\nwindow/vsync/use_vsync=false\n\n"
             "[rendering]\n\nquality/driver/driver_name=\"GLES3\"\n");
  // The instance has to be called Wall, because bench.gd reaches the boxes through $Wall.
  write_file(godot / "main.tscn",
             "[gd_scene load_steps=3 format=2]\n\n[ext_resource path=\"res://bench.gd\" type=\"Script\" id=1]\n"
             "[ext_resource path=\"res://wall.tscn\" type=\"PackedScene\" id=2]\n\n"
             "[node name=\"Main\" type=\"Spatial\"]\nscript = ExtResource( 1 )\n\n"
             "[node name=\"Wall\" parent=\".\" instance=ExtResource( 2 )]\n");
  // The boxes share one CubeMesh, so setting the texture on the first child's material reaches all
  // of them. The clock runs from frame kWarmup to kWarmup + kFrames, 30 to 230 by default, which
  // spans 200 frames. The printed line holds the milliseconds and then the adapter name, the order
  // the sscanf in the Godot case expects.
  write_file(godot / "bench.gd",
             "extends Spatial\n\n"
             "var frames = 0\nvar t0 = 0\n\n"
             "func _ready():\n"
             "\tvar img = Image.new()\n"
             "\timg.create(64, 64, false, Image.FORMAT_RGBA8)\n"
             "\timg.lock()\n"
             "\tfor y in range(64):\n"
             "\t\tfor x in range(64):\n"
             "\t\t\tvar on = ((x / 8) + (y / 8)) % 2 == 0\n"
             "\t\t\timg.set_pixel(x, y, Color8(230, 180, 60) if on else Color8(40, 60, 160))\n"
             "\timg.unlock()\n"
             "\tvar tex = ImageTexture.new()\n"
             "\ttex.create_from_image(img)\n"
             "\tvar mat = $Wall.get_child(0).mesh.material\n"
             "\tmat.albedo_texture = tex\n"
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

// The folders are generated on the first call and reused after that, so either benchmark can run
// alone and both work from the same set.
const fs::path& projects() {
  static const fs::path root = make_projects();
  return root;
}

// Carries the frame time from the Tavric case to the Godot case. It stays 0 if the former was
// filtered out or skipped, and the ratio is then left out.
double g_tavric_frame_ms = 0.0;
double g_godot_frame_ms = 0.0;

// Notes when the 3D gather hands the scene over (the render list and the
// lights are built) and when the frame closes (every draw submitted).
class TimedRenderer : public game::SDLGpuRenderer {
 public:
  void draw_scene_3d(const game::RenderView3D& camera, const game::EnvironmentSettings& environment,
                     const game::FrameLightSet3D& lights) override {
    // Stamped before the base call, so the base class's own scene work counts as submission and
    // not as gather.
    scene_at = Clock::now();
    SDLGpuRenderer::draw_scene_3d(camera, environment, lights);
  }
  void end_frame() override {
    // Stamped before the base call too: whatever the base does to close the frame shows in
    // frame_ms but not in submit_ms.
    end_at = Clock::now();
    SDLGpuRenderer::end_frame();
  }
  // These hold the latest frame only, so they must be read right after tree->render.
  Clock::time_point scene_at{}, end_at{};
};

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_Tavric_2000TexturedBoxes(benchmark::State& state) {
  SDL_Window* window = nullptr;
  std::unique_ptr<game::gpu::Device> device;
  if (!bench::open_bench_window(state, "tavric mesh bench", window, device)) return;
  if (std::getenv("TAVRIC_MESH_BENCH_IMMEDIATE")) bench::present_immediately(*device);
  double gather = 0, submit = 0, frame = 0;
  {
    // The inner block destroys the tree, loader and renderer before the device and window are
    // released below.
    TimedRenderer renderer;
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
    game::MeshResolveError3D diag;
    // Loaded once; every node below is given this same mesh.
    const auto mesh = loader.load_gltf_mesh("box.glb", diag);
    if (!mesh) {
      state.SkipWithError(("box.glb did not load: " + diag.message).c_str());
      return;
    }
    auto tree = std::make_unique<game::SceneTree>();
    tree->set_viewport_size_2d({800.0f, 600.0f});
    auto* camera = static_cast<game::Camera3D*>(tree->root()->add_child(std::make_unique<game::Camera3D>("eye")));
    camera->far_plane = 200.0f;
    camera->make_current();
    for (int i = 0; i < kColumns * kRows; ++i) {
      double p[3], r[3];
      box_pose(i, p, r);
      auto node = std::make_unique<game::MeshInstance3D>("box");
      node->set_mesh(mesh);
      node->set_position({p[0], p[1], p[2]});
      node->set_rotation({r[0] * kDegToRad, r[1] * kDegToRad, r[2] * kDegToRad});
      tree->root()->add_child(std::move(node));
    }
    // The single iteration covers the warm-up as well, so the reported benchmark time is not the
    // frame time; the counters are.
    for (auto _ : state) {
      gather = submit = 0;
      Clock::time_point t0{};
      for (int f = 0; f < kWarmup + kFrames; ++f) {
        if (f == kWarmup) t0 = Clock::now();
        SDL_PumpEvents();
        // A fixed step, whatever the real frame time, gives each run the same updates.
        tree->update(1.0f / 60.0f);
        // Taken after the update, so the update counts in frame_ms but in neither gather_ms nor
        // submit_ms. The two therefore don't add up to the frame time.
        const Clock::time_point render_start = Clock::now();
        tree->render(renderer);
        if (f >= kWarmup) {
          gather += ms(render_start, renderer.scene_at);
          submit += ms(renderer.scene_at, renderer.end_at);
        }
      }
      frame = ms(t0, Clock::now()) / kFrames;
      gather /= kFrames;
      submit /= kFrames;
    }
    state.counters["gather_ms"] = gather;
    state.counters["submit_ms"] = submit;
    state.counters["frame_ms"] = frame;
    state.counters["fps"] = 1000.0 / frame;
    // With exceptions turned off, text that can't be parsed yields a value that is not an object,
    // and the two mesh counters are simply left out.
    const nlohmann::json stats = nlohmann::json::parse(renderer.inspect_render_stats(), nullptr, false);
    if (stats.is_object() && stats.contains("scene3d")) {
      state.counters["meshes_drawn"] = stats["scene3d"].value("meshes", 0);
      state.counters["mesh_handles"] = stats["scene3d"].value("mesh_handles", 0);
    }
    g_tavric_frame_ms = frame;
    tree.reset();
    renderer.shutdown();
  }
  device.reset();
  SDL_DestroyWindow(window);
  game::platform::set_log_quiet(false);
}
// Registered before the Godot case, which needs this result for its ratio.
BENCHMARK(BM_Tavric_2000TexturedBoxes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Godot3_2000TexturedBoxes(benchmark::State& state) {
  if (!bench::godot3_installed()) {
    state.SkipWithError("godot3 is not installed (apt-get install godot3)");
    return;
  }
  // -a lets xvfb-run pick a free display number, and 2>&1 merges the error stream into the output
  // that is read.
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
    // The width of 255 leaves room for the closing zero in name. One converted field is enough: a
    // timing without an adapter name is accepted and gives an empty label.
    if (!out.found || std::sscanf(out.figures.c_str(), "%lf %255[^\n]", &frame, name) < 1) {
      state.SkipWithError("godot3 printed no timing");
      return;
    }
    adapter = name;
  }
  state.counters["frame_ms"] = frame;
  state.counters["fps"] = 1000.0 / frame;
  state.SetLabel(adapter);
  g_godot_frame_ms = frame;
  // Frame rate is the inverse of frame time, so the Godot time goes on top: 10 ms against 4 ms
  // gives 2.5, meaning Tavric runs 2.5 times as fast.
  if (g_tavric_frame_ms > 0) state.counters["tavric_fps_over_godot"] = g_godot_frame_ms / g_tavric_frame_ms;
}
BENCHMARK(BM_Godot3_2000TexturedBoxes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
