/*
 * Turns printf-style calls into whole lines and passes them to SDL's current output function,
 * which is bare_output unless something has replaced it. SDL's own messages arrive there too, so
 * both kinds reach stderr and the sink by one route. The sink, the quiet flag and the installed
 * flag are shared by all threads and guarded by one mutex. The public log calls all go through
 * vlog, which installs the output first.
 */
#include "platform/log.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace game::platform {
namespace {

struct LogState {
  std::mutex mutex;
  LogSink sink;
  bool quiet = false;
  bool installed = false;
};

// Built on first use, so logging from another file's static initializer finds it ready.
LogState& state() {
  static LogState s;
  return s;
}

int sdl_category(LogCategory c) {
  switch (c) {
    case LogCategory::Application: return SDL_LOG_CATEGORY_APPLICATION;
    case LogCategory::Error: return SDL_LOG_CATEGORY_ERROR;
    case LogCategory::Assert: return SDL_LOG_CATEGORY_ASSERT;
    case LogCategory::System: return SDL_LOG_CATEGORY_SYSTEM;
    case LogCategory::Audio: return SDL_LOG_CATEGORY_AUDIO;
    case LogCategory::Video: return SDL_LOG_CATEGORY_VIDEO;
    case LogCategory::Render: return SDL_LOG_CATEGORY_RENDER;
    case LogCategory::Input: return SDL_LOG_CATEGORY_INPUT;
    case LogCategory::Test: return SDL_LOG_CATEGORY_TEST;
  }
  // Reached only by a value outside the enum.
  return SDL_LOG_CATEGORY_APPLICATION;
}

LogCategory from_sdl_category(int c) {
  switch (c) {
    case SDL_LOG_CATEGORY_ERROR: return LogCategory::Error;
    case SDL_LOG_CATEGORY_ASSERT: return LogCategory::Assert;
    case SDL_LOG_CATEGORY_SYSTEM: return LogCategory::System;
    case SDL_LOG_CATEGORY_AUDIO: return LogCategory::Audio;
    case SDL_LOG_CATEGORY_VIDEO: return LogCategory::Video;
    case SDL_LOG_CATEGORY_RENDER: return LogCategory::Render;
    case SDL_LOG_CATEGORY_INPUT: return LogCategory::Input;
    case SDL_LOG_CATEGORY_TEST: return LogCategory::Test;
    // Takes in the application category itself and any SDL category without a name in our enum, so
    // the mapping back can lose detail.
    default: return LogCategory::Application;
  }
}

SDL_LogPriority sdl_priority(LogPriority p) {
  switch (p) {
    case LogPriority::Verbose: return SDL_LOG_PRIORITY_VERBOSE;
    case LogPriority::Debug: return SDL_LOG_PRIORITY_DEBUG;
    case LogPriority::Info: return SDL_LOG_PRIORITY_INFO;
    case LogPriority::Warning: return SDL_LOG_PRIORITY_WARN;
    case LogPriority::Error: return SDL_LOG_PRIORITY_ERROR;
    case LogPriority::Critical: return SDL_LOG_PRIORITY_CRITICAL;
  }
  return SDL_LOG_PRIORITY_INFO;
}

LogPriority from_sdl_priority(SDL_LogPriority p) {
  switch (p) {
    case SDL_LOG_PRIORITY_VERBOSE: return LogPriority::Verbose;
    case SDL_LOG_PRIORITY_DEBUG: return LogPriority::Debug;
    case SDL_LOG_PRIORITY_WARN: return LogPriority::Warning;
    case SDL_LOG_PRIORITY_ERROR: return LogPriority::Error;
    case SDL_LOG_PRIORITY_CRITICAL: return LogPriority::Critical;
    default: return LogPriority::Info;
  }
}

// SDL calls this for its own messages and vlog calls it directly, possibly from several threads at
// once.
void bare_output(void*, int category, SDL_LogPriority priority, const char* message) {
  LogState& s = state();
  LogSink sink;
  bool quiet;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // The sink is copied and then called without the lock, so it may itself log or replace the
    // sink without a deadlock. The price is that a message already under way can still reach the
    // old sink after set_log_sink returns.
    sink = s.sink;
    quiet = s.quiet;
  }
  if (!quiet) {
    // one line at a time: other threads log too, and stderr writes the text
    // and its line break apart
    flockfile(stderr);
    std::fputs(message, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    funlockfile(stderr);
  }
  if (sink) sink(LogRecord{from_sdl_category(category), from_sdl_priority(priority), message});
}

// Formats here rather than in SDL_LogMessageV, which cuts messages at 4 KiB:
// a long diagnostic line must reach its reader whole.
void vlog(LogCategory category, LogPriority priority, const char* fmt, va_list args) {
  // Must come before the priority check below, because installing also sets the thresholds that
  // the check reads.
  install_log_output();
  const int cat = sdl_category(category);
  const SDL_LogPriority prio = sdl_priority(priority);
  // SDL_LogMessageV would do this filtering, but it is bypassed here. With the threshold at Info,
  // Verbose and Debug stop before any formatting.
  if (prio < SDL_LogGetPriority(cat)) return;
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and leaves `args` for the real
  // formatting.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  std::string text(static_cast<size_t>(n), '\0');
  // The first pass gives the length without the terminator: "%d" with 123 gives 3, so the string
  // holds 3 characters and the size passed is 4. The terminator lands on the string's own closing
  // zero.
  std::vsnprintf(text.data(), text.size() + 1, fmt, args);
  // Whatever output function is installed now (a --validate capture sits in
  // front of ours) sees the whole line.
  SDL_LogOutputFunction output = nullptr;
  void* userdata = nullptr;
  SDL_LogGetOutputFunction(&output, &userdata);
  if (output != nullptr) output(userdata, cat, prio, text.c_str());
}

}  // namespace

// The flag makes later calls do nothing, so an output function or priority set through SDL
// afterwards is not overwritten by the next log call. Nothing may log while this lock is held,
// since bare_output takes the same mutex.
void install_log_output() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.installed) return;
  s.installed = true;
  SDL_LogSetOutputFunction(&bare_output, nullptr);
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
}

void log(LogCategory category, LogPriority priority, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vlog(category, priority, fmt, args);
  va_end(args);
}

void log_info(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vlog(LogCategory::Application, LogPriority::Info, fmt, args);
  va_end(args);
}

void log_warning(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vlog(LogCategory::Application, LogPriority::Warning, fmt, args);
  va_end(args);
}

void log_error(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vlog(LogCategory::Application, LogPriority::Error, fmt, args);
  va_end(args);
}

// Installing first lets the sink see SDL's own messages even if the engine has logged nothing yet.
// The install has to finish before the lock is taken, as it locks the same non-recursive mutex.
void set_log_sink(LogSink sink) {
  install_log_output();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().sink = std::move(sink);
}

// Only sets the flag; it takes effect from the next message that bare_output handles.
void set_log_quiet(bool quiet) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().quiet = quiet;
}

}  // namespace game::platform
