#include "loader/scene_loader.h"

#include <algorithm>
#include <cctype>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/texture.h"
#include "core/json_line.h"
#include "core/log_once.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader_state.h"
#include "platform/log.h"
#include "renderer/renderer.h"
#include "scene/scene_tree.h"

namespace game {

namespace {

bool ends_with_ci(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  if (s.size() <= 3 || s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  }
  return true;
}

}  // namespace

size_t PathHash::operator()(const std::string& s) const {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return static_cast<size_t>(h);
}

SceneLoaderState::SceneLoaderState() : prefab_documents(8), frames_documents(8), particles_documents(8) {
  prefab_documents.max_load_factor(1.0f);
}

SceneLoader::SceneLoader(Renderer* renderer) : state_(std::make_unique<SceneLoaderState>()), renderer_(renderer) {}

SceneLoader::~SceneLoader() {
  // Everything holding loaded assets goes before the asset source.
  node_materials_.clear();
  scene_screen_material_.reset();
  scene_postprocess_material_.reset();
  postprocess_materials_.clear();
  snapshot_.reset();
  instance_pins_.clear();
  scene_pins_.clear();
  assets_.reset();
  state_.reset();
}

void SceneLoader::set_asset_source(std::unique_ptr<SceneAssetSource> source) { assets_ = std::move(source); }

void SceneLoader::set_sprite_table(SpriteAtlasTable table) { sprite_table_ = std::move(table); }

void SceneLoader::pump() {
  release_finished_pins();
  if (assets_) assets_->pump();
}

void SceneLoader::release_finished_pins() {
  instance_pins_.erase(std::remove_if(instance_pins_.begin(), instance_pins_.end(),
                                      [](const InstancePinsEntry& e) { return e.token.expired(); }),
                       instance_pins_.end());
}

void SceneLoader::drop_scene_pins() {
  scene_pins_.clear();
  release_finished_pins();
  if (assets_) assets_->enforce_memory_budget();
}

void SceneLoader::pin(std::shared_ptr<const void> asset) {
  if (!asset || !active_pins_) return;
  active_pins_->emplace(asset.get(), std::move(asset));
}

void SceneLoader::refresh_asset_snapshot() { snapshot_ = current_asset_snapshot(); }

const std::shared_ptr<const AssetReadSnapshot>& SceneLoader::asset_snapshot() {
  if (!snapshot_) snapshot_ = current_asset_snapshot();
  return snapshot_;
}

uint64_t SceneLoader::watch_path(const std::string& resolved_path) {
  uint64_t& stamp = state_->file_stamps[resolved_path];
  stamp = asset_stamp(resolved_path);
  return stamp;
}

void SceneLoader::release_handles(std::vector<SceneAssetSource::Handle>& handles) {
  if (assets_) {
    for (SceneAssetSource::Handle h : handles) assets_->release(h);
  }
  handles.clear();
}

void SceneLoader::clear_scene_materials() {
  postprocess_materials_.clear();
  scene_postprocess_material_.reset();
  scene_screen_material_.reset();
  node_materials_.clear();
}

TextureRequest SceneLoader::build_texture_request(const std::string& path, TextureKind kind, bool mipmaps) {
  TextureRequest r;
  r.key = asset_key_path(path);
  if (kind == TextureKind::Data) r.key += "#data";
  if (kind == TextureKind::Premultiplied) r.key += "#pma";
  r.mipmaps = mipmaps && kind != TextureKind::Premultiplied;
  if (r.mipmaps) r.key += "#mip";
  r.path = path;
  r.kind = kind;
  r.resolved_path = resolve_project_path(path);
  r.version = asset_stamp(r.resolved_path);
  if (!r.mipmaps && ends_with_ci(path, ".png")) {
    const std::string candidate = path.substr(0, path.size() - 4) + ".ktx2";
    if (asset_exists(candidate)) {
      r.fallback_path = r.resolved_path;
      r.resolved_path = resolve_project_path(candidate);
      r.version = (asset_stamp(r.resolved_path) + r.version * 1000003ull) & 0x7fffffffffffffffull;
    }
  }
  return r;
}

std::shared_ptr<Texture> SceneLoader::load_texture(const std::string& path, TextureKind kind, bool mipmaps) {
  if (!report_unsafe_asset_path(path)) return nullptr;
  if (ends_with_ci(path, ".svg") && kind != TextureKind::Color) {
    platform::log_error(
        "SceneLoader: '%s' is requested as %s but an SVG is always straight-alpha colour \xe2\x80\x94 use a PNG",
        path.c_str(), kind == TextureKind::Data ? "a data texture (\"encoding\": \"data\")" : "a premultiplied-alpha atlas");
    return nullptr;
  }
  if (!assets_) {
    platform::log_error("SceneLoader: failed to load texture '%s' (%s: %s)", path.c_str(), "loader.unavailable",
                        "no asset loader is installed");
    return nullptr;
  }
  const TextureRequest request = build_texture_request(path, kind, mipmaps);
  const SceneAssetSource::Handle h =
      assets_->request_texture(request, 0, asset_snapshot(), renderer_ ? renderer_->gpu_device() : nullptr);
  SceneAssetSource::Error error;
  std::shared_ptr<Texture> texture = assets_->wait_texture(h, error);
  if (!texture) {
    platform::log_error("SceneLoader: failed to load texture '%s' (%s: %s)", path.c_str(), error.code.c_str(),
                        error.message.c_str());
  }
  assets_->release(h);
  return texture;
}

const Texture* SceneLoader::load_texture_pinned(const std::string& path, TextureKind kind, bool mipmaps) {
  std::shared_ptr<Texture> t = load_texture(path, kind, mipmaps);
  const Texture* raw = t.get();
  pin(std::move(t));
  return raw;
}

const Texture* SceneLoader::load_texture_by_path(const std::string& path) {
  if (assets_) {
    if (std::shared_ptr<Texture> t = assets_->find_resident_texture(asset_key_path(path))) {
      const Texture* raw = t.get();
      pin(std::move(t));
      return raw;
    }
  }
  return load_texture_pinned(path, TextureKind::Color, false);
}

bool SceneLoader::find_sprite(const std::string& id, FoundSprite& out) {
  auto it = sprite_table_.sprites.find(id);
  if (it == sprite_table_.sprites.end()) return false;
  const AtlasSprite& s = it->second;
  out.texture = load_texture_by_path(s.page);
  out.region = s.region;
  out.trim_offset = {s.source.x, s.source.y};
  out.source_size = {s.source.w, s.source.h};
  out.atlas_pivot = s.source_origin;
  out.has_atlas_pivot = s.has_source_origin;
  out.rotated = s.rotated;
  return true;
}

ShaderMaterial* SceneLoader::build_screen_material(const std::string& shader, const std::array<float, 4>& params,
                                                   const std::vector<std::pair<std::string, bool>>& channels) {
  auto m = std::make_unique<ShaderMaterial>();
  m->shader = shader;
  m->params = params;
  const size_t n = std::min<size_t>(channels.size(), 4);
  for (size_t i = 0; i < n; ++i) {
    if (channels[i].first.empty()) continue;
    m->channel_textures[i] =
        load_texture_pinned(channels[i].first, channels[i].second ? TextureKind::Data : TextureKind::Color, false);
  }
  postprocess_materials_.push_back(std::move(m));
  return postprocess_materials_.back().get();
}

void SceneLoader::request_scene_change(const std::string& path) { state_->pending_scene_path = path; }

}  // namespace game
