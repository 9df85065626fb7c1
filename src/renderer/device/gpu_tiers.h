#pragma once
// The GPU capability ladder: which tier a device is, what each tier promises,
// and which engine features need or improve with which tier. The table is
// schemas/gpu_tiers.json, embedded at build time and parsed on first use.
#include <cstdint>
#include <string>
#include <vector>

namespace game {

// Tier numbers: 0 web, 1 standard, 2 high-end.
const char* tier_name(int32_t tier);

struct GpuTierLimits {
  uint32_t fragment_samplers = 0;
  uint32_t storage_resources_per_pipeline = 0;
  bool compute = false;
};

struct GpuTierFeature {
  std::string id;
  std::string kind;  // "requires" or "improves"
  int32_t tier = 1;
  std::string what;
  std::string below;
  std::string fix;
};

struct GpuTierNote {
  std::string feature;
  std::string where;
  std::string detail;
  uint64_t count = 0;
};

// The usable feature rows, in table order.
const std::vector<GpuTierFeature>& gpu_tier_features();
int32_t device_tier_for_driver(const char* driver);
GpuTierLimits tier_limits(int32_t tier);
std::string tier_json_text(int32_t tier, const char* driver);
std::string tier_diagnostic(const GpuTierFeature& row, int32_t device_tier, const std::string& where,
                            const std::string& detail);

class GpuTiers {
 public:
  void set_device(int32_t tier, const char* driver);
  // True when the device tier reaches the feature's tier; an unknown
  // feature is allowed (and logged as an error).
  bool allows(const char* feature) const;
  // Reports a shortfall once per feature (later ones are only counted).
  void note_shortfall(const std::string& feature, const std::string& where, const std::string& detail);
  std::string report_json() const;

  int32_t tier() const { return tier_; }
  const std::string& backend() const { return backend_; }
  const std::vector<GpuTierNote>& noted() const { return noted_; }

 private:
  int32_t tier_ = 1;
  std::string backend_;
  std::vector<GpuTierNote> noted_;
};

}  // namespace game
