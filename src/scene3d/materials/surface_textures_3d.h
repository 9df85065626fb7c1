#pragma once
// The loaded-texture parts of a surface material: the normal map with the
// lit values that go with it, and the metallic-roughness inputs with their
// three textures. Handles are shared; the scene's pins keep them loaded too.
#include <memory>

#include "core/math/vec2.h"

namespace game {

struct Texture;

struct NormalMapBinding3D {
  std::shared_ptr<Texture> texture;  // null: no normal map
  float normal_scale = 1.0f;
  float specular = 0.0f;
  float roughness = 0.5f;
  float wet_response = 0.0f;
};

struct PbrTextures3D {
  float metallic = 0.0f;
  std::shared_ptr<Texture> metallic_roughness;  // data: G = roughness, B = metallic
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;
  std::shared_ptr<Texture> emission_texture;  // colour
  std::shared_ptr<Texture> ao;                // data: R = occlusion
  float ao_strength = 1.0f;
};

}  // namespace game
