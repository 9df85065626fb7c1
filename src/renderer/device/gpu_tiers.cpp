/*
 * Turns an embedded JSON table into tier decisions and reports. The table is parsed once, the
 * driver name is looked up in it to find a tier number, and that number is then compared with the
 * tier of each feature row. Missing or malformed table parts never stop the program: lookups fall
 * back to the standard tier, to zero limits or to an empty feature list. GpuTiers holds the
 * device's tier and the shortfalls noted so far, so set_device has to run before its answers
 * describe the real device.
 */
#include "renderer/device/gpu_tiers.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

#include "gpu_tiers_json.inc"

namespace game {
namespace {

using nlohmann::json;

// With exceptions off, bad text yields a discarded value for which is_object() is false. The
// readers below test that first and take their fallbacks.
const json& gpu_tier_table() {
  static const json table = json::parse(gpu_tiers_json, nullptr, /*allow_exceptions=*/false);
  return table;
}

// Returns -1 for any other id, which the callers use to reject a row. It is not a strict inverse
// of tier_name, which turns unknown numbers into "standard".
int32_t tier_number(const std::string& id) {
  if (id == "web") return 0;
  if (id == "standard") return 1;
  if (id == "high-end") return 2;
  return -1;
}

std::string string_member(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<GpuTierFeature> read_gpu_tier_features() {
  std::vector<GpuTierFeature> rows;
  const json& t = gpu_tier_table();
  if (!t.is_object()) return rows;
  auto features = t.find("features");
  if (features == t.end() || !features->is_array()) return rows;
  for (const json& row : *features) {
    if (!row.is_object()) continue;
    GpuTierFeature f{string_member(row, "id"), string_member(row, "kind"), tier_number(string_member(row, "tier")),
                     string_member(row, "what"), string_member(row, "below"), string_member(row, "fix")};
    // A row needs a known tier, an id and one of the two kinds, as later code treats every kind
    // other than "requires" as "improves". Missing what, below or fix texts are accepted as empty
    // strings.
    if (f.tier < 0 || f.id.empty() || (f.kind != "requires" && f.kind != "improves")) continue;
    rows.push_back(std::move(f));
  }
  return rows;
}

const GpuTierFeature* find_feature(const std::string& id) {
  for (const GpuTierFeature& f : gpu_tier_features()) {
    // The pointer stays valid because the list is a function static that is not changed after it
    // is built.
    if (f.id == id) return &f;
  }
  return nullptr;
}

void log_unknown_feature(const char* id) {
  platform::log_error("[render] GPU tier: feature '%s' is not in schemas/gpu_tiers.json", id ? id : "(null)");
}

json tier_object(int32_t tier, const char* driver) {
  const GpuTierLimits l = tier_limits(tier);
  return json{{"driver", driver ? driver : ""},
              {"limits",
               {{"compute", l.compute},
                {"fragment_samplers", l.fragment_samplers},
                {"storage_resources_per_pipeline", l.storage_resources_per_pipeline}}},
              {"table", "schemas/gpu_tiers.json"},
              {"tier", tier_name(tier)}};
}

// Invalid UTF-8 is replaced instead of making dump throw, which matters for driver names and
// detail texts that come from callers.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

const char* tier_name(int32_t tier) {
  if (tier == 0) return "web";
  if (tier == 2) return "high-end";
  return "standard";
}

const std::vector<GpuTierFeature>& gpu_tier_features() {
  static const std::vector<GpuTierFeature> rows = read_gpu_tier_features();
  return rows;
}

int32_t device_tier_for_driver(const char* driver) {
  const json& t = gpu_tier_table();
  if (!driver || !t.is_object()) return 1;
  auto tiers = t.find("tiers");
  if (tiers == t.end() || !tiers->is_array()) return 1;
  for (const json& row : *tiers) {
    if (!row.is_object()) continue;
    auto backends = row.find("backends");
    if (backends == row.end() || !backends->is_array()) continue;
    for (const json& b : *backends) {
      // The comparison is exact and case-sensitive. The first matching row with a known id wins; a
      // match under an unknown id lets the search go on.
      if (b.is_string() && b.get<std::string>() == driver) {
        const int32_t n = tier_number(string_member(row, "id"));
        if (n >= 0) return n;
      }
    }
  }
  return 1;
}

// Each limit is read on its own, so one bad member leaves just that field at its default of 0 or
// false. A negative or fractional number fails the unsigned test and counts as bad.
GpuTierLimits tier_limits(int32_t tier) {
  GpuTierLimits out;
  const json& t = gpu_tier_table();
  if (!t.is_object()) return out;
  auto limits = t.find("limits");
  if (limits == t.end() || !limits->is_object()) return out;
  auto row = limits->find(tier_name(tier));
  if (row == limits->end() || !row->is_object()) return out;
  if (auto v = row->find("fragment_samplers"); v != row->end() && v->is_number_unsigned()) {
    out.fragment_samplers = v->get<uint32_t>();
  }
  if (auto v = row->find("storage_resources_per_pipeline"); v != row->end() && v->is_number_unsigned()) {
    out.storage_resources_per_pipeline = v->get<uint32_t>();
  }
  if (auto v = row->find("compute"); v != row->end() && v->is_boolean()) out.compute = v->get<bool>();
  return out;
}

std::string tier_json_text(int32_t tier, const char* driver) { return dump(tier_object(tier, driver)); }

// Builds a sentence from the row's texts. With what "Fog", tier 2, kind "requires" and device tier
// 1 it begins "Fog needs the high-end tier; this device is standard: " and continues with below,
// then the detail in brackets if there is one.
std::string tier_diagnostic(const GpuTierFeature& row, int32_t device_tier, const std::string& where,
                            const std::string& detail) {
  const bool requires_tier = row.kind == "requires";
  std::string message = row.what + (requires_tier ? " needs the " : " is full from the ") + tier_name(row.tier) +
                        " tier; this device is " + tier_name(device_tier) + ": " + row.below;
  if (!detail.empty()) message += " (" + detail + ")";
  return dump(json{{"code", requires_tier ? "render.tier.unsupported" : "render.tier.degraded"},
                   {"device_tier", tier_name(device_tier)},
                   {"feature", row.id},
                   {"fix", row.fix},
                   {"kind", row.kind},
                   {"message", message},
                   {"table", "schemas/gpu_tiers.json"},
                   {"tier", tier_name(row.tier)},
                   {"where", where}});
}

void GpuTiers::set_device(int32_t tier, const char* driver) {
  tier_ = tier;
  backend_ = driver ? driver : "";
  // Shortfalls belong to the device they were seen on; clearing them lets each feature be logged
  // again for the new one.
  noted_.clear();
  platform::log_info("[render] GPU tier: %s (backend '%s', schemas/gpu_tiers.json)", tier_name(tier_),
                     backend_.c_str());
}

bool GpuTiers::allows(const char* feature) const {
  const GpuTierFeature* row = find_feature(feature ? feature : "");
  if (!row) {
    log_unknown_feature(feature);
    return true;
  }
  return tier_ >= row->tier;
}

// The first call for a feature stores its place and detail and logs one line. Later calls raise
// the count and drop their own place and detail.
void GpuTiers::note_shortfall(const std::string& feature, const std::string& where, const std::string& detail) {
  for (GpuTierNote& n : noted_) {
    if (n.feature == feature) {
      ++n.count;
      return;
    }
  }
  // Recorded before the lookup, so an unknown feature is also logged just once here, while
  // allows() logs it on each call.
  noted_.push_back(GpuTierNote{feature, where, detail, 1});
  const GpuTierFeature* row = find_feature(feature);
  if (!row) {
    log_unknown_feature(feature.c_str());
    return;
  }
  const std::string line = tier_diagnostic(*row, tier_, where, detail);
  if (row->kind == "requires") {
    platform::log_error("%s", line.c_str());
  } else {
    platform::log_warning("%s", line.c_str());
  }
}

std::string GpuTiers::report_json() const {
  json report = tier_object(tier_, backend_.c_str());
  json features = json::array();
  for (const GpuTierFeature& f : gpu_tier_features()) {
    // On a tier 1 device a tier 2 row reads "unavailable" if it requires the tier and "degraded"
    // if it improves with it.
    const char* status = tier_ >= f.tier ? "full" : (f.kind == "requires" ? "unavailable" : "degraded");
    features.push_back({{"id", f.id}, {"kind", f.kind}, {"status", status}, {"tier", tier_name(f.tier)}});
  }
  json noted = json::array();
  for (const GpuTierNote& n : noted_) {
    noted.push_back({{"count", n.count}, {"detail", n.detail}, {"feature", n.feature}, {"where", n.where}});
  }
  report["features"] = std::move(features);
  report["noted"] = std::move(noted);
  return dump(report);
}

}  // namespace game
