#pragma once
// The optional "loader" section of project.json: decode threads, per-frame
// finalize budgets and the resident memory budget of the asset loader.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"

namespace game {

struct LoaderSettings {
  int32_t workers = -1;  // -1: default_worker_count(); 0: decode on the main thread
  double upload_budget_ms = 2;
  double upload_budget_mb = 32;
  double memory_budget_mb = 512;
};

// Reads the section of the parsed project.json `root` into `out` (defaults
// with every valid value applied). True exactly when no diagnostic was
// appended; never throws, never prints.
bool read_loader_settings(const nlohmann::json& root, LoaderSettings& out, ConfigDiagnostics& diagnostics);

// One numeric key of the `loader` object within (lower, upper]
// (`lower_exclusive`) or [lower, upper]; absent keys leave `out` unchanged.
bool read_loader_number(const nlohmann::json& loader, const std::string& key, double lower, double upper,
                        bool lower_exclusive, double& out, ConfigDiagnostics& diagnostics, const std::string& fix);

// The decode thread count the settings ask for.
int32_t loader_worker_count(const LoaderSettings& settings);

}  // namespace game
