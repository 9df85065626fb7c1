#pragma once
// Shared set-up of the window host tests: a small window host either with no
// display at all (SDL's offscreen driver, the GPU layer's headless image) or
// in a real window under X (Xvfb in the test runner; skipped without
// DISPLAY), a fake clock, and environment changes undone after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/window/window_host.h"
#include "testkit/log_capture.h"

namespace apptest {

class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    ::setenv(name, value, 1);
  }
  void unset(const char* name) {
    remember(name);
    ::unsetenv(name);
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    if (saved_.count(name)) return;
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// Time passes only when the test or a sleep says so.
struct FakeClock {
  uint64_t now = 5'000'000'000;
  uint64_t slept = 0;
  uint64_t sleeps = 0;
  game::GpuClock clock() {
    return game::GpuClock{[this] { return now; }, [this](uint64_t ns) {
                            slept += ns;
                            ++sleeps;
                            now += ns;
                          }};
  }
};

enum class Display { None, Window };

inline std::string display_name(const ::testing::TestParamInfo<Display>& info) {
  return info.param == Display::None ? "NoDisplay" : "XWindow";
}

class WindowHostTest : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    env.unset("SDL_VIDEODRIVER");
    for (const char* v : {"TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES", "TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM",
                          "TAVRIC_DEBUG_DENY_SCENE_FORMATS", "TAVRIC_DEBUG_SPLIT_STAGE_FORMATS"}) {
      env.unset(v);
    }
    if (GetParam() == Display::None) {
      env.unset("DISPLAY");
      env.unset("WAYLAND_DISPLAY");
    } else {
      const char* d = std::getenv("DISPLAY");
      if (d == nullptr || *d == '\0') GTEST_SKIP() << "no DISPLAY";
    }
    config.viewport_width = 64;
    config.viewport_height = 48;
    config.title = "tavric window host test";
  }

  // Initialises the host; skips when the machine has no usable Vulkan.
  bool start() {
    host = std::make_unique<game::WindowHost>(config, rendering);
    if (!host->initialize()) {
      if (host->init_error() == game::kInitGpuDevice) {
        skipped = true;
        return false;
      }
      ADD_FAILURE() << "initialize failed with " << host->init_error();
      return false;
    }
    return true;
  }

  // One frame drawn through the renderer: acquire, clear, present.
  void draw() {
    host->renderer().begin_frame([](game::Vec2) { return game::Transform2D{}; });
    host->renderer().end_frame();
  }

  EnvGuard env;
  testkit::LogCapture log;
  game::AppConfig config;
  game::RenderingConfig rendering;
  std::unique_ptr<game::WindowHost> host;
  bool skipped = false;
};

#define START_OR_SKIP()                                      \
  do {                                                       \
    if (!start()) {                                          \
      if (skipped) GTEST_SKIP() << "no Vulkan 1.3 device";  \
      return;                                                \
    }                                                        \
  } while (0)

}  // namespace apptest
