#include "renderer/render3d/effects/cpu_device_effects.h"

#include <algorithm>

#include "core/command_line.h"

namespace game {

CpuDeviceEffects choose_cpu_device_effects(bool software_device, bool reductions_allowed) {
  CpuDeviceEffects out;
  out.reduced = software_device && reductions_allowed;
  return out;
}

bool cpu_effect_reductions_allowed_by_env() { return env_value(kFullEffectsEnv).value_or(std::string()) != "1"; }

Render3DSettings::Ssao reduce_ssao_settings(const CpuDeviceEffects& choice, Render3DSettings::Ssao settings) {
  if (!choice.reduced) return settings;
  settings.blur_passes = std::min(settings.blur_passes, choice.ssao_blur_passes_max);
  return settings;
}

int32_t reduce_ssr_max_steps(const CpuDeviceEffects& choice, int32_t max_steps) {
  return choice.reduced ? std::min(max_steps, choice.ssr_max_steps_max) : max_steps;
}

float reduce_contact_steps(const CpuDeviceEffects& choice, float steps) {
  return choice.reduced ? std::min(steps, choice.contact_steps_max) : steps;
}

std::string cpu_device_effects_json(const CpuDeviceEffects& choice) {
  if (!choice.reduced) return "{\"reduced\":false,\"reason\":null}";
  std::string out = "{\"reduced\":true";
  out += ",\"ssao_term_scale\":" + std::to_string(choice.ssao_term_scale);
  out += ",\"ssao_blur_passes_max\":" + std::to_string(choice.ssao_blur_passes_max);
  out += ",\"contact_shadow_steps_max\":" + std::to_string(static_cast<int>(choice.contact_steps_max));
  out += ",\"ssr_max_steps_max\":" + std::to_string(choice.ssr_max_steps_max);
  out += std::string(",\"ssr_march\":") + (choice.ssr_strided ? "\"strided\"" : "\"hiz\"");
  out += std::string(",\"procedural_sky_from_image\":") + (choice.procedural_sky_from_image ? "true" : "false");
  out += ",\"reason\":\"software_rasteriser\"}";
  return out;
}

}  // namespace game
