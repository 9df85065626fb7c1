#include "renderer/render3d/effects/cpu_fog_probes_3d.h"

#include <algorithm>

namespace game {
namespace {

// 32 x 32 slices: about an eighth of the default 64 x 64 grid's froxels at a
// 16:9 viewport, which takes the density pass off the frame's critical path
// on a CPU; the shafts stay, softer.
constexpr int32_t kCpuFogVolumeSize = 32;
constexpr int32_t kCpuFogVolumeDepth = 32;

}  // namespace

CpuFogProbes3D cpu_fog_probes_for(const CpuDeviceEffects& device_effects) {
  CpuFogProbes3D out;
  if (!device_effects.reduced) return out;
  out.reduced = true;
  out.fog_volume_size_max = kCpuFogVolumeSize;
  out.fog_volume_depth_max = kCpuFogVolumeDepth;
  out.probe_visibility = false;
  return out;
}

Render3DSettings::VolumetricFog fog_settings_within(const Render3DSettings::VolumetricFog& project,
                                                    const CpuFogProbes3D& choice) {
  Render3DSettings::VolumetricFog out = project;
  if (choice.fog_volume_size_max > 0) out.volume_size = std::min(out.volume_size, choice.fog_volume_size_max);
  if (choice.fog_volume_depth_max > 0) out.volume_depth = std::min(out.volume_depth, choice.fog_volume_depth_max);
  return out;
}

std::string cpu_fog_probes_json(const CpuFogProbes3D& choice) {
  std::string out = "\"fog_probes_3d\":{\"volumetric_fog_size_max\":";
  out += choice.fog_volume_size_max > 0 ? std::to_string(choice.fog_volume_size_max) : "null";
  out += ",\"volumetric_fog_depth_max\":";
  out += choice.fog_volume_depth_max > 0 ? std::to_string(choice.fog_volume_depth_max) : "null";
  out += ",\"probe_visibility\":";
  out += choice.probe_visibility ? "true" : "false";
  out += ",\"reason\":";
  out += choice.reduced ? "\"software_rasteriser\"" : "null";
  out += "}";
  return out;
}

}  // namespace game
