/*
 * Fills sway settings from a JSON block: unknown keys are refused first, then amplitude, frequency
 * and weight are read in turn, up to the first failure. Bad values go through one reporter, which
 * looks the key up again in the block to quote what was written.
 */
#include "scene3d/materials/sway_block.h"

#include <array>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"

namespace game {

namespace {

constexpr std::array<std::string_view, 3> kSwayKeys = {"amplitude", "frequency", "weight"};
constexpr const char* kAmplitudeExpected = "a number in [0, 10] (metres the swaying end moves at wind strength 1)";
constexpr const char* kFrequencyExpected = "a number in (0, 16] (swings per second, GAME time)";
constexpr const char* kWeightExpected =
    "\"top\" (the base stays) | \"bottom\" (the top stays: a hanging lantern) | \"uniform\"";

}  // namespace

bool make_sway_invalid_diag(const nlohmann::json& block, Scene3DDiag& diag, const std::string& key,
                            const std::string& expected) {
  // A block that is no object and a missing key both end up quoted as (absent), so the end
  // iterator is not dereferenced.
  const auto it = block.is_object() ? block.find(key) : block.end();
  const std::string value = block.is_object() && it != block.end() ? diag_value_text(*it) : "(absent)";
  make_scene3d_diag(diag, "scene3d.sway.invalid", "sway." + key, "'sway." + key + "' must be " + expected + ", got " + value,
                    "fix sway." + key + " (" + expected + ")");
  return false;
}

bool parse_sway(const nlohmann::json& value, SwaySettings3D& out, Scene3DDiag& diag) {
  out = SwaySettings3D{};
  if (!value.is_object()) {
    make_scene3d_diag(diag, "scene3d.sway.invalid", "sway", "'sway' must be an object, got " + diag_value_text(value),
                      "write {\"amplitude\": 0.08, \"frequency\": 1, \"weight\": \"top\"}");
    return false;
  }
  if (!check_block_keys(value, kSwayKeys, "sway", diag)) return false;
  // Compared with kJsonRead, so an absent amplitude fails as well. Frequency and weight fail only
  // on kJsonInvalid and keep their defaults when absent.
  if (json_read_float_in_range(value, "amplitude", &out.amplitude, 0.0f, 10.0f) != kJsonRead) {
    return make_sway_invalid_diag(value, diag, "amplitude", kAmplitudeExpected);
  }
  // The written range reads (0, 16]; the smallest taken value is 0.001.
  if (json_read_float_in_range(value, "frequency", &out.frequency, 0.001f, 16.0f) == kJsonInvalid) {
    return make_sway_invalid_diag(value, diag, "frequency", kFrequencyExpected);
  }
  // The position in this list is the number stored in `kind`: "bottom" gives 1. Reordering the
  // names would change what the drawing side receives.
  static const std::vector<std::string> kWeights = {"top", "bottom", "uniform"};
  int32_t weight = 0;
  switch (json_read_enum(value, "weight", kWeights, &weight)) {
    case kJsonRead: out.kind = static_cast<uint8_t>(weight); break;
    case kJsonInvalid: return make_sway_invalid_diag(value, diag, "weight", kWeightExpected);
    default: break;
  }
  return true;
}

}  // namespace game
