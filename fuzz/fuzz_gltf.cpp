// The glTF reader: one input is a model file (.glb, or .gltf text), decoded
// as the mesh job decodes it. Its one external buffer, "model.bin", is the
// input's own bytes, so buffer views and accessors reach real data too.
#include <string>
#include <vector>

#include "assets/gltf/gltf_decode.h"
#include "fuzz_readers.h"

namespace fuzz {

void fuzz_gltf(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const game::GltfFileReader reader = [&bytes](const std::string& path, std::vector<uint8_t>& out) {
    if (path != "models/model.bin") return false;
    out = bytes;
    return true;
  };
  game::GltfDecoded3D result;
  game::AssetError error;
  game::decode_gltf_3d(data, size, "models/model.glb", reader, result, error);
}

}  // namespace fuzz
