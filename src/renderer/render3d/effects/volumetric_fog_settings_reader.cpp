/*
 * Describes the volumetric fog section as data plus two callbacks and hands both to the shared
 * section reader, which returns the verdict. The callbacks write straight into the caller's
 * settings.
 */
#include "renderer/render3d/effects/volumetric_fog_settings_reader.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "renderer/render3d/effects/effect_settings_reader.h"

namespace game {
namespace {

// These are the keys read_keys asks for below; a new setting has to be added in both places.
constexpr std::array<std::string_view, 3> kKeys = {"volume_size", "volume_depth", "use_filter"};

}  // namespace

// The upper bound limits memory: 128 x 128 x 128 froxels at 8 bytes, times 5 volumes, is about 84
// MB.
void read_froxel_count(EffectSectionBlock& block, std::string_view key, int32_t& out) {
  block.read_integer(key, 16, 128, "froxels", std::string("\"").append(key) + "\": 64",
                     "use 64 (default, godot's); 128 is the most (5 RGBA16F volumes of that size are ~84 MB), 32 "
                     "halves the cost of the passes and blurs the shafts",
                     out);
}

bool read_volumetric_fog_settings(const nlohmann::json& rendering, Render3DSettings::VolumetricFog& out,
                                  ConfigDiagnostics& diagnostics) {
  // Resetting first means an absent key ends up at its default and not at a value from an earlier
  // read.
  out = Render3DSettings::VolumetricFog{};
  EffectSettingsSection section;
  section.name = "volumetric_fog";
  section.keys = kKeys;
  section.sample = "\"volumetric_fog\": { \"volume_size\": 64, \"volume_depth\": 64, \"use_filter\": true }";
  section.setting_kind = "a volumetric fog setting";
  section.keys_note = " (the fog itself is the scene's environment.volumetric_fog)";
  EffectSettingsSteps steps;
  steps.read_keys = [&out](EffectSectionBlock& block) {
    read_froxel_count(block, "volume_size", out.volume_size);
    read_froxel_count(block, "volume_depth", out.volume_depth);
    block.read_bool("use_filter",
                    "\"use_filter\": true (default: a 7-tap Gaussian along x and y before the integration; false = "
                    "sharper and noisier, two passes cheaper)",
                    out.use_filter);
  };
  // Needed because keys are stored one by one: a volume_size of 32 may already be in `out` when a
  // volume_depth of 500 is refused.
  steps.restore_defaults = [&out] { out = Render3DSettings::VolumetricFog{}; };
  return read_effect_settings_section(rendering, section, steps, diagnostics);
}

}  // namespace game
