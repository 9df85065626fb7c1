// Grid track lists and item spans, compared through the record's dump.
#include "ui/css/properties/css_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "css_test_util.h"

namespace game {
namespace {

using css_test::declared;
using css_test::pct;
using css_test::px;
using nlohmann::json;

// Builds the dump of a flexible track. min_auto false stands for the minmax(0, Nfr) form, while a
// bare Nfr keeps it true, so the two spellings must compare unequal.
json fr(float f, bool min_auto = true) {
  return {{"kind", 2}, {"length", px(0)}, {"fr", f}, {"min_auto", min_auto}};
}
// The fr and min_auto values matter here even though the track is a plain length: the dump is
// compared whole, so a length track has to carry the untouched 1.0 and true.
json len(json l) { return {{"kind", 0}, {"length", l}, {"fr", 1.0}, {"min_auto", true}}; }
const json kAuto = {{"kind", 1}, {"length", px(0)}, {"fr", 1.0}, {"min_auto", true}};

// Goes through a full declaration rather than the parser alone, so the property dispatch and the
// dump are checked along with the list itself.
json columns(const std::string& value) { return declared("grid-template-columns: " + value)["grid_template_columns"]; }

TEST(CssGridTracks, AcceptedLists) {
  struct Case {
    const char* value;
    json want;
  };
  // Repeats are written out flat in place: "100px repeat(2, 1fr 50%) 2fr" gives 1 + 2 * 2 + 1 = 6
  // tracks. Keywords and units ignore case, a repeat count may carry a plus sign, and a bare 0
  // reads as 0px.
  const Case cases[] = {
      {"repeat(3, minmax(0, 1fr))", json::array({fr(1, false), fr(1, false), fr(1, false)})},
      {"40px auto", json::array({len(px(40)), kAuto})},
      {"1fr 2fr", json::array({fr(1), fr(2)})},
      {"100px repeat(2, 1fr 50%) 2fr", json::array({len(px(100)), fr(1), len(pct(50)), fr(1), len(pct(50)), fr(2)})},
      {"minmax(0px, 2fr) 0fr 1.5FR", json::array({fr(2, false), fr(0), fr(1.5f)})},
      {"REPEAT(+2, AUTO) 2em", json::array({kAuto, kAuto, len({{"unit", "Em"}, {"value", 2.0}})})},
      {"none", json::array()},
      {"  0  ", json::array({len(px(0))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(columns(c.value), c.want);
  }
  // The limit of 256 applies to the tracks after expansion. repeat(128, 1fr 2fr) lands exactly on
  // it, and its last index, 255, is odd, so it holds the second track of the pair, 2fr.
  auto full = parse_grid_track_list("repeat(256, 10px)", false);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->size(), 256u);
  auto split = parse_grid_track_list("repeat(128, 1fr 2fr)", false);
  ASSERT_TRUE(split);
  EXPECT_EQ((*split)[255].fr, 2.0f);
  std::string many;
  for (int i = 0; i < 256; ++i) many += "1px ";
  EXPECT_EQ(parse_grid_track_list(many, false)->size(), 256u);
  // The same limit holds without any repeat: 256 written tracks pass and one more refuses the
  // whole list instead of cutting it short.
  EXPECT_FALSE(parse_grid_track_list(many + "1px", false));
}

TEST(CssGridTracks, RefusedListsKeepThePreviousValue) {
  // One bad track refuses the whole list. "10px repeat(256, 10px)" fails on the sum, 1 + 256 =
  // 257, although the repeat alone would pass. A minmax needs a zero length first and an fr
  // second, and repeats do not nest.
  const char* cases[] = {
      "10px repeat(256, 10px)", "repeat(257, 10px)", "repeat(0, 1fr)", "repeat(2, repeat(2, 1fr))",
      "repeat(2)", "repeat(2, 1fr, 2fr)", "repeat(", "repeat(2, )", "repeat(x, 1fr)", "repeat(2, 1fr",
      "minmax(0, 100px)", "minmax(10px, 1fr)", "minmax(0%, 1fr)", "minmax(0, auto)", "minmax(0)", "minmax(",
      "-1fr", "-10px", "calc(100% - 10px)", "min-content", "max-content", "fit-content(10px)", "1xfr",
      "fr", "auto-fill", "[a] 10px", "10px)", "((((((((( 1px )))))))))", "",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(parse_grid_track_list(c, true));
    // The 5px list is declared first, so a refused second declaration must leave exactly that one
    // track. An empty list here would mean the refusal had cleared the property.
    EXPECT_EQ(declared(std::string("grid-template-columns: 5px; grid-template-columns: ") + c)["grid_template_columns"],
              json::array({len(px(5))}));
  }
  // Eight levels pass the depth check (and then fail as a track); nine never reach the tracks.
  EXPECT_FALSE(parse_grid_track_list("repeat(2, minmax(0, ((((((1fr)))))) ))", true));
  // "none" is no value for the auto tracks, so the property stays unset and dumps as null. For the
  // template properties it is a real value, the empty list, as the rows check below shows.
  EXPECT_EQ(declared("grid-auto-rows: none")["grid_auto_rows"], nullptr);
  EXPECT_EQ(declared("grid-auto-columns: 1fr")["grid_auto_columns"], json::array({fr(1)}));
  EXPECT_EQ(declared("grid-template-rows: none")["grid_template_rows"], json::array());
}

TEST(CssGridTracks, CountsAndSpans) {
  // A count is a whole number from 1 to 256. Outer blanks, one plus sign and leading zeros are
  // accepted.
  const std::pair<const char*, int> counts[] = {{"1", 1}, {"+3", 3}, {" 256 ", 256}, {"007", 7}};
  for (const auto& [text, want] : counts) EXPECT_EQ(parse_grid_count(text), want) << text;
  // The twenty-digit number does not fit in 64 bits, so it must be refused as out of range and not
  // wrap into a small count.
  for (const char* bad : {"0", "257", "99999999999999999999", "-1", "+", "", "1.5", "2x", "++1"}) {
    EXPECT_FALSE(parse_grid_count(bad)) << bad;
  }
  const std::pair<const char*, int> spans[] = {{"span 2", 2}, {"auto", 1}, {"SPAN +3", 3}, {" span   4 ", 4}};
  // "auto" is the same as a span of one. The columns and rows share these texts but fill separate
  // fields, so both are checked for each text.
  for (const auto& [text, want] : spans) {
    SCOPED_TRACE(text);
    EXPECT_EQ(declared(std::string("grid-column: ") + text)["grid_column_span"], want);
    EXPECT_EQ(declared(std::string("grid-row: ") + text)["grid_row_span"], want);
  }
  // Starting from span 5 tells a refused value apart from one that reset the field to 1. Line
  // numbers such as "2" and "1 / 3" are refused too, because just a span or auto is read.
  for (const char* bad : {"span 0", "span 300", "2", "1 / 3", "span 2 3", "span", "span x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(declared(std::string("grid-column: span 5; grid-column: ") + bad)["grid_column_span"], 5);
  }
}

}  // namespace
}  // namespace game
