#pragma once
// How the scene side asks for a texture: the variant (colour, linear data,
// premultiplied alpha, mipmaps) is part of the cache key, so each variant
// of one file is its own resident texture.
#include <cstdint>
#include <string>

namespace game {

enum class TextureKind : uint8_t { Color = 0, Data = 1, Premultiplied = 2 };

struct TextureRequest {
  std::string key;            // normalised path + "#data" / "#pma" + "#mip" (no "tex:" prefix)
  std::string path;           // the caller's path, unchanged
  std::string resolved_path;  // the file to read
  std::string fallback_path;  // the resolved ".png" when a ".ktx2" sibling was chosen
  TextureKind kind = TextureKind::Color;
  bool mipmaps = false;
  uint64_t version = 0;       // change stamp of what will be read
};

}  // namespace game
