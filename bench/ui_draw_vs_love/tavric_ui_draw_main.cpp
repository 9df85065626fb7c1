// UI frames through the renderer's UI slots in a 1280x720 window, vsync off.
//
//   tavric_ui_draw_vs_love hud|stress [frames=200] [warmup=30]
//
// hud: 200 styled boxes (rounded, bordered, every fourth with a shadow),
// 100 strings of 20 glyphs, 20 rounded clips and one blurred filter group.
// stress: 1,000 rounded boxes and 250 strings of 20 glyphs, the same boxes
// and strings as love/main.lua.
//
// Prints: tavric mode=M frames=F seconds=S fps=X record_ms=R end_frame_ms=E draw_calls=D
// record_cpu_ms=RC end_frame_cpu_ms=EC
// record_ms is the recording a frame; end_frame_ms the graph with the UI
// pass encoding and the submit, waits for the GPU included (wall time,
// averaged); the _cpu_ms figures are the same spans in this thread's CPU
// time, without the waits: what the CPU target is about.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "text/font_library.h"

namespace game {
namespace {

// CPU time of this thread (not the time it waits for the GPU).
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::vector<uint8_t> read_font() {
  std::ifstream in(kFont, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  FontLibrary fonts;

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    window = SDL_CreateWindow("tavric ui", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
    if (window == nullptr) return false;
    gpu::DeviceDesc desc;
    desc.sdl_window = window;
    device = gpu::Device::create(desc);
    if (!device || !device->claim_window(window)) return false;
    for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
      if (device->window_supports_present_mode(mode) &&
          device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
        break;
      }
    }
    renderer = std::make_unique<SDLGpuRenderer>();
    // TAVRIC_UI_BENCH_SHADERS: another build's shaders, to compare builds side by side.
    const char* shaders = std::getenv("TAVRIC_UI_BENCH_SHADERS");
    if (!renderer->initialize(device.get(), window, shaders != nullptr ? shaders : TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, RenderingConfig{})) {
      return false;
    }
    renderer->set_font_library(&fonts);
    return fonts.add_face("default", 400, false, read_font(), SdfParams{48, 16}) == 0;
  }
  ~Scene() {
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (device) device->release_window();
    device.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

struct Box {
  float x, y, w, h;
  Color color;
};
struct Line {
  std::string text;
  float x, y;
};

// part (to see where the time goes): 0 all, 1 boxes only, 2 text only, 3 plain rects only (stress), 4 no
// filter group, 5 the group without its blur (hud), 6 nothing (the empty frame the UI adds to).
int run(bool hud, int frames, int warmup, int part) {
  Scene scene;
  if (!scene.open()) {
    std::fprintf(stderr, "tavric: no window, GPU device, renderer or font\n");
    return 1;
  }
  // The 32-bit LCG of love/main.lua.
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  // TAVRIC_UI_BENCH_BOXES (stress only) draws fewer boxes, for quick checks.
  const char* boxes_env = std::getenv("TAVRIC_UI_BENCH_BOXES");
  const int box_count = hud ? 200 : (boxes_env != nullptr ? std::clamp(std::atoi(boxes_env), 1, 1000) : 1000);
  const int line_count = hud ? 100 : 250;
  std::vector<Box> boxes(static_cast<size_t>(box_count));
  for (Box& b : boxes) {
    b.x = rnd() * 1200;
    b.y = rnd() * 660;
    b.w = 20 + rnd() * 60;
    b.h = 20 + rnd() * 40;
    b.color = Color{rnd(), rnd(), rnd(), 1};
  }
  std::vector<Line> lines(static_cast<size_t>(line_count));
  for (Line& l : lines) {
    for (int i = 0; i < 20; ++i) l.text += kAlphabet[static_cast<int>(rnd() * 62) % 62];
    l.x = rnd() * 1100;
    l.y = rnd() * 690;
  }
  UIBoxStyle rounded;
  rounded.radii = {8, 8, 8, 8, -1, -1, -1, -1};
  UIBoxStyle styled = rounded;
  styled.border_width = 2;
  styled.border_color = Color{1, 1, 1, 1};
  UIBoxStyle shadowed = styled;
  shadowed.shadow_count = 1;
  shadowed.shadows[0] = {2, 2, 6, 0, Color{0, 0, 0, 0.5f}, false};
  auto group = std::make_shared<Renderer::UIFilterGroup>();
  if (!(hud && part == 5)) group->effects.push_back({0, 4.0f, 0, 0, Color{}, 0});
  const UITextStyle text_style;
  const Color white{1, 1, 1, 1};
  double record_s = 0, end_s = 0, record_cpu_s = 0, end_cpu_s = 0;
  uint64_t draw_calls = 0;
  auto frame = [&](bool timed) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDLGpuRenderer& r = *scene.renderer;
    r.begin_frame([](Vec2) { return Transform2D{}; });
    r.select_canvas_layer(0);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_seconds();
    if (part == 6) {
    } else if (hud && part != 2) {
      for (int c = 0; c < 20; ++c) {
        // Each rounded clip holds ten boxes.
        r.push_clip_shape(Rect2{static_cast<float>(c % 5) * 256, static_cast<float>(c / 5) * 180, 250, 175},
                          {12, 12, 12, 12, 12, 12, 12, 12}, UITransform{});
        for (int i = c * 10; i < c * 10 + 10; ++i) {
          const Box& b = boxes[static_cast<size_t>(i)];
          r.draw_ui_box(b.x, b.y, b.w, b.h, b.color, i % 4 == 0 ? shadowed : styled, UITransform{});
        }
        r.pop_clip();
      }
      if (part != 1 && part != 4) {
        r.begin_filter_group(group);
        r.draw_ui_box(500, 300, 200, 100, Color{0.2f, 0.4f, 0.8f, 1}, styled, UITransform{});
        r.end_filter_group();
      }
    } else if (!hud && part != 2) {
      for (const Box& b : boxes) {
        if (part == 3) {
          r.draw_ui_rect(b.x, b.y, b.w, b.h, b.color);
        } else {
          r.draw_ui_box(b.x, b.y, b.w, b.h, b.color, rounded, UITransform{});
        }
      }
    }
    if (part != 1 && part != 3 && part != 6) for (const Line& l : lines) r.draw_ui_text(l.text.c_str(), l.x, l.y, 16, white, UITransform{}, text_style);
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = thread_cpu_seconds();
    r.end_frame();
    const auto t2 = std::chrono::steady_clock::now();
    const double c2 = thread_cpu_seconds();
    if (timed) {
      record_s += std::chrono::duration<double>(t1 - t0).count();
      end_s += std::chrono::duration<double>(t2 - t1).count();
      record_cpu_s += c1 - c0;
      end_cpu_s += c2 - c1;
    }
    // The UI pass's own draws: the report's draw_calls are the 2D lists'.
    draw_calls = r.ui_pass_stats().draw_calls;
  };
  for (int i = 0; i < warmup; ++i) frame(false);
  scene.renderer->wait_for_gpu_idle();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame(true);
  scene.renderer->wait_for_gpu_idle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "tavric mode=%s frames=%d seconds=%.3f fps=%.1f record_ms=%.3f end_frame_ms=%.3f draw_calls=%llu "
      "record_cpu_ms=%.3f end_frame_cpu_ms=%.3f\n",
      hud ? "hud" : "stress", frames, seconds, frames / seconds, record_s * 1000.0 / frames, end_s * 1000.0 / frames,
      static_cast<unsigned long long>(draw_calls), record_cpu_s * 1000.0 / frames, end_cpu_s * 1000.0 / frames);
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "hud";
  const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 30;
  if ((mode != "hud" && mode != "stress") || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_ui_draw_vs_love hud|stress [frames>0] [warmup>=0]\n");
    return 2;
  }
  const char* part = std::getenv("TAVRIC_UI_BENCH_PART");
  return game::run(mode == "hud", frames, warmup, part != nullptr ? std::atoi(part) : 0);
}
