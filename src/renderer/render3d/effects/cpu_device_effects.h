#pragma once
// What the screen-space effects give up on a CPU device (a software
// rasteriser such as lavapipe), where every compute invocation and
// fragment is paid for on the CPU: the occlusion term at half size with
// one denoise pass, fewer and longer contact-shadow steps, fewer and longer
// reflection steps (each march keeps its reach), the procedural sky drawn
// from its baked image. The occlusion keeps the project's quality (slices
// and steps). A hardware GPU, and a run that
// asks for the full effects, keeps every setting as the project and the
// scene give it.
#include <cstdint>
#include <string>

#include "renderer/rendering_config.h"

namespace game {

// The environment variable that keeps the full effects on a CPU device
// ("1"): for comparing pictures with a hardware GPU's.
inline constexpr const char* kFullEffectsEnv = "TAVRIC_RENDER_FULL_EFFECTS";

struct CpuDeviceEffects {
  bool reduced = false;  // false: nothing below applies
  // The occlusion term is made for every n-th pixel of each row and column;
  // the last denoise pass widens it to every pixel.
  uint32_t ssao_term_scale = 2;
  // Denoise passes at most; one still smooths the term.
  int32_t ssao_blur_passes_max = 1;
  // Steps of the contact-shadow march at most (16 otherwise).
  float contact_steps_max = 8.0f;
  // Steps of a reflected ray at most, walked as equal strides over the
  // ray's whole length on screen (each halved to a pixel where the ray
  // crosses a surface) rather than as hi-z iterations: 16 hi-z iterations
  // stop short along a surface the ray grazes, 16 strides cross the screen.
  int32_t ssr_max_steps_max = 16;
  bool ssr_strided = true;
  // The procedural sky's background reads the image it is baked into
  // (again only when its values change) instead of being worked out per
  // pixel every frame.
  bool procedural_sky_from_image = true;
};

// The choice for a device: reduced only on a CPU device whose run allows it.
CpuDeviceEffects choose_cpu_device_effects(bool software_device, bool reductions_allowed);
// Whether this process allows the reductions: not when kFullEffectsEnv is "1".
bool cpu_effect_reductions_allowed_by_env();

// The occlusion settings the choice leaves (unchanged when not reduced).
Render3DSettings::Ssao reduce_ssao_settings(const CpuDeviceEffects& choice, Render3DSettings::Ssao settings);
int32_t reduce_ssr_max_steps(const CpuDeviceEffects& choice, int32_t max_steps);
float reduce_contact_steps(const CpuDeviceEffects& choice, float steps);

// The "effects_3d" object of --render-caps --json: what the choice caps.
std::string cpu_device_effects_json(const CpuDeviceEffects& choice);

}  // namespace game
