// Prebaked atlases: a good atlas fills pages and the glyph cache; every
// stale, unreadable, malformed or unsafe case leaves its face to run-time
// baking with its message, and the next entry still loads.
#include "text/prebaked_atlas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "font_fixtures.h"
#include "memory_files.h"
#include "testkit/log_capture.h"
#include "text/font_library.h"

namespace {

using game::FontLibrary;
using nlohmann::json;
using texttest::MemoryFiles;

// Writes 16 lower-case digits with leading zeros, so 0xab becomes 00000000000000ab. The loader
// compares the hash as text: the hash_upper_case row below expects the same digits in capitals to
// count as stale.
std::string hex(uint64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%016" PRIx64, v);
  return b;
}

// A library with the faces A 400, A 400 italic (source 32, range 8 for both)
// and the files of a good two-page atlas for A 400 in generated/fonts/a/.
struct Fixture {
  FontLibrary lib;
  // The reader handed out by this member points back to it, so it has to stay alive and in place
  // while a load runs.
  MemoryFiles files;
  // Kept as JSON and not as text, so that a test can change single fields before put_atlas writes
  // it out.
  json atlas;

  Fixture() {
    // Added first, so this is face 0. The tests below look up its glyphs with glyph_key(0, ...),
    // and the atlas carries this face's hash.
    lib.add_face("A", 400, false, texttest::sans(), game::SdfParams{32, 8});
    lib.add_face("A", 400, true, texttest::sans_mono(), game::SdfParams{32, 8});
    // A glyph row starts with the code point and a page number counted within this atlas, followed
    // by the rectangle, the two offsets and the advance. In the first row -1, -20 and 18.5 are
    // read back later as x_offset, y_offset and advance. The schema version, hash, source size and
    // pixel range must all match the face, or the atlas is stale.
    atlas = {{"schema_version", 2},
             {"ttf_fnv1a64", hex(lib.faces[0].ttf_fnv1a64)},
             {"source_size_px", 32},
             {"pixel_range", 8},
             {"pages", json::array({{{"w", 4}, {"h", 2}, {"file", "page0.r8"}}, {{"w", 3}, {"h", 3}, {"file", "page1.r8"}}})},
             {"glyphs", json::array({
                            {65, 0, 0, 0, 2, 2, -1, -20, 18.5},
                            {32, -1, 0, 0, 0, 0, 0, 0, 9.25},
                            {65, 1, 1, 1, 1, 1, 0, 0, 1},  // a second "A": the first one stays
                            {66, 1, 0, 0, 3, 3, 1.5, -21, 19},
                            "not a glyph",
                            {67, 0, 0, 0},
                            // A missing page with one zero side: no area, so page -1, not a refusal.
                            {68, 9, 0, 0, 0, 4, 0, 0, 5},
                            {69, -2, 0, 0, 6, 0, 0, 0, 7},
                        })}};
    // A page file is raw pixels, one byte each, so its length must be width times height: 4 x 2 =
    // 8 bytes here and 3 x 3 = 9 for the next. One byte less makes the pages unreadable.
    files.put("generated/fonts/a/page0.r8", {1, 2, 3, 4, 5, 6, 7, 8});
    files.put("generated/fonts/a/page1.r8", {9, 9, 9, 9, 9, 9, 9, 9, 9});
  }
  // Stores the atlas as it is at this moment. Changes made to the JSON afterwards do not reach the
  // loader, so damage has to come first.
  void put_atlas(const std::string& dir = "a") { files.put_text("generated/fonts/" + dir + "/atlas.json", atlas.dump()); }
  int load(const json& index) { return game::load_prebaked_font_atlases(lib, index.dump(), files.reader()); }
  int load_one(const json& entry) { return load({{"faces", json::array({entry})}}); }
};

// There is no "italic" field, and the entry then means the upright face.
const json kEntry = {{"family", "A"}, {"weight", 400}, {"dir", "a"}};

TEST(PrebakedAtlas, AGoodAtlasFillsPagesAndGlyphs) {
  testkit::LogCapture log;
  Fixture fx;
  fx.put_atlas();
  // A glyph already in the cache keeps its record.
  const game::GlyphRecord& cached = fx.lib.bake_glyph(0, 'B');
  // The number is copied, not read through the reference later. Had the load overwritten the
  // record, the reference would show the new value too and the comparison could not fail.
  const float cached_advance = cached.advance;
  // Baking 'B' may already have created a page, so the prebaked pages are found relative to this
  // count and not from index 0.
  const size_t pages_before = fx.lib.pages.size();
  EXPECT_EQ(fx.load_one(kEntry), 1);
  EXPECT_TRUE(log.contains("[font] prebaked atlas loaded: 'A' weight 400 — 5 glyphs, 2 page(s)"));
  for (const auto& r : log.records()) {
    if (r.message.find("prebaked atlas loaded") != std::string::npos) {
      EXPECT_EQ(r.priority, game::platform::LogPriority::Info);
    }
  }
  ASSERT_EQ(fx.lib.pages.size(), pages_before + 2);
  const game::AtlasPage& p0 = fx.lib.pages[pages_before];
  const game::AtlasPage& p1 = fx.lib.pages[pages_before + 1];
  EXPECT_EQ(p0.width, 4);
  EXPECT_EQ(p0.height, 2);
  EXPECT_EQ(p0.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(p1.pixels, std::vector<uint8_t>(9, 9));
  // The run-time packer never adds to a prebaked page.
  EXPECT_EQ(p0.cursor_y, 2);
  EXPECT_EQ(p1.cursor_y, 3);
  EXPECT_EQ(p0.row_height, 0);

  const game::GlyphRecord& a = fx.lib.glyph_cache.at(game::glyph_key(0, 'A'));
  // Page numbers in the file are local to the atlas. Page 0 there becomes pages_before in the
  // library's list, so the loader has to add the offset.
  EXPECT_EQ(a.page, static_cast<int>(pages_before));
  EXPECT_EQ(a.x1, 2.0f);
  EXPECT_EQ(a.y1, 2.0f);
  EXPECT_EQ(a.width, 2.0f);
  EXPECT_EQ(a.x_offset, -1.0f);
  EXPECT_EQ(a.y_offset, -20.0f);
  EXPECT_EQ(a.advance, 18.5f);
  EXPECT_FALSE(a.missing);
  const game::GlyphRecord& space = fx.lib.glyph_cache.at(game::glyph_key(0, ' '));
  EXPECT_EQ(space.page, -1);
  EXPECT_EQ(space.advance, 9.25f);
  EXPECT_EQ(fx.lib.glyph_cache.at(game::glyph_key(0, 'B')).advance, cached_advance);
  // 'D' (68) names page 9 with zero width and 'E' (69) names page -2 with zero height. Neither
  // page exists, but a glyph without area draws nothing, so it is kept with page -1 and still
  // supplies its size and advance.
  for (const uint32_t cp : {uint32_t{'D'}, uint32_t{'E'}}) {
    const game::GlyphRecord& no_area = fx.lib.glyph_cache.at(game::glyph_key(0, cp));
    EXPECT_EQ(no_area.page, -1);
    EXPECT_FALSE(no_area.missing);
  }
  EXPECT_EQ(fx.lib.glyph_cache.at(game::glyph_key(0, 'D')).height, 4.0f);
  EXPECT_EQ(fx.lib.glyph_cache.at(game::glyph_key(0, 'E')).advance, 7.0f);
  EXPECT_EQ(fx.lib.glyph_cache.count(game::glyph_key(0, 'C')), 0u);  // three elements only: ignored
  // The lookup draws from the prebaked page, and nothing is baked for it.
  const game::GlyphLookup l = fx.lib.glyph(0, 'A');
  // Addresses are compared, not values: the lookup has to return the very record the load put into
  // the cache.
  EXPECT_EQ(l.glyph, &a);
  EXPECT_EQ(l.page_width, 4);
  EXPECT_EQ(l.source_size_px, 32.0f);
}

TEST(PrebakedAtlas, PagesGoThroughTheCallbacksWhole) {
  struct Rec {
    std::vector<std::vector<int>> uploads;
    // Any handle but 0 will do. Returning 0 means the page was refused, as the
    // page_creation_refused row below shows.
    static uint64_t create(void*, int, int) { return 7; }
    static void upload(void* u, uint64_t h, int x, int y, int w, int hh, const uint8_t*) {
      static_cast<Rec*>(u)->uploads.push_back({static_cast<int>(h), x, y, w, hh});
    }
  } rec;
  Fixture fx;
  // The callbacks must be in place before the load, because the pages are created and uploaded
  // during it.
  fx.lib.page_user = &rec;
  fx.lib.create_page_fn = Rec::create;
  fx.lib.upload_region_fn = Rec::upload;
  fx.put_atlas();
  EXPECT_EQ(fx.load_one(kEntry), 1);
  // Each page arrives in one upload that starts at 0,0 and covers its full size. Both carry handle
  // 7 because create returns the same number each time.
  EXPECT_EQ(rec.uploads, (std::vector<std::vector<int>>{{7, 0, 0, 4, 2}, {7, 0, 0, 3, 3}}));
}

// Each case damages the good fixture; the face falls back with its message
// and no glyph of the atlas enters the cache.
TEST(PrebakedAtlas, EveryRefusalHasItsMessage) {
  const std::string stale =
      "[font] prebaked atlas for 'A' 400 is stale (schema/hash/params mismatch) — re-run font_baker; falling back "
      "to dynamic bake";
  const std::string unreadable = "[font] prebaked pages unreadable for 'A' — falling back to dynamic bake";
  const std::string missing_page =
      "[font] prebaked atlas for 'A' 400 references a missing page — skipping face, falling back to dynamic bake "
      "(re-run font_baker)";
  // Just the start of the message. What follows the bracket depends on the field at fault, so the
  // rows leave it open.
  const std::string types = "[font] prebaked index/atlas entry has malformed field types (";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and work only on
    // the fixture and the entry passed in.
    void (*damage)(Fixture&, json& entry);
    std::string message;
  };
  // The numeric rows guard the conversion to int. 4294967696 is 2^32 + 400: cut to 32 bits it
  // would be 400 and match the face, so the range has to be checked before narrowing. A huge page
  // number in a glyph row counts as a missing page, a huge page width as unreadable pages, and a
  // huge weight in the entry as a malformed type.
  const std::vector<Case> cases = {
      {"schema_absent", [](Fixture& f, json&) { f.atlas.erase("schema_version"); }, stale},
      {"schema_1", [](Fixture& f, json&) { f.atlas["schema_version"] = 1; }, stale},
      {"hash", [](Fixture& f, json&) { f.atlas["ttf_fnv1a64"] = "0000000000000000"; }, stale},
      {"hash_upper_case",
       [](Fixture& f, json&) {
         // The change has an effect only if the hash contains a letter from a to f, which matters
         // when the fixture's font is replaced. The cast to unsigned char is needed because
         // toupper is undefined for negative values.
         std::string h = f.atlas["ttf_fnv1a64"];
         for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         f.atlas["ttf_fnv1a64"] = h;
       },
       stale},
      {"source_size", [](Fixture& f, json&) { f.atlas["source_size_px"] = 48; }, stale},
      {"pixel_range_absent", [](Fixture& f, json&) { f.atlas.erase("pixel_range"); }, stale},
      {"page_one_byte_short", [](Fixture& f, json&) { f.files.files["generated/fonts/a/page1.r8"].pop_back(); }, unreadable},
      {"page_file_missing", [](Fixture& f, json&) { f.files.files.erase("generated/fonts/a/page0.r8"); }, unreadable},
      {"page_width_zero", [](Fixture& f, json&) { f.atlas["pages"][0]["w"] = 0; }, unreadable},
      {"page_file_outside", [](Fixture& f, json&) { f.atlas["pages"][1]["file"] = "../b/page1.r8"; }, unreadable},
      {"page_file_absolute", [](Fixture& f, json&) { f.atlas["pages"][1]["file"] = "/etc/passwd"; }, unreadable},
      {"page_creation_refused",
       [](Fixture& f, json&) { f.lib.create_page_fn = [](void*, int, int) -> uint64_t { return 0; }; }, unreadable},
      {"visible_glyph_on_page_5", [](Fixture& f, json&) { f.atlas["glyphs"][3][1] = 5; }, missing_page},
      {"page_number_far_out_of_range", [](Fixture& f, json&) { f.atlas["glyphs"][3][1] = 1e30; }, missing_page},
      {"page_width_far_too_large", [](Fixture& f, json&) { f.atlas["pages"][0]["w"] = 1e12; }, unreadable},
      {"page_not_an_object", [](Fixture& f, json&) { f.atlas["pages"][0] = 3; }, types},
      {"italic_a_number", [](Fixture&, json& e) { e["italic"] = 0; }, types},
      {"weight_a_string", [](Fixture&, json& e) { e["weight"] = "400"; }, types},
      {"weight_beyond_an_int", [](Fixture&, json& e) { e["weight"] = 1e30; }, types},
      {"weight_2_to_the_32_plus_400", [](Fixture&, json& e) { e["weight"] = 4294967696u; }, types},
      {"glyph_value_a_string", [](Fixture& f, json&) { f.atlas["glyphs"][0][4] = "2"; }, types},
      {"pages_an_object", [](Fixture& f, json&) { f.atlas["pages"] = json::object(); }, types},
      {"schema_a_string", [](Fixture& f, json&) { f.atlas["schema_version"] = "2"; }, types},
      {"atlas_an_array", [](Fixture& f, json&) { f.atlas = json::array(); }, "[font] generated/fonts/a/atlas.json: malformed atlas.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::LogCapture log;
    Fixture fx;
    json entry = kEntry;
    // The damage comes between building the fixture and put_atlas, so the changed JSON is what
    // gets stored. Rows that alter page files or callbacks act on the fixture directly, and entry
    // is a copy, so kEntry stays intact for the next row.
    c.damage(fx, entry);
    fx.put_atlas();
    EXPECT_EQ(fx.load_one(entry), 0);
    EXPECT_EQ(log.count(c.message), 1) << testing::PrintToString(log.messages());
    // Checks that a refusal is all or nothing. In visible_glyph_on_page_5 the bad row is the
    // fourth, after good rows for 'A' and the space, and those must not stay in the cache either.
    EXPECT_EQ(fx.lib.glyph_cache.size(), 0u);
    EXPECT_FALSE(log.contains("prebaked atlas loaded"));
    // The text filter leaves out records on other subjects. Those about the prebaked atlas must be
    // warnings, since the face can still be baked at run time.
    for (const auto& r : log.records()) {
      if (r.message.find("prebaked") != std::string::npos || r.message.find("atlas.json") != std::string::npos) {
        EXPECT_EQ(r.priority, game::platform::LogPriority::Warning) << r.message;
      }
    }
  }
}

TEST(PrebakedAtlas, MalformedAtlasText) {
  // the second is well formed but nests deeper than any project file may
  for (const std::string& text : {std::string("{\"schema_version\": 2,"),
                                 "{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}"}) {
    testkit::LogCapture log;
    Fixture fx;
    // Written straight into the file map, because put_atlas could only store text that a JSON
    // value produces.
    fx.files.put_text("generated/fonts/a/atlas.json", text);
    EXPECT_EQ(fx.load_one(kEntry), 0);
    EXPECT_EQ(log.count("[font] generated/fonts/a/atlas.json: malformed atlas.json"), 1);
  }
}

TEST(PrebakedAtlas, EntriesSkippedWithoutAWord) {
  struct Case {
    const char* name;
    json entry;
    bool atlas_asked;
  };
  // The last column tells how far an entry gets. A directory that is absolute or climbs out with
  // ".." is dropped before the reader is called, as is an entry with no matching face: weight 700
  // is not replaced by the 400 that exists. Only the "elsewhere" row reaches the reader, which has
  // no such file.
  const std::vector<Case> cases = {
      {"no_family", {{"weight", 400}, {"dir", "a"}}, false},
      {"no_dir", {{"family", "A"}, {"weight", 400}}, false},
      {"unknown_family", {{"family", "Z"}, {"dir", "a"}}, false},
      {"no_such_weight", {{"family", "A"}, {"weight", 700}, {"dir", "a"}}, false},
      {"dir_outside", {{"family", "A"}, {"dir", "../a"}}, false},
      {"dir_absolute", {{"family", "A"}, {"dir", "/tmp/a"}}, false},
      {"atlas_unreadable", {{"family", "A"}, {"dir", "elsewhere"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::LogCapture log;
    Fixture fx;
    fx.put_atlas();
    // Drops whatever was logged while the fixture was built, so the check for silence covers the
    // load alone.
    log.clear();
    // The 5 and the "x" are not objects. They must be passed over without a message, just like the
    // entry under test.
    EXPECT_EQ(fx.load({{"faces", json::array({c.entry, 5, "x"})}}), 0);
    EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
    EXPECT_EQ(fx.files.asked.size(), c.atlas_asked ? 1u : 0u);
  }
}

TEST(PrebakedAtlas, IndexProblems) {
  testkit::LogCapture log;
  Fixture fx;
  fx.put_atlas();
  // The faces entry in this text would load by itself. A result of 0 shows that the nesting depth
  // rejects the whole index before any entry is used.
  const std::string deep = R"({"faces": [{"family": "A", "dir": "a"}], "x": )" + std::string(300, '[') +
                           std::string(300, ']') + "}";
  // "[]" and "3" are valid JSON but not objects, and they get the same warning as broken text. The
  // raw text goes directly to the loader because Fixture::load accepts a JSON value only. Four
  // texts give the count of 4 below.
  for (const std::string& text : {std::string("{nope"), std::string("[]"), std::string("3"), deep}) {
    EXPECT_EQ(game::load_prebaked_font_atlases(fx.lib, text, fx.files.reader()), 0) << text.substr(0, 40);
  }
  EXPECT_EQ(log.count("[font] font_index.json: malformed JSON — skipping prebaked atlases"), 4);
  log.clear();
  // An index without a "faces" array has nothing to load, which is not an error: the result is 0
  // and nothing is logged.
  for (const char* text : {"{}", R"({"faces": {}})", R"({"faces": "a"})"}) {
    EXPECT_EQ(game::load_prebaked_font_atlases(fx.lib, text, fx.files.reader()), 0) << text;
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST(PrebakedAtlas, AFailedEntryDoesNotStopTheNext) {
  testkit::LogCapture log;
  Fixture fx;
  fx.put_atlas();
  json italic = fx.atlas;  // hashed for the upright face: stale for the italic one
  fx.files.put_text("generated/fonts/ai/atlas.json", italic.dump());
  // The good entry stands last, so it loads only if the loop survives both a stale atlas and a
  // wrongly typed field. The first entry gives no weight and is still matched to the 400 italic
  // face, as the stale message confirms.
  const json index = {{"faces", json::array({{{"family", "A"}, {"italic", true}, {"dir", "ai"}},
                                             {{"family", "A"}, {"weight", "x"}, {"dir", "a"}}, kEntry})}};
  EXPECT_EQ(fx.load(index), 1);
  EXPECT_EQ(log.count("[font] prebaked atlas for 'A' 400 italic is stale (schema/hash/params mismatch)"), 1);
  EXPECT_EQ(log.count("malformed field types"), 1);
  EXPECT_EQ(log.count("prebaked atlas loaded: 'A' weight 400 —"), 1);
}

}  // namespace
