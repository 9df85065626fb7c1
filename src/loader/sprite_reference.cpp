/*
 * Turns a node descriptor's "sprite" or "texture" key into a SpriteSource and logs a JSON error
 * line for a bad sprite reference. A string "sprite" is looked up in the loader's sprite table and
 * its atlas page is loaded; a string "texture" is used only when there is no string "sprite". No
 * failure is returned as such: a sprite id that cannot be served leaves the SpriteSource at its
 * defaults.
 */
#include "loader/sprite_reference.h"

#include <nlohmann/json.hpp>

#include "assets/sprite_atlas.h"
#include "core/json_line.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/scene_loader.h"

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
  // Logged, but reading goes on. With "sprite": 7 and "texture": "a.png" the conflict is reported
  // and a.png is still loaded, since the atlas branch needs a string.
  if (sprite_key && has_texture) {
    const std::string fix =
        std::string("use either \"sprite\" (atlas id) or \"texture\" (direct path) on a ") + class_name + ", not both";
    log_reference_line("sprite.reference.conflict", fix.c_str(), path, nullptr);
  }
  if (sprite_key && sprite_key->is_string()) {
    const std::string id = sprite_key->get<std::string>();
    const auto& table = loader.sprite_table().sprites;
    auto found = table.find(id);
    if (found == table.end()) {
      log_reference_line("sprite.reference.unknown",
                         "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)", path, &id);
      // An unknown id does not fall back to "texture", even when the descriptor has one.
      return out;
    }
    const SpriteAtlasEntry& s = found->second;
    const Texture* page = loader.load_texture_pinned(s.texture_path, TextureContent::Color, false);
    if (!page) {
      log_reference_line("sprite.reference.atlas_missing",
                         "the atlas page failed to load; rebuild atlases (cmake --build)", path, &id);
      return out;
    }
    // Filled in only after the page check, so Kind::Atlas implies a non-null texture.
    out.kind = SpriteSource::Kind::Atlas;
    out.texture = page;
    out.region = {s.region[0], s.region[1], s.region[2], s.region[3]};
    out.trim_offset = {s.source[0], s.source[1]};
    out.source_size = {s.source[2], s.source[3]};
    out.atlas_pivot = {s.source_origin[0], s.source_origin[1]};
    out.has_atlas_pivot = s.has_source_origin;
    out.rotated = s.rotated;
    out.sprite_id = id;
    return out;
  }
  if (has_texture) {
    out.kind = SpriteSource::Kind::Texture;
    out.texture = loader.load_texture_pinned(texture_key->get<std::string>(), TextureContent::Color, false);
  }
  return out;
}

}  // namespace game
