#pragma once
// The one long-lived object through which scenes, prefabs and their assets
// reach the scene tree. It owns the asset source, the registry record of
// documents and file stamps, the pin sets that keep textures alive while
// nodes point at them, the sprite atlas table and the scene's materials.
// Main thread only.
#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loader/scene_asset_source.h"
#include "loader/shader_material.h"
#include "loader/sprite_atlas_table.h"
#include "loader/texture_request.h"

namespace game {

class Node;
struct Texture;
class Renderer;
class SceneTree;
class ScriptClass;
class ScriptInstance;
struct AssetReadSnapshot;
struct SceneLoaderState;

// Calls into subsystems beside or above the loader. Each is optional; the
// application wires the ones whose subsystem exists.
struct SceneLoaderHooks {
  // The script class of a resolved script path, or null (the VM logged why).
  std::function<const ScriptClass*(const std::string& resolved_path)> get_script;
  // Stores one "props" member (compact JSON text) in the instance's table.
  std::function<void(ScriptInstance& instance, const std::string& member, const std::string& json)> set_script_prop;
  // Auto-save is paused while a scene loads.
  std::function<void()> pause_auto_save;
  std::function<void()> resume_auto_save;
  // Drops the script side's per-tree services at a reload.
  std::function<void(SceneTree& tree)> script_bindings_forget_node;
  // The project's sorting-layer index of a name (-1 unknown); the process
  // table when unset.
  std::function<int32_t(const std::string& name)> sorting_layer_index;
};

// Milliseconds of the stages of the last load.
struct SceneLoadTimings {
  double parse_ms = 0.0;
  double expand_ms = 0.0;
  double prefetch_ms = 0.0;
  double build_ms = 0.0;
  double total_ms = 0.0;
};

class SceneLoader {
 public:
  // Shared ownership of loaded assets by their raw address.
  using AssetPins = std::map<const void*, std::shared_ptr<const void>>;
  struct InstancePinsEntry {
    std::weak_ptr<const uint8_t> token;
    std::shared_ptr<AssetPins> pins;
  };

  // `renderer` may be null (tool runs, tests without drawing).
  explicit SceneLoader(Renderer* renderer);
  ~SceneLoader();
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  // Installs the asset source (the application's adapter over the asset
  // loader). Every handle of the previous one must be released.
  void set_asset_source(std::unique_ptr<SceneAssetSource> source);
  SceneAssetSource* asset_source() const { return assets_.get(); }
  // Replaces the atlas table (normally read once at start-up).
  void set_sprite_table(SpriteAtlasTable table);
  const SpriteAtlasTable& sprite_table() const { return sprite_table_; }
  SceneLoaderHooks& hooks() { return hooks_; }

  // Loads a scene file into `tree`. True when every stage succeeded; a
  // refused scene leaves none of its nodes in the tree.
  bool load_scene(const std::string& path, SceneTree& tree);
  // A detached tree from a prefab file plus overrides (JSON text); null when
  // nothing was built.
  std::unique_ptr<Node> instantiate(const std::string& path, const std::string& overrides);
  void request_scene_change(const std::string& path);
  // Once per frame, before pump() and the tree's update.
  bool change_scene();
  bool reload_scene();
  // Once per frame: drops the pins of freed instances, then pumps the asset source.
  void pump();
  void release_finished_pins();
  void drop_scene_pins();
  // Pins `asset` in the active set (null does nothing).
  void pin(std::shared_ptr<const void> asset);

  // Texture requests.
  TextureRequest build_texture_request(const std::string& path, TextureKind kind, bool mipmaps);
  std::shared_ptr<Texture> load_texture(const std::string& path, TextureKind kind, bool mipmaps);
  const Texture* load_texture_pinned(const std::string& path, TextureKind kind, bool mipmaps);
  const Texture* load_texture_by_path(const std::string& path);

  // Atlas sprite lookup for script setters: false for an unknown id; true
  // with a null texture when the page failed to load.
  struct FoundSprite {
    const Texture* texture = nullptr;
    Rect2 region{};
    Vec2 trim_offset{};
    Vec2 source_size{};
    Vec2 atlas_pivot{};
    bool has_atlas_pivot = false;
    bool rotated = false;
  };
  bool find_sprite(const std::string& id, FoundSprite& out);
  void scan_atlas_sources();

  // Builds a material record owned by the loader (never null).
  ShaderMaterial* build_screen_material(const std::string& shader, const std::array<float, 4>& params,
                                        const std::vector<std::pair<std::string, bool>>& channels);

  void refresh_asset_snapshot();
  const std::shared_ptr<const AssetReadSnapshot>& asset_snapshot();
  uint64_t watch_path(const std::string& resolved_path);

  SceneLoaderState& state() { return *state_; }
  Renderer* renderer() const { return renderer_; }
  double last_load_ms() const { return last_load_ms_; }
  const SceneLoadTimings& last_load_timings() const { return timings_; }
  bool scripts_disabled = false;

  // What the loader holds for the current scene (read by tests and tools).
  AssetPins& scene_pins() { return scene_pins_; }
  AssetPins* active_pins() const { return active_pins_; }
  void set_active_pins(AssetPins* pins) { active_pins_ = pins; }
  const std::vector<InstancePinsEntry>& instance_pins() const { return instance_pins_; }
  std::vector<std::unique_ptr<ShaderMaterial>>& postprocess_materials() { return postprocess_materials_; }
  const ShaderMaterial* scene_postprocess_material() const { return scene_postprocess_material_.get(); }
  std::map<std::string, const ShaderMaterial*>& node_materials() { return node_materials_; }

  // Releases every handle through the asset source and empties the list.
  void release_handles(std::vector<SceneAssetSource::Handle>& handles);
  void set_last_load(double ms, const SceneLoadTimings& timings) {
    last_load_ms_ = ms;
    timings_ = timings;
  }
  std::unique_ptr<ShaderMaterial>& scene_postprocess_material_slot() { return scene_postprocess_material_; }
  void clear_scene_materials();

 private:

  std::unique_ptr<SceneLoaderState> state_;
  Renderer* renderer_ = nullptr;
  SceneLoaderHooks hooks_;
  std::unique_ptr<SceneAssetSource> assets_;
  AssetPins scene_pins_;
  AssetPins* active_pins_ = &scene_pins_;
  std::vector<InstancePinsEntry> instance_pins_;
  double last_load_ms_ = 0.0;
  SceneLoadTimings timings_;
  std::shared_ptr<const AssetReadSnapshot> snapshot_;
  SpriteAtlasTable sprite_table_;
  std::vector<std::unique_ptr<ShaderMaterial>> postprocess_materials_;
  std::unique_ptr<ShaderMaterial> scene_postprocess_material_;
  std::unique_ptr<ShaderMaterial> scene_screen_material_;
  std::map<std::string, const ShaderMaterial*> node_materials_;
};

}  // namespace game
