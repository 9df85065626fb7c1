#pragma once
// Shared pieces of the glTF import, private to this library (it is the only
// one that sees tinygltf).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tiny_gltf.h>

#include "assets/gltf/gltf_decode.h"
#include "assets/gltf_records.h"
#include "assets/skin_data_3d.h"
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
  // "scene" is there but no index the parser reads: it would drop the member
  // (or keep only an integer's low bits) and pick roots the file did not name.
  bool unreadable_scene = false;
};

// Reads the container and the JSON. Not Success when it is no glTF 2.0.
GltfResult prepare_document(const uint8_t* bytes, size_t size, Document& doc);

// Parses the file with its buffers read through `reader` and validates it:
// false with the "gltf.parse.failed" error the mesh decode and the clip
// library share.
bool load_model(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                Document& doc, tinygltf::Model& model, AssetError& error);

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

// A column-major 4x4 glTF matrix: basis columns from the first three
// columns, origin from the fourth.
template <typename T>
Transform3D transform_from_gltf_matrix(const T* m) {
  Transform3D t;
  t.basis = Basis({m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]});
  t.origin = {m[12], m[13], m[14]};
  return t;
}

// "'name'" for a named node, else "nodes[<i>]".
std::string gltf_node_label(const tinygltf::Model& model, int node);

// The skeletal side of one decode: which nodes are bones, the joint palette
// every skin and every rigidly following mesh shares, and the clips.
struct GltfSkinImport3D {
  const tinygltf::Model* model = nullptr;
  std::vector<GltfWarning3D>* warnings = nullptr;
  std::shared_ptr<SkinData3D> skin;
  std::vector<int32_t> node_bone;  // per node, -1 for a node that is no bone
  std::vector<int32_t> node_parent;  // per node, -1 for a root
  std::vector<Transform3D> rest_globals;  // per bone
  std::map<std::pair<int, int>, int> joint_map;  // (skin, joint position) -> palette index
  std::vector<std::vector<Transform3D>> inverse_binds;  // per skin, per joint
  uint64_t overflow = 0;  // influences that needed a palette index of 128 or more
};

// Fills `record` (its skin created empty) from the file's skins and animations.
void import_gltf_skins_and_animations(GltfSkinImport3D& record, const tinygltf::Model& model,
                                      std::vector<GltfWarning3D>& warnings);
// 0 not skinned, 1 the node has a skin, 2 the node or an ancestor is a bone
// (its mesh follows that bone rigidly); 0 also when the file has no bones.
uint8_t node_skin_mode(const GltfSkinImport3D& record, int node);
// `n` influences of one primitive of `node`; false with the reason that
// skips the primitive.
bool read_skin_influences(GltfSkinImport3D& record, int node, const tinygltf::Primitive& primitive, size_t n,
                          std::vector<SkinInfluence3D>& out, std::string& reason);
// The palette entry of (bone, inverse bind), added the first time.
int find_or_add_skin_joint(GltfSkinImport3D& record, int32_t bone, const Transform3D& inverse_bind);
// The skin with its joint bounds grown over the surfaces' influences; null
// without bones, or with `error` set when the palette is over its limit.
std::shared_ptr<SkinData3D> check_joint_palette(GltfSkinImport3D& record, const std::vector<GltfSurface3D>& surfaces,
                                                AssetError& error);

// Flattens the default scene into the builder's surfaces: skinned nodes in
// bind space with their influences, rigid followers bound to their bone.
void flatten_scene(const tinygltf::Model& model, GltfSkinImport3D& skins, SurfaceBuilder& surfaces,
                   std::vector<GltfWarning3D>& warnings);

}  // namespace game::gltf
