#include "app/termination.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/termination_signals.h"
#include "script/host/script_vm.h"

namespace game {
namespace {

std::mutex g_target_mutex;
ScriptVM* g_target = nullptr;
bool g_active = false;
std::atomic<uint64_t> g_frames{0};

// How long a frame may go on after the signal before its script is interrupted:
// a normal frame ends long before, and a script that is merely busy is not cut.
constexpr auto kStallLimit = std::chrono::milliseconds(500);

void on_termination(int) {
  const uint64_t frames = g_frames.load();
  {
    std::lock_guard<std::mutex> lock(g_target_mutex);
    if (!g_active) return;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  const auto until = std::chrono::steady_clock::now() + kStallLimit;
  while (std::chrono::steady_clock::now() < until) {
    if (g_frames.load() != frames) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> lock(g_target_mutex);
  if (g_active && g_target != nullptr) {
    // Stopped first, so the interrupted hook is the last one that runs.
    g_target->stop_hooks();
    g_target->request_interrupt();
  }
}

}  // namespace

void watch_termination(ScriptVM* vm) {
  {
    std::lock_guard<std::mutex> lock(g_target_mutex);
    g_target = vm;
    g_active = true;
  }
  platform::watch_termination_signals(&on_termination);
}

void note_frame_for_termination() { g_frames.fetch_add(1, std::memory_order_relaxed); }

void stop_termination_target() {
  std::lock_guard<std::mutex> lock(g_target_mutex);
  g_target = nullptr;
  g_active = false;
}

}  // namespace game
