#include "platform/crash_handlers.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <initializer_list>

#include <unistd.h>

namespace game::platform {
namespace {

// Set when crash handling began; a second fatal signal then ends the process
// at once. Touched only by the handlers (any thread), so a plain flag.
volatile sig_atomic_t g_crashing = 0;

void restore_default(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void on_fatal_signal(int signal_number) {
  if (g_crashing) _exit(128 + signal_number);
  g_crashing = 1;
  write_fatal_error(fatal_signal_reason(signal_number));
  restore_default(signal_number);
  // The signal is blocked while its handler runs; unblock it so the re-raise
  // takes the default action now rather than after return.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

[[noreturn]] void on_terminate() {
  write_fatal_error("std::terminate called");
  restore_default(SIGABRT);
  std::abort();
}

}  // namespace

const char* fatal_signal_reason(int signal_number) {
  switch (signal_number) {
    case SIGSEGV: return "fatal signal SIGSEGV";
    case SIGFPE: return "fatal signal SIGFPE";
    case SIGILL: return "fatal signal SIGILL";
    case SIGABRT: return "fatal signal SIGABRT";
    default: return "fatal signal";
  }
}

size_t format_fatal_error_line(const char* text, char* out) {
  static constexpr char kPrefix[] = "[error] ";
  size_t n = 0;
  for (const char* p = kPrefix; *p != '\0' && n < kFatalLineMax; ++p) out[n++] = *p;
  for (const char* p = text != nullptr ? text : "fatal error"; *p != '\0' && n < kFatalLineMax; ++p) {
    out[n++] = *p;
  }
  if (n < kFatalLineMax) out[n++] = '\n';
  return n;
}

void write_fatal_error(const char* text) {
  char line[kFatalLineMax];
  const size_t length = format_fatal_error_line(text, line);
  size_t done = 0;
  while (done < length) {
    const ssize_t w = ::write(2, line + done, length - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

void install_crash_handlers() {
  std::set_terminate(&on_terminate);
  // A stack overflow leaves no stack for the handler: run it on a stack of
  // its own (the installing thread's; other threads keep theirs).
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  for (int signal_number : {SIGABRT, SIGFPE, SIGILL, SIGSEGV}) {
    struct sigaction action {};
    action.sa_handler = &on_fatal_signal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace game::platform
