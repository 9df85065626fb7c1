#pragma once
// The engine's one log: SDL's log underneath, printing each message bare (no
// priority prefix) on standard error, so a diagnostic line is exactly its JSON.
#include <functional>
#include <string>
#include <string_view>

namespace game::platform {

// Priorities by name; SDL2 numbers them differently from SDL3, so nothing
// outside log.cpp ever uses a number.
enum class LogPriority { Verbose, Debug, Info, Warning, Error, Critical };

// The SDL log categories the engine writes to.
enum class LogCategory { Application, Error, Assert, System, Audio, Video, Render, Input, Test };

// Installs the bare output function. Idempotent; log() calls it on first use.
void install_log_output();

void log(LogCategory category, LogPriority priority, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
void log_info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One logged message as a capture sees it.
struct LogRecord {
  LogCategory category;
  LogPriority priority;
  std::string message;
};

// While a sink is installed every message goes to it as well as to stderr
// (tests use this to assert "this call printed code X"). Pass {} to remove.
using LogSink = std::function<void(const LogRecord&)>;
void set_log_sink(LogSink sink);

// When true, messages are not written to stderr (the sink still sees them).
void set_log_quiet(bool quiet);

}  // namespace game::platform
