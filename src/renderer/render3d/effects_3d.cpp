#include "renderer/render3d/effects_3d.h"

#include "gpu/commands.h"
#include "gpu/device.h"

namespace game {

// Clearing the handles and the device makes a second call harmless; ensure_stand_in then fails
// until a device is set again.
void VolumetricFog3D::release() {
  if (device_ != nullptr) {
    device_->release_texture(stand_in_);
    device_->release_sampler(stand_in_sampler_);
  }
  stand_in_ = {};
  stand_in_sampler_ = {};
  device_ = nullptr;
}

bool VolumetricFog3D::ensure_stand_in() {
  if (stand_in_ && stand_in_sampler_) return true;
  if (device_ == nullptr) return false;
  // Each handle is checked separately, so a retry after a partial failure creates only what is
  // missing.
  if (!stand_in_) {
    gpu::TextureCreateInfo t;
    t.type = gpu::TextureType::Tex3D;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::Sampler;
    t.label = "volumetric fog stand-in";
    stand_in_ = device_->create_texture(t);
  }
  if (!stand_in_sampler_) {
    gpu::SamplerCreateInfo s;
    s.min_filter = s.mag_filter = gpu::Filter::Linear;
    s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
    stand_in_sampler_ = device_->create_sampler(s);
  }
  return stand_in_ && stand_in_sampler_;
}

}  // namespace game
