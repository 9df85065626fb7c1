#pragma once
// UI roots in scenes: the settings of a UIRoot descriptor, the options of a
// root spawned at run time, and the node factory's UIRoot and WorldUI keys.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ui/ui_node.h"

namespace game {

class Node;
class SceneLoader;
class WorldUI;
struct KeyTarget;
struct SceneBuildContext;

struct UiRootSpawnOptions {
  Node* parent = nullptr;  // null: the tree's root
  std::string name;        // empty: "ui_root"
  std::string html_path;
  std::string inline_html;         // wins over html_path when not empty
  std::string inline_source_path;  // empty: "ui/__inline_ui_root.html"
  UILayerKind kind = UILayerKind::Hud;
  int32_t z_index = 0;
  bool pass_through_scene_input = false;
};

// Whole-text match after ASCII lower-casing: hud, screen, modal, toast.
std::optional<UILayerKind> parse_ui_root_kind(const std::string& text);

// "kind", "z_index" and "pass_through_scene_input" of a descriptor into the
// root; each flag (when given) is set to 1 only when its key was read.
void read_ui_root_keys(UIRoot& root, const nlohmann::json& descriptor, const std::string& node_path,
                       uint8_t* kind_given, uint8_t* z_index_given, uint8_t* pass_through_given);

// The node a "UIRoot" descriptor builds: its document (or an empty root),
// textures, component scripts, settings, loader context and canvas layer.
std::unique_ptr<Node> build_ui_root_node(SceneLoader& loader, const nlohmann::json& descriptor,
                                         SceneBuildContext& context, const std::string& node_path,
                                         const std::string& name);
// The construction keys of a WorldUI: size, pivot, offset and its document.
bool apply_world_ui_keys(WorldUI& node, const nlohmann::json& descriptor, const KeyTarget& target);

// After a scene's nodes were built: one record per top-level UI root that a
// source names.
void record_top_level_ui_root(SceneLoader& loader, SceneBuildContext& context, Node& node, const std::string& name);

}  // namespace game
