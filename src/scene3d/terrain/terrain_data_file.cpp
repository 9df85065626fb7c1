/*
 * Checks a parsed terrain.json key by key and copies it into a TerrainDataFile; no PNG is opened
 * here. parse_terrain_json takes the root object, format and region size first, then hands the
 * list to read_regions and an optional far map to read_far. The small readers beneath them only
 * return false or null, and their callers choose the wording, which goes through fail so that the
 * first problem ends the parse. Results are written into `out` along the way, so its contents are
 * complete only when the parse returned true.
 */
#include "scene3d/terrain/terrain_data_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "scene3d/terrain/terrain_heights_3d.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The code for a wrong shape, type or range. A duplicate region and an unaligned far map carry
// codes of their own.
constexpr const char* kInvalid = "terrain.data.invalid";
constexpr const char* kRerun = "re-run tavric terrain import";
constexpr const char* kFarFix = "re-run tavric terrain import (its --far)";
// Together with the power-of-two test in read_far this admits the steps 1, 2, 4 and so on up to
// 65536, which is 2^16.
constexpr int32_t kMaxFarStep = 65536;

// The constant false lets a caller report and leave in one statement, `return fail(...)`.
bool fail(Scene3DDiag& diag, const char* code, std::string key, std::string detail, std::string fix) {
  make_scene3d_diag(diag, code, std::move(key), std::move(detail), std::move(fix));
  return false;
}

// The first key (in byte order) of the object that is not in `allowed`, or
// null when all are.
const std::string* first_foreign_key(const Json& object, std::initializer_list<const char*> allowed) {
  // nlohmann's object keeps its keys in a std::map: iteration is byte order.
  for (auto it = object.begin(); it != object.end(); ++it) {
    // This is a reference to the key stored in the object, not a copy, so the returned pointer
    // stays valid for as long as the object is alive and keeps that key.
    const std::string& key = it.key();
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) return &key;
  }
  return nullptr;
}

// A key that is present with a JSON null still gives a non-null pointer. An explicit "far": null
// therefore reaches read_far and is refused, rather than counting as absent.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Takes the result of member() directly, null included. The type test has to precede get_ref,
// which throws on a value that is not a string.
bool non_empty_string(const Json* v) { return v && v->is_string() && !v->get_ref<const std::string&>().empty(); }

// A JSON integer (written without fraction or exponent) that fits in i64.
bool read_i64(const Json& v, int64_t& out) {
  // The unsigned case must come first, because is_number_integer is also true for unsigned values.
  // Without it 9223372036854775808 would be converted to a negative i64 instead of being refused.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  // A number written as 3.0 is stored as floating point and ends here, even though its value is
  // whole.
  return false;
}

// Any JSON number as a float that is finite after the narrowing: a double
// beyond float's range becomes an infinity and is refused, unless it rounds
// down to the largest float.
bool read_height(const Json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return false;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Half a unit in the last place above the largest float rounds to infinity.
  const double limit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  // The limit itself is refused because a tie rounds to the even neighbour, which here is
  // infinity.
  if (std::fabs(d) >= limit) return false;
  // A double slightly above the largest float is clamped by hand, as converting an out-of-range
  // value is not defined by the language. 3.4028235e38 lies between kMax and the limit, so it
  // becomes the largest float with its sign kept.
  out = std::fabs(d) > kMax ? static_cast<float>(std::copysign(kMax, d)) : static_cast<float>(d);
  return true;
}

// [lo, hi]: two numbers, finite as floats, lo <= hi.
bool read_height_range(const Json* v, float& lo, float& hi) {
  if (!v || !v->is_array() || v->size() != 2) return false;
  float a = 0.0f, b = 0.0f;
  // The order is tested after narrowing, so [1.00000001, 1.0] passes as 1.0 and 1.0. Equal ends
  // are allowed and describe a flat range. `lo` and `hi` are assigned only once everything has
  // passed.
  if (!read_height((*v)[0], a) || !read_height((*v)[1], b) || a > b) return false;
  lo = a;
  hi = b;
  return true;
}

// [x, z]: two integers.
bool read_pair_i64(const Json* v, int64_t& x, int64_t& z) {
  if (!v || !v->is_array() || v->size() != 2) return false;
  int64_t a = 0, b = 0;
  if (!read_i64((*v)[0], a) || !read_i64((*v)[1], b)) return false;
  x = a;
  z = b;
  return true;
}

// Region coordinates must fit in 32 bits because region_key packs two of them into one 64-bit key.
// 2147483648 is refused here instead of wrapping to -2147483648 and naming another region.
bool read_location(const Json* v, int32_t& x, int32_t& z) {
  int64_t a = 0, b = 0;
  if (!read_pair_i64(v, a, b)) return false;
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (a < kMin || a > kMax || b < kMin || b > kMax) return false;
  x = static_cast<int32_t>(a);
  z = static_cast<int32_t>(b);
  return true;
}

// Labels and duplicate checks follow the order of the file, so "regions[3]" is the fourth entry as
// written. Sorting waits until the whole list has been accepted.
bool read_regions(const Json& list, TerrainDataFile& out, Scene3DDiag& diag) {
  std::unordered_set<uint64_t> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const Json& e = list[i];
    const std::string label = "regions[" + std::to_string(i) + "]";
    if (!e.is_object() || first_foreign_key(e, {"location", "heights", "height_range"})) {
      return fail(diag, kInvalid, label,
                  label + " must be {\"location\": [x, z], \"heights\": \"<png>\", \"height_range\": [lo, hi]}",
                  kRerun);
    }
    // The entry is local until it is complete, so a region that fails halfway is not added to
    // `out`.
    TerrainRegionEntry entry;
    const Json* heights = member(e, "heights");
    if (!read_location(member(e, "location"), entry.x, entry.z) || !non_empty_string(heights) ||
        !read_height_range(member(e, "height_range"), entry.lo, entry.hi)) {
      return fail(diag, kInvalid, label,
                  label +
                      " must be {\"location\": [x, z] integers, \"heights\": a 16-bit PNG next to terrain.json, "
                      "\"height_range\": [lo, hi] with lo <= hi}",
                  kRerun);
    }
    // insert reports false in `second` when the key was already there. region_key differs for
    // every pair of 32-bit coordinates, so a repeated key means a repeated coordinate.
    if (!seen.insert(region_key(entry.x, entry.z)).second) {
      return fail(diag, "terrain.data.region_duplicate", label,
                  "region [" + std::to_string(entry.x) + ", " + std::to_string(entry.z) + "] is listed twice",
                  "list every region once (re-run tavric terrain import)");
    }
    // `heights` cannot be null here, since non_empty_string refused that above.
    entry.heights = heights->get<std::string>();
    out.regions.push_back(std::move(entry));
  }
  // Coordinates are unique by now, so no two entries tie and an unstable sort gives one definite
  // order. [1, 0], [0, 1], [0, 0] becomes [0, 0], [1, 0], [0, 1].
  std::sort(out.regions.begin(), out.regions.end(), [](const TerrainRegionEntry& a, const TerrainRegionEntry& b) {
    return a.z != b.z ? a.z < b.z : a.x < b.x;
  });
  return true;
}

bool read_far(const Json& far, TerrainDataFile& out, Scene3DDiag& diag) {
  if (!far.is_object() || first_foreign_key(far, {"heights", "splat", "origin", "step", "height_range"})) {
    return fail(diag, kInvalid, "far",
                "'far' must be {\"heights\", \"splat\"?, \"origin\": [x, z], \"step\", \"height_range\"}", kFarFix);
  }
  const Json* heights = member(far, "heights");
  const Json* step_value = member(far, "step");
  int32_t step = 0;
  // The && chain keeps its order for a reason: step_value is tested before it is dereferenced, and
  // the range check puts `step` at 1 or more before the bit test. That test accepts powers of two:
  // 8 & 7 is 0, while 12 & 11 is 8. Origin and height range go straight into `out`, so they may be
  // set even when a later condition fails.
  const bool ok = non_empty_string(heights) && read_pair_i64(member(far, "origin"), out.far_origin_x,
                                                             out.far_origin_z) &&
                  step_value && json_value_int_in_range(*step_value, 1, kMaxFarStep, &step) &&
                  (step & (step - 1)) == 0 && read_height_range(member(far, "height_range"), out.far_lo, out.far_hi);
  if (!ok) {
    return fail(diag, kInvalid, "far",
                "'far' needs heights (a 16-bit PNG), origin [x, z] (samples), step (samples per texel, a power of "
                "two) and height_range",
                kFarFix);
  }
  // A missing splat leaves far_splat empty, but one that is present and not a non-empty string is
  // an error, not something to ignore.
  if (const Json* splat = member(far, "splat")) {
    if (!non_empty_string(splat)) {
      return fail(diag, kInvalid, "far.splat", "'far.splat' must be an RGBA PNG next to terrain.json",
                  "re-run tavric terrain import (its --far-splat)");
    }
    out.far_splat = splat->get<std::string>();
  }
  out.far_step = step;
  // `step` is at least 1, so the remainder is defined. The test also works for negative origins:
  // with step 32, -96 leaves 0 and passes, while -100 leaves -4 and is refused.
  if (out.far_origin_x % step != 0 || out.far_origin_z % step != 0) {
    return fail(diag, "terrain.data.far_unaligned", "far.origin",
                "the far map's origin [" + std::to_string(out.far_origin_x) + ", " +
                    std::to_string(out.far_origin_z) + "] is not a multiple of its step " + std::to_string(step) +
                    " (the clipmap's coarse levels read its texels)",
                "re-run tavric terrain import (it aligns the far map)");
  }
  out.far_heights = heights->get<std::string>();
  // Set only after every check, so has_far means that all the far fields are valid.
  out.has_far = true;
  return true;
}

}  // namespace

// Expects a fresh `out`: regions are appended to the list, and has_far and far_splat are not reset
// when the file leaves them out.
bool parse_terrain_json(const Json& value, TerrainDataFile& out, Scene3DDiag& diag) {
  if (!value.is_object()) {
    return fail(diag, kInvalid, "", "terrain.json is not a JSON object",
                "write {\"format\": 1, \"region_size\": 256, \"regions\": [...]} (tools/terrain_data.py writes it: "
                "tavric terrain import)");
  }
  // "$schema" and "source" are accepted here but not read by this parser.
  if (const std::string* key =
          first_foreign_key(value, {"$schema", "format", "region_size", "regions", "far", "source"})) {
    return fail(diag, kInvalid, *key, "'" + *key + "' is not a key of terrain.json",
                "keys: format, region_size, regions, far, source (schemas/terrain_data.json)");
  }
  const Json* format = member(value, "format");
  int32_t format_value = 0;
  if (!format || !json_value_int_in_range(*format, 1, 1, &format_value)) {
    return fail(diag, kInvalid, "format", "'format' must be 1", "write \"format\": 1");
  }
  const Json* region_size = member(value, "region_size");
  // These are the limits make_terrain_region enforces, so a size accepted here is not refused
  // there.
  if (!region_size || !json_value_int_in_range(*region_size, kTerrainMinRegionSize, kTerrainMaxRegionSize, &out.region_size)) {
    return fail(diag, kInvalid, "region_size",
                "'region_size' must be an integer in [" + std::to_string(kTerrainMinRegionSize) + ", " +
                    std::to_string(kTerrainMaxRegionSize) + "] (cells per region side)",
                "re-run tavric terrain import (its --region-size, default 256)");
  }
  const Json* regions = member(value, "regions");
  if (!regions || !regions->is_array()) {
    return fail(diag, kInvalid, "regions", "'regions' must be an array of {location, heights, height_range}",
                kRerun);
  }
  if (!read_regions(*regions, out, diag)) return false;
  if (const Json* far = member(value, "far")) {
    if (!read_far(*far, out, diag)) return false;
  }
  // Either part may be missing, but not both. An empty regions array is valid beside a far map, so
  // this test has to wait until both have been read.
  if (out.regions.empty() && !out.has_far) {
    return fail(diag, kInvalid, "regions", "terrain.json has no region and no far map: nothing to draw",
                "re-run tavric terrain import with a heightmap");
  }
  return true;
}

}  // namespace game
