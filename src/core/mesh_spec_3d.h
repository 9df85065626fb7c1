#pragma once
// A mesh declaration as a scene writes it: an inline primitive's kind and
// parameters, or a glTF file path. Plain data, so the physics nodes below
// the 3D mesh layer can keep the declaration their shape was built from.
#include <cstdint>
#include <string>

namespace game {

enum class PrimitiveKind3D : uint8_t { Box = 0, Plane = 1, Sphere = 2, Cylinder = 3, Capsule = 4, Prism = 5 };

// The kind and the parameters of every kind side by side; only the chosen
// kind's fields are read.
struct PrimitiveSpec3D {
  uint8_t kind = 0;  // PrimitiveKind3D
  double box_size[3] = {1.0, 1.0, 1.0};
  float plane_size[2] = {2.0f, 2.0f};  // x, z
  float sphere_radius = 0.5f;
  float sphere_height = 1.0f;
  int32_t sphere_radial_segments = 64;
  int32_t sphere_rings = 32;
  float cylinder_top_radius = 0.5f;
  float cylinder_bottom_radius = 0.5f;
  float cylinder_height = 2.0f;
  int32_t cylinder_radial_segments = 64;
  int32_t cylinder_rings = 4;
  bool cylinder_cap_top = true;
  bool cylinder_cap_bottom = true;
  float capsule_radius = 0.5f;
  float capsule_height = 2.0f;  // total, caps included
  int32_t capsule_radial_segments = 64;
  int32_t capsule_rings = 8;  // per cap and on the side
  double prism_size[3] = {1.0, 1.0, 1.0};
  float prism_left_to_right = 0.5f;  // the ridge across x: 0 left edge, 1 right edge
};

// A mesh declaration: a glTF file or an inline primitive.
struct MeshSpec3D {
  uint8_t is_gltf = 0;
  PrimitiveSpec3D primitive;
  std::string gltf_path;
};

}  // namespace game
