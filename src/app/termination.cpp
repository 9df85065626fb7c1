#include "app/termination.h"

#include <SDL.h>

#include <mutex>

#include "platform/termination_signals.h"
#include "script/host/script_vm.h"

namespace game {
namespace {

std::mutex g_target_mutex;
ScriptVM* g_target = nullptr;
bool g_active = false;

void on_termination(int) {
  std::lock_guard<std::mutex> lock(g_target_mutex);
  if (!g_active) return;
  if (g_target != nullptr) g_target->request_interrupt();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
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

void stop_termination_target() {
  std::lock_guard<std::mutex> lock(g_target_mutex);
  g_target = nullptr;
  g_active = false;
}

}  // namespace game
