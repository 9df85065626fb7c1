#pragma once
// Shared pieces of the glTF import, private to this library (it is the only
// one that sees tinygltf).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "assets/gltf/gltf_decode.h"
#include "assets/gltf_records.h"
#include "core/math/transform3d.h"

namespace game::gltf {

// An image as the file's JSON writes it (tinygltf is handed the document
// with its image URIs emptied, so that it neither fails on a data URI it
// cannot decode nor reads image files).
struct JsonImage {
  std::string name;
  std::string uri;
  std::string mime_type;
  bool has_uri = false;
};

// A buffer that names a file, in buffer order.
struct ExternalBuffer {
  std::string uri;  // percent-decoded
  uint64_t byte_length = 0;
};

// What the import reads of the file before tinygltf parses it.
struct Document {
  bool glb = false;
  std::vector<JsonImage> images;
  std::vector<ExternalBuffer> external_buffers;
  std::vector<uint8_t> parse_bytes;  // the bytes tinygltf parses, when they differ from the file's
};

// Reads the container and the JSON. Not Success when it is no glTF 2.0.
GltfResult prepare_document(const uint8_t* bytes, size_t size, Document& doc);

// Indices and ranges of every reference, and a node tree without two parents
// or cycles. tinygltf keeps indices as written; nothing is read before this
// passes.
bool validate_model(const tinygltf::Model& model);

// Accessor element sizes: bytes of one component; components of one element
// (0 for an unknown type).
uint32_t component_size(int component_type);
uint32_t component_count(int type);
// The accessor's values as floats, `components` a element; false when the
// accessor has another element size or its data cannot be read.
bool read_accessor_floats(const tinygltf::Model& model, const tinygltf::Accessor& accessor, uint32_t components,
                          std::vector<float>& out);
// Index values; false for sparse accessors, ones without a buffer view or a
// non-index component type.
bool read_accessor_indices(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                           std::vector<uint32_t>& out);

// KHR_texture_transform of one texture reference.
struct UvTransform {
  bool present = false;
  double offset[2] = {0.0, 0.0};
  double rotation = 0.0;
  double scale[2] = {1.0, 1.0};
  int tex_coord = -1;  // -1: not set by the transform
  bool operator==(const UvTransform& o) const {
    return present == o.present && offset[0] == o.offset[0] && offset[1] == o.offset[1] &&
           rotation == o.rotation && scale[0] == o.scale[0] && scale[1] == o.scale[1];
  }
};
UvTransform read_uv_transform(const tinygltf::ExtensionMap& extensions);

// Turns the file's images into GltfImage3D records, each at most once.
class ImageBuilder {
 public:
  ImageBuilder(const tinygltf::Model& model, const Document& doc, const std::string& gltf_path,
               std::vector<GltfImage3D>& images)
      : model_(model), doc_(doc), gltf_path_(gltf_path), images_(images) {}
  // The record index of the file's image `image` (-1 for none or out of range).
  int32_t add(int image);
  // The image of a material's texture reference.
  int32_t add_texture(int texture);

 private:
  const tinygltf::Model& model_;
  const Document& doc_;
  const std::string& gltf_path_;
  std::vector<GltfImage3D>& images_;
  std::map<int, int32_t> seen_;
};

// One surface per (material index, skinned), merged across nodes.
class SurfaceBuilder {
 public:
  SurfaceBuilder(const tinygltf::Model& model, ImageBuilder& images, std::vector<GltfSurface3D>& surfaces,
                 std::vector<GltfWarning3D>& warnings)
      : model_(model), images_(images), surfaces_(surfaces), warnings_(warnings) {}
  GltfSurface3D& surface_for_material(int material, bool skinned);

 private:
  void fill_material(const tinygltf::Material& m, GltfSurface3D& s);

  const tinygltf::Model& model_;
  ImageBuilder& images_;
  std::vector<GltfSurface3D>& surfaces_;
  std::vector<GltfWarning3D>& warnings_;
  std::map<std::pair<int, bool>, size_t> index_;
};

void linear_to_srgb_color(const float in[4], float out[4]);

// Flattens the default scene into the builder's surfaces.
void flatten_scene(const tinygltf::Model& model, SurfaceBuilder& surfaces, std::vector<GltfWarning3D>& warnings);

}  // namespace game::gltf
