#pragma once
// Fatal signals and std::terminate end the process with one line on standard
// error ("[error] <reason>") and a defined status: the default action of the
// signal, so the parent sees the signal itself (128 + its number in a shell).
#include <cstddef>

namespace game::platform {

// The crash line's fixed size, terminator excluded.
inline constexpr size_t kFatalLineMax = 192;

// Installs the terminate handler, then the handler for SIGABRT, SIGFPE,
// SIGILL and SIGSEGV, in that order. The handlers stay for the process's life.
void install_crash_handlers();

// Writes "[error] <text>\n" (text null: "fatal error") to descriptor 2 with
// raw writes. The line is cut to kFatalLineMax bytes, dropping the line break
// when no room is left. Safe inside a signal handler: no allocation, no
// locks, no buffered output.
void write_fatal_error(const char* text);

// Builds that line into `out` (at least kFatalLineMax bytes); returns its
// length. What write_fatal_error writes.
size_t format_fatal_error_line(const char* text, char* out);

// The handler's reason for a signal number ("fatal signal SIGSEGV", ...,
// "fatal signal" for others).
const char* fatal_signal_reason(int signal_number);

}  // namespace game::platform
