#include "tools/validate_capture.h"

#include <SDL.h>

#include <cstring>

#include "platform/log.h"

namespace game {
namespace {

// The JSON object of a log line: from its first "{" to the end, exactly one
// value with only white space after it. Null for anything else.
nlohmann::json parse_line_object(const char* message) {
  const char* brace = std::strchr(message, '{');
  if (brace == nullptr) return nullptr;
  nlohmann::json value = nlohmann::json::parse(brace, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (value.is_discarded() || !value.is_object()) return nullptr;
  return value;
}

}  // namespace

std::vector<nlohmann::json> ValidateLogCapture::snapshot() {
  std::lock_guard<std::mutex> lock(mutex);
  return diagnostics;
}

// Every diagnostic logged during the run is a finding: a family left out
// here would let a project whose files failed to load validate "ok". A code
// is any non-empty text (the JSON object of a line that names no code is a
// message, not a finding).
bool is_captured_code(const std::string& code) { return !code.empty(); }

void capture_log_diagnostic(void* userdata, int category, int priority, const char* message) {
  if (userdata == nullptr) return;
  auto& capture = *static_cast<ValidateLogCapture*>(userdata);
  if (message != nullptr && priority >= SDL_LOG_PRIORITY_WARN) {
    nlohmann::json value = parse_line_object(message);
    const auto code = value.is_object() ? value.find("code") : value.end();
    if (value.is_object() && code != value.end() && code->is_string() &&
        is_captured_code(code->get<std::string>())) {
      // A warning line without a severity is a warning; one logged at error
      // level or above keeps what it wrote (no severity counts as an error).
      if (priority < SDL_LOG_PRIORITY_ERROR && !value.contains("severity")) value["severity"] = "warning";
      std::lock_guard<std::mutex> lock(capture.mutex);
      capture.diagnostics.push_back(std::move(value));
    }
  }
  if (capture.previous_output != nullptr) {
    capture.previous_output(capture.previous_userdata, category, priority, message);
  }
}

void install_validate_log_capture(ValidateLogCapture& capture) {
  // The engine's own output function first, so that its later first use
  // cannot replace the capture.
  platform::install_log_output();
  SDL_LogOutputFunction function = nullptr;
  void* userdata = nullptr;
  SDL_LogGetOutputFunction(&function, &userdata);
  capture.previous_output = reinterpret_cast<ValidateLogCapture::OutputFunction>(function);
  capture.previous_userdata = userdata;
  auto* self = static_cast<void (*)(void*, int, SDL_LogPriority, const char*)>(
      [](void* data, int category, SDL_LogPriority priority, const char* message) {
        capture_log_diagnostic(data, category, static_cast<int>(priority), message);
      });
  SDL_LogSetOutputFunction(self, &capture);
  capture.installed = true;
}

void remove_validate_log_capture(ValidateLogCapture& capture) {
  if (!capture.installed) return;
  SDL_LogSetOutputFunction(reinterpret_cast<SDL_LogOutputFunction>(capture.previous_output),
                           capture.previous_userdata);
  capture.installed = false;
}

bool any_error_diagnostic(std::vector<nlohmann::json>::const_iterator first,
                          std::vector<nlohmann::json>::const_iterator last) {
  for (auto it = first; it != last; ++it) {
    if (!it->is_object()) return true;
    const auto severity = it->find("severity");
    if (severity == it->end() || !severity->is_string() || severity->get<std::string>() != "warning") return true;
  }
  return false;
}

}  // namespace game
