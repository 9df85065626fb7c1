// 100 anti-aliased round-joint Line2D nodes of 256 points whose points move
// every frame: the main thread's time to rebuild their meshes and record
// their draws, per frame. The LÖVE side is love/main.lua.
//
//   tavric_lines_vs_love [lines=100] [points=256] [frames=300] [warmup=30]
//   Prints: tavric lines=L points=P frames=F ms_per_frame=X
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes2d/vector_shapes_2d.h"

namespace game {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The same wave as the LÖVE side: line i, point j at frame f.
Vec2 wave_point(int i, int j, int points, int f) {
  const float x = 10.0f + 780.0f * static_cast<float>(j) / static_cast<float>(points - 1);
  const float y = 6.0f * static_cast<float>(i) + 3.0f + 20.0f * std::sin(0.05f * static_cast<float>(j + f + i));
  return {x, y};
}

int run(int lines, int points, int frames, int warmup) {
  gpu::DeviceDesc desc;
  desc.headless_width = kWidth;
  desc.headless_height = kHeight;
  std::string error;
  std::unique_ptr<gpu::Device> device = gpu::Device::create(desc, &error);
  if (!device) {
    std::fprintf(stderr, "tavric: no GPU device: %s\n", error.c_str());
    return 1;
  }
  auto renderer = std::make_unique<SDLGpuRenderer>();
  if (!renderer->initialize(device.get(), nullptr, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, RenderingConfig{})) {
    std::fprintf(stderr, "tavric: no renderer\n");
    return 1;
  }
  std::vector<std::unique_ptr<Line2D>> nodes;
  for (int i = 0; i < lines; ++i) {
    auto line = std::make_unique<Line2D>("line");
    line->width = 4.0f;
    line->joint_mode = kLineJointRound;
    line->cap_mode = kLineCapRound;
    line->antialiased = true;
    line->set_points(std::vector<Vec2>(static_cast<size_t>(points)));
    nodes.push_back(std::move(line));
  }
  double timed = 0.0;
  for (int f = 0; f < warmup + frames; ++f) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    renderer->select_canvas_layer(0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
      std::vector<Vec2>& p = nodes[static_cast<size_t>(i)]->edit_points();
      for (int j = 0; j < points; ++j) p[static_cast<size_t>(j)] = wave_point(i, j, points, f);
      nodes[static_cast<size_t>(i)]->draw_2d(*renderer);
    }
    const auto end = std::chrono::steady_clock::now();
    if (f >= warmup) timed += std::chrono::duration<double>(end - start).count();
    renderer->end_frame();
  }
  renderer->wait_for_gpu_idle();
  std::printf("tavric lines=%d points=%d frames=%d ms_per_frame=%.3f\n", lines, points, frames, timed * 1000.0 / frames);
  nodes.clear();
  renderer->shutdown();
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  auto arg = [&](int i, int def) { return argc > i ? std::atoi(argv[i]) : def; };
  return game::run(arg(1, 100), arg(2, 256), arg(3, 300), arg(4, 30));
}
