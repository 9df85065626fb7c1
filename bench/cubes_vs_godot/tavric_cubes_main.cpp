// N textured cubes (4 textures, every tenth blended) in a grid under a sun,
// in an 800x600 window through SDLGpuRenderer with vsync off. Same layout,
// camera and output line as godot/main.gd, so run.sh can put the two side
// by side.
//
//   tavric_cubes_vs_godot [cubes=10000] [frames=200] [warmup=30]
//
// Prints: tavric cubes=N frames=F ms_per_frame=M submit_ms=S record_ms=R
// draw_calls=D first_frame_waits=W first_frame_wait_ms=T
// (submit_ms: CPU time of the draw submissions a frame; record_ms: CPU time
// of end_frame, where the passes are recorded and submitted).
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "core/math/transform3d.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

// Draws a fixed scene of cubes repeatedly and prints average times per frame. main checks the
// arguments, and run opens the window, device and renderer, uploads the textures and the mesh, and
// lays out the grid. One lambda draws a frame; it runs first for the warm-up and then for the
// measured frames, with the GPU drained before and after the measured part. Clock readings inside
// the lambda split CPU time into submitting draws and ending the frame.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Builds a 16 x 16 checkerboard of the given colour and dark grey, and uploads it through a
// transfer buffer and a copy pass of its own. The texture keeps a pointer to the device, so the
// device must outlive it.
std::unique_ptr<Texture> checker(gpu::Device& device, uint8_t r, uint8_t g, uint8_t b) {
  constexpr uint32_t kSize = 16;
  auto texture = std::make_unique<Texture>();
  gpu::TextureCreateInfo info;
  info.format = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
  info.width = info.height = kSize;
  texture->device = &device;
  texture->texture = device.create_texture(info);
  texture->width = texture->height = kSize;
  std::vector<uint8_t> texels(kSize * kSize * 4);
  for (uint32_t i = 0; i < kSize * kSize; ++i) {
    // Cells are 4 texels wide. Texel 20 sits at x = 4, y = 1, so the cell sum is 1 + 0, which is
    // odd, and it becomes grey.
    const bool on = ((i % kSize) / 4 + (i / kSize) / 4) % 2 == 0;
    texels[i * 4 + 0] = on ? r : 40;
    texels[i * 4 + 1] = on ? g : 40;
    texels[i * 4 + 2] = on ? b : 40;
    texels[i * 4 + 3] = 255;
  }
  gpu::TransferBuffer tb =
      device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, static_cast<uint32_t>(texels.size())});
  std::memcpy(device.map_transfer_buffer(tb, false), texels.data(), texels.size());
  device.unmap_transfer_buffer(tb);
  gpu::CommandBuffer* cb = device.acquire_command_buffer();
  gpu::CopyPass* cp = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = texture->texture;
  region.w = region.h = kSize;
  gpu::upload_to_texture(cp, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(cp);
  device.submit(cb);
  device.release_transfer_buffer(tb);
  return texture;
}

// A unit cube, faces clockwise seen from outside.
int make_cube(SDLGpuRenderer& r) {
  std::vector<MeshVertex3D> v;
  std::vector<uint32_t> idx;
  // Each row holds a face's outward normal, then its right axis, then its up axis. Right cross up
  // must equal the normal, or the face's winding flips.
  const double faces[6][9] = {{0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0},
                              {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, -1},  {0, -1, 0, 1, 0, 0, 0, 0, 1}};
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const auto& f : faces) {
    // Faces share no vertices, because normals and texture coordinates differ at the corners. That
    // gives 24 vertices and 36 indices, and the third face starts at vertex 8.
    const uint32_t base = static_cast<uint32_t>(v.size());
    for (int i = 0; i < 4; ++i) {
      MeshVertex3D m;
      for (int k = 0; k < 3; ++k) {
        // Half of normal plus signed axes: the first corner of the first face lands at (-0.5,
        // -0.5, 0.5).
        m.position[k] = static_cast<float>(0.5 * (f[k] + f[3 + k] * corners[i][0] + f[6 + k] * corners[i][1]));
        m.normal[k] = static_cast<float>(f[k]);
      }
      m.uv[0] = uvs[i][0];
      m.uv[1] = uvs[i][1];
      v.push_back(m);
    }
    // Two triangles, 0-1-2 and 0-2-3, follow the corner order and so keep its clockwise winding.
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
  }
  return r.create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

int run(int n, int frames, int warmup) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("tavric cubes", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
  if (window == nullptr) return 1;
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device || !device->claim_window(window)) return 1;
  // Immediate is preferred and Mailbox is the fallback; the first one accepted ends the loop. If
  // neither is, the swapchain keeps its mode and the frame time may include waiting for the
  // display.
  for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
    if (device->window_supports_present_mode(mode) &&
        device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
      break;
    }
  }
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, RenderingConfig{})) {
    return 1;
  }
  std::vector<std::unique_ptr<Texture>> textures;
  textures.push_back(checker(*device, 230, 80, 60));
  textures.push_back(checker(*device, 80, 200, 90));
  textures.push_back(checker(*device, 70, 110, 230));
  textures.push_back(checker(*device, 230, 210, 70));
  const int cube = make_cube(*renderer);

  // The grid and camera of godot/main.gd.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const double spacing = 1.5, extent = side * spacing;
  std::vector<Transform3D> transforms(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The remainder picks the column and the quotient the row. With 10000 cubes, cube 0 sits at
    // (-75, 0, -75) and cube 101 at (-73.5, 0, -73.5).
    transforms[static_cast<size_t>(i)].origin = {(i % side) * spacing - extent / 2, 0.0, (i / side) * spacing - extent / 2};
  }
  // Eye and far plane scale with the extent, so the grid keeps its framing for other counts. For
  // 10000 cubes the eye is at (0, 90, 112.5) and the far plane at 600. The near and far values are
  // passed twice and must agree with the projection.
  const RenderView3D camera(Transform3D::looking_at({0, extent * 0.6, extent * 0.75}, {0, 0, 0}, {0, 1, 0}),
                            Mat4d::perspective(60.0, double(kWidth) / kHeight, 0.1, extent * 4), false, 0.1f,
                            static_cast<float>(extent * 4));
  EnvironmentSettings env;
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = Vec3d{0.4, 1.0, 0.3}.normalized();

  double submit_ms = 0, record_ms = 0;
  uint64_t first_waits = 0;
  double first_wait_ms = 0;
  int frame_index = 0;
  const auto frame = [&] {
    SDL_Event e;
    // Events are drained and ignored, so the queue does not fill up over the run.
    while (SDL_PollEvent(&e)) {
    }
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    const auto t0 = std::chrono::steady_clock::now();
    renderer->draw_scene_3d(camera, env, lights);
    for (int i = 0; i < n; ++i) {
      DrawParams3D p;
      p.albedo_texture = textures[static_cast<size_t>(i % 4)].get();
      // Cubes 9, 19, 29 and so on, 1000 of 10000, get half alpha and the blended class.
      if (i % 10 == 9) {
        p.alpha_class = 2;
        p.albedo_color.a = 0.5f;
      }
      renderer->draw_mesh_3d(transforms[static_cast<size_t>(i)], static_cast<uint32_t>(cube), p, UvTransform3D{}, 0);
    }
    const auto t1 = std::chrono::steady_clock::now();
    renderer->end_frame();
    const auto t2 = std::chrono::steady_clock::now();
    // Frame 0 is kept apart because it is the first to need the pipelines. It is normally a
    // warm-up frame, so its waits are printed on their own and stay out of the averages.
    if (frame_index == 0) {
      const PipelineWaits w = renderer->pipeline_waits_this_frame();
      first_waits = w.count;
      first_wait_ms = w.ms;
    }
    // Only frames after the warm-up are summed, so dividing by the frame count below gives a true
    // average.
    if (frame_index >= warmup) {
      submit_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
      record_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    ++frame_index;
  };
  for (int i = 0; i < warmup; ++i) frame();
  // Draining the GPU here keeps warm-up work out of the measured time. The second wait, before the
  // clock is read, makes the measured frames' GPU work count in full.
  renderer->wait_for_gpu_idle();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  renderer->wait_for_gpu_idle();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The times are averages over the measured frames, whereas draw_calls is read from the renderer
  // once, after the last frame.
  std::printf("tavric cubes=%d frames=%d ms_per_frame=%.2f submit_ms=%.2f record_ms=%.2f draw_calls=%llu "
              "first_frame_waits=%llu first_frame_wait_ms=%.1f\n",
              n, frames, ms / frames, submit_ms / frames, record_ms / frames,
              static_cast<unsigned long long>(renderer->frame_stats().draw_calls),
              static_cast<unsigned long long>(first_waits), first_wait_ms);
  // The last frame's render statistics (passes, draws, effects) on request, for a profile.
  if (std::getenv("TAVRIC_BENCH_RENDER_STATS")) std::fprintf(stderr, "%s\n", renderer->inspect_render_stats().c_str());
  // Teardown runs in reverse order of dependence: textures and renderer use the device, and the
  // device has claimed the window, so the window goes last.
  textures.clear();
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
  // Arguments left out take the defaults. atoi yields 0 for text that is not a number, so such a
  // cube or frame count is rejected below, while such a warm-up count means no warm-up.
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 30;
  if (n <= 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_cubes_vs_godot [cubes>0] [frames>0] [warmup>=0]\n");
    return 2;
  }
  // The exit code is 2 for bad arguments, 1 when the window, device or renderer cannot be set up,
  // and 0 after a full run.
  return game::run(n, frames, warmup);
}
