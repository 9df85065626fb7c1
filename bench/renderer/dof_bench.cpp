// The cost of the depth of field at 1280x720 on the headless device: a frame
// with a stand-in 3D view and no depth of field, the same with one extra
// full-screen passthrough pass (a postprocess Material of
// "quad_passthrough.frag") as the yardstick, and the same with a depth-mode
// depth of field (repeat 1) blurring the far half. Target: (dof - plain) <=
// 3 x (passthrough - plain). Milliseconds per frame, GPU included.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "post_bench_common.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {
namespace {

using post_bench::headless_device;
using post_bench::process_cpu_ms;
using post_bench::shader_dir;

enum Variant : int64_t { kPlain = 0, kPassthrough = 1, kDof = 2 };
constexpr uint32_t kW = 1280, kH = 720;

gpu::Texture upload(gpu::Device& device, gpu::TextureFormat format, gpu::TextureUsageFlags usage, const void* bytes,
                    uint32_t size) {
  gpu::TextureCreateInfo info;
  info.format = format;
  info.usage = usage;
  info.width = kW;
  info.height = kH;
  gpu::Texture t = device.create_texture(info);
  gpu::TransferBuffer tb = device.create_transfer_buffer({gpu::TransferBufferUsage::Upload, size});
  std::memcpy(device.map_transfer_buffer(tb, false), bytes, size);
  device.unmap_transfer_buffer(tb);
  gpu::CommandBuffer* cb = device.acquire_command_buffer();
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::TextureRegion region;
  region.texture = t;
  region.w = kW;
  region.h = kH;
  gpu::upload_to_texture(copy, {tb, 0, 0, 0}, region, false);
  gpu::end_copy_pass(copy);
  gpu::Fence fence = device.submit_and_acquire_fence(cb);
  device.wait_for_fences(true, &fence, 1);
  device.release_fence(fence);
  device.release_transfer_buffer(tb);
  return t;
}

void BM_DofFrame(benchmark::State& state) {
  std::unique_ptr<gpu::Device> device = headless_device(state, kW, kH);
  if (!device) return;
  SDLGpuRenderer renderer;
  if (!renderer.initialize(device.get(), nullptr, shader_dir(), Vec2{kW, kH}, RenderingConfig{})) {
    state.SkipWithError("renderer did not start");
    return;
  }
  // The synthetic 3D view: 8-pixel checks; the top half 2 units away, the
  // bottom half 100 (near 0.05, far 200).
  std::vector<uint8_t> grid(kW * kH * 4);
  std::vector<float> depth(kW * kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = &grid[(y * kW + x) * 4];
      p[0] = p[1] = p[2] = ((x / 8 + y / 8) % 2) ? 230 : 20;
      p[3] = 255;
      const float z = y < kH / 2 ? 2.0f : 100.0f;
      depth[y * kW + x] = 200.0f * (z - 0.05f) / (z * (200.0f - 0.05f));
    }
  }
  DofFrameView view;
  view.scene_color = upload(*device, renderer.stages()[RenderStage::Scene].format,
                            gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget, grid.data(),
                            static_cast<uint32_t>(grid.size()));
  view.scene_depth = upload(*device, gpu::TextureFormat::R32_FLOAT, gpu::TextureUsage::Sampler, depth.data(),
                            static_cast<uint32_t>(depth.size() * 4));
  view.has_3d = true;
  view.target_width = kW;
  view.target_height = kH;
  view.viewport = {0, 0, static_cast<float>(kW), static_cast<float>(kH)};
  renderer.set_3d_view_stand_in(view);

  const Variant v = static_cast<Variant>(state.range(0));
  PostSettings post;
  if (v == kDof) {
    post.dof.declared = post.dof.enabled = post.dof.has_mode = post.dof.far_enabled = true;
    post.dof.mode = DofMode::depth;
    post.dof.blur = 6.4f;
  }
  renderer.set_post_settings(post);
  Material passthrough;
  passthrough.shader = "quad_passthrough.frag";
  passthrough.params = {1, 1, 1, 1};
  if (v == kPassthrough) renderer.set_postprocess_material(&passthrough);
  uint64_t frames = 0, passes = 0;
  const double cpu_start = process_cpu_ms();
  for (auto _ : state) {
    renderer.set_frame_index(frames);
    renderer.begin_frame([](Vec2) { return Transform2D{}; });
    renderer.end_frame();
    renderer.wait_for_gpu_idle();
    ++frames;
    passes += renderer.frame_stats().passes.size();
  }
  // The statistics report says whether the depth of field ran.
  if (v == kDof && !nlohmann::json::parse(renderer.inspect_render_stats())["dof"].value("active", false)) {
    state.SkipWithError("no depth of field");
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["cpu_ms_per_frame"] = frames ? (process_cpu_ms() - cpu_start) / static_cast<double>(frames) : 0.0;
  state.counters["passes_per_frame"] = frames ? static_cast<double>(passes) / frames : 0.0;
  renderer.set_3d_view_stand_in(std::nullopt);
  device->release_texture(view.scene_color);
  device->release_texture(view.scene_depth);
  renderer.shutdown();
}
BENCHMARK(BM_DofFrame)
    ->ArgName("variant_plain0_passthrough1_dof2")
    ->Arg(kPlain)
    ->Arg(kPassthrough)
    ->Arg(kDof)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace game
