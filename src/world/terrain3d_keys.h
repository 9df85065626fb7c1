#pragma once
// The scene keys of a Terrain3D and their reader. The reader stops at the
// first problem with one diagnostic; the scene loader then builds no node.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"
#include "scene3d/materials/material_spec_3d.h"
#include "scene3d/terrain/terrain_layered_material.h"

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

// `pbr`: the project shades with "pbr". The layered part of `material` is
// read first; the ordinary material reader then reads a copy without the
// layer keys (or, without layers, the block itself). A material given as a
// file or with "$extends" is resolved before.
bool parse_terrain3d(const nlohmann::json& node, TerrainSpec& out, Scene3DDiag& diag, bool pbr);

}  // namespace game
