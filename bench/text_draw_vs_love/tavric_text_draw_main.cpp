// 500 strings of 20 characters a frame in DejaVu Sans 16 px through
// Renderer::draw_text, in an 800x600 window with vsync off. Same strings,
// positions, frame counts and output line as love/main.lua.
//
//   tavric_text_draw_vs_love [strings=500] [frames=200] [warmup=30]
//
// Prints:
//   tavric strings=N frames=F seconds=S fps=X draw_calls=D uniform_bytes=U
//   tavric cold_glyphs=G ms_per_glyph=M pages=P
// The second line bakes G code points never drawn before on a fresh library
// attached to the renderer (distance field, packing and the page upload).
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

struct Line {
  std::string text;
  float x, y;
};

// A file that cannot be opened gives an empty vector and no error here; open() relies on the
// result of add_face.
std::vector<uint8_t> read_font() {
  std::ifstream in(kFont, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// fonts is a plain member, destroyed after the destructor's body has run, so the library outlives
// the renderer that points to it.
struct Scene {
  SDL_Window* window = nullptr;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  FontLibrary fonts;

  bool open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
      return false;
    }
    window = SDL_CreateWindow("tavric text", 0, 0, kWidth, kHeight, SDL_WINDOW_VULKAN);
    if (window == nullptr) return false;
    gpu::DeviceDesc desc;
    desc.sdl_window = window;
    device = gpu::Device::create(desc);
    if (!device || !device->claim_window(window)) return false;
    // Takes the first mode that the window supports and the device accepts. If neither works, the
    // loop just ends and the run goes on in the mode already set, where vsync may limit the fps.
    for (gpu::PresentMode mode : {gpu::PresentMode::Immediate, gpu::PresentMode::Mailbox}) {
      if (device->window_supports_present_mode(mode) &&
          device->set_swapchain_parameters(gpu::SwapchainComposition::SDR, mode)) {
        break;
      }
    }
    renderer = std::make_unique<SDLGpuRenderer>();
    if (!renderer->initialize(device.get(), window, TAVRIC_ENGINE_SHADERS, Vec2{kWidth, kHeight}, RenderingConfig{})) {
      return false;
    }
    renderer->set_font_library(&fonts);
    // The face must come back as index 0, the first in this library; any other result counts as a
    // failed open.
    return fonts.add_face("default", 400, false, read_font(), SdfParams{48, 16}) == 0;
  }
  // Tears down in reverse order of creation: renderer, the device's hold on the window, device,
  // window. The null checks cover an open() that stopped halfway.
  ~Scene() {
    if (renderer) renderer->shutdown();
    renderer.reset();
    if (device) device->release_window();
    device.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
};

int run(int n, int frames, int warmup) {
  Scene scene;
  if (!scene.open()) {
    std::fprintf(stderr, "tavric: no window, GPU device, renderer or font\n");
    return 1;
  }
  // The 32-bit LCG of love/main.lua.
  uint32_t seed = 12345;
  auto rnd = [&] {
    // Unsigned arithmetic wraps modulo 2^32, which the generator depends on. The next line drops
    // the low 8 bits and divides the other 24 by 2^24, so the result is exact in a float and at
    // most 16777215 / 16777216, below 1.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<Line> lines(static_cast<size_t>(n));
  for (Line& l : lines) {
    // Each line takes 22 values in a fixed order: 20 characters, then x, then y. Changing that
    // order or count changes every later line. The % 62 keeps the index inside the 62-character
    // alphabet whatever the rounding.
    for (int i = 0; i < 20; ++i) l.text += kAlphabet[static_cast<int>(rnd() * 62) % 62];
    l.x = rnd() * 620;
    l.y = rnd() * 580;
  }
  const Color white{1, 1, 1, 1};
  const UITextStyle style;
  uint64_t draw_calls = 0, uniform_bytes = 0;
  auto frame = [&] {
    SDL_Event e;
    // Events are drained and dropped so the queue cannot fill up; closing the window does not end
    // the run.
    while (SDL_PollEvent(&e)) {
    }
    // The device's byte counter runs on across frames, so the frame's share is a difference. Both
    // figures are overwritten each frame, and the printed ones belong to the last.
    const uint64_t before = scene.device->stats().uniform_bytes;
    scene.renderer->begin_frame([](Vec2) { return Transform2D{}; });
    scene.renderer->select_canvas_layer(0);
    for (const Line& l : lines) scene.renderer->draw_text(Transform2D{}, l.text.c_str(), l.x, l.y, 16, white, style);
    scene.renderer->end_frame();
    draw_calls = scene.renderer->frame_stats().draw_calls;
    uniform_bytes = scene.device->stats().uniform_bytes - before;
  };
  for (int i = 0; i < warmup; ++i) frame();
  // Waiting here keeps the GPU work of the warm-up out of the measured time; the wait after the
  // loop brings the GPU work of the measured frames into it.
  scene.renderer->wait_for_gpu_idle();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  scene.renderer->wait_for_gpu_idle();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("tavric strings=%d frames=%d seconds=%.3f fps=%.1f draw_calls=%llu uniform_bytes=%llu\n", n, frames,
              seconds, frames / seconds, static_cast<unsigned long long>(draw_calls),
              static_cast<unsigned long long>(uniform_bytes));

  // Cold glyphs: a fresh library on the same renderer, 500 code points of
  // Latin, Greek and Cyrillic, each baked, packed and uploaded once.
  FontLibrary cold;
  scene.renderer->set_font_library(&cold);
  cold.add_face("default", 400, false, read_font(), SdfParams{48, 16});
  std::vector<uint32_t> cps;
  // Stops at 500 code points or at U+0500, whichever comes first, so the printed count is the
  // list's real size. Glyph 0 is the font's missing glyph and is left out.
  for (uint32_t cp = 0x21; cps.size() < 500 && cp < 0x500; ++cp) {
    if (cold.faces[0].font.find_glyph(cp) > 0) cps.push_back(cp);
  }
  const auto t0 = std::chrono::steady_clock::now();
  // Only the baking matters, so the glyph is discarded. No code point repeats, so each call is the
  // first request for its glyph.
  for (uint32_t cp : cps) (void)cold.glyph(0, cp);
  scene.renderer->wait_for_gpu_idle();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::printf("tavric cold_glyphs=%zu ms_per_glyph=%.3f pages=%zu\n", cps.size(), ms / static_cast<double>(cps.size()),
              cold.pages.size());
  // cold is destroyed before scene when run() returns, so the renderer must stop pointing to it
  // before ~Scene shuts the renderer down.
  scene.renderer->set_font_library(&scene.fonts);
  return 0;
}

}  // namespace
}  // namespace game

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 500;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 200;
  const int warmup = argc > 3 ? std::atoi(argv[3]) : 30;
  // atoi turns text that is not a number into 0, which is refused for strings and frames but
  // accepted as a warm-up of 0. Exit code 2 means bad arguments, 1 a failed setup.
  if (n <= 0 || frames <= 0 || warmup < 0) {
    std::fprintf(stderr, "usage: tavric_text_draw_vs_love [strings>0] [frames>0] [warmup>=0]\n");
    return 2;
  }
  return game::run(n, frames, warmup);
}
