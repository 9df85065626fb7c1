#pragma once
// A world manifest (worlds/<name>.world.json): the ground cut into a square
// grid, which cells of each layer have files, how far from the focus each
// layer is read, and which terrains stream with it. Reading never opens a
// cell file; the streaming runtime does.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace game {

// Valid cell indices lie in [-1073741824, 1073741823] on both axes.
struct WorldCell {
  int32_t x = 0;
  int32_t z = 0;
  bool operator==(const WorldCell&) const = default;
};

struct WorldLayer {
  bool present = false;
  // Without a range the layer is read whole: every cell, always.
  bool has_range = false;
  double range = 0.0;
  // A cell read inside range is dropped only beyond range + range_margin.
  double range_margin = 0.0;
  std::string directory;
  std::vector<WorldCell> cells;
};

struct WorldTerrainEntry {
  std::string node;
  bool has_range = false;
  double range = 0.0;
  double range_margin = 0.0;
};

// One finding of a world reader or of the running world.
struct WorldDiag {
  std::string code;
  std::string key;
  std::string message;
  std::string fix;
  bool warning = false;
};

// Layer indices.
inline constexpr int kWorldLayerCollision = 0;
inline constexpr int kWorldLayerVisual = 1;
inline constexpr int kWorldLayerHlod = 2;

struct WorldManifest {
  std::string path;
  uint32_t format = 1;
  bool is_2d = false;
  double cell_size = 128.0;
  double origin_x = 0.0;
  double origin_z = 0.0;
  // Empty: the ranges are measured from the current camera.
  std::string focus;
  double guard = 16.0;
  std::array<WorldLayer, 3> layers{};
  std::vector<WorldTerrainEntry> terrain;

  // The cell holding a point (floor of the offset over the cell size, each
  // quotient clamped to the i32 range).
  WorldCell cell_of(double x, double z) const;
  // Distance from a point to the cell's square; 0 inside and on its edges.
  double distance_to_cell(double px, double pz, const WorldCell& cell) const;
  // <layer directory>/<x>_<z>.json
  std::string cell_path(int layer, const WorldCell& cell) const;
};

// "collision", "visual", "hlod"; "?" for any other index.
const char* layer_name(int layer);
// "-1_3"
std::string cell_name(const WorldCell& cell);
// x in the upper and z in the lower 32 bits, sign bits flipped: the key
// orders cells by x, then z.
uint64_t cell_key(const WorldCell& cell);

// Fills `manifest` from a parsed manifest; every finding is appended to
// `diags` in one pass. True when none was appended; on false the manifest
// is filled as far as reading got and is not to be used.
bool parse_world_manifest(const nlohmann::json& document, const std::string& path, WorldManifest& manifest,
                          std::vector<WorldDiag>& diags);
// "range" and "range_margin" of a layer or terrain object; `prefix` is its
// key path ("layers.collision", "terrain[2]"). False when it appended.
bool read_world_range(const nlohmann::json& object, const std::string& prefix, double cell_size, bool& has_range,
                      double& range, double& range_margin, std::vector<WorldDiag>& diags);
// The "world" vocabulary hint for `key` in front of `fix`, when there is one.
std::string world_fix_with_hint(const std::string& key, const std::string& fix);
// A project-relative directory in its canonical form ("a//b/./c/../d/" is
// "a/b/d"); false for "", an absolute path, a backslash, or a ".." that
// climbs out or leaves nothing.
bool normalize_directory(const std::string& text, std::string& out);
// Appends an error whose fix points at the open-world documentation.
void add_world_error(std::vector<WorldDiag>& diags, std::string code, std::string key, std::string message,
                     std::string fix);
// The diagnostic as a JSON object (members code, file, fix, key when not
// empty, message, severity for a warning).
nlohmann::json world_diag_to_json(const WorldDiag& diag, const std::string& file);
// Logs each diagnostic as one compact JSON line: warnings at warning
// priority, the rest at error priority.
void print_world_diags(const std::vector<WorldDiag>& diags, const std::string& file);

}  // namespace game
