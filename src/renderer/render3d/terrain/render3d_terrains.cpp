// The 3D renderer's terrain table: one record of five textures per handle.
#include <string>
#include <vector>

#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/render3d.h"

namespace game {

int Render3D::create_terrain(const TerrainUploadDesc3D& desc) {
  gpu::Device* device = setup_.device;
  if (device == nullptr || scene_depth_.chosen == gpu::TextureFormat::Invalid) return 0;
  TerrainGpu3D record;
  std::string error;
  if (!upload_terrain(*device, desc, record, error)) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.terrain.upload_failed")
        .integer("regions", static_cast<int64_t>(desc.regions.size()))
        .integer("region_size", desc.region_size)
        .str("message", "the terrain's height textures could not be created (" + error + "): it is not drawn")
        .str("fix",
             "fewer / smaller regions (region_size 256), or report the backend (R32F 2D arrays are core on SDL_GPU "
             "and WebGL2)");
    platform::log_error("%s", line.build().c_str());
    return 0;
  }
  const int handle = next_terrain_++;
  terrains_.emplace(handle, record);
  return handle;
}

bool Render3D::update_terrain(int handle, const TerrainUploadDesc3D& desc) {
  auto it = terrains_.find(handle);
  gpu::Device* device = setup_.device;
  if (it == terrains_.end() || device == nullptr) return false;
  TerrainGpu3D record;
  std::string error;
  if (!upload_terrain(*device, desc, record, error)) return false;
  release_terrain_textures(*device, it->second);
  it->second = record;
  return true;
}

void Render3D::destroy_terrain(int handle) {
  auto it = terrains_.find(handle);
  if (it == terrains_.end()) return;
  // This frame's pieces of the terrain go with it: their draws point at its record.
  const void* record = &it->second;
  std::erase_if(draws_, [record](const DrawRecord3D& d) { return d.terrain_vertex_textures == record; });
  std::erase_if(shadow_draws_, [record](const ShadowDraw3D& d) { return d.terrain_vertex_textures == record; });
  if (gpu::Device* device = setup_.device) release_terrain_textures(*device, it->second);
  terrains_.erase(it);
}

const TerrainGpu3D* Render3D::find_terrain(int handle) const {
  auto it = terrains_.find(handle);
  return it == terrains_.end() ? nullptr : &it->second;
}

}  // namespace game
