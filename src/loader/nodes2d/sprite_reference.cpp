/*
 * Chooses the image of a sprite-like node and returns it as a SpriteSource, whose kind tells
 * apply_sprite_source what to copy. A string atlas id wins over a texture path. If that id cannot
 * be resolved the kind stays None, with no fallback to the texture.
 */
#include "loader/nodes2d/sprite_reference.h"

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"

namespace game {

namespace {

void log_reference_line(const char* code, const char* fix, const std::string& path, const std::string* sprite) {
  JsonLine line;
  line.str("code", code).str("fix", fix).str("path", path);
  if (sprite) line.str("sprite", *sprite);
  log_json_error(line);
}

}  // namespace

SpriteSource read_sprite_source(SceneLoader& loader, const nlohmann::json& d, const std::string& path,
                                const char* class_name) {
  SpriteSource out;
  const nlohmann::json* sprite_key = find_member(d, "sprite");
  const nlohmann::json* texture_key = find_member(d, "texture");
  const bool has_texture = texture_key && texture_key->is_string();
  // Any sprite value counts as a conflict here, but only a string one wins: with a number in
  // sprite, the line is logged and the texture is used.
  if (sprite_key && has_texture) {
    const std::string fix =
        std::string("use either \"sprite\" (atlas id) or \"texture\" (direct path) on a ") + class_name + ", not both";
    log_reference_line("sprite.reference.conflict", fix.c_str(), path, nullptr);
  }
  if (sprite_key && sprite_key->is_string()) {
    const std::string id = sprite_key->get<std::string>();
    if (!loader.find_sprite(id, out.found)) {
      log_reference_line("sprite.reference.unknown",
                         "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)", path, &id);
      return out;
    }
    // The id can be known while its page has no texture. The values already filled in are cleared
    // so that no half-found sprite is returned.
    if (!out.found.texture) {
      log_reference_line("sprite.reference.atlas_missing",
                         "the atlas page failed to load; rebuild atlases (cmake --build)", path, &id);
      out.found = {};
      return out;
    }
    out.kind = SpriteSource::Kind::Atlas;
    out.sprite_id = id;
    return out;
  }
  if (has_texture) {
    out.kind = SpriteSource::Kind::Texture;
    out.found.texture = loader.load_texture_pinned(texture_key->get<std::string>(), TextureContent::Color, false);
  }
  return out;
}

}  // namespace game
