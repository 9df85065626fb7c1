/*
 * Turns the JSON of one terrain node into a TerrainSpec, or into a diagnostic and false.
 * parse_terrain3d resets the spec, refuses retired keys, settles which of the two height sources
 * is given, then reads grid, material, shadow and collision values in that order. The small
 * readers above it pair a JSON check with the text describing the accepted value, so a failed read
 * reports and returns in one expression. After a false return the spec may be half filled and must
 * not be used.
 */
#include "world/terrain3d_keys.h"

#include <nlohmann/json.hpp>

#include "scene3d/materials/material_block_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// Always false, so a caller can write the diagnostic and leave with one return.
bool fail(Scene3DDiag& diag, const char* code, const char* key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code, key, std::move(detail), std::move(fix));
  return false;
}

bool invalid(Scene3DDiag& diag, const Json& node, const char* key, const std::string& expected) {
  make_invalid_value_diag(diag, node, key, expected);
  return false;
}

// A present key must be a non-empty string.
bool read_path(const Json& node, const char* key, const char* expected, std::string& out, Scene3DDiag& diag) {
  // Indexing a const Json with an absent key is undefined in nlohmann, so callers test contains()
  // first. An empty string is refused because TerrainSpec uses empty to mean absent.
  const Json& v = node[key];
  if (!v.is_string() || v.get_ref<const std::string&>().empty()) return invalid(diag, node, key, expected);
  out = v.get<std::string>();
  return true;
}

bool read_float(const Json& node, const char* key, float min, float max, const char* expected, float& out,
                Scene3DDiag& diag) {
  // Any result but kJsonInvalid passes; `out` then holds what the helper left there, starting from
  // the TerrainSpec default.
  return json_read_float_in_range(node, key, &out, min, max) != kJsonInvalid || invalid(diag, node, key, expected);
}

bool read_int(const Json& node, const char* key, int32_t min, int32_t max, const char* expected, int32_t& out,
              Scene3DDiag& diag) {
  return json_read_int_in_range(node, key, &out, min, max) != kJsonInvalid || invalid(diag, node, key, expected);
}

bool read_mask(const Json& node, const char* key, uint32_t& out, Scene3DDiag& diag) {
  // A mask may use all 32 bits: 4294967295 has to pass, which read_int's int32_t could not hold.
  return json_read_u32(node, key, &out) != kJsonInvalid ||
         invalid(diag, node, key, "an integer bit mask in [0, 4294967295]");
}

bool read_material(const Json& node, TerrainSpec& out, Scene3DDiag& diag, bool pbr) {
  // A node without the block is valid and keeps the spec's default material and no layers.
  if (!node.contains("material")) return true;
  const Json& block = node["material"];
  if (!parse_terrain_layered_material(block, out.layers, diag, pbr)) return false;
  if (out.layers.present) return parse_material_3d(strip_terrain_layer_keys(block), out.material, diag, pbr);
  return parse_material_3d(block, out.material, diag, pbr);
}

}  // namespace

bool parse_terrain3d(const Json& node, TerrainSpec& out, Scene3DDiag& diag, bool pbr) {
  out = TerrainSpec{};
  // Tested before the height source, so an old scene gets the rename hint first. By the hint, size
  // 100 with a 101-sample side becomes vertex_spacing 100 / (101 - 1) = 1, and the node moves by
  // -50 on x and z.
  if (node.contains("size")) {
    return fail(diag, "terrain.key.renamed", "size",
                "Terrain3D has no 'size': its samples are vertex_spacing metres apart (Terrain3D's vocabulary), and "
                "the inline heightmap's corner (0, 0) is the node's position",
                "write \"vertex_spacing\": size / (the heightmap's side - 1) and move the node by -size / 2 on x / z "
                "to keep it where it was (docs/open-world.md「TERRAIN」)");
  }
  if (node.contains("chunk_cells")) {
    return fail(diag, "terrain.key.renamed", "chunk_cells",
                "Terrain3D draws a camera-centred clipmap: 'chunk_cells' is gone",
                "remove it (mesh_size / mesh_lods set the clipmap's tile and levels: Terrain3D's defaults 48 / 7 "
                "suit almost every terrain)");
  }
  // Presence counts here, not the value: a null heightmap beside a data_directory is still a
  // conflict, and a null one alone is refused by read_path.
  const bool has_dir = node.contains("data_directory");
  const bool has_map = node.contains("heightmap");
  if (!has_dir && !has_map) {
    return fail(diag, "terrain.data.missing", "data_directory",
                "a Terrain3D needs its heights: 'data_directory' (a directory with terrain.json: regions + a far "
                "map, written by tavric terrain import) or 'heightmap' (one PNG = one region, white = "
                "height_scale metres)",
                "add \"heightmap\": \"assets/hill.png\" (small terrains) or \"data_directory\": "
                "\"assets/terrain/land\" (tavric terrain import --heightmap big.png --out assets/terrain/land)");
  }
  if (has_dir && has_map) {
    return fail(diag, "terrain.data.conflict", "heightmap",
                "a Terrain3D takes 'data_directory' or 'heightmap', not both",
                "keep one (a data_directory already holds its heightmap's regions)");
  }
  if (has_map) {
    if (!read_path(node, "heightmap", "a project-relative PNG path", out.heightmap, diag)) return false;
    if (!read_float(node, "height_scale", 0.0f, 10000.0f, "a number in [0, 10000] (metres at white)",
                    out.height_scale, diag)) {
      return false;
    }
  } else {
    if (!read_path(node, "data_directory", "a project-relative directory holding terrain.json", out.data_directory,
                   diag)) {
      return false;
    }
    // Refused even at the default 1, because the key has no meaning for heights already in metres.
    if (node.contains("height_scale")) {
      return fail(diag, "terrain.height_scale.data_directory", "height_scale",
                  "height_scale scales an inline heightmap; a data_directory's heights are metres",
                  "remove height_scale (re-import with tavric terrain import --height-scale to change the heights)");
    }
  }
  // Zero lies below the minimum: with no distance between samples a region would collapse to a
  // point.
  if (!read_float(node, "vertex_spacing", 0.0001f, 10000.0f,
                  "a number in (0, 10000] (metres between samples, Terrain3D)", out.vertex_spacing, diag)) {
    return false;
  }
  constexpr const char* kMeshSize = "an even integer in [8, 256] (the clipmap tile's cells, Terrain3D)";
  if (!read_int(node, "mesh_size", 8, 256, kMeshSize, out.mesh_size, diag)) return false;
  // The range check cannot express evenness: 49 passes it and is refused here, with the same text.
  if (out.mesh_size % 2 != 0) return invalid(diag, node, "mesh_size", kMeshSize);
  if (!read_int(node, "mesh_lods", 1, 10, "an integer in [1, 10] (the clipmap's levels, Terrain3D)", out.mesh_lods,
                diag)) {
    return false;
  }
  if (!read_material(node, out, diag, pbr)) return false;
  // The index follows the list, \"on\" = 0 and \"off\" = 1; starting at 0 keeps shadows on when
  // nothing is written.
  int32_t shadow = 0;
  if (json_read_enum(node, "cast_shadow", {"on", "off"}, &shadow) == kJsonInvalid) {
    return invalid(diag, node, "cast_shadow", "\"on\" | \"off\"");
  }
  out.cast_shadow = shadow == 0;
  // The && stops at a bad layer, so the mask is not read and cannot add a second diagnostic.
  return read_mask(node, "collision_layer", out.collision_layer, diag) &&
         read_mask(node, "collision_mask", out.collision_mask, diag);
}

}  // namespace game
