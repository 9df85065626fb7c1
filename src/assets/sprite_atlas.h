#pragma once
// Packed sprite atlases under "generated/sprite_atlases/": an index of atlas
// names and one atlas.json per atlas with its page images and sprites. The
// registry maps globally unique sprite ids to a page and a rectangle. Every
// problem is one JSON diagnostic line naming the packer as the fix; nothing
// here stops start-up. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

struct SpriteAtlasEntry {
  std::string texture_path;           // atlas folder + "/" + page file
  std::array<float, 4> region{};      // x, y, width, height in the page
  bool rotated = false;               // stored turned: swap width and height
  std::array<float, 4> source{};      // trim offset x, y; untrimmed width, height
  std::array<float, 2> source_origin{};
  bool has_source_origin = false;
};

struct SpriteAtlasRegistry {
  std::unordered_map<std::string, SpriteAtlasEntry> sprites;
  std::unordered_map<std::string, std::string> atlas_of_id;  // owner atlas of each id
};

inline constexpr const char* kSpriteAtlasFolder = "generated/sprite_atlases/";

// Clears the registry and loads every atlas of the index (or, without one,
// every folder found on disk) in sorted name order; the count loaded.
int load_sprite_atlases(SpriteAtlasRegistry& registry, const std::string& project_root);
// Absent when there is no usable index.
std::optional<std::vector<std::string>> read_sprite_atlas_index();
std::vector<std::string> discover_sprite_atlases(const std::string& project_root);
bool parse_sprite_atlas(SpriteAtlasRegistry& registry, const std::string& text, const std::string& folder,
                        const std::string& json_path);
// Throws nlohmann's type errors for wrong-typed fields (parse_sprite_atlas
// turns them into a diagnostic).
bool read_sprite_atlas_json(SpriteAtlasRegistry& registry, const nlohmann::json& doc, const std::string& folder,
                            const std::string& json_path);
void log_sprite_atlas_diagnostic(const std::string& code, const std::string& path, const std::string& fix);

}  // namespace game
