/*
 * Wraps process-wide SDL calls and environment variables in free functions that keep no state of
 * their own. The text input functions take a window just to do nothing when it is null, as SDL2's
 * calls act without one. The log setup reads the current levels before it overwrites them.
 */
#include "app/window/window_host_services.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "assets/project_roots.h"

namespace game {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char above 127 can be, hence
    // the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// SDL's built-in categories and the reserved ones after them.
constexpr int kLogCategoryCount = 19;

}  // namespace

std::string engine_resource_path(const std::string& relative) {
  const std::string& root = base_root();
  if (!root.empty()) return root + relative;
  // SDL hands over an allocated string or null. It is copied before being freed, and null leaves
  // just the relative path.
  char* base = SDL_GetBasePath();
  std::string out = base ? base : "";
  SDL_free(base);
  return out + relative;
}

std::optional<bool> read_reduced_motion_env() {
  const char* v = std::getenv("TAVRIC_PREFERS_REDUCED_MOTION");
  if (v == nullptr) return std::nullopt;
  const std::string_view t = v;
  if (iequals(t, "reduce") || iequals(t, "1") || iequals(t, "true")) return true;
  if (iequals(t, "no-preference") || iequals(t, "0") || iequals(t, "false")) return false;
  return std::nullopt;
}

bool prefers_reduced_motion() { return read_reduced_motion_env().value_or(false); }

bool set_default_log_priorities() {
  if (SDL_GetHint("SDL_LOGGING") != nullptr || std::getenv("SDL_LOGGING") != nullptr) return false;
  // Setting all priorities wipes the old ones, so they are saved first. A category at INFO gets
  // INFO back, while one at ERROR ends at WARN.
  SDL_LogPriority previous[kLogCategoryCount];
  for (int c = 0; c < kLogCategoryCount; ++c) previous[c] = SDL_LogGetPriority(c);
  // Priorities by name: SDL2 numbers them differently from SDL3.
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_WARN);
  for (int c = 0; c < kLogCategoryCount; ++c) {
    if (previous[c] >= SDL_LOG_PRIORITY_VERBOSE && previous[c] < SDL_LOG_PRIORITY_WARN) {
      SDL_LogSetPriority(c, previous[c]);
    }
  }
  return true;
}

void start_text_input(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_StartTextInput();
}

void stop_text_input(SDL_Window* window) {
  if (window == nullptr) return;
  SDL_StopTextInput();
}

void set_text_input_area(SDL_Window* window, const Rect2& rect) {
  if (window == nullptr) return;
  // The casts cut fractions toward zero, so 10.9 becomes 10.
  SDL_Rect r{static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.w), static_cast<int>(rect.h)};
  SDL_SetTextInputRect(&r);
}

}  // namespace game
