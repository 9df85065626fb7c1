/*
 * Turns asset paths into loaded textures and materials and decides how long they stay alive. A
 * texture path becomes a keyed and stamped request, then a spec, then a blocking load through the
 * asset loader. The handle is released at once, so the shared pointer put in the active pin set is
 * what keeps a raw texture pointer valid. Scene pins go when the scene's pins are dropped, while
 * instance pins go once their token expires. The asset loader can be swapped as a whole, and its
 * token then tells outside holders that the old one is gone.
 */
#include "loader/scene_loader.h"
#include "world/world_streaming.h"

#include <algorithm>
#include <cctype>

#include "assets/asset_loader.h"
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "assets/texture.h"
#include "assets/typed_requests.h"
#include "core/fnv1a64.h"
#include "core/json_line.h"
#include "core/log_once.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader_state.h"
#include "assets/decode_jobs.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"
#include "world/world_manifest.h"

namespace game {

namespace {

// Only `s` is lowered, so `suffix` must be given in lower case: "A.PNG" matches ".png", but a
// suffix of ".PNG" would match nothing. Strings of three characters or fewer never match.
bool ends_with_ci(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  if (s.size() <= 3 || s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes in a path.
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

// The failed load as a diagnostic of the file, so tools (and --validate) see it.
void report_texture_failure(const std::string& path, const AssetError& error) {
  // A message that names a pack (the file was looked up in game.pak) asks
  // for the pack to be built again: there is no loose file to add.
  const bool in_pack = error.message.find(" pack '") != std::string::npos ||
                       error.message.find(" packs '") != std::string::npos;
  // The pack test comes first and wins over the error code, so a file missing from a pack gets the
  // rebuild advice, not the advice to add an image.
  const char* fix = in_pack ? "build game.pak again from the project (python3 tools/game_pak.py --project <dir> --out "
                              "game.pak), or correct the path"
                    : error.code == "texture.file.missing"
                        ? "add the image at this path or correct the path"
                        : "re-export the image as a PNG or JPEG within the texture size limit";
  log_json_error(JsonLine()
                     .str("code", error.code.empty() ? "texture.image.load_failed" : error.code)
                     .str("file", path)
                     .str("message", error.message.empty() ? "the texture failed to load" : error.message)
                     .str("fix", fix));
}

}  // namespace

size_t PathHash::operator()(const std::string& s) const {
  return static_cast<size_t>(fnv1a64(s));
}

SceneLoaderState::SceneLoaderState() : prefab_documents(8), frames_documents(8), particles_documents(8) {
  prefab_documents.max_load_factor(1.0f);
}

SceneLoader::SceneLoader(Renderer* renderer)
    : state_(std::make_unique<SceneLoaderState>()),
      renderer_(renderer),
      asset_loader_(std::make_unique<AssetLoader>(LoaderSettings{})),
      loader_token_(std::make_shared<const int>(0)) {
  load_sprite_atlases(sprite_table_, project_root());
}

bool SceneLoader::create_asset_loader(const LoaderSettings& settings) {
  std::string error;
  std::unique_ptr<AssetLoader> fresh = AssetLoader::create(settings, &error);
  if (!fresh) {
    platform::log_error("SceneLoader: asset loader not replaced: %s", error.c_str());
    return false;
  }
  // Dropping the old token expires the weak references while the old loader still exists. After
  // the swap `fresh` owns that old loader and destroys it on return.
  loader_token_ = std::make_shared<const int>(0);
  std::swap(asset_loader_, fresh);
  return true;
}

// A failed load still returns a handle, so the caller must check the result and release the handle
// in both cases.
uint64_t SceneLoader::acquire(AssetSpec spec) {
  const uint64_t h = asset_loader_->request(std::move(spec), 0);
  if (asset_loader_->status(h) != kAssetReady) asset_loader_->wait({h});
  return h;
}

SceneLoader::~SceneLoader() {
  reset_world_streaming();
  // Everything holding loaded assets goes before the asset source: the 3D
  // caches (mesh libraries hold mesh assets) live in the state, which goes last.
  state_->mesh_libraries.clear();
  state_->terrain_layer_arrays.clear();
  state_->anim_libraries.clear();
  node_materials_.clear();
  scene_screen_material_.reset();
  scene_postprocess_material_.reset();
  postprocess_materials_.clear();
  sprite_table_ = {};
  snapshot_.reset();
  instance_pins_.clear();
  scene_pins_.clear();
  // The token goes before the loader, so a holder that checks it during the loader's destruction
  // already sees it expired.
  loader_token_.reset();
  asset_loader_.reset();
  state_.reset();
}

void SceneLoader::set_sprite_table(SpriteAtlasRegistry table) { sprite_table_ = std::move(table); }

void SceneLoader::pump() {
  release_finished_pins();
  asset_loader_->pump();
}

void SceneLoader::release_finished_pins() {
  // Erasing an entry drops only that instance's references. A texture that the scene or another
  // instance also pinned stays alive through their own shared pointers.
  instance_pins_.erase(std::remove_if(instance_pins_.begin(), instance_pins_.end(),
                                      [](const InstancePinsEntry& e) { return e.token.expired(); }),
                       instance_pins_.end());
}

// Both kinds of pins are let go before the budget is enforced, so by then these references no
// longer hold assets in memory.
void SceneLoader::drop_scene_pins() {
  scene_pins_.clear();
  release_finished_pins();
  asset_loader_->enforce_memory_budget();
}

void SceneLoader::pin(std::shared_ptr<const void> asset) {
  if (!asset || !active_pins_) return;
  // std::move is only a cast here, so asset.get() still reads the real address whichever argument
  // is evaluated first. Pinning the same address twice keeps the first entry.
  active_pins_->emplace(asset.get(), std::move(asset));
}

void SceneLoader::refresh_asset_snapshot() { snapshot_ = current_asset_snapshot(); }

// Taken on first use and then reused until refresh_asset_snapshot() replaces it. The result refers
// to the member itself, so copy the shared pointer to keep one snapshot across a refresh.
const std::shared_ptr<const AssetReadSnapshot>& SceneLoader::asset_snapshot() {
  if (!snapshot_) snapshot_ = current_asset_snapshot();
  return snapshot_;
}

// Overwrites any stamp already recorded, so the file's present state becomes the new baseline for
// this path.
uint64_t SceneLoader::watch_path(const std::string& resolved_path) {
  uint64_t& stamp = state_->file_stamps[resolved_path];
  stamp = asset_stamp(resolved_path);
  return stamp;
}

void SceneLoader::release_handles(std::vector<uint64_t>& handles) {
  AssetHandleList list(asset_loader_.get(), std::move(handles));
  list.release_all();
  // A moved-from vector has no guaranteed content, so it is cleared explicitly to leave the caller
  // an empty list.
  handles.clear();
}

// node_materials_ holds raw pointers and owns nothing, so it is emptied together with the owning
// members and keeps no stale addresses.
void SceneLoader::clear_scene_materials() {
  postprocess_materials_.clear();
  scene_postprocess_material_.reset();
  scene_screen_material_.reset();
  node_materials_.clear();
}

// Scopes may nest: only the outermost installs its cache, and inner ones leave it in place so that
// all share the same requests. They must end in reverse order of creation.
TextureRequestScope::TextureRequestScope(SceneLoader& loader)
    : loader_(loader), previous_(loader.request_cache_), cache_(std::make_unique<std::map<std::string, TextureRequest>>()) {
  if (!previous_) loader_.request_cache_ = cache_.get();
}

// The pointer is cleared in the destructor's body, before the cache_ member it points to is
// destroyed.
TextureRequestScope::~TextureRequestScope() {
  if (!previous_) loader_.request_cache_ = nullptr;
}

// The key separates variants of one file: a data texture with mipmaps ends in "#data#mip", while
// plain colour without mipmaps has no suffix. Premultiplied content never gets mipmaps, even when
// asked.
TextureRequest SceneLoader::build_texture_request(const std::string& path, TextureContent kind, bool mipmaps) {
  std::string cache_key;
  if (request_cache_) {
    cache_key = path;
    cache_key += '\x01';
    cache_key += static_cast<char>('0' + static_cast<int>(kind));
    cache_key += mipmaps ? '1' : '0';
    auto it = request_cache_->find(cache_key);
    if (it != request_cache_->end()) return it->second;
  }
  TextureRequest r;
  r.key = asset_key_path(path);
  if (kind == TextureContent::Data) r.key += "#data";
  if (kind == TextureContent::PremultipliedColor) r.key += "#pma";
  r.mips = mipmaps && kind != TextureContent::PremultipliedColor;
  if (r.mips) r.key += "#mip";
  r.path = path;
  r.content = kind;
  r.resolved_path = resolve_project_path(path);
  r.version = asset_stamp(r.resolved_path);
  // Without mipmaps, a ".ktx2" beside the PNG is preferred: "art/hero.png" looks for
  // "art/hero.ktx2". The key and `path` still name the PNG, which becomes the fallback and so must
  // be saved before resolved_path is overwritten.
  if (!r.mips && ends_with_ci(path, ".png")) {
    const std::string candidate = path.substr(0, path.size() - 4) + ".ktx2";
    if (asset_exists(candidate)) {
      r.fallback_path = r.resolved_path;
      r.resolved_path = resolve_project_path(candidate);
      // Mixes both stamps so that a change to either file gives a new version. Stamps of 5 for the
      // KTX2 and 2 for the PNG give 5 + 2 * 1000003 = 2000011. The unsigned sum may wrap, and the
      // mask keeps the top bit clear.
      r.version = (asset_stamp(r.resolved_path) + r.version * 1000003ull) & 0x7fffffffffffffffull;
    }
  }
  if (request_cache_) request_cache_->emplace(std::move(cache_key), r);
  return r;
}

AssetSpec SceneLoader::texture_spec(const TextureRequest& request) {
  gpu::Device* device = renderer_ ? renderer_->gpu_device() : nullptr;
  if (texture_spec_factory) return texture_spec_factory(request, asset_snapshot(), device);
  return make_texture_spec(request, asset_snapshot(), device);
}

std::shared_ptr<Texture> SceneLoader::load_texture(const std::string& path, TextureContent kind, bool mipmaps) {
  if (!report_unsafe_asset_path(path)) return nullptr;
  if (ends_with_ci(path, ".svg") && kind != TextureContent::Color) {
    platform::log_error(
        "SceneLoader: '%s' is requested as %s but an SVG is always straight-alpha colour \xe2\x80\x94 use a PNG",
        path.c_str(), kind == TextureContent::Data ? "a data texture (\"encoding\": \"data\")" : "a premultiplied-alpha atlas");
    return nullptr;
  }
  // The handle is held until the result or the error has been read. The shared pointer then keeps
  // the texture alive after the release.
  const uint64_t h = acquire(texture_spec(build_texture_request(path, kind, mipmaps)));
  std::shared_ptr<Texture> texture = asset_loader_->get_result<Texture>(h);
  if (!texture) {
    const AssetError error = asset_loader_->error(h);
    platform::log_error("SceneLoader: failed to load texture '%s' (%s: %s)", path.c_str(), error.code.c_str(),
                        error.message.c_str());
    report_texture_failure(path, error);
  }
  asset_loader_->release(h);
  return texture;
}

const Texture* SceneLoader::load_texture_pinned(const std::string& path, TextureContent kind, bool mipmaps) {
  std::shared_ptr<Texture> t = load_texture(path, kind, mipmaps);
  const Texture* raw = t.get();
  pin(std::move(t));
  return raw;
}

const Texture* SceneLoader::load_texture_by_path(const std::string& path) {
  // Looks up the key without suffixes, the one plain colour without mipmaps gets in
  // build_texture_request(). A hit skips building a request but is still pinned, since the caller
  // receives only a raw pointer.
  if (std::shared_ptr<void> v = asset_loader_->find_resident_any(texture_cache_key(asset_key_path(path)))) {
    std::shared_ptr<Texture> t = std::static_pointer_cast<Texture>(v);
    const Texture* raw = t.get();
    pin(std::move(t));
    return raw;
  }
  return load_texture_pinned(path, TextureContent::Color, false);
}

const Texture* SceneLoader::ui_texture(const std::string& path) {
  AssetResolver& resolver = AssetResolver::instance();
  if (!resolver.configured()) resolver.refresh();
  std::string p = normalize_asset_path(path, resolver.override_roots(), resolver.loose_roots());
  // Only one leading slash is removed, and a path without one is passed on as written.
  if (p.empty()) p = (!path.empty() && path[0] == '/') ? path.substr(1) : path;
  return load_texture_by_path(p);
}

// `out` is untouched for an unknown id. atlas_pivot is copied even when the atlas gives none, so
// read has_atlas_pivot first.
bool SceneLoader::find_sprite(const std::string& id, FoundSprite& out) {
  auto it = sprite_table_.sprites.find(id);
  if (it == sprite_table_.sprites.end()) return false;
  const SpriteAtlasEntry& s = it->second;
  out.texture = load_texture_by_path(s.texture_path);
  out.region = {s.region[0], s.region[1], s.region[2], s.region[3]};
  out.trim_offset = {s.source[0], s.source[1]};
  out.source_size = {s.source[2], s.source[3]};
  out.atlas_pivot = {s.source_origin[0], s.source_origin[1]};
  out.has_atlas_pivot = s.has_source_origin;
  out.rotated = s.rotated;
  return true;
}

ShaderMaterial* SceneLoader::build_screen_material(const std::string& shader, const std::array<float, 4>& params,
                                                   const std::vector<std::pair<std::string, bool>>& channels) {
  auto m = std::make_unique<ShaderMaterial>();
  m->shader = shader;
  m->params = params;
  // Channels past the fourth are ignored. An empty name keeps its slot, so {"", "noise.png"} fills
  // only index 1.
  const size_t n = std::min<size_t>(channels.size(), 4);
  for (size_t i = 0; i < n; ++i) {
    if (channels[i].first.empty()) continue;
    m->channel_textures[i] =
        load_texture_pinned(channels[i].first, channels[i].second ? TextureContent::Data : TextureContent::Color, false);
  }
  postprocess_materials_.push_back(std::move(m));
  // The list stores unique pointers, so this address survives its growth and stays valid until the
  // material is removed from the list.
  return postprocess_materials_.back().get();
}

// Only records the path, so the running scene is not touched inside this call. A later request
// replaces one still pending.
void SceneLoader::request_scene_change(const std::string& path) { state_->pending_scene_path = path; }

}  // namespace game
