#pragma once
// "material" objects of 2D nodes and a scene's "postprocess" object: a
// project shader, four parameters and up to four texture channels.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "particles/particle_channels.h"  // read_particle_channels

namespace game {

class SceneLoader;
struct ShaderMaterial;

// Fills `params` only from an array of exactly four numbers.
void read_material_params(const nlohmann::json& block, std::array<float, 4>& params);
// The material built from the block (owned by the loader), or null when it
// has no "shader" string.
ShaderMaterial* parse_material_block(SceneLoader& loader, const nlohmann::json& block);

}  // namespace game
