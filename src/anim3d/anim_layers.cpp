#include "anim3d/anim_layers.h"

namespace game {
namespace {
constexpr const char* kLayerNames[kAnimLayerCount] = {"Core", "Idle", "Movement", "Action", "Action2", "Action3", "Action4"};
}  // namespace

bool parse_anim_layer(const std::string& text, uint8_t& layer) {
  for (uint8_t i = 0; i < kAnimLayerCount; ++i) {
    if (text == kLayerNames[i]) {
      layer = i;
      return true;
    }
  }
  return false;
}

std::string anim_layer_name(uint8_t layer) { return layer < kAnimLayerCount ? kLayerNames[layer] : kLayerNames[0]; }

std::string anim_layer_names_text() {
  std::string out;
  for (uint8_t i = 0; i < kAnimLayerCount; ++i) {
    if (i > 0) out += " / ";
    out += kLayerNames[i];
  }
  return out;
}

}  // namespace game
