#pragma once
// What the decode of a glTF file produces on a loader worker: its surfaces
// (one per material and skinned-ness), the images they use, its warnings
// and the pixels the mesh job decoded. Plain data; the finalize on the main
// thread turns it into a mesh asset.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "assets/image_decode.h"
#include "assets/skin_data_3d.h"
#include "assets/texture_content.h"
#include "core/math/aabb.h"
#include "core/mesh_lod_level_3d.h"
#include "core/mesh_vertex_3d.h"

namespace game {

struct GltfWarning3D {
  std::string code;
  std::string message;
};

struct GltfImage3D {
  uint8_t embedded = 0;  // 1: the bytes are in the file
  std::string file;      // normalised project path; empty when embedded or outside the project
  std::vector<uint8_t> bytes;
  std::string mime_type;
  std::string name;  // for messages: its name, else its URI, else "images[<i>]"
};

// Colours are sRGB; image indices point into GltfDecoded3D::images (-1 none).
struct GltfSurface3D {
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;
  AABB bounds;
  int32_t material_index = -1;
  std::string name;
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t base_color_image = -1;
  uint8_t nearest = 0;
  uint8_t clamp = 0;
  uint8_t alpha_mode = 0;  // 0 opaque, 1 mask, 2 blend
  float alpha_cutoff = 0.5f;
  uint8_t cull = 0;  // 2 when double-sided
  uint8_t unlit = 0;
  int32_t normal_image = -1;
  float normal_scale = 1.0f;
  std::vector<SkinInfluence3D> influences;
  float metallic = 1.0f;
  float roughness = 1.0f;
  int32_t metallic_roughness_image = -1;
  int32_t occlusion_image = -1;
  float occlusion_strength = 1.0f;
  float emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float emissive_strength = 1.0f;
  int32_t emissive_image = -1;
};

using LodLevel = MeshLodLevel3D;

// The generated levels of one surface: the index lists of all levels
// concatenated (finest first, every index a vertex of the surface) and the
// level records. Both empty for a surface without levels.
struct SurfaceLods {
  std::vector<uint32_t> indices;
  std::vector<LodLevel> levels;
};

// The LOD step's record of a mesh.
struct LodBakeResult {
  bool generate_lods = false;  // the import sidecar's meshes.generate_lods
  std::string source;          // empty (no levels asked), "cache" or "baked"
  double bake_ms = 0.0;        // time spent generating (0 unless "baked")
  bool cache_written = false;
  std::vector<SurfaceLods> surfaces;  // one per surface when levels were asked
};

// An image of a glTF file as the mesh decode keys it.
struct GltfImageKey {
  bool mips = false;
  TextureContent content = TextureContent::Color;
  int32_t index = 0;
  bool operator==(const GltfImageKey&) const = default;
  bool operator<(const GltfImageKey& o) const {
    return std::tie(mips, content, index) < std::tie(o.mips, o.content, o.index);
  }
};

struct GltfDecoded3D {
  std::string source_path;  // the glTF's project-relative path
  // The decode result (emptied at the start of each decode).
  std::vector<GltfSurface3D> surfaces;
  std::vector<GltfImage3D> images;  // only those a surface uses, in first-use order
  AABB bounds;
  std::vector<GltfWarning3D> warnings;  // at most one per code
  std::shared_ptr<SkinData3D> skin;     // null without bones
  // The glTF's path, then every file the decode read.
  std::vector<std::string> dependency_paths;
  std::map<GltfImageKey, std::shared_ptr<DecodedTexture>> decoded_images;
  std::map<GltfImageKey, std::string> image_errors;
  LodBakeResult lods;
};

// Appends (code, message) unless a warning of that code is present already,
// so the first message of a code is the one reported.
inline void add_gltf_warning(std::vector<GltfWarning3D>& list, const std::string& code, const std::string& message) {
  for (const GltfWarning3D& w : list)
    if (w.code == code) return;
  list.push_back({code, message});
}

}  // namespace game
