#pragma once
// The LOD step of the glTF mesh job: reads the model's import sidecar and,
// when it asks for levels, takes them from the cache under generated/lods/
// or generates them for every surface and writes the cache. Runs on a loader
// worker and touches only the job's data, the snapshot and the file system.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/gltf_records.h"

namespace game {

struct AssetReadSnapshot;

// Fills `result` (reset first). False only for a sidecar that is not JSON or
// that its parser refuses, with a "mesh_import." code and a message naming
// the sidecar; the mesh load then fails. A cache that cannot be read or
// written never fails it.
bool bake_mesh_lods(const AssetReadSnapshot& snapshot, const std::string& mesh_path, const uint8_t* source,
                    size_t source_size, const GltfDecoded3D& decoded, LodBakeResult& result, std::string& code,
                    std::string& message);

}  // namespace game
