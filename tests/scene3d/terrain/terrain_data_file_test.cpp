// terrain.json: every refusal is one diagnostic, the first problem met.
#include "scene3d/terrain/terrain_data_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// Packs all four fields into one JSON object, so a single comparison covers the whole diagnostic
// and a failure prints all of it. Key order does not matter, because nlohmann objects are stored
// sorted.
Json diag_json(const Scene3DDiag& d) { return {{"code", d.code}, {"key", d.key}, {"detail", d.detail}, {"fix", d.fix}}; }

// A file of region size 256 with the given regions text and extra members.
std::string file_with(const std::string& regions, const std::string& extra = "") {
  // The closing brace is appended last, so extra must bring its own leading comma, as in `,
  // "zeta": 1`. Without it Json::parse throws before the reader under test is reached.
  return R"({"format": 1, "region_size": 256, "regions": )" + regions + extra + "}";
}

// Both arguments are pasted in as raw JSON text, which lets a case pass a wrong type, a wrong
// length or an out-of-range number. The defaults make an entry that the reader accepts.
std::string one_region(const std::string& location = "[0, 0]", const std::string& range = "[0, 100]") {
  return R"([{"location": )" + location + R"(, "heights": "r.png", "height_range": )" + range + "}]";
}

// Yields a "far" member that starts with a comma, ready to be the extra argument of file_with. The
// text in more lands inside the far object, after height_range, so it also needs a leading comma.
// The height range is fixed at [0, 10], which FarMapFieldsAreKept relies on.
std::string far_with(const std::string& origin, const std::string& step, const std::string& more = "") {
  return R"(, "far": {"heights": "far.png", "origin": )" + origin + R"(, "step": )" + step +
         R"(, "height_range": [0, 10])" + more + "}";
}

constexpr const char* kRerun = "re-run tavric terrain import";
// Expected when an entry is no object or has a key too many. The text starts with a space because
// the cases put the entry's key, such as regions[0], in front of it.
const std::string kShort =
    R"( must be {"location": [x, z], "heights": "<png>", "height_range": [lo, hi]})";
// Expected when the entry's keys are acceptable but a value is wrong or a required member is
// missing.
const std::string kLong =
    R"( must be {"location": [x, z] integers, "heights": a 16-bit PNG next to terrain.json, "height_range": [lo, hi] with lo <= hi})";
// One shared detail for a missing far member and for a bad origin or step; a far object with an
// unknown key gets a different text.
const std::string kFarNeeds =
    "'far' needs heights (a 16-bit PNG), origin [x, z] (samples), step (samples per texel, a power of two) and "
    "height_range";
const std::string kRegionSize = "'region_size' must be an integer in [2, 2048] (cells per region side)";

// Fills in the code that most refusals share. The duplicate region and the unaligned far map have
// codes of their own, so those rows spell out all four fields.
Json invalid(const std::string& key, const std::string& detail, const std::string& fix) {
  return {{"code", "terrain.data.invalid"}, {"key", key}, {"detail", detail}, {"fix", fix}};
}

// Runs each text through the reader and compares the full diagnostic, wording included, so
// changing a message in the reader means changing it here too.
TEST(TerrainDataFile, RefusalsAndTheirDiagnostics) {
  struct Case {
    const char* name;
    std::string text;
    // A nullptr in the table becomes JSON null, which the loop reads as "must be accepted".
    Json diag;  // null: accepted
  };
  const std::string rs_fix = "re-run tavric terrain import (its --region-size, default 256)";
  const std::string far_fix = "re-run tavric terrain import (its --far)";
  // Limits are tested from both sides: region_size 2 and 2048 pass, 1 and 2049 fail. Numbers
  // written as 1.0 or 256.0 parse as floats and are refused where an integer is required. Far step
  // 48 is no power of two, and 131072 is one but is still refused. Origin -512 is -2 · 256 and so
  // aligned, while -500 is not. The entry with both a fractional location and an extra key expects
  // the short text, so keys are checked before values.
  const Case cases[] = {
      {"not an object", "[1, 2]",
       invalid("", "terrain.json is not a JSON object",
               R"(write {"format": 1, "region_size": 256, "regions": [...]} (tools/terrain_data.py writes it: tavric terrain import))")},
      {"no region, no far", file_with("[]"),
       invalid("regions", "terrain.json has no region and no far map: nothing to draw",
               "re-run tavric terrain import with a heightmap")},
      {"no region but a far map", file_with("[]", far_with("[0, 0]", "4")), nullptr},
      {"format written as 1.0", R"({"format": 1.0, "region_size": 256, "regions": []})",
       invalid("format", "'format' must be 1", R"(write "format": 1)")},
      {"format 2", R"({"format": 2, "region_size": 256, "regions": []})",
       invalid("format", "'format' must be 1", R"(write "format": 1)")},
      {"format missing", R"({"region_size": 256, "regions": []})",
       invalid("format", "'format' must be 1", R"(write "format": 1)")},
      {"region_size 1", R"({"format": 1, "region_size": 1, "regions": []})", invalid("region_size", kRegionSize, rs_fix)},
      {"region_size 2049", R"({"format": 1, "region_size": 2049, "regions": []})",
       invalid("region_size", kRegionSize, rs_fix)},
      {"region_size 256.0", R"({"format": 1, "region_size": 256.0, "regions": []})",
       invalid("region_size", kRegionSize, rs_fix)},
      {"region_size 2", R"({"format": 1, "region_size": 2, )" + std::string(R"("regions": )") + one_region() + "}",
       nullptr},
      {"region_size 2048",
       R"({"format": 1, "region_size": 2048, )" + std::string(R"("regions": )") + one_region() + "}", nullptr},
      {"extra keys: the byte-wise first is named", file_with(one_region(), R"(, "zeta": 1, "alpha": 2)"),
       invalid("alpha", "'alpha' is not a key of terrain.json",
               "keys: format, region_size, regions, far, source (schemas/terrain_data.json)")},
      {"Format is no key", file_with(one_region(), R"(, "Format": 1)"),
       invalid("Format", "'Format' is not a key of terrain.json",
               "keys: format, region_size, regions, far, source (schemas/terrain_data.json)")},
      {"$schema and source are never inspected",
       file_with(one_region(), R"(, "$schema": 5, "source": {"anything": [null]})"), nullptr},
      {"regions not an array", file_with(R"({"location": [0, 0]})"),
       invalid("regions", "'regions' must be an array of {location, heights, height_range}", kRerun)},
      {"location beyond i32", file_with(one_region("[2147483648, 0]")), invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"location at the i32 extremes", file_with(one_region("[-2147483648, 2147483647]")), nullptr},
      {"location with a fraction", file_with(one_region("[0.5, 0]")), invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"location of three", file_with(one_region("[0, 0, 0]")), invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"empty heights name", file_with(R"([{"location": [0, 0], "heights": "", "height_range": [0, 1]}])"),
       invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"missing height_range", file_with(R"([{"location": [0, 0], "heights": "r.png"}])"),
       invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"height range [5, 5]", file_with(one_region("[0, 0]", "[5, 5]")), nullptr},
      {"height range [6, 5]", file_with(one_region("[0, 0]", "[6, 5]")), invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"height range beyond float", file_with(one_region("[0, 0]", "[0, 1e39]")),
       invalid("regions[0]", "regions[0]" + kLong, kRerun)},
      {"an extra region key gives the short detail",
       file_with(R"([{"location": [0.5, 0], "heights": "r.png", "height_range": [0, 1], "lod": 1}])"),
       invalid("regions[0]", "regions[0]" + kShort, kRerun)},
      {"a region that is no object", file_with(R"([{"location": [0, 0], "heights": "a.png", "height_range": [0, 1]}, 7])"),
       invalid("regions[1]", "regions[1]" + kShort, kRerun)},
      {"a duplicate on the second entry",
       file_with(R"([{"location": [0, 0], "heights": "a.png", "height_range": [0, 1]},
                     {"location": [0, 0], "heights": "b.png", "height_range": [0, 1]}])"),
       {{"code", "terrain.data.region_duplicate"},
        {"key", "regions[1]"},
        {"detail", "region [0, 0] is listed twice"},
        {"fix", "list every region once (re-run tavric terrain import)"}}},
      {"far origin aligned below zero", file_with(one_region(), far_with("[-512, 256]", "256")), nullptr},
      {"far origin not aligned", file_with(one_region(), far_with("[-500, 256]", "256")),
       {{"code", "terrain.data.far_unaligned"},
        {"key", "far.origin"},
        {"detail",
         "the far map's origin [-500, 256] is not a multiple of its step 256 (the clipmap's coarse levels read its "
         "texels)"},
        {"fix", "re-run tavric terrain import (it aligns the far map)"}}},
      {"far step 48", file_with(one_region(), far_with("[0, 0]", "48")), invalid("far", kFarNeeds, far_fix)},
      {"far step 131072", file_with(one_region(), far_with("[0, 0]", "131072")), invalid("far", kFarNeeds, far_fix)},
      {"far step 0", file_with(one_region(), far_with("[0, 0]", "0")), invalid("far", kFarNeeds, far_fix)},
      {"far step 1", file_with(one_region(), far_with("[0, 0]", "1")), nullptr},
      {"far origin of floats", file_with(one_region(), far_with("[0.0, 0]", "1")), invalid("far", kFarNeeds, far_fix)},
      {"far without heights", file_with(one_region(), R"(, "far": {"origin": [0, 0], "step": 1, "height_range": [0, 1]})"),
       invalid("far", kFarNeeds, far_fix)},
      {"an empty far splat", file_with(one_region(), far_with("[0, 0]", "2", R"(, "splat": "")")),
       invalid("far.splat", "'far.splat' must be an RGBA PNG next to terrain.json",
               "re-run tavric terrain import (its --far-splat)")},
      {"an extra far key", file_with(one_region(), far_with("[0, 0]", "2", R"(, "width": 4)")),
       invalid("far", R"('far' must be {"heights", "splat"?, "origin": [x, z], "step", "height_range"})", far_fix)},
      {"far that is no object", file_with(one_region(), R"(, "far": "far.png")"),
       invalid("far", R"('far' must be {"heights", "splat"?, "origin": [x, z], "step", "height_range"})", far_fix)},
  };
  for (const Case& c : cases) {
    // Both outputs are fresh for each case, so nothing left by an earlier row can make a later one
    // pass.
    TerrainDataFile out;
    Scene3DDiag diag;
    const bool ok = parse_terrain_json(Json::parse(c.text), out, diag);
    // The return value must agree with the table in both directions: true for a null diag, false
    // for any other.
    EXPECT_EQ(ok, c.diag.is_null()) << c.name;
    // The diagnostic is compared for refusals alone; what it holds after a successful read is not
    // fixed by this test.
    if (!c.diag.is_null()) {
      EXPECT_EQ(diag_json(diag), c.diag) << c.name;
    }
  }
}

// The entries are written as (1, 0), (0, 1), (0, 0), which is neither the expected order nor its
// reverse, so a reader that kept file order would fail.
TEST(TerrainDataFile, RegionsComeOutByZThenX) {
  TerrainDataFile out;
  Scene3DDiag diag;
  ASSERT_TRUE(parse_terrain_json(Json::parse(file_with(R"([
      {"location": [1, 0], "heights": "r_1_0.png", "height_range": [0, 1]},
      {"location": [0, 1], "heights": "r_0_1.png", "height_range": [-2.5, 7]},
      {"location": [0, 0], "heights": "r_0_0.png", "height_range": [3, 4]}])")),
                                 out, diag));
  EXPECT_EQ(out.region_size, 256);
  // Stops the test on a wrong count, because the loop below indexes three entries.
  ASSERT_EQ(out.regions.size(), 3u);
  // Pairs are {x, z}. With z compared first, (1, 0) comes before (0, 1); comparing x first would
  // swap the two.
  const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {0, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.regions[i].x, order[i].first) << i;
    EXPECT_EQ(out.regions[i].z, order[i].second) << i;
  }
  // Index 2 is region (0, 1), the second entry in the text. Its file name and height range must
  // have moved along with its coordinates.
  EXPECT_EQ(out.regions[2].heights, "r_0_1.png");
  EXPECT_FLOAT_EQ(out.regions[2].lo, -2.5f);
  EXPECT_FLOAT_EQ(out.regions[2].hi, 7.0f);
  // has_far stays false when the text has no "far" member, so callers can test it before using the
  // far fields.
  EXPECT_FALSE(out.has_far);
}

TEST(TerrainDataFile, FarMapFieldsAreKept) {
  TerrainDataFile out;
  Scene3DDiag diag;
  // -8589934592 is -33554432 · 256, so the origin passes the alignment check although it lies far
  // below the 32-bit range. The empty region list is allowed because a far map is present.
  ASSERT_TRUE(parse_terrain_json(
      Json::parse(file_with("[]", far_with("[-8589934592, 256]", "256", R"(, "splat": "far_splat.png")"))), out, diag));
  EXPECT_TRUE(out.has_far);
  EXPECT_EQ(out.far_heights, "far.png");
  EXPECT_EQ(out.far_splat, "far_splat.png");
  EXPECT_EQ(out.far_origin_x, -8589934592);  // beyond i32: origins are 64-bit
  EXPECT_EQ(out.far_origin_z, 256);
  EXPECT_EQ(out.far_step, 256);
  // 10 is the upper end of the range that far_with writes into each far object.
  EXPECT_FLOAT_EQ(out.far_hi, 10.0f);
}

// On a refusal the output is not rolled back: fields read before the problem stay filled in.
// Callers must therefore go by the return value and not by whether out looks filled.
TEST(TerrainDataFile, AFailedReadKeepsWhatCameBefore) {
  TerrainDataFile out;
  Scene3DDiag diag;
  EXPECT_FALSE(parse_terrain_json(Json::parse(file_with(R"([
      {"location": [4, 2], "heights": "a.png", "height_range": [0, 1]},
      {"location": [4, 2], "heights": "b.png", "height_range": [0, 1]}])")),
                                  out, diag));
  EXPECT_EQ(out.region_size, 256);
  // The second entry repeats [4, 2] and is refused before it is stored, so the first one is kept
  // and not overwritten.
  ASSERT_EQ(out.regions.size(), 1u);
  EXPECT_EQ(out.regions[0].heights, "a.png");
  // The detail names the region by its coordinates, while the diagnostic's key names the entry by
  // its index.
  EXPECT_EQ(diag.detail, "region [4, 2] is listed twice");
}

}  // namespace
}  // namespace game
