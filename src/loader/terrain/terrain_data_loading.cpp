// A Terrain3D's height data: an inline heightmap (one region in memory) or
// a data directory (terrain.json, the far map, region files read through
// the asset loader). Every path built here is a project path: one that is
// absolute or climbs out of the project is refused before anything is read.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_error.h"
#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "loader/loader_log.h"
#include "loader/scene_loader.h"
#include "loader/terrain/terrain_load_text.h"
#include "loader/terrain/terrain_region_files.h"
#include "scene3d/terrain/terrain_data_file.h"
#include "world/terrain3d_keys.h"
#include "world/terrain_3d.h"

namespace game {

namespace {

constexpr int32_t kInlineMinSide = 3;
constexpr int32_t kInlineMaxSide = 2049;
constexpr int32_t kFarMinSide = 2;
constexpr int32_t kFarMaxSide = 8192;
// Regions left to the world streaming come after the assets the settle needs.
constexpr int32_t kStreamedRegionPriority = 3000000;

constexpr const char* kPngFix = "save the heightmap as a 16-bit greyscale PNG";
constexpr const char* kReimportCheckFix = "re-run tavric terrain import (tavric terrain import --check says what differs)";

using terrain_load::fail;
using terrain_load::normalized_or_written;
using terrain_load::size_text;

// "'<path>' could not be read", with the loader's message unless the file is
// simply missing.
std::string unreadable(const std::string& path, const AssetError& error, const char* missing_code) {
  std::string detail = "'" + path + "' could not be read";
  if (error.code != missing_code) detail += ": " + error.message;
  return detail;
}

// The measured value goes out under a key the caller picks, "bit_depth" or "channels". A warning
// does not stop the load, so an 8-bit colour PNG logs two of these and still becomes a terrain.
void warn_inline(const std::string& code, const std::string& scene_path, const std::string& node_name,
                 const std::string& file, const char* number_key, int64_t number, const char* detail,
                 const char* fix) {
  JsonLine line;
  line.str("code", code)
      .str("path", scene_path)
      .str("node", node_name)
      .str("file", file)
      .integer(number_key, number)
      .str("detail", detail)
      .str("fix", fix);
  log_json_warning(line);
}

// Loads one square image as the single region (0, 0), held in memory. The checks run from path to
// decoding to shape, and the node is not touched until a region has been built from the heights.
// Errors go to diag for the caller to report, while the bit depth and colour findings are logged
// here directly, which is why scene_path and node_name are passed in.
bool load_inline(SceneLoader& loader, Terrain3D& node, const TerrainSpec& spec, const std::string& scene_path,
                 const std::string& node_name, Scene3DDiag& diag) {
  const std::string path = normalized_or_written(spec.heightmap);
  constexpr const char* kKey = "heightmap";
  if (!is_project_relative_path(path)) {
    return fail(diag, "terrain.png.missing", kKey, terrain_unsafe_path_detail(path),
                "check the path (a project-root-relative greyscale PNG)");
  }
  AssetError error;
  std::shared_ptr<HeightmapImage> image = loader.load_heightmap(path, error);
  if (!image && error.code == "heightmap.file.missing") {
    return fail(diag, "terrain.png.missing", kKey, "'" + path + "' could not be read",
                "check the path (a project-root-relative greyscale PNG)");
  }
  // Watched before the null check, so a file that exists but does not decode is watched as well,
  // and saving a corrected image can be noticed.
  loader.watch_path(resolve_project_path(path));
  if (!image) return fail(diag, "terrain.png.invalid", kKey, "'" + path + "': " + error.message, kPngFix);
  const int32_t w = image->width;
  const int32_t h = image->height;
  if (w != h) {
    return fail(diag, "terrain.png.not_square", kKey,
                "'" + path + "' is " + size_text(w, h) + ": an inline heightmap is one square region",
                "resample it square, or cut it into regions: tavric terrain import --heightmap " + path +
                    " --out <dir> and set data_directory");
  }
  // Unsigned, so that sides below 3 fail here too.
  if (static_cast<uint32_t>(w) - kInlineMinSide > static_cast<uint32_t>(kInlineMaxSide - kInlineMinSide)) {
    // Worked through: a side of 2 wraps to 4294967295 and fails, 2049 gives 2046 and passes, 2050
    // gives 2047 and fails. An image that is too small therefore also reports
    // terrain.png.too_large, and the detail text states the range.
    return fail(diag, "terrain.png.too_large", kKey,
                "'" + path + "' is " + size_text(w, h) + " (an inline heightmap is " + std::to_string(kInlineMinSide) +
                    " .. " + std::to_string(kInlineMaxSide) + " per side: one region)",
                "a larger terrain is regions: tavric terrain import --heightmap " + path +
                    " --out <dir> and set data_directory");
  }
  if (image->bit_depth != 16) {
    warn_inline("terrain.png.bit_depth", scene_path, node_name, path, "bit_depth", image->bit_depth,
                "an 8-bit heightmap has 256 height levels: a slope shows steps of height_scale / 255",
                "export the heightmap as a 16-bit greyscale PNG");
  }
  if (!image->is_greyscale()) {
    warn_inline("terrain.png.not_grayscale", scene_path, node_name, path, "channels", image->channels,
                "a colour heightmap: its luminance is used as the height",
                "save the heightmap as greyscale (an alpha channel = holes)");
  }
  // The region size counts the steps between samples, not the samples: a 513 x 513 image gives n =
  // 512, and the bounds below run from 0 to 512.
  const int32_t n = w - 1;
  std::vector<float> heights;
  std::vector<uint8_t> holes;
  image->to_heights(0.0f, spec.height_scale, false, heights, holes);
  TerrainRegionRef region = make_terrain_region({0, 0}, n, std::move(heights), std::move(holes));
  if (!region) return fail(diag, "terrain.png.invalid", kKey, "'" + path + "' gave no usable heights", kPngFix);
  auto reader = std::make_unique<TerrainMemoryReader3D>();
  reader->add(std::move(region));
  node.heightmap = path;
  node.heightmap_bit_depth = image->bit_depth;
  node.heightmap_greyscale = image->is_greyscale();
  const int64_t lo[2] = {0, 0};
  const int64_t hi[2] = {n, n};
  node.set_data(n, nullptr, lo, hi, std::move(reader), {{0, 0}}, true);
  // set_data returns nothing that is checked here; its problems are read back from the node. By
  // this point the node already has its heightmap fields and data, so a false return does not mean
  // an untouched node.
  if (!node.first_error_code().empty()) {
    return fail(diag, node.first_error_code().c_str(), kKey, node.first_error_message(), kPngFix);
  }
  return true;
}

// The far map of terrain.json: heights (and the splat, when named).
bool load_far(SceneLoader& loader, const TerrainDataFile& file, const std::string& dir, const std::string& json,
              std::shared_ptr<TerrainFar3D>& out, Scene3DDiag& diag) {
  const std::string key = json + ": far.heights";
  const std::string fh = dir + "/" + file.far_heights;
  constexpr const char* kFarFix = "re-run tavric terrain import (its --far)";
  if (!is_project_relative_path(fh)) return fail(diag, "terrain.far.missing", key, terrain_unsafe_path_detail(fh), kFarFix);
  AssetError error;
  std::shared_ptr<HeightmapImage> image = loader.load_heightmap(fh, error);
  if (!image) return fail(diag, "terrain.far.missing", key, unreadable(fh, error, "heightmap.file.missing"), kFarFix);
  loader.watch_path(resolve_project_path(fh));
  const int32_t w = image->width;
  const int32_t h = image->height;
  // Unlike an inline heightmap the far map need not be square; each side is checked on its own.
  if (w < kFarMinSide || w > kFarMaxSide || h < kFarMinSide || h > kFarMaxSide) {
    return fail(diag, "terrain.far.size", key,
                "'" + fh + "' is " + size_text(w, h) + " (" + std::to_string(kFarMinSide) + " .. " +
                    std::to_string(kFarMaxSide) + " per side)",
                "re-run tavric terrain import with a coarser --far-step");
  }
  auto far = std::make_shared<TerrainFar3D>();
  far->origin_x = file.far_origin_x;
  far->origin_z = file.far_origin_z;
  far->step = file.far_step;
  far->width = w;
  far->height = h;
  std::vector<uint8_t> holes;
  image->to_heights(file.far_lo, file.far_hi, true, far->heights, holes);
  // Tracks whether a real height has been seen, so the first one seeds both limits instead of
  // being compared with the defaults. NaN samples are skipped because comparing with them would
  // spoil the result: NaN, 5, 2 gives min 2 and max 5. If every sample is NaN the limits keep
  // their defaults.
  bool any = false;
  for (const float v : far->heights) {
    if (std::isnan(v)) continue;
    far->min_height = any ? std::min(far->min_height, v) : v;
    far->max_height = any ? std::max(far->max_height, v) : v;
    any = true;
  }
  if (!file.far_splat.empty()) {
    const std::string skey = json + ": far.splat";
    const std::string fs = dir + "/" + file.far_splat;
    constexpr const char* kSplatFix = "re-run tavric terrain import (its --far-splat)";
    if (!is_project_relative_path(fs)) {
      return fail(diag, "terrain.far.missing", skey, terrain_unsafe_path_detail(fs), kSplatFix);
    }
    std::shared_ptr<DecodedImage> pixels = loader.load_pixels(fs, error);
    if (!pixels) return fail(diag, "terrain.far.missing", skey, unreadable(fs, error, "pixels.file.missing"), kSplatFix);
    loader.watch_path(resolve_project_path(fs));
    far->splat = pixels->pixels;
    // The splat must match the far heights texel for texel. A mismatch fails the whole far map,
    // not just the splat.
    if (pixels->width != w || pixels->height != h) {
      return fail(diag, "terrain.far.size", skey,
                  "'" + fs + "' is " + size_text(pixels->width, pixels->height) + ", the far heights are " +
                      size_text(w, h),
                  "re-run tavric terrain import (the far splat is one texel per far height)");
    }
  }
  // Handed over only after every check has passed, so on failure the caller's pointer is left as
  // it was.
  out = std::move(far);
  return true;
}

// Reads terrain.json, then the optional far map, then lists the regions without reading their
// heights. The region files go to an asset reader that is handed to the node along with the bounds
// and coordinates. A failure in terrain.json or the far map ends the load before the node is
// changed.
bool load_directory(SceneLoader& loader, Terrain3D& node, const TerrainSpec& spec, Scene3DDiag& diag) {
  std::string dir = normalized_or_written(spec.data_directory);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // If stripping slashes leaves dir empty, this becomes "/terrain.json", an absolute path, and the
  // check below refuses it.
  const std::string json = dir + "/terrain.json";
  constexpr const char* kKey = "data_directory";
  const std::string import_fix = "write the terrain's data: tavric terrain import --heightmap <png> --out " + dir +
                                 " (it writes terrain.json + the regions + the far map)";
  if (!is_project_relative_path(json)) return fail(diag, "terrain.data.missing", kKey, terrain_unsafe_path_detail(json), import_fix);
  const std::string resolved_json = resolve_project_path(json);
  std::vector<uint8_t> bytes;
  if (!read_asset_bytes(resolved_json, bytes)) {
    return fail(diag, "terrain.data.missing", kKey, "'" + json + "' could not be read", import_fix);
  }
  // Comes before parsing, so a terrain.json with a syntax error is watched too and can be
  // corrected while the program runs.
  loader.watch_path(resolved_json);
  const nlohmann::json doc = parse_project_json<nlohmann::json>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
  if (doc.is_discarded()) {
    return fail(diag, "terrain.data.missing", kKey, "'" + json + "' is not JSON", "re-run tavric terrain import");
  }
  TerrainDataFile file;
  if (!parse_terrain_json(doc, file, diag)) {
    // The parser knows only the key inside the document, so the file is put in front: a key
    // "far.step" becomes "<dir>/terrain.json: far.step". With no key the file stands alone.
    diag.key = diag.key.empty() ? json : json + ": " + diag.key;
    return false;
  }
  std::shared_ptr<TerrainFar3D> far;
  if (file.has_far && !load_far(loader, file, dir, json, far, diag)) return false;

  const int32_t n = file.region_size;
  // Shared because both the spec and the result callbacks built below are given this table, and
  // the reader outlives this function.
  auto files = std::make_shared<TerrainRegionFiles>();
  std::vector<TerrainRegionCoord3D> coords;
  coords.reserve(file.regions.size());
  int64_t lo[2] = {0, 0};
  int64_t hi[2] = {0, 0};
  for (size_t i = 0; i < file.regions.size(); ++i) {
    const TerrainRegionEntry& r = file.regions[i];
    TerrainRegionFiles::Entry e;
    e.path = dir + "/" + r.heights;
    e.lo = r.lo;
    e.hi = r.hi;
    // A refused path does not fail the load here. The entry is marked, gets no resolved path and
    // no watch, and the region still counts in the coordinates and the bounds.
    e.refused = !is_project_relative_path(e.path);
    if (!e.refused) {
      e.resolved_path = resolve_project_path(e.path);
      // Watched before it is read (or even exists): writing it reloads.
      loader.watch_path(e.resolved_path);
    }
    files->by_key[region_key(r.x, r.z)] = std::move(e);
    coords.push_back({r.x, r.z});
    // Widened to 64 bits before multiplying, so large region coordinates cannot overflow. With n =
    // 256, regions (-1, 0) and (1, 2) give lo = (-256, 0) and hi = (512, 768). The first region
    // seeds the bounds, because starting from zero would wrongly stretch them to the origin.
    const int64_t x0 = int64_t{r.x} * n;
    const int64_t z0 = int64_t{r.z} * n;
    lo[0] = i == 0 ? x0 : std::min(lo[0], x0);
    lo[1] = i == 0 ? z0 : std::min(lo[1], z0);
    hi[0] = i == 0 ? x0 + n : std::max(hi[0], x0 + n);
    hi[1] = i == 0 ? z0 + n : std::max(hi[1], z0 + n);
  }
  // With no regions the bounds come from the far map, from its first sample to its last: origin 0,
  // width 513 and step 8 end at 4096. With neither, both corners stay at zero. This must run
  // before far is moved into set_data.
  if (coords.empty() && far) {
    lo[0] = far->origin_x;
    lo[1] = far->origin_z;
    hi[0] = far->origin_x + int64_t{far->width - 1} * far->step;
    hi[1] = far->origin_z + int64_t{far->height - 1} * far->step;
  }
  // True while the scene's world has yet to start; make_loader_cell_source clears the flag after
  // the nodes are built. It sets both the read priority and the last argument of set_data, which
  // is true for an inline heightmap.
  const bool streamed = loader.world_pending;
  auto reader = std::make_unique<TerrainAssetReader3D>(
      &loader.asset_loader(), loader.asset_loader_token(), make_terrain_region_spec(files, loader.asset_snapshot()),
      make_terrain_region_result(files, n), streamed ? kStreamedRegionPriority : 0);
  node.data_directory = dir;
  node.set_data(n, std::move(far), lo, hi, std::move(reader), std::move(coords), !streamed);
  if (!node.first_error_code().empty()) {
    return fail(diag, node.first_error_code().c_str(), kKey, node.first_error_message(), kReimportCheckFix);
  }
  return true;
}

}  // namespace

// A data directory wins when the spec names both sources. With neither, the inline path runs with
// an empty heightmap. On false, diag holds the finding, and logging it is left to the caller.
bool SceneLoader::load_terrain_data_3d_(Terrain3D& node, const TerrainSpec& spec, const std::string& scene_path,
                                        const std::string& node_name, Scene3DDiag& diag) {
  if (!spec.data_directory.empty()) return load_directory(*this, node, spec, diag);
  return load_inline(*this, node, spec, scene_path, node_name, diag);
}

}  // namespace game
