/*
 * Reads the loader section of the project settings, starting from defaults and replacing only the
 * values that pass their checks. Each bad value or unknown key appends a diagnostic and reading
 * goes on, so one pass reports every problem. Only a section that is not an object ends the
 * reading early. The worker count is checked separately as an integer, and the three budgets share
 * one range-checking helper.
 */
#include "assets/loader_settings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string_view>

#include "assets/job_pool.h"
#include "core/message_text.h"

namespace game {
namespace {

constexpr int64_t kMaxWorkers = 64;

// Compact JSON text of a value for a message, cut when long; never throws.
std::string compact(const nlohmann::json& v) { return value_for_message(v); }

// Drops any fraction, so bounds need to be whole numbers for the message to state the real range.
std::string bound_text(double v) { return std::to_string(static_cast<long long>(v)); }

// A new setting has to be added here as well as read below, or it is reported as unknown.
bool is_loader_key(std::string_view key) {
  return key == "workers" || key == "upload_budget_ms" || key == "upload_budget_mb" || key == "memory_budget_mb";
}

}  // namespace

// An absent key counts as success. A value of the wrong type or out of range leaves `out` as it
// was and appends one diagnostic.
bool read_loader_number(const nlohmann::json& loader, const std::string& key, double lower, double upper,
                        bool lower_exclusive, double& out, ConfigDiagnostics& diagnostics, const std::string& fix) {
  auto it = loader.find(key);
  if (it == loader.end()) return true;
  const nlohmann::json& v = *it;
  if (v.is_number()) {
    double d = v.get<double>();
    // With a lower bound of 0, an exclusive check refuses 0 and accepts 0.5, while an inclusive
    // one accepts both. The message shows the difference as "(" or "[".
    bool above_lower = lower_exclusive ? d > lower : d >= lower;
    if (std::isfinite(d) && above_lower && d <= upper) {
      out = d;
      return true;
    }
  }
  push_config_diagnostic(diagnostics, "project.loader." + key + ".invalid", "loader." + key,
                         key + " must be a number in " + (lower_exclusive ? "(" : "[") + bound_text(lower) + ", " +
                             bound_text(upper) + "], got " + compact(v),
                         fix);
  return false;
}

bool read_loader_settings(const nlohmann::json& root, LoaderSettings& out, ConfigDiagnostics& diagnostics) {
  out = LoaderSettings{};
  if (!root.is_object()) return true;
  auto it = root.find("loader");
  if (it == root.end()) return true;
  const nlohmann::json& loader = *it;
  // The list may already hold entries from other callers, so success is judged by growth from this
  // size, not by emptiness.
  const size_t before = diagnostics.size();
  if (!loader.is_object()) {
    push_config_diagnostic(diagnostics, "project.loader.parse.error", "loader",
                           "'loader' must be an object, got " + compact(loader),
                           "write \"loader\": { \"memory_budget_mb\": 512 } (docs/open-world.md「LOADER」)");
    return false;
  }
  for (const auto& [key, value] : loader.items()) {
    // Unknown keys are reported but do not stop the known ones from being applied.
    if (is_loader_key(key)) continue;
    push_config_diagnostic(diagnostics, "project.loader.unknown_key", "loader." + key,
                           "'loader." + key + "' is not a loader setting",
                           "remove it, or use one of: workers, upload_budget_ms, upload_budget_mb, memory_budget_mb "
                           "(docs/open-world.md「LOADER」)");
  }
  auto workers = loader.find("workers");
  if (workers != loader.end()) {
    bool ok = false;
    // Unsigned values are compared as unsigned, because one above the int64_t range could turn
    // negative when read as signed. Floating-point numbers match neither branch, so 4.0 is refused
    // while 4 is accepted.
    if (workers->is_number_unsigned()) {
      uint64_t v = workers->get<uint64_t>();
      ok = v <= static_cast<uint64_t>(kMaxWorkers);
    } else if (workers->is_number_integer()) {
      int64_t v = workers->get<int64_t>();
      ok = v >= 0 && v <= kMaxWorkers;
    }
    if (ok) {
      out.workers = static_cast<int32_t>(workers->get<int64_t>());
    } else {
      push_config_diagnostic(diagnostics, "project.loader.workers.invalid", "loader.workers",
                             "workers must be an integer in [0, " + std::to_string(kMaxWorkers) + "], got " +
                                 compact(*workers),
                             "remove it for the default (the processor count minus 2, at most 8), or 0 to decode on "
                             "the main thread inside the frame budget (godot threading/worker_pool/max_threads)");
    }
  }
  // The results of these calls are ignored because the diagnostic count at the end already covers
  // them.
  read_loader_number(loader, "upload_budget_ms", 0, 1000, true, out.upload_budget_ms, diagnostics,
                     "milliseconds of main-thread time a frame may spend putting loaded assets on the GPU (Unity's "
                     "asyncUploadTimeSlice; default 2)");
  read_loader_number(loader, "upload_budget_mb", 0, 4096, true, out.upload_budget_mb, diagnostics,
                     "megabytes a frame may upload (default 32; one load larger than it still uploads alone)");
  // The one budget with an inclusive lower bound, since 0 is a meaningful setting here.
  read_loader_number(loader, "memory_budget_mb", 0, 1048576, false, out.memory_budget_mb, diagnostics,
                     "megabytes of resident textures + glTF meshes before unreferenced ones are evicted (default 512; "
                     "0 = keep nothing unreferenced)");
  return diagnostics.size() == before;
}

// An explicit 0 is passed on as it is. Only a negative count, such as the default -1, selects the
// count based on processors.
int32_t loader_worker_count(const LoaderSettings& settings) {
  return settings.workers < 0 ? default_worker_count() : settings.workers;
}

}  // namespace game
