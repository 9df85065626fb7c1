/*
 * Reads tile map and tile set JSON into plain structs, and compares a tile set with its texture.
 * Readers append to a shared diagnostics list and mostly carry on after a problem, so one pass can
 * report several; the two document parsers derive their result from whether that list grew. A
 * field that fails to read keeps its default, so the output is only meaningful when the parser
 * returned true. check_tileset_fit works apart from that list: it logs the first problem it finds
 * and changes nothing.
 */
#include "scene/nodes2d/tile_map_documents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "assets/texture.h"
#include "core/json_line.h"
#include "platform/log.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kParseError = "tilemap.parse.error";

void add(TileDiagnostics& list, std::string code, std::string message) {
  list.push_back({std::move(code), std::move(message)});
}

// The returned pointer refers into the object itself, so it is valid only while the document lives
// and is not modified.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string format_f(float v) {
  // The largest float needs 39 digits, a point and 6 decimals; with a sign and the terminator that
  // is 48 bytes, so no value is cut short.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  return buf;
}

void print_finding(const JsonLine& line) {
  // The built line goes in as an argument, not as the format, so a percent sign in a path or
  // texture name is printed as it is.
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

}  // namespace

void check_document_keys(const Json& object, const std::string& context, const std::vector<const char*>& allowed,
                         TileDiagnostics& diagnostics) {
  // An unknown key is a diagnostic like the others, so a misspelt optional field makes the whole
  // parse return false instead of silently falling back to its default.
  for (const auto& item : object.items()) {
    const std::string& key = item.key();
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&key](const char* a) { return key == a; });
    if (!known) add(diagnostics, "tilemap.unknown_key", "unknown key '" + key + "' in " + context);
  }
}

// Leaves out untouched on failure. The caller's min and max must lie within the int32_t range,
// since the final cast relies on them alone.
bool read_document_int(const Json& value, int64_t min, int64_t max, const std::string& label, const std::string& code,
                       int32_t& out, TileDiagnostics& diagnostics) {
  // The test is on the stored JSON type, so 4.0 is rejected although its value is whole.
  if (!value.is_number_integer()) {
    add(diagnostics, kParseError, label + " must be an integer");
    return false;
  }
  bool in_range = false;
  int64_t v = 0;
  // The JSON library keeps unsigned integers apart from signed ones, and a large one would turn
  // negative if read as int64_t. The comparison is therefore made in uint64_t, with min and max
  // cast only once their sign is known: for min = -1 the lower test is skipped, as an unsigned
  // value is already above it.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    in_range = max >= 0 && u <= static_cast<uint64_t>(max) && (min <= 0 || u >= static_cast<uint64_t>(min));
    v = static_cast<int64_t>(std::min<uint64_t>(u, static_cast<uint64_t>(INT64_MAX)));
  } else {
    v = value.get<int64_t>();
    in_range = v >= min && v <= max;
  }
  if (!in_range) {
    add(diagnostics, code, label + " is out of range");
    return false;
  }
  out = static_cast<int32_t>(v);
  return true;
}

bool read_document_vec2(const Json& object, const char* key, bool allow_zero, const std::string& code, Vec2& out,
                        TileDiagnostics& diagnostics) {
  const Json* v = member(object, key);
  if (!v) {
    add(diagnostics, kParseError, std::string("missing required field '") + key + "'");
    return false;
  }
  if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number()) {
    add(diagnostics, kParseError, std::string("field '") + key + "' must be a 2-number array");
    return false;
  }
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // Checked as double before narrowing, because converting a double beyond the float range to
  // float is undefined. A value such as 1e39 stops here.
  if (std::fabs((*v)[0].get<double>()) > kFloatMax || std::fabs((*v)[1].get<double>()) > kFloatMax) {
    add(diagnostics, code, std::string("field '") + key + "' must have both elements within the 32-bit float range");
    return false;
  }
  const Vec2 pair{(*v)[0].get<float>(), (*v)[1].get<float>()};
  // The sign test uses the narrowed floats on purpose: 1e-50 is positive as a double but becomes
  // 0.0f, so it is refused where zero is not allowed. A NaN fails both forms.
  const bool ok = allow_zero ? (pair.x >= 0.0f && pair.y >= 0.0f) : (pair.x > 0.0f && pair.y > 0.0f);
  if (!ok) {
    add(diagnostics, code,
        std::string("field '") + key + "' must have both elements " + (allow_zero ? ">= 0" : "> 0"));
    return false;
  }
  out = pair;
  return true;
}

bool read_optional_vec2(const Json& object, const char* key, const std::string& code, Vec2& out,
                        TileDiagnostics& diagnostics) {
  // An absent key succeeds and keeps the default in out. A key that is present but null is not
  // absent: it goes on to the array test and is reported.
  if (!member(object, key)) return true;
  return read_document_vec2(object, key, true, code, out, diagnostics);
}

void parse_tileset_object(const Json& object, bool document_form, TilesetData& out, TileDiagnostics& diagnostics) {
  static const std::vector<const char*> kFileKeys{"$schema", "texture", "tile_size", "columns", "margin", "separation"};
  static const std::vector<const char*> kInlineKeys{"texture", "tile_size", "columns", "margin", "separation"};
  check_document_keys(object, "tileset", document_form ? kFileKeys : kInlineKeys, diagnostics);

  const Json* texture = member(object, "texture");
  if (!texture || !texture->is_string() || texture->get_ref<const std::string&>().empty()) {
    add(diagnostics, kParseError, "the tileset 'texture' field must be a non-empty string");
  } else {
    out.texture = texture->get<std::string>();
  }
  // The results of this and the following reads are ignored so that later fields are still
  // examined; the caller learns of failures from the length of the diagnostics list.
  read_document_vec2(object, "tile_size", false, "tilemap.tileset.tile_size.invalid", out.tile_size, diagnostics);
  if (const Json* columns = member(object, "columns")) {
    // The lower bound of 1 matters to the users of this value: ids are divided by it to find their
    // place in the image.
    read_document_int(*columns, 1, 2147483647, "field 'tileset.columns'", "tilemap.tileset.columns.invalid",
                      out.columns, diagnostics);
  } else {
    add(diagnostics, kParseError, "missing required field 'columns' in tileset");
  }
  read_optional_vec2(object, "margin", "tilemap.tileset.margin.invalid", out.margin, diagnostics);
  read_optional_vec2(object, "separation", "tilemap.tileset.separation.invalid", out.separation, diagnostics);
}

bool parse_tileset_document(const Json& document, TilesetData& out, TileDiagnostics& diagnostics) {
  out = TilesetData{};
  // The list may already hold entries from an earlier document, so success is judged by growth,
  // not by the list being empty.
  const size_t before = diagnostics.size();
  if (!document.is_object()) {
    add(diagnostics, kParseError, "tileset document must be a JSON object");
    return false;
  }
  parse_tileset_object(document, true, out, diagnostics);
  return diagnostics.size() == before;
}

bool parse_tilemap_document(const Json& document, TileMapData& out, TileDiagnostics& diagnostics) {
  out = TileMapData{};
  const size_t before = diagnostics.size();
  if (!document.is_object()) {
    add(diagnostics, kParseError, "tilemap document must be a JSON object");
    return false;
  }
  check_document_keys(document, "tilemap document", {"$schema", "tile_size", "size", "tileset", "cells"},
                      diagnostics);
  read_document_vec2(document, "tile_size", false, "tilemap.tile_size.invalid", out.tile_size, diagnostics);

  bool size_known = false;
  if (const Json* size = member(document, "size")) {
    if (size->is_array() && size->size() == 2) {
      int32_t columns = 0, rows = 0;
      // Both numbers are read before either result is tested, so [0, 0] yields two diagnostics
      // rather than one.
      const bool a = read_document_int((*size)[0], 1, 2147483647, "size[0]", "tilemap.size.invalid", columns,
                                       diagnostics);
      const bool b = read_document_int((*size)[1], 1, 2147483647, "size[1]", "tilemap.size.invalid", rows,
                                       diagnostics);
      if (a && b) {
        out.size = {columns, rows};
        size_known = true;
      }
    } else {
      add(diagnostics, kParseError, "field 'size' must be a 2-integer array");
    }
  } else {
    add(diagnostics, kParseError, "missing required field 'size'");
  }

  if (const Json* tileset = member(document, "tileset")) {
    if (tileset->is_string()) {
      if (tileset->get_ref<const std::string&>().empty()) {
        add(diagnostics, kParseError, "field 'tileset' path must be a non-empty string");
      } else {
        // Only the path is recorded here; out.tileset keeps its defaults until someone reads that
        // file and fills it in.
        out.tileset_path = tileset->get<std::string>();
      }
    } else if (tileset->is_object()) {
      parse_tileset_object(*tileset, false, out.tileset, diagnostics);
    } else {
      add(diagnostics, kParseError,
          "field 'tileset' must be a string (path to a tileset file) or an inline tileset object");
    }
  } else {
    add(diagnostics, kParseError, "missing required field 'tileset'");
  }

  if (const Json* cells = member(document, "cells")) {
    if (!cells->is_array()) {
      add(diagnostics, kParseError, "field 'cells' must be an array");
    } else {
      const size_t n = cells->size();
      // Both sizes may reach 2^31 - 1, so the product needs 64 bits.
      const int64_t expected = static_cast<int64_t>(out.size.x) * static_cast<int64_t>(out.size.y);
      // Without a valid size the expected count would be 0 * 0, and the mismatch would only echo
      // the size error already listed. For size [4, 3] with 11 cells the message compares 11 with
      // 12.
      if (size_known && static_cast<uint64_t>(expected) != n) {
        add(diagnostics, "tilemap.cells.length_mismatch",
            "cells length " + std::to_string(n) + " != size[0]*size[1] (" + std::to_string(expected) + ")");
      }
      out.cells.clear();
      out.cells.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        int32_t v = 0;
        // Reading stops at the first bad cell, so a list of wrong values adds one diagnostic
        // instead of one per cell. out.cells then holds just the values before it. The lower bound
        // admits -1, the empty cell, and rejects -2.
        if (!read_document_int((*cells)[i], -1, 2147483647, "cells[" + std::to_string(i) + "]",
                               "tilemap.cells.value_invalid", v, diagnostics)) {
          break;
        }
        out.cells.push_back(v);
      }
    }
  } else {
    add(diagnostics, kParseError, "missing required field 'cells'");
  }
  return diagnostics.size() == before;
}

void check_tileset_fit(const TileMapData& map, const Texture* texture, const std::string& source) {
  const TilesetData& set = map.tileset;
  if (!texture || !texture->loaded()) {
    JsonLine line;
    line.str("code", "tilemap.tileset.texture.missing")
        .str("fix", "add the tileset atlas image at this path")
        .str("path", source)
        .str("texture", set.texture);
    print_finding(line);
    return;
  }
  const float columns = static_cast<float>(set.columns);
  // There is one gap fewer than there are columns, and the margin counts once, on the left. Four
  // 16 px columns with a separation of 2 and a margin of 1 need 64 + 1 + 6 = 71 px; a 71 px image
  // passes.
  const float needed = columns * set.tile_size.x + set.margin.x + (columns - 1.0f) * set.separation.x;
  const float width = static_cast<float>(texture->width);
  if (needed > width) {
    JsonLine line;
    line.str("code", "tilemap.tileset.columns.out_of_texture")
        .str("detail", std::to_string(set.columns) + " columns need " + format_f(needed) + "px but the texture is " +
                           format_f(width) + "px wide")
        .str("fix", "lower tileset.columns or widen the atlas texture")
        .str("path", source);
    print_finding(line);
    return;
  }
  const float divisor = set.tile_size.y + set.separation.y;
  int64_t rows = 0;
  if (divisor > 0.0f) {
    // The last row has no gap after it, so one separation is added back before dividing: a height
    // of 71 with the same numbers gives (71 - 1 + 2) / 18 = 4 rows. A row that fits only in part
    // is cut off by trunc.
    const double r = std::trunc((static_cast<double>(texture->height) - set.margin.y + set.separation.y) / divisor);
    // A tiny tile height may give a quotient beyond any integer; no map has
    // more cells than 2^31, so that bound loses nothing.
    rows = r <= 0.0 ? 0 : (r >= 2147483648.0 ? 2147483648 : static_cast<int64_t>(r));
  }
  // Both factors are at most 2^31, so the product stays within 64 bits. With zero rows the count
  // is 0 and the first non-empty cell is reported.
  const int64_t tile_count = static_cast<int64_t>(set.columns) * rows;
  for (size_t i = 0; i < map.cells.size(); ++i) {
    const int32_t id = map.cells[i];
    if (id < 0 || id < tile_count) continue;
    JsonLine line;
    line.str("code", "tilemap.tile_id.out_of_range")
        .str("detail", "cells[" + std::to_string(i) + "]=" + std::to_string(id) + " >= tileset tile count " +
                           std::to_string(tile_count))
        .str("fix", "use a tile id within the tileset, or add more tiles to the atlas")
        .str("path", source);
    print_finding(line);
    return;
  }
}

}  // namespace game
