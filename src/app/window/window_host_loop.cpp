// The main loop: one frame measures time, drains SDL's events, runs the
// update, watches for a lost device and paces to the frame cap.
#include <SDL.h>

#include "app/window/window_host.h"
#include "app/window/window_host_pacing.h"
#include "platform/log.h"

namespace game {
namespace {

constexpr const char* kDeviceLostText =
    "GPU の初期化に失敗したため、ゲームを終了します。\nThe graphics device stopped responding; the game will now close.";

}  // namespace

int32_t WindowHost::run(UpdateFn update, ExitFn on_exit) {
  update_ = std::move(update);
  on_exit_ = std::move(on_exit);
  last_frame_ns_ = clock_.now_ns();
  next_deadline_ns_ = last_frame_ns_;
  while (frame()) {
  }
  return on_exit_ ? on_exit_() : 0;
}

std::array<float, 4> WindowHost::safe_area_insets() {
  // SDL2 has no window safe area: the whole window is safe, so the insets
  // stay 0 (and still go to the renderer every frame).
  return {0.0f, 0.0f, 0.0f, 0.0f};
}

void WindowHost::note_mouse_position(Vec2 point) {
  mouse_point_ = point;
  hand_mouse_to_renderer();
}

void WindowHost::hand_mouse_to_renderer() {
  int w = 0, h = 0;
  if (window_ != nullptr) SDL_GetWindowSize(window_, &w, &h);
  renderer_.set_window_mouse(mouse_point_, Vec2{static_cast<float>(w), static_cast<float>(h)});
}

void WindowHost::poll_events() {
  if (!running_) return;
  SDL_Event event;
  const Uint32 own_id = window_ != nullptr ? SDL_GetWindowID(window_) : 0;
  while (SDL_PollEvent(&event)) {
    // SDL2 has no HDR-state event; a move to another display is when the
    // display's HDR state can change.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
      renderer_.refresh_display_hdr();
    }
    if (event.type == SDL_MOUSEMOTION && (own_id == 0 || event.motion.windowID == own_id)) {
      note_mouse_position(Vec2{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
    }
    const bool taken = event_handler_ && event_handler_(event);
    // The long composition text is the application's to free once every
    // reader has seen the event.
    if (event.type == SDL_TEXTEDITING_EXT && event.editExt.text) {
      SDL_free(event.editExt.text);
      event.editExt.text = nullptr;
    }
    if (taken) continue;
    switch (event.type) {
      case SDL_QUIT: running_ = false; break;
      case SDL_KEYDOWN:
        if (config_.quit_on_escape && event.key.keysym.sym == SDLK_ESCAPE) running_ = false;
        break;
      case SDL_WINDOWEVENT:
        // SDL2 turns closing the last window into SDL_QUIT only while its
        // quit-on-last-window hint is on; the close itself always ends the run.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == own_id) running_ = false;
        break;
      default: break;
    }
  }
}

bool WindowHost::frame() {
  if (!running_) return false;
  uint64_t period = frame_period_ns(config_.max_fps);
  const uint64_t now = clock_.now_ns();
  const float dt = static_cast<float>(static_cast<double>(now - last_frame_ns_) / 1e9);
  last_frame_ns_ = now;
  gpu_time_scratch_.clear();
  renderer_.take_gpu_times(gpu_time_scratch_);
  const uint64_t presented_before = renderer_.frames_presented();
  const float step = frame_step_limit(dt, period);
  renderer_.set_ui_base_rect(safe_area_insets());

  poll_events();
  // The window may have been resized since the last motion.
  hand_mouse_to_renderer();
  if (update_) update_(step);

  // A loss declared in the frame that also ended the run (a quit polled at
  // its start) still ends it as a lost device: its report is out, and the
  // status says so. The message is for a run nobody asked to end.
  if (!device_lost_ && renderer_.device_lost()) {
    device_lost_ = true;
    if (running_ && !config_.hidden && !headless_ && renderer_.gpu_fail_after_frames() == 0) {
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Tavric", kDeviceLostText, window_);
    }
    running_ = false;
  }

  const uint64_t end = clock_.now_ns();
  if (renderer_.frames_presented() == presented_before && running_ && period < kIdleFramePeriodNs) {
    period = kIdleFramePeriodNs;
  }
  if (period != 0 && running_) pace_to_deadline(period, end, next_deadline_ns_, clock_);
  return running_;
}

}  // namespace game
