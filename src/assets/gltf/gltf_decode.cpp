// decode_gltf_3d: the file parsed by tinygltf (buffers read through the
// caller's reader), validated, checked against the support table, then
// flattened, compacted and bounded.
#include "assets/gltf/gltf_decode.h"

#include <cstdlib>
#include <new>

#include "assets/asset_paths.h"
#include "assets/gltf/gltf_internal.h"
#include "assets/gltf/gltf_support_table.h"

namespace game {

namespace {

// tinygltf asks for buffer files under this prefix; every other path it
// tries (it also looks in ".") is answered "does not exist".
constexpr const char* kBaseMarker = "\x01gltf";

// State shared by the file callbacks of one parse, handed to them as the `user` pointer. It
// carries the bytes from fs_file_exists to fs_read, and the first-hand failure code back to
// load_model.
struct FsContext {
  GltfReadContext read;
  std::string gltf_dir;  // the glTF's directory with its '/' (empty at the root)
  const std::vector<gltf::ExternalBuffer>* buffers = nullptr;
  size_t next_buffer = 0;
  GltfResult failure = GltfResult::Success;
  std::vector<uint8_t> loaded;
};

// Does the actual read, not just a test: the buffer lands in `loaded`, where fs_read picks it up.
// The file is chosen by next_buffer, not by the name in `path`.
bool fs_file_exists(const std::string& path, void* user) {
  auto& fs = *static_cast<FsContext*>(user);
  const std::string prefix = std::string(kBaseMarker) + "/";
  if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return false;
  // tinygltf reads external buffers in file order, one lookup each.
  if (fs.next_buffer >= fs.buffers->size()) return false;
  // The counter moves on even if the read fails, so only lookups under the marker may get this
  // far; a stray one would shift every later buffer by one.
  const gltf::ExternalBuffer& b = (*fs.buffers)[fs.next_buffer++];
  fs.failure = gltf_read_file(fs.read, fs.gltf_dir + b.uri, b.byte_length, fs.loaded);
  return fs.failure == GltfResult::Success;
}

std::string fs_expand(const std::string& path, void*) { return path; }

// Relies on fs_file_exists having succeeded just before, and ignores the path. The swap hands the
// bytes over without a copy.
bool fs_read(std::vector<unsigned char>* out, std::string*, const std::string&, void* user) {
  auto& fs = *static_cast<FsContext*>(user);
  out->swap(fs.loaded);
  fs.loaded.clear();
  return true;
}

bool fs_write(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Images are decoded by the mesh job, never here.
bool ignore_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                  void*) {
  // Returning true lets the parse go on whatever the image holds, so an undecodable picture cannot
  // fail the whole file.
  return true;
}

bool fail(AssetError& error, const std::string& message) {
  error = {"gltf.parse.failed", message};
  return false;
}

std::string parse_failure(GltfResult r) {
  return std::string("not a glTF 2.0 / GLB file (cgltf: ") + gltf_result_name(static_cast<int>(r)) + ")";
}

// Keeps only the images some surface uses and renumbers the slots in order of first use. If one
// surface has base colour 4 and normal 1 and the next has base colour 4, the kept list is [4, 1]
// and the slots become 0, 1 and 0.
void compact_images(GltfDecoded3D& result) {
  std::vector<GltfImage3D> kept;
  std::vector<int32_t> remap(result.images.size(), -1);
  for (GltfSurface3D& s : result.surfaces) {
    for (int32_t* slot : {&s.base_color_image, &s.normal_image, &s.metallic_roughness_image, &s.occlusion_image,
                          &s.emissive_image}) {
      if (*slot < 0 || static_cast<size_t>(*slot) >= remap.size()) {
        *slot = -1;
        continue;
      }
      int32_t& to = remap[static_cast<size_t>(*slot)];
      // An image is moved out of the old list at its first use only; later uses take the new index
      // from `remap`, since the old entry is then moved-from.
      if (to < 0) {
        to = static_cast<int32_t>(kept.size());
        kept.push_back(std::move(result.images[static_cast<size_t>(*slot)]));
      }
      *slot = to;
    }
  }
  result.images = std::move(kept);
}

}  // namespace

// The numbers have to match the GltfResult values, as callers cast the enum to int. A code outside
// the list gives "unknown".
const char* gltf_result_name(int code) {
  switch (code) {
    case 0: return "success";
    case 1: return "data_too_short";
    case 2: return "unknown_format";
    case 3: return "invalid_json";
    case 4: return "invalid_gltf";
    case 5: return "invalid_options";
    case 6: return "file_not_found";
    case 7: return "io_error";
    case 8: return "out_of_memory";
    case 9: return "legacy_gltf (glTF 1.0)";
    default: return "unknown";
  }
}

GltfResult gltf_read_file(GltfReadContext& context, const std::string& path, uint64_t expected_size,
                          std::vector<uint8_t>& out) {
  // Emptied first and filled only at the very end, so a failed read leaves no bytes of this or an
  // earlier buffer.
  out.clear();
  std::string normalized;
  if (!normalize_relative_path(path, normalized)) {
    context.failed_path = path;
    return GltfResult::FileNotFound;
  }
  std::vector<uint8_t> bytes;
  // A null pointer and an empty std::function both count as a file that cannot be found.
  if (!context.reader || !*context.reader || !(*context.reader)(normalized, bytes)) {
    context.failed_path = normalized;
    return GltfResult::FileNotFound;
  }
  if (expected_size > 0 && bytes.size() < expected_size) {
    context.failed_path = normalized;
    return GltfResult::DataTooShort;
  }
  try {
    // Shorter files have already been refused, so this can only cut. With 100 bytes expected, a
    // file of 120 is trimmed to 100 and one of 80 is DataTooShort.
    if (expected_size > 0) bytes.resize(static_cast<size_t>(expected_size));
  } catch (const std::bad_alloc&) {
    return GltfResult::OutOfMemory;
  }
  out = std::move(bytes);
  return GltfResult::Success;
}

// The common front half of the mesh import and the clip library: prepare, parse, then validate.
// `model` may be partly filled on false, so it should be read only after true.
bool gltf::load_model(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                      gltf::Document& doc, tinygltf::Model& model, AssetError& error) {
  const GltfResult prepared = gltf::prepare_document(bytes, size, doc);
  if (prepared != GltfResult::Success) return fail(error, parse_failure(prepared));

  FsContext fs;
  fs.read.reader = &reader;
  const size_t slash = path.rfind('/');
  // Keeps the slash so that a buffer URI can simply be appended: "models/a/b.gltf" gives
  // "models/a/", and "b.gltf" gives an empty string.
  fs.gltf_dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  fs.buffers = &doc.external_buffers;

  bool parsed = false;
  {
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks(tinygltf::FsCallbacks{fs_file_exists, fs_expand, fs_read, fs_write, &fs});
    loader.SetImageLoader(ignore_image, nullptr);
    // prepare_document may leave replacement bytes in parse_bytes; when it has none, the caller's
    // bytes are parsed directly.
    const uint8_t* data = doc.parse_bytes.empty() ? bytes : doc.parse_bytes.data();
    const size_t length = doc.parse_bytes.empty() ? size : doc.parse_bytes.size();
    // tinygltf takes the length as an unsigned int, so a larger size would be cut by the cast and
    // only part of the file parsed.
    if (length > 0xffffffffu) return fail(error, parse_failure(GltfResult::DataTooShort));
    std::string err, warn;
    try {
      parsed = doc.glb ? loader.LoadBinaryFromMemory(&model, &err, &warn, data, static_cast<unsigned int>(length),
                                                     kBaseMarker)
                       : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data),
                                                    static_cast<unsigned int>(length), kBaseMarker);
    } catch (const std::bad_alloc&) {
      return fail(error, parse_failure(GltfResult::OutOfMemory));
    } catch (...) {
      parsed = false;
    }
  }
  // Checked before `parsed`, because a missing buffer makes the parse fail as well, and the
  // general message would hide which file was at fault.
  if (fs.failure != GltfResult::Success) {
    std::string message = std::string("a buffer could not be loaded (cgltf: ") +
                          gltf_result_name(static_cast<int>(fs.failure)) + ")";
    if (!fs.read.failed_path.empty()) message += ": '" + fs.read.failed_path + "'";
    return fail(error, message);
  }
  if (!parsed) return fail(error, parse_failure(GltfResult::InvalidGltf));
  if (doc.unreadable_scene || !gltf::validate_model(model))
    return fail(error,
                "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range");
  return true;
}

bool decode_gltf_3d(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                    GltfDecoded3D& result, AssetError& error) {
  // dependency_paths is left alone on purpose of the call order: decode_gltf_mesh has already put
  // the glTF's path there, and the reader adds to it during the parse.
  result.surfaces.clear();
  result.images.clear();
  result.bounds = AABB{};
  result.warnings.clear();
  result.skin.reset();

  gltf::Document doc;
  tinygltf::Model model;
  if (!gltf::load_model(bytes, size, path, reader, doc, model, error)) return false;

  std::string required;
  // All unsupported names are gathered before failing, so one message lists every extension that
  // blocks the file.
  for (const std::string& name : model.extensionsRequired) {
    if (is_gltf_extension_supported(name)) continue;
    if (!required.empty()) required += "; ";
    required += name + " (" + gltf_extension_loss_note(name) + ")";
  }
  if (!required.empty()) {
    error = {"gltf.extension.required",
             "the file requires extension(s) the importer does not implement: " + required +
                 " (glTF 2.0: extensionsRequired must be refused; docs/gltf-support.md)"};
    return false;
  }
  std::string used;
  for (const std::string& name : model.extensionsUsed) {
    const GltfSupportEntry* row = find_gltf_support_row(name);
    // Extensions missing from the table are warned about just like those marked "unsupported"; any
    // other status passes without a note.
    if (row && row->status != "unsupported") continue;
    if (!used.empty()) used += "; ";
    used += name + ": " + gltf_extension_loss_note(name);
  }
  if (!used.empty())
    add_gltf_warning(result.warnings, "gltf.unsupported.extension",
                     "drawn without extension(s): " + used + " (docs/gltf-support.md)");
  gltf::GltfSkinImport3D skins;
  // Has to run before flatten_scene and check_joint_palette, which both take the imported skins.
  gltf::import_gltf_skins_and_animations(skins, model, result.warnings);
  if (!model.cameras.empty())
    add_gltf_warning(result.warnings, "gltf.unsupported.camera",
                     std::to_string(model.cameras.size()) +
                         " camera(s) ignored: the scene's Camera3D is the only camera");

  gltf::ImageBuilder images(model, doc, path, result.images);
  gltf::SurfaceBuilder surfaces(model, images, result.surfaces, result.warnings);
  gltf::flatten_scene(model, skins, surfaces, result.warnings);

  std::vector<GltfSurface3D> kept;
  // Surfaces without indices go before compact_images, so images used only by them are dropped too
  // and never decoded.
  for (GltfSurface3D& s : result.surfaces)
    if (!s.indices.empty()) kept.push_back(std::move(s));
  result.surfaces = std::move(kept);
  compact_images(result);
  if (result.surfaces.empty()) {
    error = {"gltf.mesh.empty", "no TRIANGLES primitive with POSITION is reachable from the default scene"};
    return false;
  }
  // A separate error object, since failure is told by its code alone: anything already in `error`
  // would otherwise be taken for a palette failure.
  AssetError palette_error;
  result.skin = gltf::check_joint_palette(skins, result.surfaces, palette_error);
  if (!palette_error.code.empty()) {
    error = palette_error;
    return false;
  }
  // Starts from the first surface, which the empty check above guarantees, so that a default box
  // does not take part in the merge.
  result.bounds = result.surfaces[0].bounds;
  for (size_t i = 1; i < result.surfaces.size(); ++i) result.bounds = result.bounds.merged(result.surfaces[i].bounds);
  return true;
}

}  // namespace game
