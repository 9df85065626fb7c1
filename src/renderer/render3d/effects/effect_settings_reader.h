#pragma once
// The one walk every 3D effect module's `rendering.<section>` reader takes:
// a section that is absent keeps its defaults; one that is no object gives a
// single type finding; stray keys are named first, then the section's keys
// are read in the module's order, checks between keys run only on a clean
// read, and any finding sends the whole section back to its defaults.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/config_diagnostic.h"

namespace game {

// Text that follows the unknown-key message for a key known from another engine.
struct EffectKeyHint {
  std::string_view key;
  std::string_view hint;  // " (godot's ...)", with its leading blank
};

// What a module tells the walk about its section.
struct EffectSettingsSection {
  std::string_view name;                   // "ssao": the member of "rendering"
  std::span<const std::string_view> keys;  // the section's keys, in the order the fix lists them
  std::string_view sample;                 // the block with its defaults, the fix of a block that is no object
  std::string_view setting_kind;           // "an SSAO setting": a stray key "is not <kind>"
  std::string_view keys_note;              // follows the key list in the stray-key fix (may be empty)
  std::span<const EffectKeyHint> hints;
};

// The section's JSON object as the module's key readers see it. Each typed
// reader leaves `out` alone when the key is absent or refused; a refused key
// adds one finding whose key is "rendering.<section>.<key>".
class EffectSectionBlock {
 public:
  EffectSectionBlock(const nlohmann::json& block, std::string_view section, ConfigDiagnostics& diagnostics);

  const nlohmann::json* find(std::string_view key) const;
  std::string path(std::string_view key) const;
  void add_type_finding(std::string_view key, std::string message, std::string fix);
  void add_range_finding(std::string_view key, std::string message, std::string fix);

  // A JSON boolean; else "'<path>' must be true or false".
  void read_bool(std::string_view key, std::string_view fix, bool& out);
  // A JSON integer (a number with a fraction part or exponent is refused)
  // in [lo, hi]: "'<path>' must be an integer (<unit>)", "'<path>' is <n>:
  // expected [<lo>, <hi>]".
  void read_integer(std::string_view key, int64_t lo, int64_t hi, std::string_view unit,
                    std::string_view type_fix, std::string_view range_fix, int32_t& out);
  // A finite JSON number in [lo, hi]: "'<path>' must be a number (<unit>)",
  // "'<path>' is <x>: expected [<lo>, <hi>] (<unit>)"; numbers in messages
  // go through format_config_number.
  void read_number(std::string_view key, double lo, double hi, std::string_view unit, std::string_view type_fix,
                   std::string_view range_fix, float& out);
  // A JSON string equal to one of `names` (exact case) sets `index`; any
  // other value gives "'<path>' is <value as JSON>: expected "a", "b" or
  // "c"", a range finding for a string and a type finding otherwise.
  void read_choice(std::string_view key, std::span<const std::string_view> names, std::string_view fix,
                   uint8_t& index);

  ConfigDiagnostics& diagnostics() { return diagnostics_; }

 private:
  const nlohmann::json& block_;
  std::string section_;
  ConfigDiagnostics& diagnostics_;
};

// The module's part of the walk.
struct EffectSettingsSteps {
  std::function<void(EffectSectionBlock&)> read_keys;   // the section's keys, in the module's order
  std::function<void(EffectSectionBlock&)> check_keys;  // checks between keys (may be empty)
  std::function<void()> restore_defaults;               // every setting of the section back to its default
};

// Reads rendering[section.name]. True without a finding; false when
// the section added one, with the section's settings at their defaults. An
// absent section, or a "rendering" that is no object, is left to the
// defaults and gives true.
bool read_effect_settings_section(const nlohmann::json& rendering, const EffectSettingsSection& section,
                                  const EffectSettingsSteps& steps, ConfigDiagnostics& diagnostics);

}  // namespace game
