// The window host's start-up and its main loop, with no display at all and
// in a real window: frames clear and present through the GPU layer, the loop
// is paced to --max-fps, and it ends on quit, window close and SIGTERM.
#include "app/window/window_host.h"

#include <SDL.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup/run_overrides.h"
#include "app/ui_services_app.h"
#include "app/window/window_host_services.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "renderer/rendering_settings.h"
#include "scene/scene_tree.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"
#include "window_host_fixture.h"

namespace apptest {
namespace {

using game::WindowHost;

void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void push_key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

TEST_P(WindowHostTest, StartsAndPresentsUntilQuit) {
  START_OR_SKIP();
  EXPECT_EQ(host->init_error(), 0);
  ASSERT_NE(host->window(), nullptr);
  ASSERT_NE(host->gpu_device(), nullptr);
  EXPECT_EQ(host->renderer().gpu_device(), host->gpu_device());
  if (GetParam() == Display::None) {
    EXPECT_EQ(host->video_driver(), "offscreen");
    EXPECT_TRUE(host->headless());
    EXPECT_FALSE(host->gpu_device()->has_window());
    EXPECT_TRUE(log.contains("[app] headless: no swapchain (SDL video driver 'offscreen', no display)"));
  } else {
    EXPECT_EQ(host->video_driver(), "x11");
    EXPECT_FALSE(host->headless());
    EXPECT_TRUE(host->gpu_device()->has_window());
  }
  EXPECT_TRUE(log.contains("[app] window: mode=windowed requested=windowed pt=64x48"));
  EXPECT_TRUE(log.contains("[game-engine] GPU driver: vulkan"));
  // No font manifest: the legacy face (a system font here) serves the text.
  EXPECT_TRUE(log.contains("[font] face #0 registered: 'default' weight 400 (source 48px, range 16)"));
  EXPECT_FALSE(log.contains("Renderer: no UI font found"));
  EXPECT_EQ(host->renderer().font_library(), &host->fonts());
  EXPECT_EQ(host->fonts().create_page_fn, &game::SDLGpuRenderer::create_font_page);
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input waits for a UI text field";
  game::start_text_input(host->window());
  EXPECT_TRUE(SDL_IsTextInputActive());
  game::stop_text_input(host->window());
  EXPECT_FALSE(SDL_IsTextInputActive());

  int updates = 0;
  const int32_t code = host->run(
      [&](float) {
        ++updates;
        draw();
        if (updates == 5) push_quit();
      },
      [] { return 7; });
  EXPECT_EQ(code, 7);
  // The frame that polled the quit still updated and drew.
  EXPECT_EQ(updates, 6);
  EXPECT_EQ(host->renderer().frames_presented(), 6u);
  EXPECT_FALSE(host->device_lost());
  EXPECT_EQ(log.count("failed"), 0);
}

TEST_P(WindowHostTest, ProjectPostSettingsSeedTheStackAndTheRenderer) {
  // Through the project's reader, as start-up does.
  game::ConfigDiagnostics findings;
  ASSERT_TRUE(game::read_rendering_settings(
      nlohmann::json::parse(R"({"rendering": {"post": {"exposure": 1.5, "tonemap": {"operator": "aces"},
                                                       "bloom": {"radius": 32}}}})"),
      rendering, findings));
  ASSERT_TRUE(findings.empty());
  rendering.post_command_line.tonemap_operator = game::TonemapOperator::agx;
  START_OR_SKIP();
  EXPECT_FLOAT_EQ(host->renderer().post_settings().exposure, 1.5f);
  EXPECT_EQ(host->renderer().post_settings().tonemap_operator, game::TonemapOperator::agx);
  EXPECT_TRUE(host->renderer().post_settings().bloom_enabled);
  EXPECT_FLOAT_EQ(host->renderer().post_settings().bloom_radius, 32.0f);
  // The project is the base and the command line a layer of its own: a
  // scene's layer goes between them.
  EXPECT_EQ(host->post_stack().base.tonemap_operator, game::TonemapOperator::aces);
  host->post_stack().scene.exposure = -1.0f;
  host->post_stack().scene.tonemap_operator = game::TonemapOperator::neutral;
  EXPECT_FLOAT_EQ(host->post_stack().resolve().exposure, -1.0f);
  EXPECT_EQ(host->post_stack().resolve().tonemap_operator, game::TonemapOperator::agx);
}

TEST_P(WindowHostTest, MaxFpsFromTheCommandLinePacesTheLoop) {
  struct Case {
    const char* max_fps;
    uint64_t period_ns;
  };
  for (const Case c : {Case{"60", 16'666'666}, Case{"144", 6'944'444}}) {
    char prog[] = "tavric", opt[] = "--max-fps";
    std::string value = c.max_fps;
    char* argv[] = {prog, opt, value.data()};
    ASSERT_TRUE(game::apply_window_overrides(3, argv, config));
    START_OR_SKIP();
    FakeClock fake;
    host->set_clock(fake.clock());
    std::vector<uint64_t> starts;
    host->run(
        [&](float) {
          starts.push_back(fake.now);
          draw();
          fake.now += 2'000'000;  // 2 ms of work
          if (starts.size() == 20) host->stop();
        },
        {});
    ASSERT_EQ(starts.size(), 20u);
    // From the second frame on, frames start exactly one period apart:
    // the sleep reaches an absolute deadline, so nothing drifts.
    for (size_t i = 2; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], c.period_ns) << c.max_fps << " " << i;
    host.reset();
  }
}

TEST_P(WindowHostTest, LongFramesDoNotSleepOrBurst) {
  config.max_fps = 60;
  START_OR_SKIP();
  FakeClock fake;
  host->set_clock(fake.clock());
  std::vector<float> steps;
  std::vector<uint64_t> starts;
  int frame = 0;
  host->run(
      [&](float step) {
        steps.push_back(step);
        starts.push_back(fake.now);
        draw();
        ++frame;
        // Frames 3 to 5 take 50 ms, three periods each; then short again.
        fake.now += (frame >= 3 && frame <= 5) ? 50'000'000 : 1'000'000;
        if (frame == 14) host->stop();
      },
      {});
  ASSERT_EQ(starts.size(), 14u);
  // No sleep after a long frame: the next starts as soon as it ends.
  EXPECT_EQ(starts[3] - starts[2], 50'000'000u);
  EXPECT_EQ(starts[4] - starts[3], 50'000'000u);
  // After the stall the deadline lags at most one period behind: one frame
  // runs at once, then the loop is paced again (no burst of catch-up frames).
  EXPECT_EQ(starts[6] - starts[5], 1'000'000u);
  EXPECT_LE(starts[7] - starts[6], 16'666'666u);
  for (size_t i = 8; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 16'666'666u) << i;
  // The step is capped at 0.1 s (two periods of 60 fps are shorter).
  for (float s : steps) EXPECT_LE(s, 0.1f);
}

TEST_P(WindowHostTest, StepLimitAndIdleFrames) {
  struct Case {
    int32_t max_fps;
    float cap;
  };
  for (const Case c : {Case{0, 0.1f}, Case{30, 0.1f}, Case{10, 0.2f}}) {
    config.max_fps = c.max_fps;
    START_OR_SKIP();
    FakeClock fake;
    host->set_clock(fake.clock());
    std::vector<float> steps;
    std::vector<uint64_t> slept;
    host->run(
        [&](float step) {
          steps.push_back(step);
          slept.push_back(fake.slept);
          // Nothing drawn: the frame presented nothing.
          fake.now += 1'000'000'000;  // a one-second stall
          if (steps.size() == 4) host->stop();
        },
        {});
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FLOAT_EQ(steps[0], 0.0f) << "the first frame's time is counted from run()";
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_FLOAT_EQ(steps[i], c.cap) << c.max_fps;
    host.reset();
  }
  // Unthrottled and presenting nothing: every frame still waits 6.9 ms.
  config.max_fps = 0;
  START_OR_SKIP();
  FakeClock fake;
  host->set_clock(fake.clock());
  int frames = 0;
  host->run([&](float) { if (++frames == 5) host->stop(); }, {});
  EXPECT_EQ(fake.sleeps, 4u);  // the last frame stopped the loop: no pacing
  EXPECT_EQ(fake.slept, 4 * game::kIdleFramePeriodNs);
  // Unthrottled and presenting: no sleep at all.
  FakeClock fake2;
  host.reset();
  START_OR_SKIP();
  host->set_clock(fake2.clock());
  frames = 0;
  host->run(
      [&](float) {
        draw();
        fake2.now += 1'000;
        if (++frames == 5) host->stop();
      },
      {});
  EXPECT_EQ(fake2.sleeps, 0u);
}

TEST_P(WindowHostTest, EscapeAndTheEventHandler) {
  struct Case {
    bool quit_on_escape;
    bool consume;
    bool stops;
  };
  for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
    config.quit_on_escape = c.quit_on_escape;
    START_OR_SKIP();
    int handled_escapes = 0;
    host->set_event_handler([&](const SDL_Event& e) {
      if (e.type != SDL_KEYDOWN || e.key.keysym.sym != SDLK_ESCAPE) return false;
      ++handled_escapes;
      return c.consume;
    });
    int frames = 0;
    host->run(
        [&](float) {
          ++frames;
          if (frames == 1) push_key(SDLK_ESCAPE);
          if (frames == 4) host->stop();
        },
        {});
    EXPECT_EQ(handled_escapes, 1);
    EXPECT_EQ(frames, c.stops ? 2 : 4) << c.quit_on_escape << c.consume;
    host.reset();
  }
}

// The pointer's motion over the window reaches the renderer, scaled from the
// window's points to the logical canvas, for the frame after it.
TEST_P(WindowHostTest, MouseMotionReachesTheRendererInLogicalUnits) {
  config.stretch_aspect = game::StretchAspect::keep;
  config.window_width_override = 128;
  config.window_height_override = 48;
  START_OR_SKIP();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(host->window(), &ww, &wh);
  ASSERT_EQ(ww, 128);
  ASSERT_EQ(wh, 48);
  int frames = 0;
  game::Vec2 seen{-1, -1};
  host->run(
      [&](float) {
        ++frames;
        if (frames == 1) {
          SDL_Event e{};
          e.type = SDL_MOUSEMOTION;
          e.motion.windowID = SDL_GetWindowID(host->window());
          e.motion.x = 100;
          e.motion.y = 30;
          SDL_PushEvent(&e);
        }
        draw();
        if (frames == 2) {
          seen = host->renderer().mouse_logical();
          host->stop();
        }
      },
      {});
  // "keep" keeps the 64 x 48 design as the logical size.
  EXPECT_FLOAT_EQ(seen.x, 50.0f);
  EXPECT_FLOAT_EQ(seen.y, 30.0f);
  // Motion injected around the event queue counts as well.
  host->note_mouse_position({64, 12});
  draw();
  EXPECT_FLOAT_EQ(host->renderer().mouse_logical().x, 32.0f);
  EXPECT_FLOAT_EQ(host->renderer().mouse_logical().y, 12.0f);
}

TEST_P(WindowHostTest, EventsAfterAQuitAreStillDelivered) {
  START_OR_SKIP();
  std::vector<SDL_Keycode> seen;
  host->set_event_handler([&](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) seen.push_back(e.key.keysym.sym);
    return false;
  });
  int frames = 0;
  host->run(
      [&](float) {
        if (++frames == 1) {
          push_quit();
          push_key(SDLK_a);
          push_key(SDLK_b);
        }
      },
      {});
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(seen, (std::vector<SDL_Keycode>{SDLK_a, SDLK_b}));
}

TEST_P(WindowHostTest, WindowCloseEndsTheLoop) {
  START_OR_SKIP();
  int frames = 0;
  host->run(
      [&](float) {
        if (++frames == 3) {
          SDL_Event e{};
          e.type = SDL_WINDOWEVENT;
          e.window.event = SDL_WINDOWEVENT_CLOSE;
          e.window.windowID = SDL_GetWindowID(host->window());
          SDL_PushEvent(&e);
        }
        if (frames == 10) host->stop();
      },
      {});
  EXPECT_EQ(frames, 4);
}

TEST_P(WindowHostTest, SigtermAndSigintBecomeAQuit) {
  for (int sig : {SIGTERM, SIGINT}) {
    START_OR_SKIP();
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    // a shell starts background jobs with SIGINT ignored, and SDL keeps it so
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) {
      GTEST_SKIP() << "SDL installed no handler for signal " << sig;
    }
    int frames = 0;
    host->run(
        [&](float) {
          draw();
          if (++frames == 2) std::raise(sig);
          if (frames == 10) host->stop();
        },
        {});
    EXPECT_EQ(frames, 3) << "signal " << sig;
    host.reset();
  }
}

TEST_P(WindowHostTest, LostDeviceEndsTheLoopAfterCountAndTime) {
  env.set("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "3");
  config.max_fps = 60;
  START_OR_SKIP();
  FakeClock fake;
  host->set_clock(fake.clock());
  int frames = 0;
  uint64_t first_failure_at = 0;
  const int32_t code = host->run(
      [&](float) {
        if (++frames == 4) first_failure_at = fake.now;
        draw();
        fake.now += 1'000'000;
        if (frames == 10'000) host->stop();
      },
      [&] { return host->device_lost() ? 1 : 0; });
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(host->device_lost());
  EXPECT_FALSE(host->running());
  EXPECT_EQ(host->renderer().frames_presented(), 3u);
  EXPECT_EQ(log.count("{\"code\":\"gpu.device_lost\",\"consecutive_failures\":"), 1);
  // Lost at the first failure at least 5 s after the first one, 30 or more
  // failures in: one failed frame per period of 60 fps (the back-off fits).
  EXPECT_EQ(host->renderer().failures().first_failure_ns(), first_failure_at);
  EXPECT_GE(host->renderer().failures().consecutive(), 30u);
  EXPECT_GE(fake.now - first_failure_at, 5'000'000'000u);
  EXPECT_LT(fake.now - first_failure_at, 5'100'000'000u);
  EXPECT_EQ(frames, 3 + static_cast<int>(host->renderer().failures().consecutive()));
}

// The run is asked to end in the very frame whose failure declares the
// device lost (a quit polled at the frame's start): the report is out, so
// the run still ends as a lost device, with its status.
TEST_P(WindowHostTest, ALossInTheFrameThatEndsTheRunStillCountsAsALostDevice) {
  env.set("TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "3");
  config.max_fps = 60;
  START_OR_SKIP();
  FakeClock fake;
  host->set_clock(fake.clock());
  int frames = 0, frames_after_loss = 0;
  const int32_t code = host->run(
      [&](float) {
        ++frames;
        draw();
        fake.now += 1'000'000;
        if (host->renderer().failures().device_lost()) {
          ++frames_after_loss;
          host->stop();
        }
        if (frames == 10'000) host->stop();
      },
      [&] { return host->device_lost() ? 1 : 0; });
  EXPECT_EQ(frames_after_loss, 1);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(host->device_lost());
  EXPECT_EQ(log.count("{\"code\":\"gpu.device_lost\",\"consecutive_failures\":"), 1);
}

TEST_P(WindowHostTest, HdrOutputFallsBackToSdrWithItsReason) {
  rendering.hdr = true;
  rendering.hdr_output = 1;
  START_OR_SKIP();
  const game::SDLGpuRenderer& r = host->renderer();
  EXPECT_EQ(r.scene_format().actual, game::gpu::TextureFormat::R16G16B16A16_FLOAT);
  EXPECT_FALSE(r.hdr_output().active);
  if (GetParam() == Display::None) {
    EXPECT_EQ(r.hdr_output().reason, "no_swapchain");
  } else {
    // SDL2 reports no window HDR state, so even a surface that can present
    // extended linear stays SDR with the display reason.
    EXPECT_TRUE(r.hdr_output().reason == "backend_unsupported" || r.hdr_output().reason == "display_not_hdr")
        << r.hdr_output().reason;
    EXPECT_EQ(r.stages()[game::RenderStage::Swapchain].format, host->gpu_device()->swapchain_texture_format());
  }
  EXPECT_EQ(log.count("[render] HDR output requested (project.json rendering.hdr_output / --render-hdr-output=auto) "
                      "but not available on GPU backend 'vulkan' (reason: " +
                      r.hdr_output().reason + "): "),
            1);
  EXPECT_TRUE(log.contains("The output stays SDR — the same picture, clipped at SDR white"));
  // Frames still present.
  int frames = 0;
  host->run([&](float) { draw(); if (++frames == 3) host->stop(); }, {});
  EXPECT_EQ(r.frames_presented(), 3u);
}

// A UI text field's focus reaches SDL's text input through the application's
// UI services: on with the host's window, off again on blur, and nothing at
// all while the services have no window.
TEST_P(WindowHostTest, UiTextFieldFocusDrivesTextInputOnlyWithAWindow) {
  START_OR_SKIP();
  game::SceneTree tree;
  std::unique_ptr<game::UIRoot> doc =
      game::HtmlLoader::load("<!doctype html><html><body><input id=\"f\" type=\"text\"></body></html>", "ui/f.html", true);
  ASSERT_TRUE(doc);
  game::SceneLoader loader(&host->renderer());
  doc->attach_loader_context(nullptr, nullptr, nullptr);
  auto* root = static_cast<game::UIRoot*>(tree.root()->add_child(std::move(doc)));
  game::UIInput* field = nullptr;
  std::vector<game::Node*> walk{root};
  while (!walk.empty() && !field) {
    game::Node* n = walk.back();
    walk.pop_back();
    field = dynamic_cast<game::UIInput*>(n);
    for (size_t i = 0; i < n->child_count(); ++i) walk.push_back(n->child(i));
  }
  ASSERT_NE(field, nullptr);
  ASSERT_FALSE(SDL_IsTextInputActive());

  struct Case {
    game::WindowHost* services_host;
    bool active_on_focus;
  };
  for (const Case& c : {Case{nullptr, false}, Case{host.get(), true}}) {
    game::install_ui_services(loader, c.services_host);
    root->loader_context.window = loader.ui_window();
    root->set_focus(field);
    EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, c.active_on_focus) << (c.services_host ? "window" : "none");
    root->set_focus(nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
  }
  game::install_ui_services(loader, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowHostTest, ::testing::Values(Display::None, Display::Window), display_name);

class WindowHostStartTest : public WindowHostTest {};

TEST_P(WindowHostStartTest, InitErrors) {
  {
    EnvGuard local;
    local.set("SDL_VIDEODRIVER", "no-such-driver");
    host = std::make_unique<WindowHost>(config, rendering);
    EXPECT_FALSE(host->initialize());
    EXPECT_EQ(host->init_error(), game::kInitSdlVideo);
    EXPECT_TRUE(log.contains("[SDL] SDL_Init failed: "));
    host.reset();
  }
  env.set("TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM", "65");
  host = std::make_unique<WindowHost>(config, rendering);
  EXPECT_FALSE(host->initialize());
  if (host->init_error() == game::kInitGpuDevice) GTEST_SKIP() << "no Vulkan 1.3 device";
  EXPECT_EQ(host->init_error(), game::kInitRenderer);
  EXPECT_TRUE(log.contains("[app] renderer initialize failed"));
  EXPECT_EQ(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_SHOWN, 0u) << "a failed start-up hides its window";
}

TEST_P(WindowHostStartTest, ModesAndSizes) {
  game::WindowHost before(config);
  EXPECT_EQ(before.window_mode(), game::WindowMode::windowed);
  EXPECT_FALSE(before.set_window_mode(game::WindowMode::fullscreen));
  EXPECT_FALSE(before.request_window_size(100, 100));
  EXPECT_EQ(before.window_to_canvas({3, 4}), (game::Vec2{3, 4}));

  START_OR_SKIP();
  EXPECT_EQ(host->window_mode(), game::WindowMode::windowed);
  EXPECT_TRUE(host->set_window_mode(game::WindowMode::windowed));
  EXPECT_FALSE(host->request_window_size(64, 48)) << "same size";
  EXPECT_TRUE(host->request_window_size(80, 60));
  // Window points map onto the design size of the default layer.
  int w = 0, h = 0;
  SDL_GetWindowSize(host->window(), &w, &h);
  const game::Vec2 corner = host->window_to_canvas({static_cast<float>(w), static_cast<float>(h)});
  EXPECT_NEAR(corner.x, 64.0f, 1e-3f);
  EXPECT_NEAR(corner.y, 48.0f, 1e-3f);
  const game::Vec2 back = host->world_to_window(host->window_to_world({10, 20}));
  EXPECT_NEAR(back.x, 10.0f, 1e-3f);
  EXPECT_NEAR(back.y, 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(host->set_stretch_scale(10.0f), 3.0f);
  EXPECT_FLOAT_EQ(host->renderer().stretch_scale(), 3.0f);
  EXPECT_FLOAT_EQ(host->set_render_scale(0.1f), 0.25f);
  // A NaN is kept as the host's copy; the renderer draws at scale 1.
  EXPECT_TRUE(std::isnan(host->set_stretch_scale(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_FLOAT_EQ(host->renderer().stretch_scale(), 1.0f);
  EXPECT_FLOAT_EQ(host->set_stretch_scale(std::numeric_limits<float>::infinity()), 3.0f);

  host.reset();
  config.hidden = true;
  config.window_mode = game::WindowMode::maximized;
  START_OR_SKIP();
  EXPECT_EQ(host->config().window_mode, game::WindowMode::windowed) << "a hidden window is forced to windowed";
  EXPECT_FALSE(host->set_window_mode(game::WindowMode::fullscreen)) << "a hidden window refuses mode switches";
}

TEST_P(WindowHostStartTest, NoVulkanDeviceIsInitErrorThree) {
  // A Vulkan loader pointed at no driver finds no device.
  env.set("VK_ICD_FILENAMES", "/nonexistent/tavric_icd.json");
  env.set("VK_DRIVER_FILES", "/nonexistent/tavric_icd.json");
  host = std::make_unique<WindowHost>(config, rendering);
  EXPECT_FALSE(host->initialize());
  EXPECT_EQ(host->init_error(), game::kInitGpuDevice);
  EXPECT_TRUE(log.contains("[SDL] SDL_CreateGPUDevice failed: "));
  // Without a Vulkan surface driver no Vulkan window is even made.
  if (host->window() != nullptr) {
    EXPECT_EQ(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_SHOWN, 0u);
  }
  std::string text;
  EXPECT_FALSE(game::probe_render_caps(text));
  EXPECT_EQ(text.rfind("SDL_CreateGPUDevice failed: ", 0), 0u) << text;
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowHostStartTest, ::testing::Values(Display::None, Display::Window),
                         display_name);

}  // namespace
}  // namespace apptest
