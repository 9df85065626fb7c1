/*
 * Checks one effect's JSON settings and copies the accepted values into the module's variables,
 * adding problems to a shared list of findings. read_effect_settings_section drives the work and
 * hands an EffectSectionBlock to the module's callbacks, whose typed readers look a key up, test
 * its type, then its value, and only then write the output. Success is judged by whether the list
 * grew during the call, so a callback refuses the section simply by adding a finding.
 */
#include "renderer/render3d/effects/effect_settings_reader.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/message_text.h"
#include "renderer/rendering_settings.h"

namespace game {
namespace {

using nlohmann::json;

constexpr const char* kTypeCode = "project.rendering.type";
constexpr const char* kRangeCode = "project.rendering.range";
constexpr const char* kUnknownCode = "project.rendering.unknown_key";

// An unsigned value is printed as unsigned, because one above the int64_t maximum would come out
// negative through the signed path.
std::string integer_text(const json& v) {
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  return std::to_string(v.get<int64_t>());
}

bool integer_in_range(const json& v, int64_t lo, int64_t hi) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    // The sign of hi is tested before its cast: with hi = -1 and u = 3 the cast alone would turn
    // hi into a huge bound and let 3 through. A lo of zero or less holds for any unsigned value,
    // so it is never cast either.
    return hi >= 0 && u <= static_cast<uint64_t>(hi) && (lo <= 0 || u >= static_cast<uint64_t>(lo));
  }
  const int64_t x = v.get<int64_t>();
  return x >= lo && x <= hi;
}

std::string unit_suffix(std::string_view unit) {
  return unit.empty() ? std::string() : " (" + std::string(unit) + ")";
}

// The note is joined without a separator, so it has to bring its own leading blank. Keys a and b
// give "remove it, or use one of: a, b" and then the note.
std::string stray_key_fix(const EffectSettingsSection& section) {
  std::string fix = section.keys.size() == 1 ? "remove it, or use: " : "remove it, or use one of: ";
  for (size_t i = 0; i < section.keys.size(); ++i) {
    if (i) fix += ", ";
    fix += section.keys[i];
  }
  fix += section.keys_note;
  return fix;
}

bool is_section_key(const EffectSettingsSection& section, std::string_view key) {
  for (std::string_view k : section.keys) {
    if (k == key) return true;
  }
  return false;
}

}  // namespace

// The JSON block and the findings list are held by reference and must outlive this object; the
// section name is copied.
EffectSectionBlock::EffectSectionBlock(const json& block, std::string_view section, ConfigDiagnostics& diagnostics)
    : block_(block), section_(section), diagnostics_(diagnostics) {}

// The pointer leads into the block itself. A key whose value is JSON null counts as present, so
// the typed readers refuse it by type instead of keeping the default.
const json* EffectSectionBlock::find(std::string_view key) const {
  auto it = block_.find(key);
  return it == block_.end() ? nullptr : &*it;
}

std::string EffectSectionBlock::path(std::string_view key) const {
  return "rendering." + section_ + "." + std::string(key);
}

void EffectSectionBlock::add_type_finding(std::string_view key, std::string message, std::string fix) {
  push_config_diagnostic(diagnostics_, kTypeCode, path(key), std::move(message), std::move(fix));
}

void EffectSectionBlock::add_range_finding(std::string_view key, std::string message, std::string fix) {
  push_config_diagnostic(diagnostics_, kRangeCode, path(key), std::move(message), std::move(fix));
}

void EffectSectionBlock::read_bool(std::string_view key, std::string_view fix, bool& out) {
  const json* v = find(key);
  if (v == nullptr) return;
  if (!v->is_boolean()) {
    add_type_finding(key, std::string("'").append(path(key)) + "' must be true or false", std::string(fix));
    return;
  }
  out = v->get<bool>();
}

void EffectSectionBlock::read_integer(std::string_view key, int64_t lo, int64_t hi, std::string_view unit,
                                      std::string_view type_fix, std::string_view range_fix, int32_t& out) {
  const json* v = find(key);
  if (v == nullptr) return;
  if (!v->is_number_integer()) {
    add_type_finding(key, std::string("'").append(path(key)) + "' must be an integer" + unit_suffix(unit), std::string(type_fix));
    return;
  }
  if (!integer_in_range(*v, lo, hi)) {
    add_range_finding(key,
                      std::string("'").append(path(key)) + "' is " + integer_text(*v) + ": expected [" + std::to_string(lo) + ", " +
                          std::to_string(hi) + "]",
                      std::string(range_fix));
    return;
  }
  // The range test above is what makes this narrowing lossless, so callers must pass lo and hi
  // that fit int32_t.
  out = static_cast<int32_t>(v->get<int64_t>());
}

void EffectSectionBlock::read_number(std::string_view key, double lo, double hi, std::string_view unit,
                                     std::string_view type_fix, std::string_view range_fix, float& out) {
  const json* v = find(key);
  if (v == nullptr) return;
  if (!v->is_number()) {
    add_type_finding(key, std::string("'").append(path(key)) + "' must be a number" + unit_suffix(unit), std::string(type_fix));
    return;
  }
  const double x = v->get<double>();
  // NaN fails both comparisons, so it needs the isfinite test to be refused. The bounds are
  // compared as doubles, before the value is rounded to float.
  if (!std::isfinite(x) || x < lo || x > hi) {
    add_range_finding(key,
                      std::string("'").append(path(key)) + "' is " + format_config_number(x) + ": expected [" +
                          format_config_number(lo) + ", " + format_config_number(hi) + "]" + unit_suffix(unit),
                      std::string(range_fix));
    return;
  }
  out = static_cast<float>(x);
}

void EffectSectionBlock::read_choice(std::string_view key, std::span<const std::string_view> names,
                                     std::string_view fix, uint8_t& index) {
  const json* v = find(key);
  if (v == nullptr) return;
  if (v->is_string()) {
    const std::string& text = v->get_ref<const std::string&>();
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) {
        // The index has 8 bits, so names may hold at most 256 entries.
        index = static_cast<uint8_t>(i);
        return;
      }
    }
  }
  std::string expected;
  for (size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 gets a comma and i = 2, the last, gets " or ".
    if (i) expected += i + 1 == names.size() ? " or " : ", ";
    expected.append("\"").append(names[i]).append("\"");
  }
  std::string message = std::string("'").append(path(key)) + "' is " + value_for_message(*v) + ": expected " + expected;
  if (v->is_string()) add_range_finding(key, std::move(message), std::string(fix));
  else add_type_finding(key, std::move(message), std::string(fix));
}

bool read_effect_settings_section(const json& rendering, const EffectSettingsSection& section,
                                  const EffectSettingsSteps& steps, ConfigDiagnostics& diagnostics) {
  if (!rendering.is_object()) return true;
  auto it = rendering.find(section.name);
  if (it == rendering.end()) return true;
  const std::string name(section.name);
  if (!it->is_object()) {
    push_config_diagnostic(diagnostics, kTypeCode, "rendering." + name, "'rendering." + name + "' must be an object",
                           std::string(section.sample));
    if (steps.restore_defaults) steps.restore_defaults();
    return false;
  }
  // The list may already hold findings from elsewhere, so growth decides, not emptiness: with 2
  // before and one stray key it ends at 3 and the section fails.
  const size_t before = diagnostics.size();
  // nlohmann's object keeps its keys sorted, so strays come in key order.
  for (auto k = it->begin(); k != it->end(); ++k) {
    const std::string& key = k.key();
    if (is_section_key(section, key)) continue;
    const std::string path = "rendering." + name + "." + key;
    std::string message = "'" + path + "' is not " + std::string(section.setting_kind);
    for (const EffectKeyHint& h : section.hints) {
      if (h.key == key) {
        message += h.hint;
        break;
      }
    }
    // A stray key does not stop the walk; the section's own keys are still read below, so one run
    // reports the bad values as well.
    push_config_diagnostic(diagnostics, kUnknownCode, path, std::move(message), stray_key_fix(section));
  }
  EffectSectionBlock block(*it, section.name, diagnostics);
  if (steps.read_keys) steps.read_keys(block);
  if (diagnostics.size() == before && steps.check_keys) steps.check_keys(block);
  if (diagnostics.size() == before) return true;
  // Good keys may have been stored before another one was refused. Restoring them all keeps the
  // module from running on a mixture of read and default values.
  if (steps.restore_defaults) steps.restore_defaults();
  return false;
}

}  // namespace game
