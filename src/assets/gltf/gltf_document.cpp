// The container and JSON pre-pass: GLB chunks checked, the images and
// external buffers read from the JSON, and the document tinygltf parses
// rebuilt with its image URIs emptied.
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "assets/gltf/gltf_internal.h"
#include "core/json_depth.h"

namespace game::gltf {

namespace {

using Json = nlohmann::json;

// Checks the container of a glTF file and reads from its JSON what must be known before tinygltf
// runs. A GLB is first cut down to its JSON chunk and an optional BIN chunk, while other input is
// taken as JSON text from end to end. Both then pass through one parse that collects image records
// and external buffers into the Document. If an image URI had to be emptied, the JSON is written
// out again, and for a GLB wrapped in a new header with the old BIN chunk behind it. Otherwise
// parse_bytes stays empty and the file's own bytes still serve.
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;

// Copies through memcpy because p may sit at an address that is not aligned for a uint32_t. The
// bytes are taken in host order.
uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void write_u32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

std::string string_member(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

GltfResult prepare_document(const uint8_t* bytes, size_t size, Document& doc) {
  doc = Document{};
  if (size < 12) return GltfResult::DataTooShort;
  const char* json_text = reinterpret_cast<const char*>(bytes);
  size_t json_size = size;
  const uint8_t* bin = nullptr;
  size_t bin_chunk_size = 0;  // the BIN chunk with its header
  if (read_u32(bytes) == kGlbMagic) {
    doc.glb = true;
    if (read_u32(bytes + 4) != 2) return GltfResult::UnknownFormat;
    const size_t total = read_u32(bytes + 8);
    if (total > size) return GltfResult::DataTooShort;
    if (total < 20) return GltfResult::DataTooShort;
    const size_t json_length = read_u32(bytes + 12);
    // Subtracting from total, already known to be at least 20, cannot wrap, whereas adding to
    // json_length could on a 32-bit size_t. It also keeps bin_at at or below total.
    if (json_length > total - 20) return GltfResult::DataTooShort;
    if (read_u32(bytes + 16) != kChunkJson) return GltfResult::UnknownFormat;
    json_text = reinterpret_cast<const char*>(bytes + 20);
    json_size = json_length;
    const size_t bin_at = 20 + json_length;
    // Fewer than 8 bytes after the JSON cannot hold a chunk header and are ignored. With total 100
    // and json_length 60, bin_at is 80, so 20 bytes remain and bin_length may be at most 12.
    if (total - bin_at >= 8) {
      const size_t bin_length = read_u32(bytes + bin_at);
      if (bin_length > total - bin_at - 8) return GltfResult::DataTooShort;
      if (read_u32(bytes + bin_at + 4) != kChunkBin) return GltfResult::UnknownFormat;
      bin = bytes + bin_at;
      bin_chunk_size = 8 + bin_length;
    }
  }
  Json root = parse_project_json<Json>(std::string_view(json_text, json_size), false);
  if (root.is_discarded() || !root.is_object()) return GltfResult::InvalidJson;
  if (auto asset = root.find("asset"); asset != root.end() && asset->is_object()) {
    const std::string version = string_member(*asset, "version");
    if (!version.empty() && version[0] == '1') return GltfResult::LegacyGltf;
  }

  if (auto scene = root.find("scene"); scene != root.end()) {
    // A negative, fractional or non-numeric scene sets the flag, and so does one above INT32_MAX.
    // A missing member does not.
    doc.unreadable_scene = !(scene->is_number_unsigned() && scene->get<uint64_t>() <= INT32_MAX);
  }

  bool rewrite = false;
  if (auto images = root.find("images"); images != root.end() && images->is_array()) {
    for (Json& image : *images) {
      JsonImage record;
      if (image.is_object()) {
        record.name = string_member(image, "name");
        record.mime_type = string_member(image, "mimeType");
        if (auto uri = image.find("uri"); uri != image.end() && uri->is_string()) {
          record.has_uri = true;
          record.uri = uri->get<std::string>();
          if (!record.uri.empty()) {
            *uri = "";
            rewrite = true;
          }
        }
      }
      // Pushed even for an entry that is no object, so that position i here stays image i of the
      // file. ImageBuilder::add looks records up by that index.
      doc.images.push_back(std::move(record));
    }
  }
  if (auto buffers = root.find("buffers"); buffers != root.end() && buffers->is_array()) {
    for (const Json& buffer : *buffers) {
      if (!buffer.is_object()) continue;
      const std::string uri = string_member(buffer, "uri");
      // Buffers without a URI and data URIs name no file, so the list can be shorter than the
      // file's buffer array.
      if (uri.empty() || uri.rfind("data:", 0) == 0) continue;
      ExternalBuffer b;
      b.uri = gltf_decode_uri(uri);
      if (auto len = buffer.find("byteLength"); len != buffer.end() && len->is_number_unsigned())
        b.byte_length = len->get<uint64_t>();
      doc.external_buffers.push_back(std::move(b));
    }
  }
  if (!rewrite) return GltfResult::Success;

  std::string text = root.dump();
  if (!doc.glb) {
    doc.parse_bytes.assign(text.begin(), text.end());
    return GltfResult::Success;
  }
  while (text.size() % 4) text.push_back(' ');
  // The lengths must describe the rewritten text, padding included. A 62-byte text is padded to
  // 64, and with a 108-byte BIN chunk the total is 12 + 8 + 64 + 108 = 192.
  const size_t total = 12 + 8 + text.size() + bin_chunk_size;
  doc.parse_bytes.reserve(total);
  write_u32(doc.parse_bytes, kGlbMagic);
  write_u32(doc.parse_bytes, 2);
  write_u32(doc.parse_bytes, static_cast<uint32_t>(total));
  write_u32(doc.parse_bytes, static_cast<uint32_t>(text.size()));
  write_u32(doc.parse_bytes, kChunkJson);
  doc.parse_bytes.insert(doc.parse_bytes.end(), text.begin(), text.end());
  if (bin) doc.parse_bytes.insert(doc.parse_bytes.end(), bin, bin + bin_chunk_size);
  return GltfResult::Success;
}

}  // namespace game::gltf
