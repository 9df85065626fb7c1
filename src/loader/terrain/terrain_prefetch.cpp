/*
 * Queues the decodes of a terrain directory's images early, so that the later load can find them
 * in progress or done. The directory's terrain.json is read and parsed on the spot, and its
 * entries become asset requests whose handles go to the caller. Any problem simply ends the
 * prefetch without a diagnostic.
 */
#include "loader/terrain/terrain_prefetch.h"

#include <nlohmann/json.hpp>

#include "assets/asset_loader.h"
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/typed_requests.h"
#include "core/json_depth.h"
#include "core/scene3d_diag.h"
#include "loader/scene_loader.h"
#include "scene3d/terrain/terrain_data_file.h"

namespace game {

void prefetch_terrain_heightmap(const TerrainPrefetchContext& context, const std::string& file) {
  const std::string path = context.directory + "/" + file;
  // The stamp is part of the request, so a file changed since then gets a different version.
  const uint64_t version = asset_stamp(resolve_project_path(path));
  const uint64_t handle =
      context.loader->asset_loader().request(make_heightmap_spec(path, version, context.snapshot), context.priority);
  context.handles->push_back(handle);
  ++context.loader->prefetch_requests;
}

void SceneLoader::prefetch_terrain_directory(const std::string& directory, int priority,
                                             std::vector<uint64_t>& handles) {
  std::string dir;
  if (!normalize_relative_path(directory, dir)) return;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // The trailing slashes are gone by now, so "maps/hill//" gives "maps/hill/terrain.json".
  const std::string json = dir + "/terrain.json";
  // An empty directory would turn the path into "/terrain.json", which is not a project path.
  if (dir.empty() || !is_project_relative_path(json)) return;
  std::vector<uint8_t> bytes;
  if (!read_asset_bytes(resolve_project_path(json), bytes)) return;
  const nlohmann::json doc = parse_project_json<nlohmann::json>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
  if (doc.is_discarded()) return;
  TerrainDataFile file;
  Scene3DDiag ignored;
  // The diagnostic is discarded: a prefetch is no place to report a bad file.
  if (!parse_terrain_json(doc, file, ignored)) return;
  // One snapshot is taken here and shared by all region requests of this call.
  const TerrainPrefetchContext context{dir, &handles, this, asset_snapshot(), priority};
  // A streamed world asks for its regions around the focus itself.
  if (!world_pending) {
    for (const TerrainRegionEntry& r : file.regions) {
      // An entry whose path leaves the project is skipped, and the remaining regions are still
      // requested.
      if (is_project_relative_path(dir + "/" + r.heights)) prefetch_terrain_heightmap(context, r.heights);
    }
  }
  if (!file.has_far) return;
  // The far maps go through the same requests as their blocking loads.
  const std::string far = dir + "/" + file.far_heights;
  if (is_project_relative_path(far)) {
    // Far maps are requested whether or not the world is streamed, since the check above covers
    // just the regions.
    handles.push_back(asset_loader().request(image_spec(ImageKind::Heightmap, far), priority));
    ++prefetch_requests;
  }
  if (!file.far_splat.empty()) {
    const std::string splat = dir + "/" + file.far_splat;
    if (is_project_relative_path(splat)) {
      handles.push_back(asset_loader().request(image_spec(ImageKind::Pixels, splat), priority));
      ++prefetch_requests;
    }
  }
}

}  // namespace game
