#pragma once
// A project shader with four parameters and up to four channel textures, as
// scene nodes and the scene's postprocess step name it. The loader owns every
// record; nodes and the renderer borrow them.
#include <array>

#include "renderer/render_types.h"

namespace game {

struct Texture;

struct ShaderMaterial : Material {
  // Borrowed; the loader's pins keep them alive. Null: empty or failed slot.
  std::array<const Texture*, 4> channel_textures{};
};

}  // namespace game
