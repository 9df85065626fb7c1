#pragma once
// The loader's registry record and the records of one build. Used inside the
// loader (and by its tests); other libraries see only scene_loader.h.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class Camera2D;
class SceneTree;
class Node;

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

struct SceneLoaderState {
  SceneLoaderState();

  // Resolved path -> document with its "$extends" resolved. Entries never
  // move once inserted (node-based map), so references stay valid.
  std::unordered_map<std::string, nlohmann::ordered_json, PathHash> prefab_documents;
  std::map<std::string, uint64_t> file_stamps;
  std::string current_scene_path;
  SceneTree* scene_tree = nullptr;
  std::vector<std::string> top_level_names;
  std::unordered_map<std::string, nlohmann::json, PathHash> frames_documents;
  std::unordered_map<std::string, nlohmann::json, PathHash> particles_documents;
  std::vector<AtlasSourceRecord> atlas_sources;
  std::string pending_scene_path;
  std::string scene_text_path;
  std::string scene_text;
};

// What the node factory reports back during one build.
struct SceneBuildContext {
  // The scene or prefab file being built (the "path" of its file-level lines).
  std::string file_path;
  std::vector<Camera2D*> current_cameras_2d;
  std::vector<Node*> current_cameras_3d;
  bool has_3d = false;
  bool rejected = false;
};

}  // namespace game
