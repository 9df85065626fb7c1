// Window modes and sizes at run time. SDL2 spells desktop fullscreen as
// SDL_WINDOW_FULLSCREEN_DESKTOP and exclusive fullscreen as
// SDL_WINDOW_FULLSCREEN with a display mode; it has no SDL_SyncWindow, so a
// mode switch returns without waiting for the window manager.
#include <SDL.h>

#include <algorithm>
#include <string>

#include "app/window/window_host.h"
#include "platform/log.h"

namespace game {
namespace {

bool is_fullscreen(WindowMode m) { return m == WindowMode::fullscreen || m == WindowMode::exclusive_fullscreen; }

}  // namespace

// Reads the live window flags, so a change made by the user or the window manager shows up here.
// The configured mode answers only while there is no window. Fullscreen is tested before maximized
// and minimized and so wins over them.
WindowMode WindowHost::window_mode() const {
  if (window_ == nullptr) return config_.window_mode;
  const Uint32 flags = SDL_GetWindowFlags(window_);
  if (flags & SDL_WINDOW_FULLSCREEN) {
    // The desktop flag contains the plain fullscreen bit plus one more, so the whole mask must
    // match. Testing for a nonzero result would report exclusive fullscreen as desktop fullscreen.
    return (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP ? WindowMode::fullscreen
                                                                                    : WindowMode::exclusive_fullscreen;
  }
  if (flags & SDL_WINDOW_MAXIMIZED) return WindowMode::maximized;
  if (flags & SDL_WINDOW_MINIMIZED) return WindowMode::minimized;
  return WindowMode::windowed;
}

// Gives the window the display mode closest to the wanted size, taking each override from 1 up and
// the viewport size otherwise. It does not enter fullscreen; the caller does that next, whatever
// this returns.
bool WindowHost::find_exclusive_mode() {
  const int w = config_.window_width_override >= 1 ? config_.window_width_override : config_.viewport_width;
  const int h = config_.window_height_override >= 1 ? config_.window_height_override : config_.viewport_height;
  const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : -1;
  SDL_DisplayMode want{};
  want.w = w;
  want.h = h;
  SDL_DisplayMode closest{};
  if (display >= 0 && SDL_GetClosestDisplayMode(display, &want, &closest) != nullptr &&
      SDL_SetWindowDisplayMode(window_, &closest) == 0) {
    return true;
  }
  platform::log_warning("[app] exclusive_fullscreen: no usable display mode for %dx%d (%s) — falling back to "
                        "desktop fullscreen",
                        w, h, SDL_GetError());
  return false;
}

// The request is stored in the config before SDL is asked, so a failed switch leaves it there
// while window_mode() goes on reporting the window's real state.
bool WindowHost::set_window_mode(WindowMode target) {
  if (window_ == nullptr || config_.hidden) return false;
  const WindowMode current = window_mode();
  config_.window_mode = target;
  if (target == current) return true;

  bool r = true;
  if (is_fullscreen(current)) {
    if (target == WindowMode::fullscreen) {
      // Dropping the exclusive display mode is a switch to desktop fullscreen.
      return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    if (target == WindowMode::exclusive_fullscreen) {
      find_exclusive_mode();
      return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
    }
    // Windowed, maximized and minimized all need fullscreen left first. The result is kept in r,
    // so a failure here is still reported after the second step.
    r = SDL_SetWindowFullscreen(window_, 0) == 0;
  } else if (current == WindowMode::maximized || current == WindowMode::minimized) {
    // For a windowed target this restore is the whole switch, since its case below does nothing
    // more.
    SDL_RestoreWindow(window_);
  }

  switch (target) {
    case WindowMode::fullscreen: return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 && r;
    case WindowMode::exclusive_fullscreen:
      // A failed display-mode search still ends in fullscreen at the
      // desktop's mode.
      find_exclusive_mode();
      return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0 && r;
    case WindowMode::maximized: SDL_MaximizeWindow(window_); return r;
    case WindowMode::minimized: SDL_MinimizeWindow(window_); return r;
    case WindowMode::windowed: return r;
  }
  return r;
}

// True means a new size was sent to SDL. A maximized window is restored first and then compared,
// so it can be restored and still return false when the size already matches.
bool WindowHost::request_window_size(int32_t width, int32_t height) {
  if (window_ == nullptr) return false;
  const WindowMode mode = window_mode();
  if (mode == WindowMode::maximized) SDL_RestoreWindow(window_);
  if (is_fullscreen(mode) || mode == WindowMode::minimized) return false;
  width = std::max(width, 1);
  height = std::max(height, 1);
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w == width && h == height) return false;
  SDL_SetWindowSize(window_, width, height);
  return true;
}

float WindowHost::set_stretch_scale(float scale) {
  stretch_scale_ = std::clamp(scale, 0.5f, 3.0f);
  // The stretch is read, changed and written back so that its other settings survive.
  RendererStretch s = renderer_.stretch();
  s.scale = stretch_scale_;  // the renderer takes a NaN as 1
  renderer_.set_stretch(s);
  return stretch_scale_;
}

float WindowHost::set_render_scale(float scale) {
  render_scale_ = std::clamp(scale, 0.25f, 2.0f);
  return render_scale_;
}

}  // namespace game
