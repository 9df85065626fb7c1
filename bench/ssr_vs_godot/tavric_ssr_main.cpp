// N coloured cubes in rows on a large polished metallic floor under a sun,
// in a 1280x720 window through SDLGpuRenderer with vsync off, with the
// screen-space reflection off or on (half-size trace, the default); the
// layout, camera and output line of godot/main.gd, so run.sh can put the
// two side by side.
//
//   tavric_ssr_vs_godot off|on [cubes=200] [frames=200] [warmup=30]
//
// Prints: tavric ssr=off|on cubes=N frames=F ms_per_frame=M active=0|1
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// An axis-aligned box from `lo` to `hi` with outward normals.
int make_box(SDLGpuRenderer& r, const Vec3d& lo, const Vec3d& hi) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  // Each row holds a face's normal followed by its two edge directions, whose cross product is
  // that normal. This keeps the winding the same on all six faces.
  const double faces[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                              {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  // Seen from outside the box, this order runs clockwise; reordering it or the index list below
  // turns the triangles round.
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  for (const auto& f : faces) {
    // Every face gets four vertices of its own, because a shared corner could hold only one
    // normal. A box therefore has 24 vertices and 36 indices; the third face starts at 8 and uses
    // 8, 9, 10, 8, 10, 11.
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (int i = 0; i < 4; ++i) {
      MeshVertex3D m;
      for (int k = 0; k < 3; ++k) {
        // Maps the -1..1 cube to 0..1 on each axis, then to lo..hi. The first corner of the +z
        // face gives (0, 0, 1), which is (lo.x, lo.y, hi.z).
        const double unit = 0.5 * (f[k] + f[3 + k] * corners[i][0] + f[6 + k] * corners[i][1]) + 0.5;
        m.position[k] = static_cast<float>(lo[k] + unit * (hi[k] - lo[k]));
        m.normal[k] = static_cast<float>(f[k]);
      }
      for (int k = 0; k < 4; ++k) m.color[k] = 255;
      v.push_back(m);
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

int run(bool ssr, int n, int frames, int warmup) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("tavric ssr", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
  if (window == nullptr) return 1;
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device || !device->claim_window(window)) return 1;
  // Immediate is tried first, then Mailbox, so that the display's refresh does not set the frame
  // time. If neither is accepted, the run goes on in the mode the swapchain already has.
  for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
    if (device->window_supports_present_mode(mode) &&
        device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
      break;
    }
  }
  RenderingConfig config;
  config.render_3d.shading_model = ShadingModel::Pbr;
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, config)) return 1;
  // The cube's base and the floor's top both lie at y = 0, so a transform with y = 0 stands a cube
  // on the floor.
  const int cube = make_box(*renderer, {-0.5, 0, -0.5}, {0.5, 1, 0.5});
  const int floor = make_box(*renderer, {-40, -0.5, -40}, {40, 0, 40});

  const int per_row = 20;
  std::vector<Transform3D> transforms(static_cast<size_t>(n));
  std::vector<DrawParams3D> params(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Twenty cubes a row, 1.5 apart from x = -15, each row 2 further along -z. Cube 45 is column 5
    // of row 2, at x = -7.5, z = -4. From cube 400 on, the rows are at or past the floor's edge at
    // z = -40.
    transforms[static_cast<size_t>(i)].origin = {(i % per_row) * 1.5 - per_row * 0.75, 0.0, -(i / per_row) * 2.0};
    DrawParams3D& p = params[static_cast<size_t>(i)];
    // Each comparison counts as 1 or 0, so one channel is full and the others stay at 0.3: cube 4
    // has 4 % 3 = 1 and comes out green.
    p.albedo_color = {0.3f + 0.7f * static_cast<float>(i % 3 == 0), 0.3f + 0.7f * static_cast<float>(i % 3 == 1),
                      0.3f + 0.7f * static_cast<float>(i % 3 == 2), 1.0f};
    p.roughness = 0.6f;
  }
  DrawParams3D floor_params;
  floor_params.albedo_color = {0.7f, 0.7f, 0.75f, 1.0f};
  floor_params.metallic = 1.0f;
  floor_params.roughness = 0.1f;
  // The near and far distances appear both in the projection and as the view's own arguments;
  // change them together.
  const RenderView3D camera(Transform3D::looking_at({0, 3, 8}, {0, 0.5, -6}, {0, 1, 0}),
                            Mat4d::perspective(60.0, double(kWidth) / kHeight, 0.1, 200.0), false, 0.1f, 200.0f);
  EnvironmentSettings env;
  env.ambient_color = {0.4f, 0.45f, 0.5f, 1.0f};
  // The only setting that differs between off and on, so the difference between two runs is the
  // cost of the reflection.
  env.ssr.enabled = ssr;
  env.ssr.max_steps = 64;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.4, 1.0, 0.3}.normalized();

  const auto frame = [&] {
    // The queue is emptied and the events dropped, so closing the window does not end a run.
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    renderer->draw_mesh_3d(Transform3D{}, static_cast<uint32_t>(floor), floor_params, UvTransform3D{}, 0);
    for (int i = 0; i < n; ++i) {
      renderer->draw_mesh_3d(transforms[static_cast<size_t>(i)], static_cast<uint32_t>(cube),
                             params[static_cast<size_t>(i)], UvTransform3D{}, 0);
    }
    renderer->end_frame();
  };
  const auto now = [] { return std::chrono::steady_clock::now(); };
  for (int i = 0; i < warmup; ++i) frame();
  // Waiting here keeps unfinished warm-up work out of the measurement; the wait after the timed
  // loop brings the GPU work of the last frames into it.
  renderer->wait_for_gpu_idle();
  const auto start = now();
  for (int i = 0; i < frames; ++i) frame();
  renderer->wait_for_gpu_idle();
  const double ms = std::chrono::duration<double, std::milli>(now() - start).count() / frames;
  const std::string stats = renderer->inspect_render_stats();
  // Looks for this exact text in the stats, so different spacing or key order would read as
  // inactive. With the reflection off it gives 0.
  const bool active = stats.find("\"ssr\":{\"enabled\":true,\"active\":true") != std::string::npos;
  std::printf("tavric ssr=%s cubes=%d frames=%d ms_per_frame=%.2f active=%d\n", ssr ? "on" : "off", n, frames, ms,
              active ? 1 : 0);
  // The renderer shuts down while its device still exists, and the device lets go of the window
  // before the window is destroyed.
  renderer->shutdown();
  renderer.reset();
  device->release_window();
  device.reset();
  SDL_DestroyWindow(window);
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "on";
  const int n = argc > 2 ? std::atoi(argv[2]) : 200;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 200;
  const int warmup = argc > 4 ? std::atoi(argv[4]) : 30;
  // atoi turns text into 0, which is refused for cubes and frames but accepted as a warm-up of no
  // frames. Requiring frames > 0 also protects the division in run.
  if ((mode != "off" && mode != "on") || n <= 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_ssr_vs_godot off|on [cubes>0] [frames>0] [warmup>=0]\n");
    return 2;
  }
  return game::run(mode == "on", n, frames, warmup);
}
