#pragma once
// SDL video on the test X server for window tests. Under heavy load the X
// connection can be refused, and SDL would then fall back to its offscreen
// driver, which makes no window: ask for X11 alone, a few times.
#include <SDL.h>

namespace testkit {

inline bool init_x11_video() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    SDL_Delay(300);
  }
  return false;
}

// Quits the video subsystem when a window test ends, however it ends, so a
// later test of the same process finds SDL video off, as it started.
struct VideoQuitAtEnd {
  VideoQuitAtEnd() = default;
  VideoQuitAtEnd(const VideoQuitAtEnd&) = delete;
  VideoQuitAtEnd& operator=(const VideoQuitAtEnd&) = delete;
  ~VideoQuitAtEnd() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

}  // namespace testkit
