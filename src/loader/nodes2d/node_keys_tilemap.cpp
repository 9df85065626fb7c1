/*
 * Builds a TileMap's data from one or two JSON documents and then loads its texture. The tile map
 * document is read first and may contain its tile set or name a second document, which is read and
 * parsed the same way. Any failure to read or parse prints its findings and returns early, so the
 * texture is loaded only after both parts are accepted.
 */
#include "loader/nodes2d/node_keys_tilemap.h"

#include <string>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "loader/descriptor_values.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/nodes2d/node_keys_2d.h"
#include "loader/scene_loader.h"
#include "scene/nodes2d/tile_map.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Reads a document file: recorded for change detection once read, whether
// or not it parses. False when it cannot be read.
bool read_document(SceneLoader& loader, const std::string& written, std::string& text) {
  // The resolved path is used for reading and watching, while messages elsewhere show the path as
  // written in the scene.
  const std::string resolved = resolve_project_path(written);
  if (!read_asset_text(resolved, text)) return false;
  loader.watch_path(resolved);
  return true;
}

// Comments are not part of these documents; a syntax error prints one line.
bool parse_document(const std::string& text, const std::string& written, const char* fix, Json& out) {
  // The JSON library reports syntax errors by exception; catching them here keeps a broken
  // document from aborting the load of the whole scene, and the exception text becomes the detail
  // field.
  try {
    out = parse_project_json<Json>(text);
    return true;
  } catch (const std::exception& e) {
    JsonLine line;
    line.str("code", "tilemap.parse.error").str("detail", e.what()).str("fix", fix).str("path", written);
    log_json_error(line);
    return false;
  }
}

void print_parser_findings(const TileDiagnostics& findings, const std::string& written, const char* fix) {
  for (const TileDiagnostic& f : findings) {
    JsonLine line;
    line.str("code", f.code).str("detail", f.message).str("fix", fix).str("path", written);
    log_json_error(line);
  }
}

}  // namespace

void apply_tilemap_keys(TileMap& map, const Json& d, const KeyTarget& t) {
  // Read before any early return, so the tint applies even if the documents fail.
  map.modulate = read_color_key(d, "modulate", {1.0f, 1.0f, 1.0f, 1.0f});
  const std::string tilemap = string_member(d, "tilemap");
  if (tilemap.empty()) {
    JsonLine line;
    line.str("code", "tilemap.file.missing")
        .str("fix", "add a 'tilemap' path (assets/tilemaps/<name>.json) to the TileMap node")
        .str("node", t.name)
        .str("path", t.path);
    log_json_error(line);
    return;
  }
  // Document paths are scene data: none is read from outside the project.
  if (!report_unsafe_asset_path(tilemap)) return;
  std::string text;
  if (!read_document(t.loader, tilemap, text)) {
    JsonLine line;
    line.str("code", "tilemap.file.missing")
        .str("fix", "create the tilemap resource at this path")
        .str("node", t.name)
        .str("path", tilemap);
    log_json_error(line);
    return;
  }
  Json document;
  if (!parse_document(text, tilemap, "fix the JSON syntax in the tilemap resource", document)) return;
  TileDiagnostics findings;
  if (!parse_tilemap_document(document, map.data, findings)) {
    print_parser_findings(findings, tilemap, "correct the tilemap resource to satisfy schemas/tilemap.json");
    return;
  }

  // Holds the document the tile set comes from, for the fit check at the end: the tile map itself
  // when the set is inline, otherwise the separate file.
  std::string source = tilemap;
  if (!map.data.tileset_path.empty()) {
    source = map.data.tileset_path;
    if (!report_unsafe_asset_path(source)) return;
    // The text buffer is reused, which is fine because the tile map has already been parsed into
    // map.data.
    if (!read_document(t.loader, source, text)) {
      JsonLine line;
      line.str("code", "tilemap.tileset.file.missing")
          .str("fix", "create the tileset resource at this path, or inline the tileset object in the tilemap json")
          .str("node", t.name)
          .str("path", source);
      log_json_error(line);
      return;
    }
    Json tileset;
    if (!parse_document(text, source, "fix the JSON syntax in the tileset resource", tileset)) return;
    // Cleared so that nothing noted about the tile map is printed under the tile set's path.
    findings.clear();
    if (!parse_tileset_document(tileset, map.data.tileset, findings)) {
      print_parser_findings(findings, source, "correct the tileset resource to satisfy schemas/tileset.json");
      return;
    }
  }
  // Must come last, since the texture path belongs to the tile set, which the block above may have
  // just filled in. The result goes to the fit check even when no texture was loaded.
  map.texture = t.loader.load_texture_pinned(map.data.tileset.texture, TextureContent::Color, false);
  check_tileset_fit(map.data, map.texture, source);
}

}  // namespace game
