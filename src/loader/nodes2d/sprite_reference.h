#pragma once
// Where a sprite-like node (Sprite2D, Sprite3D) takes its image from: an
// atlas sprite id ("sprite") or a texture path ("texture"). Problems with an
// atlas id are logged as one compact JSON line each and the node still
// builds; the texture path is not read when "sprite" is a string.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "loader/scene_loader.h"

namespace game {

struct SpriteSource {
  enum class Kind { None, Atlas, Texture };
  Kind kind = Kind::None;
  // The atlas values; for a texture source only `texture` (null when the
  // load failed).
  SceneLoader::FoundSprite found;
  std::string sprite_id;
};

// `class_name` names the node in the conflict line's fix; `path` is the
// node path the lines carry.
SpriteSource read_sprite_source(SceneLoader& loader, const nlohmann::json& d, const std::string& path,
                                const char* class_name);

// An atlas source copies every atlas value; a texture source takes the
// texture and clears the atlas values; none leaves the node as it is.
template <class SpriteLike>
void apply_sprite_source(const SpriteSource& s, SpriteLike& node) {
  if (s.kind == SpriteSource::Kind::None) return;
  const SceneLoader::FoundSprite& f = s.found;
  node.texture = f.texture;
  node.trim_offset = f.trim_offset;
  node.source_size = f.source_size;
  node.has_atlas_pivot = f.has_atlas_pivot;
  node.rotated = f.rotated;
  if (s.kind != SpriteSource::Kind::Atlas) return;
  node.region = f.region;
  node.atlas_pivot = f.atlas_pivot;
  node.sprite_id = s.sprite_id;
}

}  // namespace game
