// N lit cubes in a grid under a sun and a sky (procedural, or a 2048 x 1024
// panorama written to a temp folder), in an 800x600 window through
// SDLGpuRenderer with vsync off; the layout, camera and output line of
// godot/main.gd, so run.sh can put the two side by side. After the steady
// frames, `restarts` frames change the sky each frame: every one re-bakes
// the source and runs the "sky.prefilter" step.
//
//   tavric_sky_vs_godot procedural|panorama [cubes=1000] [frames=200] [warmup=30] [restarts=20]
//   tavric_sky_vs_godot --write-panorama <file.hdr>
//
// Prints: tavric sky=K cubes=N frames=F ms_per_frame=M restart_ms_per_frame=R
// prefilter_step_ms=P generation_cpu_ms=C generation_total_ms=T ibl=I
// image_background=B steady_generations=G steady_prefilters=Q
// (image_background: the background drawn from the sky image alone;
// prefilter_step_ms: CPU time of the "sky.prefilter" step, the upload and
// the prefilter recorded; generation_*: the last restart; steady_*: bakes
// and prefilters during the steady frames, 0 for a sky that does not
// change).
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A 2048 x 1024 flat RGBE panorama: a blue sky with bands of longitude over
// a brown ground.
bool write_panorama(const std::string& path) {
  const int w = 2048, h = 1024;
  std::ofstream out(path, std::ios::binary);
  out << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " << h << " +X " << w << "\n";
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* t = &row[static_cast<size_t>(x) * 4];
      const bool sky = y < h / 2;
      const int band = (x / 128) % 2;
      t[0] = static_cast<unsigned char>(sky ? 60 + 40 * band : 120);
      t[1] = static_cast<unsigned char>(sky ? 100 + 20 * band : 80);
      t[2] = static_cast<unsigned char>(sky ? 200 : 50);
      t[3] = 128;
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

int make_cube(SDLGpuRenderer& r) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  const double faces[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                              {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (const auto& f : faces) {
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (int i = 0; i < 4; ++i) {
      MeshVertex3D m;
      for (int k = 0; k < 3; ++k) {
        m.position[k] = static_cast<float>(0.5 * (f[k] + f[3 + k] * corners[i][0] + f[6 + k] * corners[i][1]));
        m.normal[k] = static_cast<float>(f[k]);
      }
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

int run(const std::string& kind, int n, int frames, int warmup, int restarts) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("tavric sky", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
  if (window == nullptr) return 1;
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device || !device->claim_window(window)) return 1;
  for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
    if (device->window_supports_present_mode(mode) &&
        device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
      break;
    }
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tavric_sky_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  if (kind == "panorama" && !write_panorama((dir / "sky.hdr").string())) return 1;
  AssetResolver::instance().set_roots({}, {}, {dir.string() + "/"});

  RenderingConfig config;
  config.render_3d.shading_model = ShadingModel::Pbr;
  // As the engine's own run: a CPU device's reductions unless
  // TAVRIC_RENDER_FULL_EFFECTS=1.
  config.render_3d.cpu_device_reductions = cpu_effect_reductions_allowed_by_env();
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, config)) return 1;
  const int cube = make_cube(*renderer);

  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double spacing = 1.5, extent = side * spacing;
  std::vector<Transform3D> transforms(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    transforms[static_cast<size_t>(i)].origin = {(i % side) * spacing - extent / 2, 0.0, (i / side) * spacing - extent / 2};
  }
  // Low enough that the sky fills the top of the view.
  const RenderView3D camera(Transform3D::looking_at({0, extent * 0.3, extent * 0.75}, {0, 0, 0}, {0, 1, 0}),
                            Mat4d::perspective(60.0, double(kWidth) / kHeight, 0.1, extent * 4), false, 0.1f,
                            static_cast<float>(extent * 4));
  EnvironmentSettings env;
  if (kind == "panorama") {
    env.sky.type = SkyType::Panorama;
    env.sky.path = "sky.hdr";
    env.sky.panorama_stamp = 1;
  } else {
    env.sky.type = SkyType::Procedural;
  }
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.4, 1.0, 0.3}.normalized();
  DrawParams3D p;
  p.albedo_color = {0.8f, 0.8f, 0.8f, 1.0f};
  p.metallic = 0.5f;
  p.roughness = 0.4f;

  const auto frame = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    for (int i = 0; i < n; ++i) {
      renderer->draw_mesh_3d(transforms[static_cast<size_t>(i)], static_cast<uint32_t>(cube), p, UvTransform3D{}, 0);
    }
    renderer->end_frame();
  };
  const auto now = [] { return std::chrono::steady_clock::now(); };
  const auto ms_since = [&](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(now() - t).count();
  };
  for (int i = 0; i < warmup; ++i) frame();
  renderer->wait_for_gpu_idle();
  const Sky3D& sky = renderer->render3d().sky();
  const uint64_t generations_before = sky.generations(), prefilters_before = sky.prefilter_runs();
  auto start = now();
  for (int i = 0; i < frames; ++i) frame();
  renderer->wait_for_gpu_idle();
  const double steady = ms_since(start) / frames;
  // An unchanged sky is baked and prefiltered once, in the warm-up: both 0.
  const uint64_t steady_generations = sky.generations() - generations_before;
  const uint64_t steady_prefilters = sky.prefilter_runs() - prefilters_before;
  // A changed key every frame: a new stamp re-reads the panorama, a new
  // colour re-bakes the procedural sky.
  start = now();
  for (int i = 0; i < restarts; ++i) {
    if (kind == "panorama") {
      env.sky.panorama_stamp += 1;
    } else {
      env.sky.sky_top_color.r = 0.2f + 0.01f * static_cast<float>(i % 20);
    }
    frame();
  }
  renderer->wait_for_gpu_idle();
  const double restart = restarts > 0 ? ms_since(start) / restarts : 0.0;
  std::printf("tavric sky=%s cubes=%d frames=%d ms_per_frame=%.2f restart_ms_per_frame=%.2f prefilter_step_ms=%.3f "
              "generation_cpu_ms=%.2f generation_total_ms=%.2f ibl=%d image_background=%d steady_generations=%llu steady_prefilters=%llu "
              "error=\"%s\"\n",
              kind.c_str(), n, frames, steady, restart, sky.prefilter_ms(), sky.cpu_ms(), sky.total_ms(),
              sky.ibl_active() ? 1 : 0, sky.background_from_source() ? 1 : 0,
              static_cast<unsigned long long>(steady_generations),
              static_cast<unsigned long long>(steady_prefilters), sky.error().c_str());
  renderer->shutdown();
  renderer.reset();
  device->release_window();
  device.reset();
  SDL_DestroyWindow(window);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-panorama") == 0) return game::write_panorama(argv[2]) ? 0 : 1;
  const std::string kind = argc > 1 ? argv[1] : "procedural";
  const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 200;
  const int warmup = argc > 4 ? std::atoi(argv[4]) : 30;
  const int restarts = argc > 5 ? std::atoi(argv[5]) : 20;
  if ((kind != "procedural" && kind != "panorama") || n <= 0 || frames <= 0 || warmup < 0 || restarts < 0) {
    std::fprintf(stderr, "usage: tavric_sky_vs_godot procedural|panorama [cubes>0] [frames>0] [warmup>=0] [restarts>=0]\n");
    return 2;
  }
  return game::run(kind, n, frames, warmup, restarts);
}
