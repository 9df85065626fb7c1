#pragma once
// The scene keys of a Terrain3D and their reader. The reader stops at the
// first problem with one diagnostic; the scene loader then builds no node.
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/material_spec_3d.h"
#include "scene3d/terrain_layered_material.h"

namespace game {

struct TerrainSpec {
  std::string data_directory;  // as written; empty when absent
  std::string heightmap;       // as written; empty when absent
  float height_scale = 1.0f;   // metres at white (inline heightmaps)
  float vertex_spacing = 1.0f;
  int32_t mesh_size = 48;
  int32_t mesh_lods = 7;
  MaterialSpec3D material;
  TerrainLayeredMaterial3D layers;
  bool cast_shadow = true;
  uint32_t collision_layer = 1;
  uint32_t collision_mask = 1;
};

// Reads an ordinary 3D `material` block into the record (the scene loader's
// material reader); false with the diagnostic filled.
using TerrainMaterialReader =
    std::function<bool(const nlohmann::json& block, MaterialSpec3D& out, Scene3DDiag& diag, bool pbr)>;

// `pbr`: the project shades with "pbr". The layered part of `material` is
// read here; the ordinary part goes to `read_material` (a copy without the
// layer keys when the block has layers). Without a reader only its shape is
// checked (an object).
bool parse_terrain3d(const nlohmann::json& node, TerrainSpec& out, Scene3DDiag& diag, bool pbr,
                     const TerrainMaterialReader& read_material = {});

}  // namespace game
