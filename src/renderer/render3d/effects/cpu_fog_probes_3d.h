#pragma once
// What a CPU rasteriser (a software GPU device such as lavapipe) runs the
// volumetric fog and the probe lighting with. Such a device pays for every
// froxel and every texture tap on the CPU's threads, so it gets a coarser
// froxel grid and a cheaper probe look-up in the colour pass; a hardware GPU
// keeps the project's settings. The choice follows the screen-space
// effects' (cpu_device_effects.h): reduced exactly when they are.
#include <cstdint>
#include <string>

#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/rendering_config.h"

namespace game {

struct CpuFogProbes3D {
  // True on a CPU device with the reductions on; every other field is then
  // what that device runs with.
  bool reduced = false;
  // The froxel grid at most: froxels across the screen, depth slices.
  int32_t fog_volume_size_max = 0;
  int32_t fog_volume_depth_max = 0;
  // The probe irradiance without its per-probe visibility (distance) taps:
  // the eight probes around a point blended by position and facing only.
  bool probe_visibility = true;
};

// The choice that goes with the device's screen-space effects choice.
CpuFogProbes3D cpu_fog_probes_for(const CpuDeviceEffects& device_effects);

// The project's fog settings within the choice's grid.
Render3DSettings::VolumetricFog fog_settings_within(const Render3DSettings::VolumetricFog& project,
                                                    const CpuFogProbes3D& choice);

// The "fog_probes_3d" member of --render-caps --json (key and object).
std::string cpu_fog_probes_json(const CpuFogProbes3D& choice);

}  // namespace game
