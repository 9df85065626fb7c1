#pragma once
// The --validate run's log capture: every diagnostic line that the project's
// loading logs (a JSON object with a text "code", whatever its family) is kept as a parsed value for the report, and every line is still
// forwarded to the log output that was installed before.
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct ValidateLogCapture {
  using OutputFunction = void (*)(void* userdata, int category, int priority, const char* message);

  // Asset workers log at any moment; the capture appends under this lock and
  // the sweep and the report read and change the list under it.
  std::mutex mutex;
  std::vector<nlohmann::json> diagnostics;
  OutputFunction previous_output = nullptr;
  void* previous_userdata = nullptr;
  bool installed = false;

  // A copy of the captured list, taken under the lock.
  std::vector<nlohmann::json> snapshot();
};

// The log output function (SDL's SDL_LogOutputFunction shape); `userdata` is
// the ValidateLogCapture. `priority` is SDL's priority number.
void capture_log_diagnostic(void* userdata, int category, int priority, const char* message);

// Stores the current log output function in the capture, then makes the
// capture the output function.
void install_validate_log_capture(ValidateLogCapture& capture);
// Puts the stored output function back (nothing when not installed).
void remove_validate_log_capture(ValidateLogCapture& capture);

// True when a value in [first, last) is not an object, or its "severity"
// (an error when absent) is anything but "warning".
bool any_error_diagnostic(std::vector<nlohmann::json>::const_iterator first,
                          std::vector<nlohmann::json>::const_iterator last);

// True when a logged object with this "code" is a finding (any non-empty code).
bool is_captured_code(const std::string& code);

}  // namespace game
