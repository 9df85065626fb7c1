#pragma once
// The interface through which the UI layers (screens, modals, toasts) get
// their document roots: the scene loader implements it, since it sits above
// the UI and owns document loading, textures and component scripts.
#include <cstdint>
#include <string>

namespace game {

class SceneTree;
class UIRoot;
enum class UILayerKind : uint8_t;

// What a layer asks the spawner for.
struct UiLayerSpawn {
  std::string name;
  std::string html_path;
  std::string inline_html;         // wins over html_path when not empty
  std::string inline_source_path;  // the nominal path of the inline document
  UILayerKind kind{};              // hud
  int32_t z_index = 0;
  bool pass_through_scene_input = false;
};

// Spawns a document root as a child of the tree's root node through the
// tree's deferred add; null when the document fails (the spawner reports why).
class UiLayerSpawner {
 public:
  virtual ~UiLayerSpawner() = default;
  virtual UIRoot* spawn_layer_root(SceneTree& tree, const UiLayerSpawn& spawn) = 0;
};

}  // namespace game
