/*
 * Reads the project's screen-space reflection block by describing it as data: the allowed key, a
 * hint for an unsupported one, and two callbacks with which the shared section reader fills or
 * resets the settings.
 */
#include "renderer/render3d/effects/ssr_settings_reader.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "renderer/render3d/effects/effect_settings_reader.h"

namespace game {
namespace {

constexpr std::array<std::string_view, 1> kKeys = {"half_size"};
constexpr std::array<EffectKeyHint, 1> kHints = {
    EffectKeyHint{"roughness_quality",
                  " (godot deprecated it: the rough reflections blur through the colour pyramid's mips)"}};

}  // namespace

bool read_ssr_settings(const nlohmann::json& rendering, Render3DSettings::ScreenSpaceReflection& out,
                       ConfigDiagnostics& diagnostics) {
  // Defaults go in before anything is read, so a value the callbacks leave alone is still defined.
  out = Render3DSettings::ScreenSpaceReflection{};
  EffectSettingsSection section;
  section.name = "screen_space_reflection";
  section.keys = kKeys;
  section.sample = "\"screen_space_reflection\": { \"half_size\": true }";
  section.setting_kind = "a screen-space reflection setting";
  section.keys_note = " (the reflection itself is the scene's environment.ssr)";
  section.hints = kHints;
  EffectSettingsSteps steps;
  steps.read_keys = [&out](EffectSectionBlock& block) {
    block.read_bool("half_size",
                    "\"half_size\": true (default, godot's: the trace at half the resolution, a quarter of the cost; "
                    "false = every pixel traced, sharper mirrors)",
                    out.half_size);
  };
  // Undoes a partial read: the whole struct goes back to its defaults rather than mixing old and
  // new values.
  steps.restore_defaults = [&out] { out = Render3DSettings::ScreenSpaceReflection{}; };
  return read_effect_settings_section(rendering, section, steps, diagnostics);
}

}  // namespace game
