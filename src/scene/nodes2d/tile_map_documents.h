#pragma once
// The tile map document (grid size, cell size, cell ids, tile set) and the
// tile set (image, tile size, columns, margin, separation), inline or in a
// file of its own. The readers examine every key and list every problem;
// the fit check compares a tile set with the texture it loaded.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/vec2.h"

namespace game {

struct Texture;

struct TilesetData {
  std::string texture;
  Vec2 tile_size{16.0f, 16.0f};
  int32_t columns = 1;
  Vec2 margin{0.0f, 0.0f};
  Vec2 separation{0.0f, 0.0f};
};

struct TileMapData {
  Vec2 tile_size{16.0f, 16.0f};  // one cell, in node-local pixels
  struct GridSize {
    int32_t x = 0;  // columns
    int32_t y = 0;  // rows
  } size;
  TilesetData tileset;
  std::string tileset_path;  // set when the tile set is a file of its own
  std::vector<int32_t> cells;  // row-major; -1 is an empty cell
};

struct TileDiagnostic {
  std::string code;
  std::string message;
};
using TileDiagnostics = std::vector<TileDiagnostic>;

// Each is true when it added no diagnostic; the output starts from its
// defaults.
bool parse_tilemap_document(const nlohmann::json& document, TileMapData& out, TileDiagnostics& diagnostics);
bool parse_tileset_document(const nlohmann::json& document, TilesetData& out, TileDiagnostics& diagnostics);
// Shared by the tile set file (`document_form`, which may carry "$schema")
// and the inline tile set.
void parse_tileset_object(const nlohmann::json& object, bool document_form, TilesetData& out,
                          TileDiagnostics& diagnostics);

// Prints (error level, one JSON line) the first problem of the tile set
// against its loaded texture: missing texture, columns wider than the image,
// or the first cell naming a tile the image does not hold. `source` is the
// file the tile set came from.
void check_tileset_fit(const TileMapData& map, const Texture* texture, const std::string& source);

// The shared readers.
void check_document_keys(const nlohmann::json& object, const std::string& context,
                         const std::vector<const char*>& allowed, TileDiagnostics& diagnostics);
bool read_document_int(const nlohmann::json& value, int64_t min, int64_t max, const std::string& label,
                       const std::string& code, int32_t& out, TileDiagnostics& diagnostics);
bool read_document_vec2(const nlohmann::json& object, const char* key, bool allow_zero, const std::string& code,
                        Vec2& out, TileDiagnostics& diagnostics);
bool read_optional_vec2(const nlohmann::json& object, const char* key, const std::string& code, Vec2& out,
                        TileDiagnostics& diagnostics);

}  // namespace game
