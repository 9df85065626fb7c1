#pragma once
// Writes small glTF 2.0 files for tests: a JSON document the test edits
// freely, plus one binary buffer filled through add_* helpers, saved as
// .glb, as .gltf with a .bin beside it, or as .gltf with a data URI.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testkit {

class GltfWriter {
 public:
  GltfWriter();

  // The document; "buffers" is written by the save functions.
  nlohmann::json& doc() { return doc_; }
  const std::vector<uint8_t>& bin() const { return bin_; }

  // Appends bytes to the buffer (4-byte aligned) and a view over them.
  int add_view(const void* data, size_t size, size_t stride = 0);
  int add_accessor(int view, int component_type, size_t count, const char* type, bool normalized = false,
                   size_t byte_offset = 0);
  // A view and an accessor: floats (type "VEC3", "VEC2", ...), u32 or u16 indices.
  int add_floats(const std::vector<float>& values, const char* type);
  int add_indices(const std::vector<uint32_t>& indices);
  int add_indices_u16(const std::vector<uint16_t>& indices);

  // {"attributes": {"POSITION": ...}} with optional NORMAL, TEXCOORD_0,
  // indices and material (-1 leaves them out).
  nlohmann::json triangles(const std::vector<float>& positions, const std::vector<float>& normals = {},
                           const std::vector<float>& uvs = {}, const std::vector<uint32_t>& indices = {},
                           int material = -1);
  int add_mesh(const std::vector<nlohmann::json>& primitives);
  int add_node(const nlohmann::json& node);
  // The first scene's root list (created on first use, default scene 0).
  void add_root(int node);
  int add_material(const nlohmann::json& material);
  // An image from bytes inside the buffer, or from a URI; then a texture.
  int add_image_bytes(const std::vector<uint8_t>& bytes, const char* mime_type);
  int add_image_uri(const std::string& uri);
  int add_texture(int image, int sampler = -1);
  int add_sampler(int mag_filter, int wrap_s, int wrap_t);

  // The GLB container: the JSON chunk (padded with spaces), the BIN chunk.
  std::vector<uint8_t> glb() const;
  // .gltf text whose buffer is the file `bin_uri` (write bin() there).
  std::string gltf_text(const std::string& bin_uri) const;
  // .gltf text with the buffer as a base64 data URI.
  std::string gltf_embedded() const;

 private:
  int push(const char* list, const nlohmann::json& value);
  nlohmann::json doc_with_buffer(const nlohmann::json& buffer) const;

  nlohmann::json doc_;
  std::vector<uint8_t> bin_;
};

std::string base64_encode(const std::vector<uint8_t>& bytes);

// One triangle facing +Z (counter-clockwise as glTF writes it), its normals
// and uvs.
inline const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
inline const std::vector<float> kUp = {0, 0, 1, 0, 0, 1, 0, 0, 1};
inline const std::vector<float> kUvs = {0, 0, 1, 0, 1, 1};

}  // namespace testkit
