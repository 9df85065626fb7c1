// Screenshots of the scene and of the window, compared with the frame read
// back from the swapchain; their refusals; the temporary-file rule; and
// read_pixel on a motion target.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"
#include "testkit/x11_video.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Draws small known frames, saves them with save_screenshot and compares the decoded PNG with the
// pixels read back from the presented image. In the fixture, init() builds the renderer and asks
// for readback, frame() draws and leaves the presented bytes in `swapchain`, and
// expect_png_equals_frame() holds a file against them, so they are called in that order. Refusals
// are checked by the return value, the reported size and the captured log. read_pixel is tested on
// a target cleared by hand. The last test stands outside the fixture because its device is made
// for a real window.
class ScreenshotTest : public ::testing::Test {
 protected:
  // The variable is cleared before the device exists, so a value inherited from the shell cannot
  // reach these tests. A skip in here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES");
    gpu::DeviceDesc desc;
    desc.headless_width = 48;
    desc.headless_height = 32;
    std::string error;
    device = gpu::Device::create(desc, &error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // The renderer is null when SetUp skipped or the test never called init(). It goes before the
    // device, whose raw pointer it was given.
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
  }
  // An ASSERT in a helper returns only from the helper: the test body goes on after a failed
  // init() or frame(), with the failure recorded.
  void init(RenderingConfig config = {}) {
    renderer = std::make_unique<SDLGpuRenderer>();
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", Vec2{48, 32}, config));
    renderer->set_stretch(RendererStretch{});
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // frame() reads back what it has drawn, so the request is made before the first frame.
    renderer->request_frame_readback(true);
  }
  // A known frame: four coloured quads on black (`second`: the top left one
  // half as wide); `swapchain` receives the presented image as R, G, B, A
  // bytes.
  void frame(bool second = false) {
    // With an identity view and a design size equal to the 48 x 32 image, rect numbers are pixels:
    // a 24 x 16 quad covers one quarter.
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    const Transform2D at;
    // In the second picture, columns 12 to 23 of the top 16 rows stay black instead of red. That
    // difference lets a test tell a stale image from a current one.
    renderer->draw_quad(at, Rect2{0, 0, second ? 12.0f : 24.0f, 16}, Color{1, 0, 0, 1}, nullptr);
    renderer->draw_quad(at, Rect2{24, 0, 24, 16}, Color{0, 1, 0, 1}, nullptr);
    renderer->draw_quad(at, Rect2{0, 16, 24, 16}, Color{0, 0, 1, 1}, nullptr);
    // Blue 0.5 is the one channel value here that is neither 0 nor 1. The sRGB curve leaves 0 and
    // 1 as they are, so only a middle value shows a conversion that was left out or done twice.
    renderer->draw_quad(at, Rect2{30, 20, 10, 6}, Color{1, 1, 0.5f, 1}, nullptr);
    renderer->end_frame();
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat format{};
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, 48u);
    ASSERT_EQ(h, 32u);
    // The readback comes in the swapchain's own format, while the PNG is decoded to R, G, B, A.
    // Without the swap, red and blue would differ in each comparison.
    swapchain = to_rgba(pixels, format == gpu::TextureFormat::B8G8R8A8_UNORM ||
                                    format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB);
  }
  static std::vector<uint8_t> to_rgba(const std::vector<uint8_t>& in, bool bgra) {
    std::vector<uint8_t> out(in);
    if (bgra) {
      // Swaps bytes 0 and 2 of each pixel: red stored as 0, 0, 255, 255 becomes 255, 0, 0, 255.
      // Writing the bound as i + 3 avoids the wrap-around that size() - 3 would have on an empty
      // vector.
      for (size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
    }
    return out;
  }
  // The PNG's pixels as R, G, B, A bytes.
  static std::vector<uint8_t> png_pixels(const std::string& path, int& w, int& h) {
    // On failure the result is empty and w and h keep the caller's values. expect_png_equals_frame
    // starts them at 0, so its size check then fails before a pixel is touched.
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return {};
    // SDL names this format by the packed 32-bit value; on a little-endian machine the bytes in
    // memory are R, G, B, A.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    // Freed before the null check, so the failing path does not leak it.
    SDL_FreeSurface(loaded);
    if (rgba == nullptr) return {};
    w = rgba->w;
    h = rgba->h;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      // Copied row by row because a surface's pitch may be larger than w * 4; the output has no
      // padding, 192 bytes a row at 48 pixels.
      std::memcpy(&out[static_cast<size_t>(y) * w * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                  static_cast<size_t>(w) * 4);
    }
    SDL_FreeSurface(rgba);
    return out;
  }
  void expect_png_equals_frame(const std::string& path) {
    int w = 0, h = 0;
    const std::vector<uint8_t> png = png_pixels(path, w, h);
    // Size first, and fatal: the checks at the end index into png, which is empty when the file
    // could not be loaded.
    ASSERT_EQ(w, 48) << path;
    ASSERT_EQ(h, 32) << path;
    EXPECT_EQ(png, swapchain) << path;
    // The frame is not blank: the red quad is at the top left.
    EXPECT_GT(png[0], 200);
    EXPECT_LT(png[1], 30);
  }

  testkit::TempDir dir;
  testkit::LogCapture log;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  // Holds the latest frame only; a test that needs an earlier one copies it before calling frame()
  // again.
  std::vector<uint8_t> swapchain;
};

TEST_F(ScreenshotTest, TheSceneScreenshotEqualsTheFrameAndMakesItsFolders) {
  init();
  frame();
  const std::string path = dir.path().string() + "/two/deep/scene.png";
  // 7 is neither the real size nor the 0 of a refusal, so the values checked below must have been
  // written by the call.
  uint32_t w = 7, h = 7;
  ASSERT_TRUE(renderer->save_screenshot(path, w, h, CaptureTarget::Scene)) << testing::PrintToString(log.messages());
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 32u);
  expect_png_equals_frame(path);
  // No side file may remain beside a finished screenshot.
  EXPECT_FALSE(fs::exists(path + ".partial"));
  // Again after another picture: the pooled target is reused and drawn
  // again, the file replaced.
  frame(true);
  ASSERT_TRUE(renderer->save_screenshot(path, w, h, CaptureTarget::Scene));
  expect_png_equals_frame(path);
}

// A plain 2D frame (identity output transform, nothing asked for before it)
// keeps its scene in the scene target: a Scene screenshot taken only
// afterwards answers at once, with that frame's pixels and not an earlier
// frame's.
TEST_F(ScreenshotTest, ASceneScreenshotAfterAPlainFrameHoldsThatFramesPixels) {
  init();
  frame();
  const std::vector<uint8_t> first = swapchain;
  frame(true);
  // Without this check the test would prove nothing: if both frames looked alike, a screenshot of
  // the first would pass as the second.
  ASSERT_NE(swapchain, first) << "the two frames differ";
  const std::string path = dir.path().string() + "/late.png";
  uint32_t w = 7, h = 7;
  ASSERT_TRUE(renderer->save_screenshot(path, w, h, CaptureTarget::Scene)) << testing::PrintToString(log.messages());
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 32u);
  expect_png_equals_frame(path);
  // A screenshot that succeeds logs no message with this prefix.
  EXPECT_EQ(log.count("save_screenshot:"), 0) << testing::PrintToString(log.messages());
}

TEST_F(ScreenshotTest, TheWindowScreenshotIsTheCompositedFrame) {
  init();
  uint32_t w = 7, h = 7;
  const std::string path = dir.path().string() + "/window.png";
  // Capture starts switched off. The test then goes through its states in order: off, on but
  // without a frame, captured, and off again.
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::Window));
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  // The escaped bytes are an em dash in UTF-8; the log text is matched with it.
  EXPECT_EQ(log.count("save_screenshot: CaptureTarget::Window requires window capture to be enabled "
                      "(set_window_capture_enabled) \xE2\x80\x94 it is auto-enabled under agent-attach"),
            1);
  renderer->set_window_capture_enabled(true);
  // Switching capture on does not fetch a picture that was already drawn; a frame has to follow,
  // and until then the reason given is a different one.
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::Window));
  EXPECT_EQ(log.count("save_screenshot: window capture not ready \xE2\x80\x94 no composited frame yet (window "
                      "minimized, or called before first draw)"),
            1);
  frame();
  EXPECT_TRUE(renderer->capture_complete());
  // The output chain ends in the capture target; window_blit presents it.
  bool blit = false;
  for (const RGPass& p : renderer->render_graph().passes()) blit = blit || std::string(p.name) == "window_blit";
  EXPECT_TRUE(blit);
  ASSERT_TRUE(renderer->save_screenshot(path, w, h, CaptureTarget::Window)) << testing::PrintToString(log.messages());
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 32u);
  expect_png_equals_frame(path);
  // Turning capture off forgets the capture.
  renderer->set_window_capture_enabled(false);
  EXPECT_FALSE(renderer->capture_complete());
  // The file saved before is still on disk, but the capture behind it is gone, so the call is
  // refused again.
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::Window));
  frame();
  // The extra pass exists only while capture is on: the next frame's graph does not contain it.
  for (const RGPass& p : renderer->render_graph().passes()) EXPECT_NE(std::string(p.name), "window_blit");
}

TEST_F(ScreenshotTest, Refusals) {
  init();
  uint32_t w = 7, h = 7;
  const std::string path = dir.path().string() + "/x.png";
  // Before any frame there is no scene image.
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::Scene));
  EXPECT_EQ(log.count("save_screenshot: capture target not ready"), 1);
  renderer->begin_frame([](Vec2) { return Transform2D{}; });
  // The refusal above may already have zeroed both, so they are set again to show that this call
  // writes the zeros itself.
  w = h = 7;
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::Scene));
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(log.count("save_screenshot: cannot run during an active frame"), 1);
  renderer->end_frame();
  // Asked after end_frame(), so the active frame is no longer the reason. The default config has
  // HDR output off, and the message names that setting.
  EXPECT_FALSE(renderer->save_screenshot(path, w, h, CaptureTarget::DisplayFloat));
  EXPECT_EQ(log.count("save_screenshot: display-float needs an HDR output (inspect-render-stats hdr_output.active "
                      "is false: rendering.hdr_output is off)"),
            1);
  // None of the refusals above created the file.
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ScreenshotTest, DisplayFloatNamesWhyHdrOutputIsOff) {
  RenderingConfig config;
  config.hdr = true;
  // HDR output is asked for this time, so the message cannot blame the setting and must give the
  // renderer's own reason.
  config.hdr_output = 1;
  init(config);
  ASSERT_FALSE(renderer->hdr_output().active);
  // An empty reason would make the expected text end in "is false: )" and the test would accept a
  // message that explains nothing.
  ASSERT_FALSE(renderer->hdr_output().reason.empty());
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(renderer->save_screenshot(dir.path().string() + "/d.raw", w, h, CaptureTarget::DisplayFloat));
  EXPECT_EQ(log.count("save_screenshot: display-float needs an HDR output (inspect-render-stats hdr_output.active "
                      "is false: " +
                      renderer->hdr_output().reason + ")"),
            1);
}

TEST_F(ScreenshotTest, AFailedWriteKeepsTheOlderScreenshotWhole) {
  init();
  frame();
  const std::string path = dir.path().string() + "/keep.png";
  dir.write("keep.png", "the older screenshot");
  // Files may grow to 64 bytes only, as on a full disk: the PNG's write
  // fails part way (EFBIG; the signal it raises is ignored meanwhile).
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges. 64 bytes cannot hold the image: a PNG's signature, header chunk, end
  // chunk and data chunk framing alone take 8 + 25 + 12 + 12 = 57.
  small.rlim_cur = 64;
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  uint32_t w = 0, h = 0;
  // The result is only stored here and checked after the limit and the handler are restored. Both
  // apply to the whole process, so test output written to a file could hit the limit as well.
  const bool saved = renderer->save_screenshot(path, w, h, CaptureTarget::Scene);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  // "File too large" is the system's text for EFBIG, so the log passes on the cause of the failed
  // write.
  EXPECT_EQ(log.count("save_screenshot: could not write " + path + ": File too large (write temp)"), 1)
      << testing::PrintToString(log.messages());
  EXPECT_EQ(testkit::read_file(path), "the older screenshot");
  EXPECT_EQ(w, 0u);
  std::vector<std::string> names;
  // The whole folder is listed instead of probing one name, so a leftover is found whatever it is
  // called.
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"keep.png"}) << "no temporary file is left";
}

TEST_F(ScreenshotTest, ReadPixelReadsTheMotionTarget) {
  init();
  // No channel of the target is -1, so a refused call that wrote to the array would show.
  std::array<float, 4> rgba{-1, -1, -1, -1};
  std::string error;
  EXPECT_FALSE(renderer->read_pixel(0, 0, rgba, error));
  EXPECT_EQ(error, "no motion target was drawn (TAA off, and no MSAA with a depth-mode depth of field)");
  EXPECT_EQ(rgba, (std::array<float, 4>{-1, -1, -1, -1})) << "written only on success";

  // A 1280 x 720 motion target cleared to values halves hold exactly.
  gpu::TextureCreateInfo info;
  // Half floats keep the sign and values above 1, which the clear colour below relies on. The 1280
  // x 720 size differs from the 48 x 32 frame, so the corner read further down works only if
  // bounds come from the motion target.
  info.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  info.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ColorTarget;
  info.width = 1280;
  info.height = 720;
  gpu::Texture motion = device->create_texture(info);
  ASSERT_TRUE(motion) << device->error();
  gpu::CommandBuffer* cb = device->acquire_command_buffer();
  gpu::ColorTargetInfo target;
  target.texture = motion;
  target.load_op = gpu::LoadOp::Clear;
  target.store_op = gpu::StoreOp::Store;
  target.clear_color = {0.25f, -0.5f, 1.0f, 2.0f};
  // The pass draws nothing: its load op does the clearing and its store op keeps the result.
  gpu::end_render_pass(gpu::begin_render_pass(cb, &target, 1, nullptr));
  gpu::Fence fence = device->submit_and_acquire_fence(cb);
  ASSERT_TRUE(fence);
  // The clear must have finished on the GPU before the pixel is read; the fence is released only
  // after the wait.
  device->wait_for_fences(true, &fence, 1);
  device->release_fence(fence);
  renderer->set_motion_target(motion, 1280, 720);

  // The last valid pixel, as indices run from 0 to 1279 and 0 to 719.
  ASSERT_TRUE(renderer->read_pixel(1279, 719, rgba, error)) << error;
  EXPECT_EQ(rgba, (std::array<float, 4>{0.25f, -0.5f, 1.0f, 2.0f}));
  struct Outside {
    int x, y;
    const char* error;
  };
  // Each row crosses one edge: below zero in x and in y, then exactly the width and exactly the
  // height.
  const Outside outside[] = {{-1, 0, "(-1, 0) is outside the 1280x720 scene RT"},
                             {0, -3, "(0, -3) is outside the 1280x720 scene RT"},
                             {1280, 0, "(1280, 0) is outside the 1280x720 scene RT"},
                             {0, 720, "(0, 720) is outside the 1280x720 scene RT"}};
  for (const Outside& o : outside) {
    EXPECT_FALSE(renderer->read_pixel(o.x, o.y, rgba, error));
    EXPECT_EQ(error, o.error);
  }
  // The renderer lets go of the texture before the test, which created it, releases it.
  renderer->set_motion_target({}, 0, 0);
  device->release_texture(motion);
}

// Through a real X11 swapchain (Xvfb in the test run): both screenshots
// equal the presented frame.
TEST(ScreenshotWindow, SceneAndWindowScreenshotsEqualThePresentedFrame) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no DISPLAY";
  if (!testkit::init_x11_video()) GTEST_SKIP() << "no X11 video: " << SDL_GetError();
  // Declared before the window and the device, so it is destroyed after the later locals, on the
  // early returns too.
  const testkit::VideoQuitAtEnd quit_video;
  SDL_Window* window = SDL_CreateWindow("screenshot test", 0, 0, 64, 40, SDL_WINDOW_VULKAN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  gpu::DeviceDesc desc;
  desc.sdl_window = window;
  auto device = gpu::Device::create(desc);
  if (!device) {
    // The window is a raw pointer, so this early return has to destroy it by hand.
    SDL_DestroyWindow(window);
    GTEST_SKIP() << "no Vulkan device";
  }
  ASSERT_TRUE(device->claim_window(window));
  testkit::TempDir dir;
  testkit::LogCapture log;
  {
    // The inner block ends the renderer's life before the device is reset below.
    SDLGpuRenderer renderer;
    ASSERT_TRUE(renderer.initialize(device.get(), window, TAVRIC_BINARY_DIR "/shaders/", Vec2{64, 40}, {}));
    renderer.set_clear_color(Color{0, 0, 0, 1});
    renderer.request_frame_readback(true);
    renderer.set_window_capture_enabled(true);
    uint32_t dw = 0, dh = 0;
    // A window may be resized or not yet mapped for its first frames: draw
    // until a frame was presented and captured.
    for (int frame = 0; frame < 3 || (!renderer.capture_complete() && frame < 30); ++frame) {
      renderer.begin_frame([](Vec2) { return Transform2D{}; });
      // A pass without an active frame draws nothing but still counts. The loop makes at least 3
      // passes and goes on to at most 30 while no capture is complete.
      if (!renderer.frame_active()) continue;
      // Asked in each drawn frame because the window's size may change between frames; the last
      // answer is compared with the readback.
      renderer.drawable_size(dw, dh);
      renderer.draw_quad(Transform2D{}, Rect2{0, 0, 32, 40}, Color{1, 0, 0, 1}, nullptr);
      renderer.draw_quad(Transform2D{}, Rect2{32, 0, 32, 20}, Color{0, 0.5f, 1, 1}, nullptr);
      renderer.end_frame();
    }
    ASSERT_GE(renderer.frames_presented(), 1u);
    ASSERT_TRUE(renderer.capture_complete());
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    gpu::TextureFormat f{};
    ASSERT_TRUE(renderer.read_back_last_frame(px, w, h, f));
    ASSERT_EQ(w, dw);
    ASSERT_EQ(h, dh);
    const bool bgra = f == gpu::TextureFormat::B8G8R8A8_UNORM || f == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    std::vector<uint8_t> presented(px);
    if (bgra) {
      for (size_t i = 0; i + 3 < presented.size(); i += 4) std::swap(presented[i], presented[i + 2]);
    }
    // The target's number goes into the file name, so the second screenshot cannot be mistaken for
    // the first.
    for (CaptureTarget target : {CaptureTarget::Window, CaptureTarget::Scene}) {
      const std::string path = dir.path().string() + "/shot" + std::to_string(static_cast<int>(target)) + ".png";
      uint32_t sw = 0, sh = 0;
      ASSERT_TRUE(renderer.save_screenshot(path, sw, sh, target)) << testing::PrintToString(log.messages());
      SDL_Surface* loaded = IMG_Load(path.c_str());
      ASSERT_NE(loaded, nullptr);
      SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(loaded);
      ASSERT_NE(rgba, nullptr);
      EXPECT_EQ(static_cast<uint32_t>(rgba->w), sw);
      EXPECT_EQ(static_cast<uint32_t>(rgba->h), sh);
      // The row copy uses the frame's w and h, so it runs only when the screenshot has that size;
      // otherwise it could read beyond the surface. A different size is recorded as a failure and
      // the surface is still freed.
      if (sw == w && sh == h) {
        std::vector<uint8_t> png(static_cast<size_t>(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
          std::memcpy(&png[static_cast<size_t>(y) * w * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                      static_cast<size_t>(w) * 4);
        }
        EXPECT_EQ(png, presented) << "target " << static_cast<int>(target);
      } else {
        ADD_FAILURE() << "screenshot " << sw << "x" << sh << " of a " << w << "x" << h << " frame";
      }
      SDL_FreeSurface(rgba);
    }
    // Shut down while the device and the window still exist; after the block the device goes
    // first, then the window it was created for.
    renderer.shutdown();
  }
  device.reset();
  SDL_DestroyWindow(window);
}

}  // namespace
}  // namespace game
