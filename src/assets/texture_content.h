#pragma once
#include <cstdint>

namespace game {

// What a texture's texels mean; it decides the GPU format and the mips.
enum class TextureContent : uint8_t { Color = 0, Data = 1, PremultipliedColor = 2 };

}  // namespace game
