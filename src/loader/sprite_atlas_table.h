#pragma once
// The sprites of every generated atlas by id, as the loader looks them up.
#include <map>
#include <string>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

struct AtlasSprite {
  std::string page;          // project path of the page image
  Rect2 region{};            // on the page, texels
  bool rotated = false;      // the page stores the region turned by 90 degrees
  Rect2 source{};            // x, y: trim offset; w, h: untrimmed size
  Vec2 source_origin{};      // pivot in source pixels
  bool has_source_origin = false;
};

struct SpriteAtlasTable {
  std::map<std::string, AtlasSprite> sprites;
  std::map<std::string, std::string> owners;  // id -> atlas that defined it
};

}  // namespace game
