/*
 * Builds a glTF document by appending to a JSON tree and a byte buffer. Apart from add_root, the
 * add_* helpers end in push() and return the new entry's index, which later calls take as a
 * reference, so a file grows from the bottom up: view, accessor, primitive, mesh, node, root. The
 * savers put the buffer entry into a copy of the document, so one writer can be saved in several
 * forms and extended between saves.
 */
#include "testkit/gltf_writer.h"

#include <cstring>

namespace testkit {

using Json = nlohmann::json;

// glTF requires asset.version; the other lists appear when something is first added to them.
GltfWriter::GltfWriter() { doc_ = {{"asset", {{"version", "2.0"}}}}; }

int GltfWriter::push(const char* list, const Json& value) {
  // Lists are created on demand because glTF does not allow empty top-level arrays.
  if (!doc_.contains(list)) doc_[list] = Json::array();
  doc_[list].push_back(value);
  // The index of the entry just added: the first push into a list returns 0.
  return static_cast<int>(doc_[list].size()) - 1;
}

int GltfWriter::add_view(const void* data, size_t size, size_t stride) {
  while (bin_.size() % 4) bin_.push_back(0);
  // Taken after the padding. With 6 bytes in the buffer, two zeros are added and the view starts
  // at 8; byteLength covers only the caller's bytes.
  const size_t offset = bin_.size();
  const auto* p = static_cast<const uint8_t*>(data);
  bin_.insert(bin_.end(), p, p + size);
  Json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
  // Without byteStride the elements are read as tightly packed.
  if (stride) view["byteStride"] = stride;
  return push("bufferViews", view);
}

int GltfWriter::add_accessor(int view, int component_type, size_t count, const char* type, bool normalized,
                             size_t byte_offset) {
  Json a = {{"componentType", component_type}, {"count", count}, {"type", type}};
  // A negative view leaves bufferView out, which glTF reads as an accessor full of zeros.
  if (view >= 0) a["bufferView"] = view;
  if (byte_offset) a["byteOffset"] = byte_offset;
  if (normalized) a["normalized"] = true;
  return push("accessors", a);
}

int GltfWriter::add_floats(const std::vector<float>& values, const char* type) {
  // Floats per element, needed to turn the value count into an element count: 9 floats as VEC3 are
  // 3 elements. A type not named here counts as 16, which fits MAT4.
  const size_t comps = std::strcmp(type, "SCALAR") == 0 ? 1
                       : std::strcmp(type, "VEC2") == 0 ? 2
                       : std::strcmp(type, "VEC3") == 0 ? 3
                       : std::strcmp(type, "VEC4") == 0 ? 4
                                                         : 16;
  const int view = add_view(values.data(), values.size() * sizeof(float));
  return add_accessor(view, 5126, values.size() / comps, type);
}

int GltfWriter::add_indices(const std::vector<uint32_t>& indices) {
  const int view = add_view(indices.data(), indices.size() * 4);
  return add_accessor(view, 5125, indices.size(), "SCALAR");
}

int GltfWriter::add_indices_u16(const std::vector<uint16_t>& indices) {
  // Three indices take 6 bytes; the next add_view pads before it appends.
  const int view = add_view(indices.data(), indices.size() * 2);
  return add_accessor(view, 5123, indices.size(), "SCALAR");
}

Json GltfWriter::triangles(const std::vector<float>& positions, const std::vector<float>& normals,
                           const std::vector<float>& uvs, const std::vector<uint32_t>& indices, int material) {
  // The accessors enter the document now, but the primitive is only returned: it takes effect once
  // it is passed to add_mesh.
  Json p = {{"attributes", {{"POSITION", add_floats(positions, "VEC3")}}}};
  if (!normals.empty()) p["attributes"]["NORMAL"] = add_floats(normals, "VEC3");
  if (!uvs.empty()) p["attributes"]["TEXCOORD_0"] = add_floats(uvs, "VEC2");
  if (!indices.empty()) p["indices"] = add_indices(indices);
  // Index 0 is a valid material, so only negative values mean none.
  if (material >= 0) p["material"] = material;
  return p;
}

int GltfWriter::add_mesh(const std::vector<Json>& primitives) { return push("meshes", {{"primitives", primitives}}); }
int GltfWriter::add_node(const Json& node) { return push("nodes", node); }

void GltfWriter::add_root(int node) {
  // Scenes that a test wrote through doc() are kept, and the node joins the first of them.
  if (!doc_.contains("scenes")) {
    doc_["scenes"] = Json::array({{{"nodes", Json::array()}}});
    doc_["scene"] = 0;
  }
  doc_["scenes"][0]["nodes"].push_back(node);
}

int GltfWriter::add_material(const Json& material) { return push("materials", material); }

int GltfWriter::add_image_bytes(const std::vector<uint8_t>& bytes, const char* mime_type) {
  // An image stored in a view needs its mimeType, since there is no file name to tell the format.
  const int view = add_view(bytes.data(), bytes.size());
  return push("images", {{"bufferView", view}, {"mimeType", mime_type}});
}

int GltfWriter::add_image_uri(const std::string& uri) { return push("images", {{"uri", uri}}); }

int GltfWriter::add_texture(int image, int sampler) {
  Json t = {{"source", image}};
  if (sampler >= 0) t["sampler"] = sampler;
  return push("textures", t);
}

int GltfWriter::add_sampler(int mag_filter, int wrap_s, int wrap_t) {
  Json s = {{"wrapS", wrap_s}, {"wrapT", wrap_t}};
  // Zero or a negative value leaves the filter to the reader's default.
  if (mag_filter > 0) s["magFilter"] = mag_filter;
  return push("samplers", s);
}

Json GltfWriter::doc_with_buffer(const Json& buffer) const {
  Json d = doc_;
  // A "buffers" list the test wrote itself wins over the generated one, and an empty buffer gets
  // no entry.
  if (!bin_.empty() && !d.contains("buffers")) d["buffers"] = Json::array({buffer});
  return d;
}

std::vector<uint8_t> GltfWriter::glb() const {
  // byteLength is the size before padding; GLB lets the binary chunk be up to 3 bytes longer.
  std::string text = doc_with_buffer({{"byteLength", bin_.size()}}).dump();
  while (text.size() % 4) text.push_back(' ');
  std::vector<uint8_t> padded = bin_;
  while (padded.size() % 4) padded.push_back(0);
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    uint8_t b[4];
    // Copies the host's byte order, so the little-endian words GLB needs come from a little-endian
    // host.
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  };
  // 12 bytes of file header and 8 per chunk header. With 100 bytes of JSON and 36 of data that is
  // 12 + 8 + 100 + 8 + 36 = 164.
  const size_t total = 12 + 8 + text.size() + (padded.empty() ? 0 : 8 + padded.size());
  u32(0x46546C67);
  u32(2);
  u32(static_cast<uint32_t>(total));
  u32(static_cast<uint32_t>(text.size()));
  u32(0x4E4F534A);
  out.insert(out.end(), text.begin(), text.end());
  // With no data the binary chunk is left out altogether, matching the missing buffer entry.
  if (!padded.empty()) {
    u32(static_cast<uint32_t>(padded.size()));
    u32(0x004E4942);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  return out;
}

std::string GltfWriter::gltf_text(const std::string& bin_uri) const {
  return doc_with_buffer({{"byteLength", bin_.size()}, {"uri", bin_uri}}).dump();
}

std::string GltfWriter::gltf_embedded() const {
  // byteLength counts the raw bytes, not the longer base64 text.
  return doc_with_buffer({{"byteLength", bin_.size()}, {"uri", "data:application/octet-stream;base64," + base64_encode(bin_)}})
      .dump();
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size, because size - 2 would wrap around for fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    // Takes 6 bits at a time from the top: "Man" gives 19, 22, 5, 46, which is "TWFu".
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One byte left: 8 bits fill two characters, so "M" becomes "TQ==".
  if (i + 1 == bytes.size()) {
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two bytes left: 16 bits fill three characters, so "Ma" becomes "TWE=".
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace testkit
