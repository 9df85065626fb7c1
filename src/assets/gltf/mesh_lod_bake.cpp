/*
 * Settles a model's levels of detail in stages: the sidecar decides whether they are wanted, the
 * cache may supply them, and otherwise they are generated, stored and logged. Each stage returns
 * as soon as it has the answer. One content hash, computed from the source, the decoded surfaces
 * and the options, serves both to test the old cache and to stamp the new one, so it must be taken
 * after the options are parsed.
 */
#include "assets/gltf/mesh_lod_bake.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/gltf/lod_cache.h"
#include "assets/gltf/mesh_import_options.h"
#include "assets/gltf/surface_lods.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "platform/log.h"

namespace game {

bool bake_mesh_lods(const AssetReadSnapshot& snapshot, const std::string& mesh_path, const uint8_t* source,
                    size_t source_size, const GltfDecoded3D& decoded, LodBakeResult& result, std::string& code,
                    std::string& message) {
  result = LodBakeResult{};
  const std::string sidecar = mesh_import_sidecar_path(mesh_path);
  std::vector<uint8_t> bytes;
  // A sidecar that cannot be read counts as no request for levels: the result stays as reset and
  // the load goes on.
  if (!snapshot.read_bytes(sidecar, bytes)) return true;
  const nlohmann::json doc = parse_project_json<nlohmann::json>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
  if (doc.is_discarded()) {
    code = "mesh_import.file.invalid";
    message = "'" + sidecar + "' is not valid JSON";
    return false;
  }
  MeshImportOptions options;
  std::string fix;
  if (!parse_mesh_import_options(doc, options, code, message, fix)) {
    // The caller has no separate place for the fix, so it is folded into the message along with
    // the sidecar's path.
    message = "'" + sidecar + "': " + message + " (" + fix + ")";
    return false;
  }
  result.generate_lods = options.generate_lods;
  if (!options.generate_lods) return true;

  std::vector<SurfaceCounts> counts;
  // Kept in the order of decoded.surfaces, because the cache is matched and written surface by
  // surface by position.
  counts.reserve(decoded.surfaces.size());
  for (const GltfSurface3D& s : decoded.surfaces)
    counts.push_back({static_cast<uint32_t>(s.vertices.size()), static_cast<uint32_t>(s.indices.size())});
  const uint64_t hash = mesh_lod_content_hash(source, source_size, decoded.surfaces, options);
  const std::string cache_path = mesh_lod_cache_path(mesh_path);
  std::vector<uint8_t> cached;
  // The result can be passed directly, since a refused cache leaves it unchanged and control
  // simply falls through to generation.
  if (snapshot.read_bytes(cache_path, cached) && read_lod_cache(cached, hash, counts, result.surfaces)) {
    result.source = "cache";
    return true;
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<float> matrices;
  // The rest pose matrices are computed once and shared by the surfaces. Without a skin the vector
  // stays empty, and generate_surface_lods then uses the positions as they are.
  if (decoded.skin) {
    std::vector<Transform3D> globals;
    decoded.skin->compute_global_poses(decoded.skin->rest_pose(), globals);
    decoded.skin->compute_skinning_matrices(globals, matrices);
  }
  result.surfaces.clear();
  result.surfaces.reserve(decoded.surfaces.size());
  for (const GltfSurface3D& s : decoded.surfaces) {
    // Influences are passed on only when there is one record per vertex, as they are looked up by
    // vertex index.
    const bool skinned = !s.influences.empty() && s.influences.size() == s.vertices.size();
    result.surfaces.push_back(generate_surface_lods(s.vertices, s.indices, skinned ? &s.influences : nullptr,
                                                    skinned ? &matrices : nullptr, options.normal_merge_angle));
  }
  // Covers the posing and the generation but not the cache write, which comes after.
  result.bake_ms =
      static_cast<double>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) /
      1e6;
  result.source = "baked";
  std::string cache_error;
  // A failed write is only recorded and logged; the levels just made are already in the result and
  // the function still succeeds.
  result.cache_written =
      snapshot.write_project_file(cache_path, serialize_lod_cache(hash, counts, result.surfaces), &cache_error);
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.2f", result.bake_ms);
  JsonLine event = JsonLine::in_order();
  event.str("event", "mesh_lod.baked")
      .str("path", mesh_path)
      .integer("surfaces", static_cast<int64_t>(decoded.surfaces.size()))
      .raw("ms", ms)
      .str("cache", cache_path)
      .boolean("cache_written", result.cache_written);
  // Why the cache stayed unwritten, in the system's words.
  if (!result.cache_written) event.str("cache_error", cache_error);
  const std::string line = event.build();
  platform::log(platform::LogCategory::Application, platform::LogPriority::Info, "%s", line.c_str());
  return true;
}

}  // namespace game
