// The scene loader's readers: scene files, prefab files (spawned and through
// "$instance"), sprite-frames files, particle documents, tile sets and maps,
// and sprite atlases. The fuzz project is a
// copy of the example game, so mutated documents can reach its real
// prefabs, frames, atlases and images. Textures are stand-ins: a file that
// exists is a 64 x 32 texture, nothing is decoded or uploaded.
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/decode_jobs.h"
#include "assets/loader_settings.h"
#include "assets/sprite_atlas.h"
#include "assets/texture.h"
#include "fuzz_readers.h"
#include "loader/scene_loader.h"
#include "loader/scene_loader_state.h"
#include "scene/node.h"
#include "scene/scene_tree.h"

namespace fuzz {
namespace {

struct LoaderRig {
  std::unique_ptr<game::SceneLoader> loader;
  std::unique_ptr<game::SceneTree> tree;
};

void copy_example_project() {
  const std::filesystem::path example = std::filesystem::path(TAVRIC_SOURCE_DIR) / "examples" / "hello";
  std::filesystem::copy(example, project_dir(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

void install_stand_in_textures(game::SceneLoader& loader) {
  loader.texture_spec_factory = [](const game::TextureRequest& r, std::shared_ptr<const game::AssetReadSnapshot>,
                                   game::gpu::Device*) {
    game::AssetSpec spec;
    spec.key = "tex:" + r.key;
    spec.kind = "texture";
    spec.source = r.path;
    spec.version = r.version;
    spec.decode = [r](game::AssetError& error) -> std::shared_ptr<void> {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(r.resolved_path, ec)) {
        error = {"texture.file.missing", "'" + r.path + "' not found"};
        return nullptr;
      }
      return std::make_shared<int>(0);
    };
    spec.finalize = [r](std::shared_ptr<void>, game::AssetError&) -> std::shared_ptr<void> {
      auto t = std::make_shared<game::Texture>();
      t->texture = {1, 1};
      t->width = 64;
      t->height = 32;
      t->source = r.key;
      return t;
    };
    return spec;
  };
}

LoaderRig& rig() {
  static LoaderRig* r = [] {
    copy_example_project();
    auto* made = new LoaderRig;
    made->loader = std::make_unique<game::SceneLoader>(nullptr);
    game::LoaderSettings settings;
    settings.workers = 0;
    made->loader->create_asset_loader(settings);
    install_stand_in_textures(*made->loader);
    made->loader->scripts_disabled = true;
    made->tree = std::make_unique<game::SceneTree>();
    return made;
  }();
  return *r;
}

// Every input starts from no cached documents, as a fresh run would.
void forget_documents(game::SceneLoader& loader) {
  game::SceneLoaderState& st = loader.state();
  st.prefab_documents.clear();
  st.frames_documents.clear();
  st.particles_documents.clear();
  st.file_stamps.clear();
}

void load_host_scene(LoaderRig& r, const std::string& path, const std::string& text) {
  write_project_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  r.loader->load_scene(path, *r.tree);
  r.loader->pump();
}

}  // namespace

void fuzz_scene(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("scenes/fuzz.json", data, size);
  r.loader->load_scene("scenes/fuzz.json", *r.tree);
  r.loader->pump();
}

void fuzz_prefab(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("scenes/prefabs/fuzz.json", data, size);
  // Spawned at run time with overrides, then placed by a scene.
  std::unique_ptr<game::Node> spawned =
      r.loader->instantiate("scenes/prefabs/fuzz.json", R"({"name":"Spawned","position":[4,5]})");
  spawned.reset();
  forget_documents(*r.loader);
  load_host_scene(r, "scenes/fuzz_host.json",
                  R"({"nodes":[{"$instance":"scenes/prefabs/fuzz.json","name":"A","position":[1,2]},)"
                  R"({"type":"Node2D","name":"B","children":[{"$instance":"scenes/prefabs/fuzz.json"}]}]})");
}

void fuzz_frames(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("frames/fuzz.frames.json", data, size);
  load_host_scene(r, "scenes/fuzz_host.json",
                  R"({"nodes":[{"type":"AnimatedSprite2D","name":"Look","frames":"frames/fuzz.frames.json",)"
                  R"("default_animation":"walk","autoplay":true}]})");
  // The player runs a few frames over whatever was read.
  for (int i = 0; i < 3; ++i) r.tree->update(0.05f);
}

void fuzz_particles(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("particles/fuzz.particles.json", data, size);
  load_host_scene(r, "scenes/fuzz_host.json",
                  R"({"nodes":[{"type":"Particles2D","name":"Fx","particles":"particles/fuzz.particles.json",)"
                  R"("position":[10,10]}]})");
  // The system simulates a few frames of whatever was read.
  for (int i = 0; i < 4; ++i) r.tree->update(0.05f);
}

namespace {

// A scene of one TileMap whose map is `map_path`, loaded and drawn once.
void load_tilemap_scene(LoaderRig& r, const std::string& map_path) {
  load_host_scene(r, "scenes/fuzz_host.json",
                  R"({"nodes":[{"type":"TileMap","name":"Ground","tilemap":")" + map_path + R"("}]})");
  r.tree->update(0.05f);
}

}  // namespace

void fuzz_tileset(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("assets/tilesets/fuzz.json", data, size);
  const std::string map =
      R"({"tile_size":[16,16],"size":[4,2],"tileset":"assets/tilesets/fuzz.json","cells":[1,2,3,4,0,5,-1,70000]})";
  write_project_file("assets/tilemaps/fuzz_host.json", reinterpret_cast<const uint8_t*>(map.data()), map.size());
  load_tilemap_scene(r, "assets/tilemaps/fuzz_host.json");
}

void fuzz_tilemap(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  forget_documents(*r.loader);
  write_project_file("assets/tilemaps/fuzz.json", data, size);
  load_tilemap_scene(r, "assets/tilemaps/fuzz.json");
}

void fuzz_atlas(const uint8_t* data, size_t size) {
  LoaderRig& r = rig();
  const std::string text(reinterpret_cast<const char*>(data), size);
  game::SpriteAtlasRegistry registry;
  game::parse_sprite_atlas(registry, text, "generated/sprite_atlases/fuzz", "generated/sprite_atlases/fuzz/atlas.json");
  // The same bytes as the index of atlases.
  write_project_file("generated/sprite_atlases/index.json", data, size);
  game::read_sprite_atlas_index();
  // Every sprite read is looked up as a script would, reaching its page.
  std::vector<std::string> ids;
  for (const auto& [id, entry] : registry.sprites) ids.push_back(id);
  r.loader->set_sprite_table(std::move(registry));
  for (const std::string& id : ids) {
    game::SceneLoader::FoundSprite found;
    r.loader->find_sprite(id, found);
  }
}

}  // namespace fuzz
