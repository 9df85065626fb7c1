// Line breaking of inline runs: white space modes, forced breaks, break
// opportunities, edges, clamps with ellipsis; and text leaves measured
// through a renderer with fixed advances.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/layout/inline_layout.h"
#include "ui/layout/ui_min_size.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Every code point advances 10 px (a space too).
float fixed(uint64_t, const std::string& t) {
  float n = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) n += 10;
  return n;
}

InlineRun text_run(const std::string& t, int mode = 0) {
  InlineRun r;
  r.text = t;
  r.line_height = 20;
  r.baseline = 16;
  r.white_space = mode;
  return r;
}

InlineLayout lay(const std::vector<InlineRun>& runs, float max_width, bool wrap = true) {
  InlineLayoutParams p;
  p.max_width = max_width;
  p.root_line_height = 20;
  p.root_baseline = 16;
  p.wrap = wrap;
  p.measure = fixed;
  return break_inline_runs(runs, p);
}

std::vector<std::string> line_texts(const InlineLayout& l) {
  std::vector<std::string> out(l.lines.size());
  for (const InlineItem& it : l.items) out[it.line] += it.text;
  return out;
}

using Lines = std::vector<std::string>;

TEST(InlineLayout, WhiteSpaceModesAndBreaks) {
  struct Case {
    const char* name;
    std::string text;
    int mode;
    float width;
    Lines lines;
  };
  const Case cases[] = {
      {"collapsed spaces", "a   b", 0, -1, {"a b"}},
      {"preserved spaces never wrap", "a   b", 2, 20, {"a   b"}},
      {"tab in pre-wrap", "a\tb", 3, -1, {"a        b"}},
      {"tab in normal", "a\tb", 0, -1, {"a b"}},
      {"newline is a space in normal", "a\nb", 0, -1, {"a b"}},
      {"forced break in pre-line", "a\nb", 4, -1, {"a", "b"}},
      {"crlf is one break", "a\r\nb", 2, -1, {"a", "b"}},
      {"wrap at spaces", "aa bb cc", 0, 50, {"aa bb", "cc"}},
      {"leading and trailing spaces drop", "  aa   bb  ", 0, 30, {"aa", "bb"}},
      {"long word overflows", "abcdefgh", 0, 30, {"abcdefgh"}},
      {"japanese breaks between ideographs", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, 20,
       {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E"}},
      {"invalid utf-8 is U+FFFD", "\xFF", 0, -1, {"\xEF\xBF\xBD"}},
  };
  for (const Case& c : cases) {
    const InlineLayout l = lay({text_run(c.text, c.mode)}, c.width);
    EXPECT_EQ(line_texts(l), c.lines) << c.name;
  }
}

TEST(InlineLayout, AtomsMeasureOnceAndSpacesDoNotCountAtLineEnds) {
  const InlineLayout l = lay({text_run("aa bb", 0)}, 30);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].width, 20);
  EXPECT_EQ(l.width, 20);
  EXPECT_EQ(l.height, 40);
  EXPECT_EQ(l.lines[1].y, 20);
  EXPECT_EQ(l.lines[0].baseline_y, 16);
}

TEST(InlineLayout, BreakAnywhereSplitsLongWords) {
  InlineRun r = text_run("abcdefgh");
  r.break_anywhere = 1;
  EXPECT_EQ(line_texts(lay({r}, 30)), (Lines{"abc", "def", "gh"}));
}

TEST(InlineLayout, AStartPaddingMovesWithItsWord) {
  InlineRun edge;
  edge.is_edge = 1;
  edge.is_start_edge = 1;
  edge.width = 10;
  edge.node_index = 1;
  const InlineLayout l = lay({text_run("aaa "), edge, text_run("bb")}, 50);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].width, 30);
  EXPECT_EQ(l.lines[1].width, 30);  // padding and word together
  EXPECT_EQ(l.items.back().x, 10);
}

TEST(InlineLayout, ForcedBreakRunsAndBoxes) {
  InlineRun br;
  br.is_line_break = 1;
  InlineRun box;
  box.is_box = 1;
  box.width = 25;
  box.line_height = 40;
  box.baseline = 40;
  const InlineLayout l = lay({text_run("a"), br, text_run("b"), box}, -1);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[1].width, 35);
  EXPECT_EQ(l.lines[1].height, 44);  // the box's 40 above the baseline plus the strut's descent
}

// An image is a break opportunity on both sides: it moves to the next line
// when it does not fit, and the word after it may too.
TEST(InlineLayout, AnImageWrapsLikeAWord) {
  InlineRun box;
  box.is_box = 1;
  box.width = 25;
  box.line_height = 20;
  box.baseline = 20;
  const struct {
    float width;
    std::vector<float> lines;
  } cases[] = {{50, {45, 10}}, {40, {20, 35}}, {30, {20, 25, 10}}};
  for (const auto& c : cases) {
    const InlineLayout l = lay({text_run("aa"), box, text_run("b")}, c.width);
    std::vector<float> widths;
    for (const auto& line : l.lines) widths.push_back(line.width);
    EXPECT_EQ(widths, c.lines) << "width " << c.width;
  }
}

// Middle alignment centres a run on the root's x-height: a 10 px run with its
// baseline at 8 over an x-height of 8 sits 1 px above the baseline line.
TEST(InlineLayout, MiddleAlignsOnTheRootXHeight) {
  InlineRun mid = text_run("b");
  mid.line_height = 10;
  mid.baseline = 8;
  mid.vertical_align = static_cast<int32_t>(UiVerticalAlign::Middle);
  InlineLayoutParams p;
  p.max_width = -1;
  p.root_line_height = 20;
  p.root_baseline = 16;
  p.root_x_height = 8;
  p.measure = fixed;
  const InlineLayout l = break_inline_runs({text_run("a"), mid}, p);
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_FLOAT_EQ(l.items[1].y, 7);  // 16 - 8 - (5 - 8 + 4)
  EXPECT_FLOAT_EQ(l.lines[0].height, 20);
}

// Where a small run (line 10, baseline 8) sits on a line that a tall run
// (line 40, baseline 32) sets up over the root strut (20, baseline 16): top
// and bottom against the line box, text-top and text-bottom against the
// root's font, the others on the baseline moved by their shift.
TEST(InlineLayout, EachVerticalAlignPlacesTheRunOnTheLine) {
  struct Case {
    UiVerticalAlign align;
    float shift;
    float y;
    float line_height;
  };
  const Case cases[] = {
      {UiVerticalAlign::Baseline, 0, 24, 40},     // 32 - 8
      {UiVerticalAlign::Baseline, 5, 19, 40},     // raised by its shift
      {UiVerticalAlign::Top, 0, 0, 40},
      {UiVerticalAlign::Bottom, 0, 30, 40},       // 40 - 10
      {UiVerticalAlign::TextTop, 0, 16, 40},      // shift 16 - 8 = 8
      {UiVerticalAlign::TextBottom, 0, 26, 40},   // shift 10 - 8 - 4 = -2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.align));
    InlineRun tall = text_run("a");
    tall.line_height = 40;
    tall.baseline = 32;
    InlineRun small = text_run("b");
    small.line_height = 10;
    small.baseline = 8;
    small.baseline_shift = c.shift;
    small.vertical_align = static_cast<int32_t>(c.align);
    const InlineLayout l = lay({tall, small}, -1);
    ASSERT_EQ(l.items.size(), 2u);
    EXPECT_FLOAT_EQ(l.items[1].y, c.y);
    EXPECT_FLOAT_EQ(l.items[1].baseline_y, c.y + 8);
    EXPECT_FLOAT_EQ(l.lines[0].height, c.line_height);
  }
  // A top or bottom run taller than the line makes the line its height, and
  // the baseline runs stay where the ascent puts them.
  for (UiVerticalAlign align : {UiVerticalAlign::Top, UiVerticalAlign::Bottom}) {
    InlineRun big = text_run("b");
    big.line_height = 50;
    big.baseline = 40;
    big.vertical_align = static_cast<int32_t>(align);
    const InlineLayout l = lay({text_run("a"), big}, -1);
    ASSERT_EQ(l.items.size(), 2u);
    EXPECT_FLOAT_EQ(l.lines[0].height, 50) << static_cast<int>(align);
    EXPECT_FLOAT_EQ(l.items[0].y, 0) << static_cast<int>(align);
    EXPECT_FLOAT_EQ(l.items[1].y, 0) << static_cast<int>(align);
  }
}

// A padding in percent takes its share of the available width.
TEST(InlineLayout, APercentEdgeIsAShareOfTheWidth) {
  InlineRun edge;
  edge.is_edge = 1;
  edge.is_start_edge = 1;
  edge.width = 2;
  edge.percent_width = 10;
  edge.node_index = 1;
  const InlineLayout l = lay({edge, text_run("aa")}, 200);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_FLOAT_EQ(l.lines[0].width, 42);
  EXPECT_FLOAT_EQ(l.items.back().x, 22);
  // Without a width to take a share of, only the fixed part counts.
  EXPECT_FLOAT_EQ(lay({edge, text_run("aa")}, -1).lines[0].width, 22);
}

// A line overflows only past 0.01 px; a box that just fits before the
// ellipsis is kept whole.
TEST(InlineLayout, EllipsisToleranceAndAWholeBox) {
  const std::vector<InlineRun> runs{text_run("abc")};
  for (const auto& [max, truncated] : {std::pair{29.995f, 0}, std::pair{29.98f, 1}}) {
    InlineLayout l = lay(runs, -1);
    l.apply_clamp_and_ellipsis(runs, max, 0, true, 10, 20, 16, fixed);
    EXPECT_EQ(l.truncated, truncated) << max;
  }
  InlineRun box;
  box.is_box = 1;
  box.width = 20;
  box.line_height = 20;
  box.baseline = 16;
  const std::vector<InlineRun> boxed{box, text_run("cd")};
  InlineLayout l = lay(boxed, -1);
  l.apply_clamp_and_ellipsis(boxed, 30, 0, true, 10, 20, 16, fixed);
  ASSERT_EQ(l.items.size(), 2u);
  EXPECT_EQ(l.items[0].run, 0u);
  EXPECT_EQ(l.items[1].is_ellipsis, 1);
  EXPECT_FLOAT_EQ(l.items[1].x, 20);
  EXPECT_FLOAT_EQ(l.width, 30);
}

TEST(InlineLayout, ClampWithEllipsis) {
  const std::vector<InlineRun> runs{text_run("aa bb cc")};
  InlineLayout l = lay(runs, 30);
  ASSERT_EQ(l.lines.size(), 3u);
  l.apply_clamp_and_ellipsis(runs, 30, 1, true, 10, 20, 16, fixed);
  EXPECT_EQ(l.line_count, 1u);
  EXPECT_EQ(l.truncated, 1);
  EXPECT_EQ(line_texts(l), (Lines{"aa\xE2\x80\xA6"}));
  EXPECT_EQ(l.height, 20);
  EXPECT_EQ(l.width, 30);

  const std::vector<InlineRun> one{text_run("ab")};
  InlineLayout fits = lay(one, 30);
  fits.apply_clamp_and_ellipsis(one, 30, 1, true, 10, 20, 16, fixed);
  EXPECT_EQ(fits.truncated, 0);
  EXPECT_EQ(line_texts(fits), (Lines{"ab"}));
}

// Fixed advances: 0.5 x size per code point.
class FixedRenderer : public testkit::RecordingRenderer {
 public:
  float measure_text(const char* text, float size, int, float spacing) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p)
      if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) n += 0.5f * size + spacing;
    return n;
  }
};

class TextLeaf : public ::testing::Test {
 protected:
  void SetUp() override { set_current_text_renderer(&renderer); }
  void TearDown() override { set_current_text_renderer(nullptr); }
  flex::Size measure(UINode& n, float w, flex::MeasureMode wm) {
    if (!n.flex_node) n.flex_node = std::make_unique<flex::Node>(ui_flex_config());
    n.flex_node->set_context(&n);
    return measure_text_leaf(n.flex_node.get(), w, wm, 0, flex::MeasureMode::Undefined);
  }
  // Below 0: measured without a width.
  flex::Size measure_at(UINode& n, float w) {
    return w < 0 ? measure(n, 0, flex::MeasureMode::Undefined) : measure(n, w, flex::MeasureMode::AtMost);
  }
  // A leaf made by `leaf`, measured at `first` and then at `second`: the
  // second measure skips the renderer exactly when `reused`, and gives the
  // size and lines of a leaf measured only at `second`; with `and_back`,
  // measuring at `first` again gives what a fresh leaf gives there.
  template <class MakeLeaf>
  void expect_second_bound_as_fresh(MakeLeaf&& leaf, float first, float second, bool reused, bool and_back) {
    struct CountingRenderer : FixedRenderer {
      int calls = 0;
      float measure_text(const char* text, float size, int face, float spacing) override {
        ++calls;
        return FixedRenderer::measure_text(text, size, face, spacing);
      }
    };
    CountingRenderer counting;
    set_current_text_renderer(&counting);
    UIText kept;
    leaf(kept);
    measure_at(kept, first);
    counting.calls = 0;
    const flex::Size got = measure_at(kept, second);
    EXPECT_EQ(counting.calls == 0, reused);
    UIText fresh;
    leaf(fresh);
    const flex::Size want = measure_at(fresh, second);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(kept.text_lines, fresh.text_lines);
    EXPECT_EQ(kept.text_width, fresh.text_width);
    EXPECT_EQ(kept.text_truncated, fresh.text_truncated);
    if (and_back) {
      UIText again;
      leaf(again);
      EXPECT_EQ(measure_at(kept, first).height, measure_at(again, first).height);
      EXPECT_EQ(kept.text_lines, again.text_lines);
    }
    set_current_text_renderer(&renderer);
  }
  FixedRenderer renderer;
};

TEST_F(TextLeaf, PreSpacesShowUntilSetText) {
  UIText n;
  n.text = "a b";
  n.source_text = "a   b";
  n.source_text_normalized = "a b";
  n.style.white_space = 2;
  n.font_size = 10;
  EXPECT_EQ(measure(n, 0, flex::MeasureMode::Undefined).width, 25);
  n.set_text("a b");  // equal to the collapsed text: nothing changes
  EXPECT_EQ(n.display_text(), "a   b");
  n.set_text("a  b");
  n.text_lines_valid = 0;
  EXPECT_EQ(n.display_text(), "a  b");
  EXPECT_FALSE(n.source_text.has_value());
  EXPECT_EQ(measure(n, 0, flex::MeasureMode::Undefined).width, 20);
}

TEST_F(TextLeaf, NowrapClampAndLineHeights) {
  UIText n;
  n.text = "aa bb cc dd ee";
  n.font_size = 10;
  n.style.no_wrap = true;
  flex::Size s = measure(n, 20, flex::MeasureMode::AtMost);
  EXPECT_EQ(s.width, 70);  // unbounded whatever width is offered
  EXPECT_EQ(n.text_lines_max_width, -1);
  EXPECT_FLOAT_EQ(s.height, 12);  // normal: 1.2 x the size with the fallback metrics

  UIText c;
  c.text = "aa bb cc dd ee";
  c.font_size = 10;
  c.style.line_clamp = 2;
  c.line_height = 0;
  s = measure(c, 10, flex::MeasureMode::AtMost);
  EXPECT_EQ(c.text_lines.size(), 2u);
  EXPECT_EQ(c.text_truncated, 1);
  EXPECT_EQ(s.height, 0);  // a line height of 0 is used as it is
  c.line_height = 14;
  c.text_lines_valid = 0;
  EXPECT_EQ(measure(c, 10, flex::MeasureMode::AtMost).height, 28);
  // One line more than the clamp is cut too; as many lines as the clamp are not.
  for (const auto& [text, lines, truncated] :
       {std::tuple{"aa bb cc", size_t{2}, 1}, std::tuple{"aa bb", size_t{2}, 0}}) {
    SCOPED_TRACE(text);
    c.text = text;
    c.text_lines_valid = 0;
    measure(c, 10, flex::MeasureMode::AtMost);
    EXPECT_EQ(c.text_lines.size(), lines);
    EXPECT_EQ(c.text_truncated, truncated);
  }
}

// Lines that no bound shaped answer for every wider bound without breaking
// again; any other change of bound breaks again, and either way the leaf
// ends as a freshly measured one would.
TEST_F(TextLeaf, LinesNoBoundShapedServeEveryWiderBound) {
  constexpr float kNone = -1;  // measured without a width
  struct Case {
    const char* text;
    int white_space;
    int clamp;
    float spacing;
    float first, second;
    bool reused;
  };
  const Case cases[] = {
      {"aa bb cc", 0, 0, 0, kNone, 40, true},  // exactly as wide as the line
      {"aa bb cc", 0, 0, 0, kNone, 100, true},
      {"aa bb cc", 0, 0, 0, kNone, 39, false},  // now it wraps
      {"aa bb cc", 0, 0, 0, 100, kNone, true},
      {"aa bb cc", 0, 0, 0, 20, 100, false},  // the first bound wrapped it
      {"aa\nbbbb", 4, 0, 0, kNone, 20, true},  // forced breaks need no bound
      {"aa\nbbbbbb", 4, 1, 0, kNone, 30, true},  // the clamped line counts
      {"aa\nbbbbbb", 4, 1, 0, kNone, 15, false},
      {"aa bb cc", 0, 0, -6, kNone, 100, false},  // narrowing pieces: no promise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.first) + " -> " + std::to_string(c.second));
    auto leaf = [&](UIText& n) {
      n.text = c.text;
      n.font_size = 10;
      n.style.white_space = c.white_space;
      if (c.clamp > 0) n.style.line_clamp = c.clamp;
      if (c.spacing != 0) n.style.letter_spacing = CssLength{c.spacing, CssLengthUnit::Px};
    };
    expect_second_bound_as_fresh(leaf, c.first, c.second, c.reused, false);
  }
}

// A leaf's lines answer a second bound without breaking again when every
// place where the bound decides a break decides it as before: one word at
// any bound, and lines a bound shaped for bounds between the widest
// running sum that fitted and the narrowest that broke.
TEST_F(TextLeaf, LinesAnswerEveryBoundThatDecidesAlike) {
  constexpr float kNone = -1;  // measured without a width
  struct Case {
    const char* text;
    int white_space;
    bool anywhere;
    float spacing;
    float first, second;
    bool reused;
  };
  // 5 px per code point: "aa bb cc" at 30 is "aa bb" / "cc"; the sums the
  // bound compared are 20 and 25 (fitted) and 35 (broke).
  const Case cases[] = {
      {"unbreakable", 0, false, 0, kNone, 20, true},  // the same overflowing line
      {"unbreakable", 0, false, 0, 20, kNone, true},
      {"unbreakable", 0, false, 0, 20, 0, true},
      {"unbreakable", 0, true, 0, kNone, 20, false},  // break-anywhere: it breaks now
      {"unbreakable", 0, false, -6, kNone, 20, false},  // narrowing pieces: no promise
      {"aa bb", 2, false, 0, kNone, 10, true},  // preserved spaces do not wrap
      {"aa bb cc", 0, false, 0, 30, 34, true},
      {"aa bb cc", 0, false, 0, 30, 25, true},
      {"aa bb cc", 0, false, 0, 25, 30, true},
      {"aa bb cc", 0, false, 0, 30, 24, false},  // "bb" no longer fits
      {"aa bb cc", 0, false, 0, 30, 35, false},  // "cc" fits now
      {"aa bb cc", 0, false, 0, 30, kNone, false},
      {"aa\nbb", 4, false, 0, kNone, 5, false},  // two lines: only wider bounds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.first) + " -> " + std::to_string(c.second));
    auto leaf = [&](UIText& n) {
      n.text = c.text;
      n.font_size = 10;
      n.style.white_space = c.white_space;
      if (c.anywhere) n.style.break_words = true;
      if (c.spacing != 0) n.style.letter_spacing = CssLength{c.spacing, CssLengthUnit::Px};
    };
    expect_second_bound_as_fresh(leaf, c.first, c.second, c.reused, true);
  }
}

// Inside a layout, leaves measured in one font share the widths of their
// letters: each letter is measured once per font and layout, every font
// (size, face, letter spacing) keeps its own widths, a width below 0 is
// never kept (so each leaf still knows it narrows), and the next layout
// measures afresh. Every leaf ends as one measured outside a layout.
TEST_F(TextLeaf, LettersAreMeasuredOncePerFontWithinALayout) {
  struct ByFont : testkit::RecordingRenderer {
    std::vector<std::string> calls;  // "text/size/face/spacing" per measure
    float measure_text(const char* text, float size, int face, float spacing) override {
      calls.push_back(std::string(text) + "/" + std::to_string(size) + "/" + std::to_string(face) + "/" +
                      std::to_string(spacing));
      float w = 0;
      for (const char* p = text; *p; ++p)
        w += *p == 'q' ? -2.0f : static_cast<float>(*p % 5 + 1) * size * 0.1f * static_cast<float>(face + 1) + spacing;
      return w;
    }
    size_t count(const std::string& call) const { return static_cast<size_t>(std::count(calls.begin(), calls.end(), call)); }
  };
  struct Leaf {
    const char* text;
    float size;
    int face;
    float spacing;
  };
  const Leaf leaves[] = {
      {"abc", 10, 0, 0},    {"cab", 10, 0, 0},   {"ab ca", 10, 0, 0}, {"abc", 20, 0, 0},    {"abc", 10, 2, 0},
      {"abc", 10, 0, 1.5f}, {"aqb", 10, 0, 0},   {"qa", 10, 0, 0},    {"a\tb", 10, 0, 0},  {"abc", -0.0f, 0, 0},
      {"abc", 0.0f, 0, 0},  {"b\xC3\xA9" "a", 10, 0, 0},
  };
  auto make = [](UIText& n, const Leaf& l) {
    n.text = l.text;
    n.font_size = l.size;
    n.font_face = l.face;
    if (l.spacing != 0) n.style.letter_spacing = CssLength{l.spacing, CssLengthUnit::Px};
  };
  ByFont alone;
  std::vector<flex::Size> want;
  for (const Leaf& l : leaves) {
    set_current_text_renderer(&alone);
    UIText n;
    make(n, l);
    want.push_back(measure(n, 100, flex::MeasureMode::AtMost));
  }
  ByFont shared;
  set_current_text_renderer(&shared);
  for (int layout = 0; layout < 2; ++layout) {
    SCOPED_TRACE(layout);
    shared.calls.clear();
    MinContentCache cache;
    MinContentCacheScope in_layout(cache);
    for (size_t i = 0; i < std::size(leaves); ++i) {
      SCOPED_TRACE(leaves[i].text);
      UIText n;
      make(n, leaves[i]);
      const flex::Size got = measure(n, 100, flex::MeasureMode::AtMost);
      EXPECT_EQ(std::bit_cast<uint32_t>(got.width), std::bit_cast<uint32_t>(want[i].width));
      EXPECT_EQ(got.height, want[i].height);
    }
    EXPECT_EQ(shared.count("a/10.000000/0/0.000000"), 1u);
    EXPECT_EQ(shared.count("b/10.000000/0/0.000000"), 1u);
    EXPECT_EQ(shared.count("a/20.000000/0/0.000000"), 1u);
    EXPECT_EQ(shared.count("a/10.000000/2/0.000000"), 1u);
    EXPECT_EQ(shared.count("a/10.000000/0/1.500000"), 1u);
    EXPECT_EQ(shared.count("a/-0.000000/0/0.000000"), 1u);
    EXPECT_EQ(shared.count("a/0.000000/0/0.000000"), 1u);
    EXPECT_EQ(shared.count("q/10.000000/0/0.000000"), 2u);
    EXPECT_LT(shared.calls.size(), alone.calls.size());
  }
}

// Inside a layout a leaf whose letters are all measured already is fitted
// from the kept widths; it ends as a leaf measured outside a layout, also
// when measured again at a second bound (the bounds its lines answer for).
TEST_F(TextLeaf, LeavesOfKnownLettersBreakAsOutsideALayout) {
  constexpr float kNone = -1;
  struct Case {
    const char* text;
    int white_space;
    int clamp;
    float first, second;
  };
  // 5 px per code point.
  const Case cases[] = {
      {"aa bb cc", 0, 0, 100, 30},  {"aa bb cc", 0, 0, 40, 39},   {"aa bb cc", 0, 0, 39, 100},
      {" aa bb ", 0, 0, 35, 25},    {" aa bb ", 0, 0, kNone, 10}, {"aa bb cc", 1, 0, 10, 100},
      {"aa  bb", 0, 0, 100, 20},    {"aa bb cc", 0, 1, 20, 100},  {"aaaaaa b", 0, 0, 20, 45},
      {"aa bb cc", 0, 0, 0, kNone}, {"a b", 0, 0, 10, 15},        {" ", 0, 0, 10, kNone},
  };
  auto make = [](UIText& n, const Case& c) {
    n.text = c.text;
    n.font_size = 10;
    n.style.white_space = c.white_space;
    if (c.white_space == 1) n.style.no_wrap = true;
    if (c.clamp > 0) n.style.line_clamp = c.clamp;
  };
  struct Seen {
    flex::Size size;
    std::vector<std::string> lines;
    float text_width;
    uint8_t truncated;
  };
  const auto measure_both = [&](const Case& c) {
    UIText n;
    make(n, c);
    std::vector<Seen> seen;
    for (const float bound : {c.first, c.second}) {
      const flex::Size size = measure_at(n, bound);
      seen.push_back({size, n.text_lines, n.text_width, n.text_truncated});
    }
    return seen;
  };
  std::vector<std::vector<Seen>> outside;
  for (const Case& c : cases) outside.push_back(measure_both(c));
  MinContentCache cache;
  MinContentCacheScope in_layout(cache);
  UIText warm;
  warm.text = "ab c";
  warm.font_size = 10;
  measure_at(warm, kNone);  // every letter of the cases is known now
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string("'") + c.text + "' " + std::to_string(c.first) + " -> " + std::to_string(c.second));
    const std::vector<Seen> inside = measure_both(c);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(inside[k].size.width, outside[i][k].size.width);
      EXPECT_EQ(inside[k].size.height, outside[i][k].size.height);
      EXPECT_EQ(inside[k].lines, outside[i][k].lines);
      EXPECT_EQ(inside[k].text_width, outside[i][k].text_width);
      EXPECT_EQ(inside[k].truncated, outside[i][k].truncated);
    }
  }
}

// An input's lines come from the renderer's wrapper and are clamped like
// any leaf's.
TEST_F(TextLeaf, AnInputsWrappedLinesAreClamped) {
  struct ThreeLines : FixedRenderer {
    WrappedText wrap_text(const std::string&, float, float, int, float, bool) override {
      WrappedText w;
      for (const char* t : {"aa", "bbbb", "c"}) {
        TextLine l;
        l.text = t;
        l.width = 5.0f * static_cast<float>(std::string(t).size());
        w.lines.push_back(l);
      }
      return w;
    }
  } wrapper;
  set_current_text_renderer(&wrapper);
  UIInput in;
  in.value = in.text = "aa bbbb c";
  in.font_size = 10;
  in.style.line_clamp = 2;
  const flex::Size s = measure(in, 20, flex::MeasureMode::AtMost);
  EXPECT_EQ(in.text_lines.size(), 2u);
  EXPECT_EQ(in.text_truncated, 1);
  EXPECT_EQ(s.width, 20);  // the widest kept line
  EXPECT_FLOAT_EQ(s.height, 24);
  set_current_text_renderer(&renderer);
}

TEST_F(TextLeaf, EmptyInputCountsOneLineAndItsPlaceholder) {
  UIInput in;
  in.placeholder = "type here";
  in.font_size = 10;
  const flex::Size s = measure(in, 20, flex::MeasureMode::AtMost);
  EXPECT_EQ(s.width, 45);
  EXPECT_FLOAT_EQ(s.height, 12);
}

TEST_F(TextLeaf, TextChildAccess) {
  UINode p;
  auto child = std::make_unique<UIText>();
  child->attributes["__inline_anonymous"] = "1";
  child->text = "old";
  UINode* t = static_cast<UINode*>(p.add_child(std::move(child)));
  EXPECT_EQ(p.find_text_child(), t);
  p.set_text("new");
  EXPECT_EQ(t->text, "new");
  EXPECT_TRUE(p.text.empty());
  EXPECT_EQ(p.get_text(), "new");
  // The same text again with an own text beside it still moves it to the child.
  p.text = "stray";
  p.set_text("new");
  EXPECT_TRUE(p.text.empty());
  UINode q;
  q.add_child(std::make_unique<UINode>());
  q.text = "own";
  EXPECT_EQ(q.get_text(), "");  // element children but no text child
  set_current_text_renderer(nullptr);
  EXPECT_EQ(measure(*t, 10, flex::MeasureMode::AtMost).width, 0);
}

// The anonymous text child is the node's text even behind an element's own
// text child; without one the first childless UIText is, a UIText with
// children never.
TEST_F(TextLeaf, TheAnonymousTextChildIsPreferred) {
  UINode p;
  auto nested = std::make_unique<UIText>();
  nested->add_child(std::make_unique<UIText>());
  p.add_child(std::move(nested));
  auto named = std::make_unique<UIText>();
  named->text = "label";
  UINode* first = static_cast<UINode*>(p.add_child(std::move(named)));
  auto anon = std::make_unique<UIText>();
  anon->attributes["__inline_anonymous"] = "1";
  anon->text = "value";
  UINode* second = static_cast<UINode*>(p.add_child(std::move(anon)));
  EXPECT_EQ(p.find_text_child(), second);
  EXPECT_EQ(p.get_text(), "value");
  p.set_text("changed");
  EXPECT_EQ(second->text, "changed");
  EXPECT_EQ(first->text, "label");
  second->attributes.erase("__inline_anonymous");
  EXPECT_EQ(p.find_text_child(), first);
}

}  // namespace
}  // namespace game
