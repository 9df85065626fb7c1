#pragma once
// The import of one glTF 2.0 file (.gltf with external or data-URI buffers,
// or .glb) into a GltfDecoded3D: the default scene flattened into one mesh,
// node transforms baked into the vertices, primitives merged per material
// and skinned-ness. Runs on a loader worker; touches only its inputs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/asset_error.h"
#include "assets/gltf_records.h"

namespace game {

// Reads a project-relative file into `out`; false when it cannot.
using GltfFileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& out)>;

// Fills the decode result of `result` (emptied first). False with the
// (code, message) of a fatal problem: "gltf.parse.failed",
// "gltf.extension.required", "gltf.mesh.empty"; everything else the
// importer cannot draw is a warning of the result.
bool decode_gltf_3d(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                    GltfDecoded3D& result, AssetError& error);

// Reads a glTF used only for its skeleton and animations (a clip library):
// `library` gets the bones, joints and clips. False with the error of a file
// that cannot be parsed ("gltf.parse.failed") or that has no skin and no
// node animation ("gltf.skeleton.none"). Buffers are read through `reader`,
// so nothing outside the project is read.
bool parse_gltf_clip_library(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                             SkinData3D& library, std::vector<GltfWarning3D>& warnings, AssetError& error);

// Result codes of the file parse and its buffer reads, named as the
// messages name them.
enum class GltfResult : int {
  Success = 0,
  DataTooShort = 1,
  UnknownFormat = 2,
  InvalidJson = 3,
  InvalidGltf = 4,
  InvalidOptions = 5,
  FileNotFound = 6,
  IoError = 7,
  OutOfMemory = 8,
  LegacyGltf = 9,
};
const char* gltf_result_name(int code);

// The buffer reader of the parse: `path` is the glTF's directory joined with
// the percent-decoded URI. It is normalised, read and cut to
// `expected_size` bytes (the whole file when 0); a shorter file is
// DataTooShort. On failure `failed_path` names the path that failed (the raw
// one when it leaves the project).
struct GltfReadContext {
  const GltfFileReader* reader = nullptr;
  std::string failed_path;
};
GltfResult gltf_read_file(GltfReadContext& context, const std::string& path, uint64_t expected_size,
                          std::vector<uint8_t>& out);

// URI text rules of the importer: %XX escapes decoded; base64 of a data URI
// payload (`out_size` bytes expected).
std::string gltf_decode_uri(const std::string& uri);
bool gltf_decode_base64(const char* text, size_t length, size_t out_size, std::vector<uint8_t>& out);

}  // namespace game
