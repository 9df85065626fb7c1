#pragma once
// The effect systems the 3D renderer holds as members: sky, probes,
// occlusion, volumetric fog, reflections, decals and water (water_3d.h).
// Their frame calls stand where the renderer makes them; the ones still
// below keep their device and do no work of their own yet.
#include <ostream>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/render3d/effects/decals_3d.h"
#include "renderer/render3d/effects/ssao_3d.h"
#include "renderer/render3d/effects/ssr_3d.h"
#include "renderer/render3d/effects/volumetric_fog_3d.h"
#include "renderer/render3d/probes/probes_3d.h"
#include "renderer/render3d/sky/sky3d.h"
#include "renderer/render3d/water/water_3d.h"

namespace game {

namespace gpu {
class Device;
}

class EffectSystem3D {
 public:
  void configure(gpu::Device* device) {
    release();
    device_ = device;
  }
  void release() { device_ = nullptr; }
  void begin_frame() {}
  // Frame preparation at this size; size 0 releases its targets. Whether it
  // runs this frame.
  bool begin(uint32_t /*width*/, uint32_t /*height*/) { return false; }
  bool configured() const { return device_ != nullptr; }

 protected:
  gpu::Device* device_ = nullptr;
};


}  // namespace game
