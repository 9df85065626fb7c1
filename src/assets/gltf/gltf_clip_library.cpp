// A glTF read only for its skeleton and clips: the same parse, buffer reads
// and validation as the mesh decode, no extension checks and no mesh.
#include "assets/gltf/gltf_internal.h"

namespace game {

bool parse_gltf_clip_library(const uint8_t* bytes, size_t size, const std::string& path, const GltfFileReader& reader,
                             SkinData3D& library, std::vector<GltfWarning3D>& warnings, AssetError& error) {
  library.bones.clear();
  library.joints.clear();
  library.clips.clear();
  gltf::Document doc;
  tinygltf::Model model;
  if (!gltf::load_model(bytes, size, path, reader, doc, model, error)) return false;
  gltf::GltfSkinImport3D record;
  gltf::import_gltf_skins_and_animations(record, model, warnings);
  if (record.skin->bones.empty()) {
    error = {"gltf.skeleton.none", "the file has no skin and no node animation (nothing to use as a clip library)"};
    return false;
  }
  library.bones = std::move(record.skin->bones);
  library.joints = std::move(record.skin->joints);
  library.clips = std::move(record.skin->clips);
  return true;
}

}  // namespace game
