// The world manifest reader: after the path and root checks every key is
// examined and every finding reported in step order, so an author sees all
// of a manifest's faults in one run.
#include "world/world_manifest.h"

#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "core/scene3d_diag.h"

#include "assets/asset_paths.h"
#include "core/vocab/vocab_hint.h"
#include "platform/log.h"

namespace game {
namespace {

using nlohmann::json;

// The range is -2^30 to 2^30 - 1, well inside int32_t, so the casts in read_cell_index lose
// nothing.
constexpr int64_t kCellMin = -1073741824;
constexpr int64_t kCellMax = 1073741823;
// Appended to each fix text by add_world_error, so callers leave it out.
constexpr const char* kWorldDocs = " (docs/open-world.md「WORLD」)";

// The type test comes first because get<double>() throws on a value that is not a number.
bool is_finite_number(const json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// Fixed six decimals for messages: 256 becomes "256.000000". snprintf cuts text longer than 63
// characters instead of overrunning the buffer.
std::string six_decimals(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

// A JSON integer (no fraction, no exponent) inside the cell index range.
bool read_cell_index(const json& value, int32_t& out) {
  // Unsigned values are tested on their own first, because is_number_integer() is true for them
  // too. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range test.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(kCellMax)) return false;
    out = static_cast<int32_t>(v);
    return true;
  }
  // A number written 3.0 or 3e0 is stored as a float and is refused here, even though its value is
  // whole.
  if (!value.is_number_integer()) return false;
  const int64_t v = value.get<int64_t>();
  if (v < kCellMin || v > kCellMax) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Accepts the integer 1 in either signed or unsigned storage; 1.0 and "1" are refused.
bool is_format_one(const json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>() == 1;
  return value.is_number_integer() && value.get<int64_t>() == 1;
}

// Searches through layer_name, so the spelling of the layers lives in that one switch. Returns -1
// for an unknown name, which callers must test before using the result as an index.
int layer_index(const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    if (name == layer_name(i)) return i;
  }
  return -1;
}

bool is_one_of(const std::string& key, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (key == n) return true;
  }
  return false;
}

// Reads one layer and goes on past most faults, so one run reports them together. The name must
// already be known to layer_index: a -1 would become a huge array index. manifest.cell_size must
// be final, since the default margin is derived from it.
void read_layer(const std::string& name, const json& value, const std::string& default_directory,
                WorldManifest& manifest, std::vector<WorldDiag>& diags) {
  WorldLayer& layer = manifest.layers[static_cast<size_t>(layer_index(name))];
  const std::string prefix = "layers." + name;
  // Set before the value is checked, so even a malformed layer counts as present.
  layer.present = true;
  if (!value.is_object()) {
    add_world_error(diags, "world.layer.invalid", prefix, prefix + " must be an object, got " + diag_value_text(value),
                    "{\"range\": 256, \"cells\": [[0, 0]]}");
    return;
  }
  for (const auto& item : value.items()) {
    if (is_one_of(item.key(), {"range", "range_margin", "directory", "cells", "$comment"})) continue;
    add_world_error(diags, "world.key.unknown", prefix + "." + item.key(),
                    "'" + item.key() + "' is not a key of a world layer",
                    world_fix_with_hint(item.key(), "use range, range_margin, directory, cells"));
  }
  read_world_range(value, prefix, manifest.cell_size, layer.has_range, layer.range, layer.range_margin, diags);
  // The default goes in first; a refused directory leaves it in place, and the message about
  // missing cells below can still name a usable path.
  layer.directory = default_directory;
  if (auto it = value.find("directory"); it != value.end()) {
    std::string normalized;
    if (it->is_string() && normalize_directory(it->get<std::string>(), normalized)) {
      layer.directory = normalized;
    } else {
      add_world_error(diags, "world.directory.invalid", prefix + ".directory",
                      prefix + ".directory must be a project-relative directory, got " + diag_value_text(*it),
                      "omit it for " + default_directory + ", or name a directory inside the project");
    }
  }
  auto cells = value.find("cells");
  // An empty array passes: it is a layer with no cells, not a fault.
  if (cells == value.end() || !cells->is_array()) {
    add_world_error(diags, "world.cells.missing", prefix + ".cells", prefix + " lists no cells",
                    "\"cells\": [[x, z], ...] = the files " + layer.directory + "/<x>_<z>.json");
    return;
  }
  std::set<uint64_t> seen;
  for (size_t i = 0; i < cells->size(); ++i) {
    const json& element = (*cells)[i];
    const std::string key = prefix + ".cells[" + std::to_string(i) + "]";
    WorldCell cell;
    // The size is tested before the two elements are read, and the chain stops at the first
    // failure. A bad element is skipped and the rest of the list is still read.
    if (!element.is_array() || element.size() != 2 || !read_cell_index(element[0], cell.x) ||
        !read_cell_index(element[1], cell.z)) {
      add_world_error(diags, "world.cells.invalid", key,
                      key + " must be [x, z] (integers), got " + diag_value_text(element),
                      "the cell's grid index: cell (x, z) covers origin + [x, x + 1) * cell_size");
      continue;
    }
    // insert() reports false when the key is already there. layer.cells therefore holds no
    // duplicates and keeps the order of the manifest.
    if (!seen.insert(cell_key(cell)).second) {
      add_world_error(diags, "world.cells.duplicate", key, key + " lists " + diag_value_text(element) + " twice",
                      "list each cell once");
      continue;
    }
    layer.cells.push_back(cell);
  }
}

// Reads the terrain list. It must run after the layers, because an entry without a range takes one
// from them.
void read_terrain(const json& terrain, WorldManifest& manifest, std::vector<WorldDiag>& diags) {
  if (!terrain.is_array()) {
    add_world_error(diags, "world.terrain.invalid", "terrain",
                    "terrain must be an array, got " + diag_value_text(terrain),
                    "[{\"node\": \"Field\", \"range\": 768}]");
    return;
  }
  const WorldLayer& visual = manifest.layers[kWorldLayerVisual];
  const WorldLayer& collision = manifest.layers[kWorldLayerCollision];
  for (size_t i = 0; i < terrain.size(); ++i) {
    const json& element = terrain[i];
    const std::string prefix = "terrain[" + std::to_string(i) + "]";
    auto node = element.is_object() ? element.find("node") : element.end();
    // The tests run left to right, so node is dereferenced only once it is known to point at a
    // member of an object.
    if (!element.is_object() || node == element.end() || !node->is_string() || node->get<std::string>().empty()) {
      add_world_error(diags, "world.terrain.invalid", prefix,
                      prefix + " must be {\"node\": <path>, ...}, got " + diag_value_text(element),
                      "name the scene's Terrain3D (a data_directory one) by its path");
      continue;
    }
    for (const auto& item : element.items()) {
      if (is_one_of(item.key(), {"node", "range", "range_margin", "$comment"})) continue;
      add_world_error(diags, "world.key.unknown", prefix + "." + item.key(),
                      "'" + item.key() + "' is not a key of a world terrain",
                      world_fix_with_hint(item.key(), "use node, range, range_margin"));
    }
    WorldTerrainEntry entry;
    entry.node = node->get<std::string>();
    // has_range also stays false when the range was given but refused; the entry then falls back
    // to a layer's range like one that gave none, with the error already recorded.
    read_world_range(element, prefix, manifest.cell_size, entry.has_range, entry.range, entry.range_margin, diags);
    if (!entry.has_range) {
      // A terrain without its own range streams with what is seen, else with
      // what is collided with.
      const WorldLayer* source = nullptr;
      if (visual.present && visual.has_range) {
        source = &visual;
      } else if (collision.present && collision.has_range) {
        source = &collision;
      }
      if (source) {
        // Range and margin are copied as a pair, which replaces the cell_size / 4 margin that
        // read_world_range has just set.
        entry.has_range = true;
        entry.range = source->range;
        entry.range_margin = source->range_margin;
      }
    }
    for (const WorldTerrainEntry& earlier : manifest.terrain) {
      if (earlier.node == entry.node) {
        add_world_error(diags, "world.terrain.duplicate", prefix, "'" + entry.node + "' is listed twice",
                        "list each Terrain3D once");
        // One report an entry is enough: a third listing of a node is reported once, not once for
        // each earlier one. The entry is still added below, but the error already makes the parse
        // fail.
        break;
      }
    }
    manifest.terrain.push_back(std::move(entry));
  }
}

// Checks the rules that span layers, so it runs once all of them are read. explicit_guard tells a
// guard the author wrote from the default one, which may be lowered silently.
void cross_check_layers(bool explicit_guard, WorldManifest& manifest, std::vector<WorldDiag>& diags) {
  const WorldLayer& collision = manifest.layers[kWorldLayerCollision];
  const WorldLayer& visual = manifest.layers[kWorldLayerVisual];
  if (!explicit_guard && collision.present && collision.has_range) {
    // Lowering the default first means only a written guard can fail the last test here. With a
    // collision range of 10 and a guard of 16, the default becomes 10 and passes, while a written
    // 16 is reported.
    manifest.guard = std::min(manifest.guard, collision.range);
  }
  if (!collision.present) return;
  // A collision layer without a range is read everywhere, so a visual layer with a range falls
  // short of it. Equal ranges pass, and so does a visual layer that has no range.
  if (visual.present && visual.has_range && (!collision.has_range || collision.range > visual.range)) {
    const std::string near =
        collision.has_range ? "(" + six_decimals(collision.range) + " m)" : std::string("(everywhere)");
    add_world_error(diags, "world.range.order", "layers.visual.range",
                    "the visual layer is read less far (" + six_decimals(visual.range) +
                        " m) than the collision layer " + near + ": what you can bump into would be invisible",
                    "make layers.visual.range >= layers.collision.range (見た目は当たりより遠くまで)");
  }
  if (collision.has_range && manifest.guard > collision.range) {
    add_world_error(diags, "world.guard.invalid", "guard",
                    "guard (" + six_decimals(manifest.guard) + " m) is beyond the collision range (" +
                        six_decimals(collision.range) + " m)",
                    "the guard is the part of the collision range that must be in before a frame ends: make it "
                    "smaller than layers.collision.range");
  }
}

}  // namespace

// Used for messages, for manifest keys through layer_index, and for default directories; changing
// a name here changes which manifests and folders match.
const char* layer_name(int layer) {
  switch (layer) {
    case kWorldLayerCollision: return "collision";
    case kWorldLayerVisual: return "visual";
    case kWorldLayerHlod: return "hlod";
    default: return "?";
  }
}

// Names both the cell's file and its node: cell (-3, 7) gives "-3_7".
std::string cell_name(const WorldCell& cell) { return std::to_string(cell.x) + "_" + std::to_string(cell.z); }

// Packs x into the high half and z into the low half. Flipping the sign bit makes unsigned order
// follow signed order: -1 becomes 0x7fffffff and 0 becomes 0x80000000, so -1 sorts before 0.
// Sorting by key is then sorting by x, then z, which attach_cell relies on to place nodes.
// Different cells never share a key.
uint64_t cell_key(const WorldCell& cell) {
  const uint64_t x = static_cast<uint32_t>(cell.x) ^ 0x80000000u;
  const uint64_t z = static_cast<uint32_t>(cell.z) ^ 0x80000000u;
  return (x << 32) | z;
}

// The cell that holds a world point. A cell includes its lower edge but not its upper one: with
// size 128 and origin 0, x = 127.9 is in cell 0 and x = 128 in cell 1.
WorldCell WorldManifest::cell_of(double x, double z) const {
  auto index = [this](double offset) {
    // floor, not truncation: at size 128 an offset of -1 gives -0.0078, which must become cell -1
    // and not 0.
    const double q = std::floor(offset / cell_size);
    // Converting a double that does not fit in int32_t is undefined, so such values are clamped
    // before the cast. NaN goes first because both comparisons below are false for it.
    if (std::isnan(q)) return int32_t{0};
    if (q <= -2147483648.0) return INT32_MIN;
    if (q >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(q);
  };
  return WorldCell{index(x - origin_x), index(z - origin_z)};
}

// Distance in the plane from a point to the nearest point of the cell's square; 0 inside and on
// its edges. For cell (0, 0) with size 128 and origin 0, the point (131, 132) is 3 and 4 outside,
// so the distance is 5.
double WorldManifest::distance_to_cell(double px, double pz, const WorldCell& cell) const {
  auto axis = [this](double p, int32_t index, double origin) {
    const double lo = static_cast<double>(index) * cell_size + origin;
    if (p < lo) return lo - p;
    if (p > lo + cell_size) return p - (lo + cell_size);
    return 0.0;
  };
  const double dx = axis(px, cell.x, origin_x);
  const double dz = axis(pz, cell.z, origin_z);
  return std::sqrt(dx * dx + dz * dz);
}

// The layer indexes the array unchecked, so it must be a valid layer number. With the default
// directory of worlds/field.world.json, visual cell (-3, 7) is "worlds/field/visual/-3_7.json".
std::string WorldManifest::cell_path(int layer, const WorldCell& cell) const {
  return layers[static_cast<size_t>(layer)].directory + "/" + cell_name(cell) + ".json";
}

// Puts the vocabulary's hint for an unknown key, if there is one, ahead of the general advice.
std::string world_fix_with_hint(const std::string& key, const std::string& fix) {
  const std::string hint = vocab_hint("world", key);
  return hint.empty() ? fix : hint + "; " + fix;
}

bool normalize_directory(const std::string& text, std::string& out) {
  // Stricter than a path the loaders take: a directory is written with
  // forward slashes and never from the root.
  if (text.empty() || text.front() == '/' || text.find('\\') != std::string::npos) return false;
  return normalize_relative_path(text, out);
}

// Adds an error, not a warning, so a single call during a parse is enough to make
// parse_world_manifest return false.
void add_world_error(std::vector<WorldDiag>& diags, std::string code, std::string key, std::string message,
                     std::string fix) {
  diags.push_back(WorldDiag{std::move(code), std::move(key), std::move(message), std::move(fix) + kWorldDocs, false});
}

json world_diag_to_json(const WorldDiag& diag, const std::string& file) {
  json out = json::object();
  out["code"] = diag.code;
  out["file"] = file;
  out["message"] = diag.message;
  out["fix"] = diag.fix;
  // Findings about the whole file carry no key and leave the field out; severity is likewise
  // written only for warnings.
  if (!diag.key.empty()) out["key"] = diag.key;
  if (diag.warning) out["severity"] = "warning";
  return out;
}

void print_world_diags(const std::vector<WorldDiag>& diags, const std::string& file) {
  for (const WorldDiag& d : diags) {
    const std::string text = diag_value_text(world_diag_to_json(d, file));
    // The text goes in as an argument to "%s", so a percent sign quoted from a manifest is not
    // read as a format directive.
    platform::log(platform::LogCategory::Application,
                  d.warning ? platform::LogPriority::Warning : platform::LogPriority::Error, "%s", text.c_str());
  }
}

// Shared by layers and terrain entries. range is written only when a valid one is found, so
// callers must look at has_range first; range_margin is set in all cases. Returns true when this
// call added no finding, whatever diags held before.
bool read_world_range(const json& object, const std::string& prefix, double cell_size, bool& has_range,
                      double& range, double& range_margin, std::vector<WorldDiag>& diags) {
  const size_t before = diags.size();
  has_range = false;
  auto r = object.find("range");
  if (r != object.end()) {
    if (is_finite_number(*r) && r->get<double>() > 0.0) {
      has_range = true;
      range = r->get<double>();
    } else {
      add_world_error(diags, "world.range.invalid", prefix + ".range",
                      prefix + ".range must be a number > 0 (m), got " + diag_value_text(*r),
                      "the distance from the focus within which the cells are read; omit it for 'every cell, "
                      "always'");
    }
  }
  // The default stands when the margin is absent or refused: a cell_size of 128 gives 32.
  range_margin = cell_size * 0.25;
  if (auto m = object.find("range_margin"); m != object.end()) {
    if (is_finite_number(*m) && m->get<double>() >= 0.0) {
      range_margin = m->get<double>();
    } else {
      add_world_error(diags, "world.range_margin.invalid", prefix + ".range_margin",
                      prefix + ".range_margin must be a number >= 0 (m), got " + diag_value_text(*m),
                      "the hysteresis: a cell read at < range is dropped at > range + range_margin (default "
                      "cell_size / 4)");
    }
    // Tests whether the key is absent, not has_range, so a range that was given but refused is not
    // also reported as missing.
    if (r == object.end()) {
      add_world_error(diags, "world.range_margin.without_range", prefix + ".range_margin",
                      prefix + ".range_margin without a range (a layer without one is read whole)",
                      "add a range, or remove range_margin");
    }
  }
  return diags.size() == before;
}

// Resets manifest, fills it from document and appends findings to diags, which may already hold
// some. Only a wrong path or a document that is not an object ends the run early. After a false
// return the manifest may be partly filled, with defaults where values were refused.
bool parse_world_manifest(const json& document, const std::string& path, WorldManifest& manifest,
                          std::vector<WorldDiag>& diags) {
  manifest = WorldManifest{};
  manifest.path = path;
  const size_t before = diags.size();
  static constexpr std::string_view kSuffix = ".world.json";
  // The length is tested first: for a shorter path the subtraction would wrap around.
  if (path.size() < kSuffix.size() || path.compare(path.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    add_world_error(diags, "world.path.invalid", "",
                    "'" + path + "' is not a world manifest (the name must end in .world.json)",
                    "name the file <name>.world.json (worlds/field.world.json): the suffix tells a world from a "
                    "scene");
    return false;
  }
  if (!document.is_object()) {
    add_world_error(diags, "world.file.invalid", "",
                    std::string("the manifest must be a JSON object, got ") + document.type_name(),
                    "write {\"format\": 1, \"layers\": {...}}");
    return false;
  }
  for (const auto& item : document.items()) {
    if (is_one_of(item.key(), {"$schema", "$comment", "format", "dimension", "cell_size", "origin", "focus", "guard",
                               "layers", "terrain"})) {
      continue;
    }
    // An unknown key is an error, but reading goes on so that later faults are reported too.
    add_world_error(diags, "world.key.unknown", item.key(), "'" + item.key() + "' is not a world manifest key",
                    world_fix_with_hint(item.key(), "use format, dimension, cell_size, origin, focus, guard, layers, "
                                                    "terrain"));
  }
  auto format = document.find("format");
  if (format == document.end() || !is_format_one(*format)) {
    add_world_error(diags, "world.format.invalid", "format",
                    "format must be 1, got " +
                        (format == document.end() ? std::string("nothing") : diag_value_text(*format)),
                    "write \"format\": 1");
  }
  if (auto it = document.find("dimension"); it != document.end()) {
    if (it->is_string() && (*it == "3d" || *it == "2d")) {
      manifest.is_2d = *it == "2d";
    } else {
      add_world_error(diags, "world.dimension.invalid", "dimension",
                      "dimension must be \"3d\" or \"2d\", got " + diag_value_text(*it),
                      "\"3d\" (x / z, a Node3D focus) or \"2d\" (x / y, plan T4)");
    }
  }
  // Read before the layers and the terrain, whose default margins depend on it. It must be above 0
  // because cell_of divides by it.
  if (auto it = document.find("cell_size"); it != document.end()) {
    if (is_finite_number(*it) && it->get<double>() > 0.0) {
      manifest.cell_size = it->get<double>();
    } else {
      add_world_error(diags, "world.cell_size.invalid", "cell_size",
                      "cell_size must be a number > 0, got " + diag_value_text(*it),
                      "the grid's cell in metres (default 128): ai/gotchas/open-world-cells.md says how to choose it");
    }
  }
  if (auto it = document.find("origin"); it != document.end()) {
    // The size is tested before the elements are read. Both coordinates are taken or neither is.
    if (it->is_array() && it->size() == 2 && is_finite_number((*it)[0]) && is_finite_number((*it)[1])) {
      manifest.origin_x = (*it)[0].get<double>();
      manifest.origin_z = (*it)[1].get<double>();
    } else {
      add_world_error(diags, "world.origin.invalid", "origin",
                      "origin must be [x, z] (numbers), got " + diag_value_text(*it),
                      "the world point of cell (0, 0)'s corner (absolute metres)");
    }
  }
  if (auto it = document.find("focus"); it != document.end()) {
    if (it->is_string() && !it->get<std::string>().empty()) {
      manifest.focus = it->get<std::string>();
    } else {
      add_world_error(diags, "world.focus.invalid", "focus",
                      "focus must be a node path (string), got " + diag_value_text(*it),
                      "the node the ranges are measured from (\"Hero\"), or omit it for the current camera");
    }
  }
  bool explicit_guard = false;
  if (auto it = document.find("guard"); it != document.end()) {
    if (is_finite_number(*it) && it->get<double>() >= 0.0) {
      manifest.guard = it->get<double>();
      // Set only for an accepted value; a refused guard leaves the default, which
      // cross_check_layers may still lower.
      explicit_guard = true;
    } else {
      add_world_error(diags, "world.guard.invalid", "guard",
                      "guard must be a number >= 0 (m), got " + diag_value_text(*it),
                      "the distance from the focus whose collision must be in before a frame ends (default 16)");
    }
  }
  // worlds/field.world.json: directory "worlds/", stem "field".
  const size_t slash = path.rfind('/');
  // Keeps its trailing slash, or is empty for a file with no folder, so the stem can be appended
  // directly.
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // For worlds/field.world.json that is 23 - 11 - 7 = 5 characters, "field". The length cannot go
  // below zero: the suffix was checked above and has no slash in it, so the name starts no later
  // than the suffix does.
  const std::string stem = path.substr(name_start, path.size() - kSuffix.size() - name_start);

  auto layers = document.find("layers");
  // An empty object counts as having no layers.
  if (layers == document.end() || !layers->is_object() || layers->empty()) {
    add_world_error(diags, "world.layers.missing", "layers", "the manifest has no layers",
                    "write \"layers\": {\"collision\": {\"range\": 256, \"cells\": [[0, 0]]}, \"visual\": {...}}");
  } else {
    for (const auto& item : layers->items()) {
      // Keeps unknown names away from read_layer, which uses the index without a test.
      if (layer_index(item.key()) < 0) {
        add_world_error(diags, "world.layer.unknown", "layers." + item.key(),
                        "'" + item.key() + "' is not a world layer",
                        world_fix_with_hint(item.key(),
                                            "the layers are collision (当たりと AI, near), visual (見た目, far) "
                                            "and hlod (the whole world)"));
        continue;
      }
      // The JSON library iterates object keys in sorted order, not file order, so no layer may
      // rely on another having been read; comparisons wait for cross_check_layers.
      read_layer(item.key(), item.value(), directory + stem + "/" + item.key(), manifest, diags);
    }
    cross_check_layers(explicit_guard, manifest, diags);
  }
  // Runs even when the layers were missing, so terrain faults show up in the same run.
  if (auto it = document.find("terrain"); it != document.end()) read_terrain(*it, manifest, diags);
  // Looks only at findings added by this call; warnings do not make the manifest fail.
  for (size_t i = before; i < diags.size(); ++i) {
    if (!diags[i].warning) return false;
  }
  return true;
}

}  // namespace game
