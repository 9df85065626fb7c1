#include "assets/texture.h"

#include "gpu/device.h"

namespace game {

Texture::~Texture() { release(); }

void Texture::release() {
  if (device) {
    if (transfer) device->release_transfer_buffer(transfer);
    if (texture) device->release_texture(texture);
  }
  device = nullptr;
  texture = {};
  transfer = {};
  width = 0;
  height = 0;
  levels = 1;
  layers = 1;
  bytes = 0;
  content = TextureContent::Color;
}

std::shared_ptr<Texture> make_shared_texture() { return std::make_shared<Texture>(); }

}  // namespace game
