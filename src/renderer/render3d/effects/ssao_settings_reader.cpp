#include "renderer/render3d/effects/ssao_settings_reader.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "renderer/render3d/effects/effect_settings_reader.h"
#include "renderer/rendering_settings.h"

namespace game {
namespace {

constexpr std::array<std::string_view, 4> kKeys = {"quality", "blur_passes", "fadeout_from", "fadeout_to"};
constexpr std::array<std::string_view, 5> kQualities = {"very_low", "low", "medium", "high", "ultra"};
constexpr std::string_view kAssaoHint = " (godot's ASSAO setting; Tavric's GTAO runs at full resolution)";
constexpr std::array<EffectKeyHint, 2> kHints = {EffectKeyHint{"half_size", kAssaoHint},
                                                 EffectKeyHint{"adaptive_target", kAssaoHint}};

}  // namespace

void read_ssao_distance(const nlohmann::json& ssao, std::string_view key, float& out, ConfigDiagnostics& diagnostics) {
  EffectSectionBlock block(ssao, "ssao", diagnostics);
  const std::string fallback = key == "fadeout_from" ? "50" : "300";
  block.read_number(key, 0.0, 1000000.0, "m", std::string("\"").append(key) + "\": " + fallback,
                    "use a view depth in metres (default " + fallback + ")", out);
}

bool read_ssao_settings(const nlohmann::json& rendering, Render3DSettings::Ssao& out, ConfigDiagnostics& diagnostics) {
  out = Render3DSettings::Ssao{};
  EffectSettingsSection section;
  section.name = "ssao";
  section.keys = kKeys;
  section.sample = "\"ssao\": { \"quality\": \"medium\", \"blur_passes\": 2, \"fadeout_from\": 50, \"fadeout_to\": 300 }";
  section.setting_kind = "an SSAO setting";
  section.hints = kHints;
  EffectSettingsSteps steps;
  steps.read_keys = [&out, &rendering](EffectSectionBlock& block) {
    block.read_choice("quality", kQualities,
                      "\"quality\": \"medium\" (the default: 3 slices x 3 steps per pixel; \"very_low\" 1 x 2 ... "
                      "\"ultra\" 9 x 3)",
                      out.quality);
    block.read_integer("blur_passes", 0, 6, "denoise passes", "\"blur_passes\": 2",
                       "use 2 (default); 0 = no denoise (the noisy term, for TAA to integrate)", out.blur_passes);
    // The walk reads the keys only when rendering["ssao"] is an object.
    const nlohmann::json& ssao = rendering.at("ssao");
    read_ssao_distance(ssao, "fadeout_from", out.fade_out_from, block.diagnostics());
    read_ssao_distance(ssao, "fadeout_to", out.fade_out_to, block.diagnostics());
  };
  steps.check_keys = [&out](EffectSectionBlock& block) {
    if (out.fade_out_to > out.fade_out_from) return;
    block.add_range_finding("fadeout_to",
                            "'rendering.ssao.fadeout_to' (" + format_config_number(out.fade_out_to) +
                                ") must be beyond 'fadeout_from' (" + format_config_number(out.fade_out_from) + ")",
                            "the AO fades out between the two view depths: e.g. 50 and 300 (the defaults)");
  };
  steps.restore_defaults = [&out] { out = Render3DSettings::Ssao{}; };
  return read_effect_settings_section(rendering, section, steps, diagnostics);
}

}  // namespace game
