#pragma once
// The effect systems the 3D renderer holds as members: sky, probes,
// occlusion, volumetric fog, reflections, decals and water.
// Their frame calls stand where the renderer makes them; each keeps its
// device and does no work of its own yet, except the fog's 1 x 1 x 1 stand-in
// volume, which every colour pass binds.
#include <ostream>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/decals_3d.h"
#include "renderer/render3d/effects/ssao_3d.h"
#include "renderer/render3d/effects/ssr_3d.h"
#include "renderer/render3d/probes_3d.h"
#include "renderer/render3d/sky3d.h"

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

class Water3D : public EffectSystem3D {
 public:
  bool needs_scene_copy() const { return false; }
};

class VolumetricFog3D : public EffectSystem3D {
 public:
  void configure(gpu::Device* device) {
    release();
    device_ = device;
  }
  void release();
  // The 1 x 1 x 1 RGBA 16-bit float placeholder volume and its sampler.
  bool ensure_stand_in();
  gpu::Texture stand_in_texture() const { return stand_in_; }
  gpu::Sampler stand_in_sampler() const { return stand_in_sampler_; }
  // The frame's fog volumes, in tree order.
  void begin_frame() { volumes_.clear(); }
  void submit_fog_volume(const FogVolumeRecord3D& record) { volumes_.push_back(record); }
  const std::vector<FogVolumeRecord3D>& volumes() const { return volumes_; }

 private:
  std::vector<FogVolumeRecord3D> volumes_;
  gpu::Texture stand_in_{};
  gpu::Sampler stand_in_sampler_{};
};

}  // namespace game
