#pragma once
// The seven clip layers, lowest first: a higher layer overrides the ones
// below on the bones it animates.
#include <cstdint>
#include <string>

namespace game {

inline constexpr uint8_t kAnimLayerCount = 7;

// True and the index when `text` is exactly one of the layer names; false
// leaves `layer` untouched.
bool parse_anim_layer(const std::string& text, uint8_t& layer);
// "Core" for an index past the last layer.
std::string anim_layer_name(uint8_t layer);
// The names joined for messages.
std::string anim_layer_names_text();

}  // namespace game
