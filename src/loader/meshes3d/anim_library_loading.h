#pragma once
// What the scene loader reads for skeletal animation beyond a mesh: the
// humanoid bone map beside a skinned model, and the clip libraries an
// AnimationPlayer3D lists under "libraries" (each file loaded once per
// normalised path and kept in the loader's library cache).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/scene3d_diag.h"

namespace game {

class Node;
class SceneLoader;
struct AnimLibrary3D;
struct BoneMap3D;
struct SkinData3D;

// The bone map beside `model_path` (project-relative), read and checked
// against `skin`; every problem printed as one line. Null when the file does
// not exist or cannot be read (silently); otherwise the map, valid or not.
// Its path is watched either way, so a map written later is noticed.
std::shared_ptr<const BoneMap3D> load_bone_map_3d(SceneLoader& loader, const std::string& model_path,
                                                  const SkinData3D& skin);
// One error line {"code","detail","fix","key","path"} per diagnostic.
void print_bone_map_diags(const std::string& bone_map_path, const std::vector<Scene3DDiag>& diags);

// Loads the player's "libraries" in order into its loaded list (replacing
// it). False with `diag` filled at the first that fails; true for any other
// node.
bool load_animation_libraries(SceneLoader& loader, Node& node, Scene3DDiag& diag);
// One library file, from the cache or read and parsed; null with `diag`.
std::shared_ptr<const AnimLibrary3D> load_clip_libraries(SceneLoader& loader, const std::string& path,
                                                         Scene3DDiag& diag);
// The reader of the files a .gltf library references: inside the project
// only; each file read is watched.
bool read_library_resource(SceneLoader& loader, const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace game
