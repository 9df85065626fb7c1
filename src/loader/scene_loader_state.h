#pragma once
// The loader's registry record and the records of one build. Used inside the
// loader (and by its tests); other libraries see only scene_loader.h.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class Camera2D;
class Camera3D;
class SceneTree;
class MeshLibrary3D;
struct AnimLibrary3D;
struct TerrainLayerArrays3D;
class Node;
class UIRoot;

// 64-bit FNV-1a over a path's bytes.
struct PathHash {
  size_t operator()(const std::string& s) const;
};

struct AtlasSourceRecord {
  std::string name;
  std::string source_path;
  std::string atlas_path;
  uint64_t source_stamp = 0;
  uint64_t atlas_stamp = 0;
  std::vector<std::string> image_paths;
  std::vector<uint64_t> image_stamps;
  std::vector<std::string> metadata_paths;
  std::vector<uint64_t> metadata_stamps;
};

// A UIRoot descriptor that named an "html" file, as one build saw it; each
// setting's given flag is 1 when the descriptor set the key.
struct UIRootSource {
  UIRoot* root = nullptr;  // not owned
  std::string document_path;
  std::vector<std::string> source_paths;
  uint8_t kind_given = 0;
  uint8_t kind = 0;
  uint8_t z_index_given = 0;
  int32_t z_index = 0;
  uint8_t pass_through_given = 0;
  uint8_t pass_through_scene_input = 0;
};

// A UI root of the loaded scene with the change stamps of its files.
struct UIRootRecord {
  std::string name;
  uint64_t node_id = 0;
  std::string document_path;
  std::vector<std::string> source_paths;
  uint64_t document_stamp = 0;
  std::vector<uint64_t> source_stamps;
  uint8_t kind_given = 0;
  uint8_t kind = 0;
  uint8_t z_index_given = 0;
  int32_t z_index = 0;
  uint8_t pass_through_given = 0;
  uint8_t pass_through_scene_input = 0;
};

struct SceneLoaderState {
  SceneLoaderState();

  // Resolved path -> document with its "$extends" resolved. Entries never
  // move once inserted (node-based map), so references stay valid.
  std::unordered_map<std::string, nlohmann::ordered_json, PathHash> prefab_documents;
  std::map<std::string, uint64_t> file_stamps;
  std::string current_scene_path;
  SceneTree* scene_tree = nullptr;
  std::vector<std::string> top_level_names;
  std::vector<UIRootRecord> ui_root_records;
  std::unordered_map<std::string, nlohmann::json, PathHash> frames_documents;
  std::unordered_map<std::string, nlohmann::json, PathHash> particles_documents;
  std::vector<AtlasSourceRecord> atlas_sources;
  std::string pending_scene_path;
  std::string scene_text_path;
  std::string scene_text;
  // Normalised MeshLibrary path -> the library built from it this scene.
  std::unordered_map<std::string, std::shared_ptr<const MeshLibrary3D>, PathHash> mesh_libraries;
  // Terrain layer arrays by their texture list and filter
  // (terrain_layer_cache_key), shared by every terrain that names them.
  std::unordered_map<std::string, std::shared_ptr<const TerrainLayerArrays3D>> terrain_layer_arrays;
  // Normalised clip-library path -> the library loaded from it (successful
  // loads only), shared by every player that lists it.
  std::unordered_map<std::string, std::shared_ptr<const AnimLibrary3D>, PathHash> anim_libraries;
};

// What the node factory reports back during one build.
struct SceneBuildContext {
  // The scene or prefab file being built (the "path" of its file-level lines).
  std::string file_path;
  std::vector<Camera2D*> current_cameras_2d;
  std::vector<Camera3D*> current_cameras_3d;
  bool has_3d = false;
  // Refuses the whole scene (a removed draw-order key, say).
  bool rejected = false;
  // A node failed to build and was dropped with its children; the rest of
  // the scene loads, and the load reports false.
  bool node_errors = false;
  std::vector<UIRootSource> ui_roots;
};

}  // namespace game
