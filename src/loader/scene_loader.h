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

#include "assets/sprite_atlas.h"
#include "assets/texture_content.h"
#include "core/math/vec2.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "loader/shader_material.h"
#include "scene3d/materials/material_file.h"
#include "ui/layers/ui_layer_spawner.h"

#include <nlohmann/json_fwd.hpp>

namespace game {

class AssetLoader;
struct AssetHandleList;
class Node;
struct AssetError;
struct AssetSpec;
struct DecodedImage;
struct EnvironmentSettings;
struct GltfDecoded3D;
struct MeshAsset3D;
struct HeightmapImage;
struct LoaderSettings;
struct Node3DBuildResult;
struct PostOverrides;
struct Scene3DDiag;
class MeshLibrary3D;
class Node3D;
class Terrain3D;
struct TerrainSpec;
struct Texture;
struct TextureRequest;
struct WorldManifest;
class WorldCellSource;
class WorldStreaming;
namespace gpu {
class Device;
}
class Renderer;
class SceneTree;
struct PostSettingsStack;
class ScriptClass;
class ScriptInstance;
struct AssetReadSnapshot;
struct SceneLoaderState;
struct ParticlesResource;
struct ParticleTextureBinding;
class UIImage;
class UINode;
class UIRoot;
class UiScriptHost;
class UiWindowServices;
struct UiRootSpawnOptions;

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
  // A scene change ends the tree's tweens of the post-processing settings.
  std::function<void(SceneTree& tree)> kill_render_post_tweens;
};

// Milliseconds of the stages of the last load.
struct SceneLoadTimings {
  double parse_ms = 0.0;
  double expand_ms = 0.0;
  double prefetch_ms = 0.0;
  double build_ms = 0.0;
  double total_ms = 0.0;
};

class SceneLoader : public UiLayerSpawner {
 public:
  // Shared ownership of loaded assets by their raw address.
  using AssetPins = std::map<const void*, std::shared_ptr<const void>>;
  struct InstancePinsEntry {
    std::weak_ptr<const uint8_t> token;
    std::shared_ptr<AssetPins> pins;
  };

  // `renderer` may be null (tool runs, tests without drawing). Builds the
  // asset loader with its default settings and reads the sprite atlases.
  explicit SceneLoader(Renderer* renderer);
  ~SceneLoader() override;
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  // Replaces the asset loader with one built from the project's "loader"
  // settings (once at start-up, before any scene loads). False, keeping the
  // current one, when its decode threads cannot be started.
  bool create_asset_loader(const LoaderSettings& settings);
  AssetLoader& asset_loader() const { return *asset_loader_; }
  // Expires when the asset loader is replaced or destroyed.
  std::weak_ptr<const int> asset_loader_token() const { return loader_token_; }
  // Blocking request: the handle, finished (ready or failed). The caller
  // reads the result and releases the handle.
  uint64_t acquire(AssetSpec spec);
  // Replaces the atlas table (read once from the project at construction).
  void set_sprite_table(SpriteAtlasRegistry table);
  const SpriteAtlasRegistry& sprite_table() const { return sprite_table_; }
  // Builds the asset spec of a texture request; make_texture_spec unless a
  // run without a GPU (tests, tools) replaces the upload.
  std::function<AssetSpec(const TextureRequest&, std::shared_ptr<const AssetReadSnapshot>, gpu::Device*)>
      texture_spec_factory;
  SceneLoaderHooks& hooks() { return hooks_; }

  // Loads a scene file into `tree`. True when every stage succeeded; a
  // refused scene leaves none of its nodes in the tree.
  bool load_scene(const std::string& path, SceneTree& tree);
  // The scene's "environment" block (scene_3d_settings.cpp): read from the
  // settings object, its sky files checked, then installed in `tree`. False,
  // keeping the tree's environment, on any finding (each printed).
  bool load_scene_3d_settings(const nlohmann::json& settings, const std::string& scene_path, SceneTree& tree);
  // Checks and reads the panorama and the cloud map the settings name, writes
  // back their normalised paths and stamps, and prints the warnings about
  // keys without effect. False on a file that cannot be used.
  bool load_environment_sky_files(const nlohmann::json& settings, const std::string& scene_path,
                                  EnvironmentSettings& environment);
  // A detached tree from a prefab file plus overrides (JSON text); null when
  // nothing was built.
  std::unique_ptr<Node> instantiate(const std::string& path, const std::string& overrides);
  // Starts a world cell's load: reads the cell document through the prefab
  // cache, expands it and queues its assets at `priority`. The list keeps
  // them requested until it is released; findings print at the cell's build.
  AssetHandleList prefetch_cell(const std::string& path, int priority);
  // The pre-pass of a terrain data directory: its region heightmaps (not
  // while a scene with a world loads: the streaming asks for those), its
  // far map and far splat, queued at `priority`. Never reports: the
  // terrain loader does. Each request adds to prefetch_requests.
  void prefetch_terrain_directory(const std::string& directory, int priority, std::vector<uint64_t>& handles);
  uint64_t prefetch_requests = 0;
  // Open worlds. The budget and the validate flag are set once at start-up,
  // before the first scene loads. A scene whose "world" key was read keeps
  // its manifest pending until the nodes are built.
  double attach_budget_ms = 2.0;
  bool world_pending = false;
  bool validate_mode = false;
  std::unique_ptr<WorldManifest> world_manifest;
  // The running world and the cell source it reads through; the state goes
  // first, it points at the source.
  std::unique_ptr<WorldCellSource> world_source;
  std::unique_ptr<WorldStreaming> world_streaming;
  // Ends the current scene's world: nothing pending, nothing running.
  void reset_world_streaming();
  // Once per frame after the tree's update (also while paused).
  void update_world_streaming();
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
  // The spec every request of a texture goes through (pre-pass and blocking).
  AssetSpec texture_spec(const TextureRequest& request);
  TextureRequest build_texture_request(const std::string& path, TextureContent kind, bool mipmaps);
  std::shared_ptr<Texture> load_texture(const std::string& path, TextureContent kind, bool mipmaps);
  const Texture* load_texture_pinned(const std::string& path, TextureContent kind, bool mipmaps);
  const Texture* load_texture_by_path(const std::string& path);
  // Decoded images by project path (terrain layers, colour, height and
  // density maps). Null with the loader's error; nothing is logged here.
  enum class ImageKind : uint8_t { Pixels, Heightmap, DensityMap };
  std::shared_ptr<DecodedImage> load_pixels(const std::string& path, AssetError& error);
  std::shared_ptr<HeightmapImage> load_heightmap(const std::string& path, AssetError& error);
  std::shared_ptr<HeightmapImage> load_density_map(const std::string& path, AssetError& error);
  // The spec of an image request, as the pre-pass and the blocking loads
  // both build it (same normalised path, same stamp).
  AssetSpec image_spec(ImageKind kind, const std::string& path);

  // glTF meshes by project path (mesh_loads.cpp). Blocking; a failure is
  // null with the diagnostic filled. The mesh's files are watched.
  std::shared_ptr<const MeshAsset3D> load_gltf_mesh(const std::string& path, MeshResolveError3D& diagnostic);
  // The request of a normalised mesh path, as the pre-pass and the blocking
  // load both build it; its version reuses a resident mesh whose files are
  // unchanged.
  AssetSpec mesh_spec(const std::string& normalized_path);
  uint64_t mesh_version(const std::string& normalized_path);
  // The assembly on the main thread: materials with their textures, the
  // files the mesh depends on and their stamps. The geometry moves out of
  // `decoded`. Null with `error` filled.
  std::shared_ptr<MeshAsset3D> build_mesh_asset(GltfDecoded3D& decoded, AssetError& error);

  // The resolver UI trees get: a rooted "/ui/icon.png" falls back to
  // "ui/icon.png" when it names no asset root.
  const Texture* ui_texture(const std::string& path);

  // UI roots (ui_roots.cpp). The application hands over the services UI
  // roots get with their loader context.
  void set_ui_services(UiScriptHost* script_host, UiWindowServices* window) {
    ui_script_host_ = script_host;
    ui_window_ = window;
  }
  UiWindowServices* ui_window() const { return ui_window_; }
  // Null with the reason logged.
  UIRoot* spawn_ui_root(SceneTree& tree, const UiRootSpawnOptions& options);
  // The UI layers' roots, through spawn_ui_root under the tree's root.
  UIRoot* spawn_layer_root(SceneTree& tree, const UiLayerSpawn& spawn) override;
  // Texture resolvers into the subtree; image textures loaded (inline SVG rasterised).
  void bind_ui_textures(UINode& node);
  const Texture* rasterize_inline_svg(UIImage& image);
  void attach_component_scripts(UINode& node);
  void attach_ui_loader_context(UIRoot& root);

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

  // Reads a particle node's document (once per resolved path) into
  // `resource` and binds its sprite or texture; each problem is one log line
  // and leaves the resource at its defaults (or as it was, for a missing file).
  void load_particles_resource(const std::string& particles_path, const std::string& file_path,
                               const std::string& node_path, bool is_3d, ParticlesResource& resource,
                               ParticleTextureBinding& binding);
  // Checks the death sub-emitter links of `node` and its descendants and
  // marks each referenced sibling; problems are logged, nothing is refused.
  void check_sub_emitters(Node& node, const std::string& file_path);

  void refresh_asset_snapshot();
  const std::shared_ptr<const AssetReadSnapshot>& asset_snapshot();
  uint64_t watch_path(const std::string& resolved_path);

  // The 3D node factory (node_keys_3d.cpp): a descriptor whose type is a 3D
  // type into `result`. Every problem prints one line naming `scene_path`
  // and `node_name` and fails the node.
  void build_node_3d(Node3DBuildResult& result, const nlohmann::json& descriptor, const std::string& node_path,
                     const std::string& node_name, const std::string& type, const std::string& scene_path);
  // A material file for the material readers: `path` as written, normalised
  // into `normalized` (false with "is not a path inside the project" when it
  // leaves the project), read whole into `text` (false with "could not be
  // read") and watched for hot reload.
  bool read_material_file(const std::string& path, std::string& normalized, std::string& text, std::string& error);
  MaterialReadCallback material_file_reader();
  // The family reader of GridMap and Terrain3D nodes (grid_map_loading.cpp):
  // a GridMap takes its keys, its shared mesh library and its cells; any
  // other node is left alone. False with one diagnostic in `diag` (the node
  // is then dropped); `scene_path` and `node_name` appear only in the
  // reports that do not fail the node.
  bool load_grid_or_terrain_3d(const nlohmann::json& descriptor, Node3D& node, const std::string& scene_path,
                               const std::string& node_name, Scene3DDiag& diag);
  // The MeshLibrary file a GridMap names, built once per scene and shared:
  // the cache is keyed by the normalised path and holds only libraries that
  // built. Null with `diag` filled (its key always "mesh_library").
  std::shared_ptr<const MeshLibrary3D> load_mesh_library(const std::string& path, Scene3DDiag& diag);
  // Empties the caches that live for one scene (every scene change runs it,
  // also when the next scene is the current one). Records that nodes still
  // hold survive until those nodes go.
  void clear_caches();
  // A Terrain3D's height data (terrain_data_loading.cpp), after its keys
  // were read: the inline heightmap as one region in memory, or a data
  // directory's terrain.json, far map and region files (read through the
  // asset loader; all of them loaded here unless a world is pending). Every
  // file read or listed is watched. False with one diagnostic in `diag`: the
  // node must then not be used. `scene_path` and `node_name` appear only in
  // the warning lines.
  bool load_terrain_data_3d_(Terrain3D& node, const TerrainSpec& spec, const std::string& scene_path,
                             const std::string& node_name, Scene3DDiag& diag);

  SceneLoaderState& state() { return *state_; }
  Renderer* renderer() const { return renderer_; }
  // The window host's post settings stack: each scene load replaces its
  // scene layer. Null in runs without a window (the block is still checked).
  void set_post_stack(PostSettingsStack* stack) { post_stack_ = stack; }
  PostSettingsStack* post_stack() const { return post_stack_; }
  double last_load_ms() const { return last_load_ms_; }
  const SceneLoadTimings& last_load_timings() const { return timings_; }
  bool scripts_disabled = false;

  // What the loader holds for the current scene (read by tests and tools).
  AssetPins& scene_pins() { return scene_pins_; }
  AssetPins* active_pins() const { return active_pins_; }
  const std::vector<InstancePinsEntry>& instance_pins() const { return instance_pins_; }
  std::vector<std::unique_ptr<ShaderMaterial>>& postprocess_materials() { return postprocess_materials_; }
  const ShaderMaterial* scene_postprocess_material() const { return scene_postprocess_material_.get(); }
  std::map<std::string, const ShaderMaterial*>& node_materials() { return node_materials_; }

  // Releases every handle through the asset source and empties the list.
  void release_handles(std::vector<uint64_t>& handles);
  void set_last_load(double ms, const SceneLoadTimings& timings) {
    last_load_ms_ = ms;
    timings_ = timings;
  }
  void clear_scene_materials();

 private:
  // Reads the scene's "post" block into the stack's scene layer (empty when
  // the block fails) and pushes the resolved settings; false on a bad block.
  bool apply_scene_post(const nlohmann::json& settings, const std::string& path);
  // The screen LUT check and the screen Material hand-over (screen_post_load.cpp):
  // true when the strip passed or no LUT is on; `lut_resolved_path` names the
  // strip's file (for hot reload) whenever a texture path is set.
  bool apply_screen_post(const std::string& scene_path, const PostOverrides& scene_layer,
                         std::string& lut_resolved_path);
  bool print_lut_diagnostic(const std::string& code, const std::string& message, const std::string& fix,
                            bool scene_declared, const std::string& scene_path);

  std::unique_ptr<SceneLoaderState> state_;
  Renderer* renderer_ = nullptr;
  PostSettingsStack* post_stack_ = nullptr;
  SceneLoaderHooks hooks_;
  UiScriptHost* ui_script_host_ = nullptr;
  UiWindowServices* ui_window_ = nullptr;
  std::unique_ptr<AssetLoader> asset_loader_;
  // Replaced with every new asset loader, so weak references to the old one expire.
  std::shared_ptr<const int> loader_token_;
  AssetPins scene_pins_;
  AssetPins* active_pins_ = &scene_pins_;
  std::vector<InstancePinsEntry> instance_pins_;
  double last_load_ms_ = 0.0;
  SceneLoadTimings timings_;
  std::shared_ptr<const AssetReadSnapshot> snapshot_;
  SpriteAtlasRegistry sprite_table_;
  std::vector<std::unique_ptr<ShaderMaterial>> postprocess_materials_;
  std::unique_ptr<ShaderMaterial> scene_postprocess_material_;
  std::unique_ptr<ShaderMaterial> scene_screen_material_;
  std::map<std::string, const ShaderMaterial*> node_materials_;
  // Within one load (or spawn) every request of a path, kind and mip wish is
  // built once, so the pre-pass and the blocking loads ask for the very same
  // key and version, and the file is stamped once.
  friend class TextureRequestScope;
  std::map<std::string, TextureRequest>* request_cache_ = nullptr;
};

// Holds the loader's request cache for the life of one load.
class TextureRequestScope {
 public:
  explicit TextureRequestScope(SceneLoader& loader);
  ~TextureRequestScope();
  TextureRequestScope(const TextureRequestScope&) = delete;
  TextureRequestScope& operator=(const TextureRequestScope&) = delete;

 private:
  SceneLoader& loader_;
  std::map<std::string, TextureRequest>* previous_;
  std::unique_ptr<std::map<std::string, TextureRequest>> cache_;
};

}  // namespace game
