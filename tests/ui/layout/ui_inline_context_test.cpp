// Inline formatting contexts: which nodes form one, the lines and boxes
// their elements get, baselines in a baseline row, the layout cache, and
// the drawing of fragments, text and decorations.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/draw/ui_draw.h"
#include "ui/layout/ui_inline_context.h"
#include "ui/input/ui_scroll.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

size_t code_points(const char* s) {
  size_t n = 0;
  for (const char* p = s; p && *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

// Every character is half the font size wide; the recorder's metrics give a
// 10 px font a 12 px line with its baseline at 9 and its underline 1 below.
class InlineRecorder : public testkit::RecordingRenderer {
 public:
  struct Event {
    std::string what;
    Rect2 rect{};
    Color color{};
    float border = 0;
    std::string text;
    float size = 0;
    UITransform transform{};
  };
  std::vector<Event> events;
  int measures = 0;

  InlineRecorder() { logical = {400, 300}; }
  // Bold is a face of its own.
  int find_font(const char*, int weight, bool) override { return weight >= 700 ? 7 : 0; }
  float measure_text(const char* text, float size, int, float spacing) override {
    ++measures;
    return static_cast<float>(code_points(text)) * (0.5f * size + spacing);
  }
  void draw_ui_box(float x, float y, float w, float h, const Color& fill, const UIBoxStyle& style,
                   const UITransform& t) override {
    events.push_back({"box", {x, y, w, h}, fill, style.border_width, "", 0, t});
  }
  void draw_ui_text(const char* text, float x, float y, float size, const Color& color, const UITransform&,
                    const UITextStyle&) override {
    events.push_back({"text", {x, y, 0, 0}, color, 0, text, size});
  }
  void push_color_filter(const std::vector<ColorMatrix>&) override { events.push_back({"filter", {}, {}, 0, "", 0}); }
  void pop_color_filter() override { events.push_back({"pop_filter", {}, {}, 0, "", 0}); }
  std::vector<const Event*> all(const std::string& what) const {
    std::vector<const Event*> out;
    for (const Event& e : events)
      if (e.what == what) out.push_back(&e);
    return out;
  }
};

std::unique_ptr<UIRoot> document(const std::string& style, const std::string& body) {
  return HtmlLoader::load("<html><head><style>body { font-size: 10px } " + style + "</style></head><body>" + body +
                              "</body></html>",
                          "ui/inline.html", true);
}

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children())
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* f = by_id(*ui, id)) return f;
  return nullptr;
}

void lay_out(UIRoot& root, InlineRecorder& r) {
  root.needs_update = 1;
  root.update_layout(r);
}

InlineRecorder& draw(UIRoot& root, InlineRecorder& r) {
  r.events.clear();
  r.begin_frame(nullptr);
  root.draw_2d(r);
  return r;
}

TEST(UiInlineContext, WhichNodesFlowTheirChildrenInline) {
  struct Case {
    const char* body;
    bool context;
  };
  const Case cases[] = {
      {"<p id='t'>one <strong>two</strong><br>three</p>", true},
      {"<div id='t'>one <strong>two</strong></div>", true},
      {"<div id='t'>one <strong>two</strong><div>block</div></div>", false},
      {"<p id='t'>one <span style='position: absolute'>two</span></p>", false},
      {"<p id='t'>one <span style='display: flex'>two</span></p>", false},
      {"<p id='t'>one <span style='flex-direction: row'>two</span></p>", false},
      {"<div id='t'><span>a</span><span>b</span></div>", false},
      {"<p id='t'>one <a>link <em>deep</em></a></p>", true},
      {"<p id='t' style='display: grid'>one <b>two</b></p>", false},
      {"<p id='t'>just text</p>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto root = document("", c.body);
    ASSERT_NE(root, nullptr);
    InlineRecorder r;
    lay_out(*root, r);
    UINode* t = by_id(*root, "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->is_inline_formatting_context(), c.context);
    EXPECT_EQ(t->inline_layout_active != 0, c.context);
  }
}

// Vertical alignment of an inline element against its parent's font: a
// 20 px span (line 24, baseline 18) in a 10 px paragraph (ascent 8, descent
// -2, x-height 5). Lengths, middle, text-top and text-bottom become a shift
// of a baseline run; top and bottom stay modes of their own.
TEST(UiInlineContext, VerticalAlignBecomesAShiftAgainstTheParentsFont) {
  struct Case {
    const char* value;
    float shift;
    int32_t mode;
  };
  const Case cases[] = {
      {"baseline", 0, 0},  {"3px", 3, 0},      {"50%", 12, 0},     {"middle", -3.5f, 0},
      {"text-top", -10, 0}, {"text-bottom", 4, 0}, {"top", 0, 2}, {"bottom", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto root = document("", std::string("<p id='t'>a<span style='font-size: 20px; vertical-align: ") + c.value +
                                 "'>b</span><span style='vertical-align: 3px'><span style='vertical-align: 2px'>c"
                                 "</span></span></p>");
    ASSERT_NE(root, nullptr);
    InlineRecorder r;
    lay_out(*root, r);
    UINode* t = by_id(*root, "t");
    ASSERT_TRUE(t && t->inline_layout_active);
    const InlineRun* b = nullptr;
    const InlineRun* nested = nullptr;
    for (const InlineRun& run : t->inline_runs) {
      if (run.text == "b") b = &run;
      if (run.text == "c") nested = &run;
    }
    ASSERT_TRUE(b && nested);
    EXPECT_FLOAT_EQ(b->line_height, 24);
    EXPECT_FLOAT_EQ(b->baseline, 18);
    EXPECT_FLOAT_EQ(b->baseline_shift, c.shift);
    EXPECT_EQ(b->vertical_align, c.mode);
    EXPECT_FLOAT_EQ(nested->baseline_shift, 5);  // the enclosing element's shift adds up
  }
}

// Every inline tag keeps a paragraph a context; any other element ends it.
TEST(UiInlineContext, EachInlineTagKeepsTheParagraphFlowing) {
  for (const char* tag : {"span", "a", "strong", "em", "b", "i", "u", "small", "code", "mark", "label"}) {
    SCOPED_TRACE(tag);
    auto root = document("", std::string("<p id='t'>one <") + tag + ">two</" + tag + "></p>");
    InlineRecorder r;
    lay_out(*root, r);
    EXPECT_TRUE(by_id(*root, "t")->is_inline_formatting_context());
  }
  for (const auto& [body, context] : {std::pair{"<p id='t'>one <img src='a.png'></p>", true},
                                      std::pair{"<p id='t'>one <svg viewBox='0 0 4 4'></svg></p>", true},
                                      std::pair{"<p id='t'>one <br>two</p>", true},
                                      std::pair{"<p id='t'>one <button>two</button></p>", false},
                                      std::pair{"<p id='t'>one <section>two</section></p>", false}}) {
    SCOPED_TRACE(body);
    auto root = document("", body);
    InlineRecorder r;
    lay_out(*root, r);
    EXPECT_EQ(by_id(*root, "t")->is_inline_formatting_context(), context);
  }
}

// The layout gives a node's flex node a baseline function while it is an
// inline context or a text leaf and takes it off when the node turns into
// anything else, over any order of turns.
TEST(UiInlineContext, TheFlexBaselineFollowsWhatTheNodeLaysOutAs) {
  auto root = document(".row { flex-direction: row } .grid { display: grid }",
                       "<p id='t'>one <strong>two</strong></p><div class='row'><span id='l'>leaf</span></div>");
  ASSERT_NE(root, nullptr);
  InlineRecorder r;
  UINode* t = by_id(*root, "t");
  UINode* l = by_id(*root, "l");
  ASSERT_TRUE(t && l && t->flex_node && l->flex_node);
  struct Step {
    const char* t_class;  // "": an inline context
    bool leaf_has_child;  // else a text leaf
    bool t_baseline;
    bool l_baseline;
  } steps[] = {
      {"", false, true, true},      {"row", true, false, false}, {"", false, true, true},
      {"grid", true, false, false}, {"", true, true, false},     {"row", false, false, true},
      {"grid", false, false, true}, {"row", true, false, false}, {"", false, true, true},
  };
  UINode* child = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.t_class) + (s.leaf_has_child ? ", leaf with a child" : ""));
    t->classes.clear();
    if (*s.t_class) t->classes.emplace_back(s.t_class);
    t->restyle();
    if (s.leaf_has_child && child == nullptr) {
      auto c = std::make_unique<UINode>();
      c->attributes["__tag"] = "div";
      child = static_cast<UINode*>(l->add_child(std::move(c)));
    } else if (!s.leaf_has_child && child != nullptr) {
      l->remove_child(child);
      child = nullptr;
    }
    lay_out(*root, r);
    EXPECT_EQ(t->inline_layout_active != 0, *s.t_class == 0);
    EXPECT_EQ(t->flex_node->has_baseline_func(), s.t_baseline);
    EXPECT_EQ(l->flex_node->has_baseline_func(), s.l_baseline);
  }
}

TEST(UiInlineContext, LinesAreAlignedWithinTheContentBox) {
  struct Case {
    const char* align;
    float x;
  };
  // A 200 px line ("a" x 40 at 5 px) in a paragraph with 300 px of content
  // width, 10 px of left padding and a 2 px left border.
  const Case cases[] = {{"left", 12}, {"center", 62}, {"right", 112}, {"justify", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    auto root = document(std::string("#p { width: 312px; padding-left: 10px; border-left: 2px solid red; text-align: ") +
                             c.align + " }",
                         "<p id='p'><span id='s'>" + std::string(40, 'a') + "</span></p>");
    InlineRecorder r;
    lay_out(*root, r);
    UINode* s = by_id(*root, "s");
    ASSERT_EQ(s->line_rects.size(), 1u);
    EXPECT_FLOAT_EQ(s->line_rects[0].x, c.x);
    EXPECT_FLOAT_EQ(s->line_rects[0].width, 200);
    EXPECT_FLOAT_EQ(s->layout_box().x, c.x);
  }
}

TEST(UiInlineContext, AnElementOverTwoLinesGetsARectanglePerLineAndOneBoxSpanningThem) {
  // 50 px wide: "aaaa bbbb" (45) fits, " cccc" does not.
  auto root = document("#p { width: 60px; padding-left: 10px }",
                       "<p id='p'>aaaa <strong id='s'>bbbb <em id='e'>cccc</em></strong></p>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* p = by_id(*root, "p");
  UINode* s = by_id(*root, "s");
  UINode* e = by_id(*root, "e");
  ASSERT_EQ(p->inline_layout_result.lines.size(), 2u);
  EXPECT_FLOAT_EQ(p->layout_box().height, 24);
  ASSERT_EQ(s->line_rects.size(), 2u);
  EXPECT_FLOAT_EQ(s->line_rects[0].x, 35);
  EXPECT_FLOAT_EQ(s->line_rects[0].y, 0);
  EXPECT_FLOAT_EQ(s->line_rects[0].width, 20);
  EXPECT_FLOAT_EQ(s->line_rects[0].height, 12);
  EXPECT_FLOAT_EQ(s->line_rects[1].x, 10);
  EXPECT_FLOAT_EQ(s->line_rects[1].y, 12);
  EXPECT_FLOAT_EQ(s->line_rects[1].width, 20);
  const UiRect sb = s->layout_box();
  EXPECT_FLOAT_EQ(sb.x, 10);
  EXPECT_FLOAT_EQ(sb.y, 0);
  EXPECT_FLOAT_EQ(sb.width, 45);
  EXPECT_FLOAT_EQ(sb.height, 24);
  // The em is on the second line only, placed relative to the strong box.
  ASSERT_EQ(e->line_rects.size(), 2u);
  EXPECT_FLOAT_EQ(e->line_rects[0].width, 0);
  const UiRect eb = e->layout_box();
  EXPECT_FLOAT_EQ(eb.x, 0);
  EXPECT_FLOAT_EQ(eb.y, 12);
  EXPECT_FLOAT_EQ(eb.width, 20);
}

TEST(UiInlineContext, VerticalPaddingGrowsTheRectanglesBothWays) {
  auto root = document("#s { padding: 4px 0 }", "<p id='p'>aa <span id='s'>bb</span></p>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* s = by_id(*root, "s");
  ASSERT_EQ(s->line_rects.size(), 1u);
  EXPECT_FLOAT_EQ(s->line_rects[0].y, -4);
  EXPECT_FLOAT_EQ(s->line_rects[0].height, 20);
  // The paragraph's line is not taller for it: vertical padding does not
  // take part in line heights.
  EXPECT_FLOAT_EQ(by_id(*root, "p")->layout_box().height, 12);
}

TEST(UiInlineContext, AHorizontalEdgeMovesToTheNextLineWithItsWord) {
  // "aaaa " is 25; the span's 10 px left padding and "bbbb" (20) would end
  // at 55 past the 50 px line.
  auto root = document("#p { width: 50px } #s { padding-left: 10px }",
                       "<p id='p'>aaaa <span id='s'>bbbb</span></p>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* s = by_id(*root, "s");
  ASSERT_EQ(s->line_rects.size(), 2u);
  EXPECT_FLOAT_EQ(s->line_rects[1].x, 0);
  EXPECT_FLOAT_EQ(s->line_rects[1].width, 30);
}

TEST(UiInlineContext, ABaselineRowAlignsAParagraphByItsFirstLineAndAnInputByItsCentredLine) {
  // The paragraph's baseline is 9 below its top; the 30 px input centres its
  // 12 px line, so its baseline is at 9 + 9 = 18.
  auto root = document("#row { display: flex; flex-direction: row; align-items: baseline } #in { height: 30px }",
                       "<div id='row'><p id='p'>aa <b>bb</b></p><input id='in'></div>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* p = by_id(*root, "p");
  UINode* in = by_id(*root, "in");
  ASSERT_TRUE(p->inline_layout_active);
  EXPECT_FLOAT_EQ(ui_node_baseline(*p, p->layout_box().height), 9);
  EXPECT_FLOAT_EQ(ui_node_baseline(*in, 30), 18);
  EXPECT_FLOAT_EQ(in->layout_box().y, 0);
  EXPECT_FLOAT_EQ(p->layout_box().y, 9);
}

// Only an input centres its line: a text leaf as tall as the input keeps its
// baseline at the top line, and an input shorter than its line does not move
// its baseline up.
TEST(UiInlineContext, OnlyAnInputTallerThanItsLineCentresItsBaseline) {
  auto root = document(
      ".row { display: flex; flex-direction: row; align-items: baseline } #in { height: 30px }"
      " #tall { height: 30px } #short { height: 6px }",
      "<div class='row'><input id='in'><span id='tall'>aa</span></div>"
      "<div class='row'><span id='t2'>aa</span><input id='short'></div>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* in = by_id(*root, "in");
  UINode* tall = by_id(*root, "tall");
  UINode* t2 = by_id(*root, "t2");
  UINode* shorter = by_id(*root, "short");
  EXPECT_FLOAT_EQ(ui_node_baseline(*tall, 30), 9);
  EXPECT_FLOAT_EQ(in->layout_box().y, 0);
  EXPECT_FLOAT_EQ(tall->layout_box().y, 9);  // its baseline 9 meets the input's 18
  EXPECT_FLOAT_EQ(ui_node_baseline(*shorter, 6), 9);
  EXPECT_FLOAT_EQ(t2->layout_box().y, 0);
  EXPECT_FLOAT_EQ(shorter->layout_box().y, 0);
}

// Measuring a context leaves in it the layout of that width, whether the
// cache answers, breaks anew or replaces an entry, and also right after the
// read-back moved the items of its own copy by the padding.
TEST(UiInlineContext, EveryMeasureLeavesTheLayoutOfItsWidth) {
  const std::string style = "p { padding-left: 5px; width: 100px }";
  const std::string body = "<p id='p'>one two <span>three four</span> five six seven</p>";
  auto root = document(style, body);
  InlineRecorder r;
  lay_out(*root, r);
  UINode* p = by_id(*root, "p");
  ASSERT_TRUE(p->inline_layout_active);
  set_current_text_renderer(&r);
  const float widths[] = {100, 95, 100, 30, 100, 60, 30, 90, 120, 150, 45, 30, 100, 60};
  for (float w : widths) {
    SCOPED_TRACE(w);
    measure_inline_node(p->flex_node.get(), w, flex::MeasureMode::AtMost, 0, flex::MeasureMode::Undefined);
    auto fresh_root = document(style, body);
    lay_out(*fresh_root, r);
    UINode* fresh = by_id(*fresh_root, "p");
    set_current_text_renderer(&r);
    measure_inline_node(fresh->flex_node.get(), w, flex::MeasureMode::AtMost, 0, flex::MeasureMode::Undefined);
    const InlineLayout& got = p->inline_layout_result;
    const InlineLayout& want = fresh->inline_layout_result;
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    ASSERT_EQ(got.lines.size(), want.lines.size());
    ASSERT_EQ(got.items.size(), want.items.size());
    for (size_t i = 0; i < got.items.size(); ++i) {
      EXPECT_EQ(got.items[i].text, want.items[i].text);
      EXPECT_EQ(got.items[i].x, want.items[i].x);
      EXPECT_EQ(got.items[i].y, want.items[i].y);
      EXPECT_EQ(got.items[i].line, want.items[i].line);
    }
  }
  set_current_text_renderer(nullptr);

  // The copied entry is forgotten once another layout takes its place.
  InlineLayoutCache cache;
  for (float w : {10.0f, 20.0f, 30.0f, 40.0f}) {
    InlineLayout l;
    l.width = w;
    const InlineLayout& stored = cache.store(w, false, l);
    if (w == 20) cache.copied = &stored;
  }
  cache.store(50, false, InlineLayout{});  // replaces 10, the oldest
  EXPECT_NE(cache.copied, nullptr);
  cache.store(60, false, InlineLayout{});  // replaces 20
  EXPECT_EQ(cache.copied, nullptr);
}

TEST(UiInlineContext, AnUnchangedParagraphIsNotBrokenAgainAndAFontWeightChangeEmptiesTheCache) {
  auto root = document("", "<p id='p'>one two <span id='s'>three</span> four</p>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* p = by_id(*root, "p");
  ASSERT_TRUE(p->inline_layout_active);
  ASSERT_NE(p->inline_layout, nullptr);
  r.measures = 0;
  lay_out(*root, r);
  EXPECT_EQ(r.measures, 0);
  EXPECT_EQ(by_id(*root, "s")->line_rects.size(), 1u);

  UINode* s = by_id(*root, "s");
  s->style.font_weight = 700;
  lay_out(*root, r);
  EXPECT_GT(r.measures, 0);
  ASSERT_EQ(p->inline_layout->fonts.size(), p->inline_nodes.size());
  for (size_t i = 0; i < p->inline_nodes.size(); ++i)
    EXPECT_EQ(p->inline_layout->fonts[i].face, p->inline_nodes[i] == s ? 7 : 0);
}

TEST(UiInlineContext, ALongWordKeepsTheParagraphWideInARow) {
  // Its widest unbreakable piece is its minimum width in a narrow row.
  auto root = document("#row { display: flex; flex-direction: row; width: 30px }",
                       "<div id='row'><p id='p'>aa <b>bbbbbbbb</b> c</p></div>");
  InlineRecorder r;
  lay_out(*root, r);
  EXPECT_FLOAT_EQ(by_id(*root, "p")->layout_box().width, 40);
}

TEST(UiInlineContext, TextTruncatedReportsClampedAndEllipsisedTexts) {
  struct Case {
    const char* style;
    const char* body;
    bool context;
    bool truncated;
  };
  // Characters are 5 px wide; "aaaa bbbb cccc" is 70 px.
  const Case cases[] = {
      // Paragraphs laid out inline answer with their inline layout.
      {"#t { width: 50px; line-clamp: 1 }", "<p id='t'>aaaa <b>bbbb</b> cccc</p>", true, true},
      {"#t { width: 50px; line-clamp: 2 }", "<p id='t'>aaaa <b>bbbb</b> cccc</p>", true, false},
      {"#t { width: 50px }", "<p id='t'>aaaa <b>bbbb</b> cccc</p>", true, false},
      {"#t { width: 50px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis }",
       "<p id='t'>aaaa <b>bbbb</b> cccc</p>", true, true},
      {"#t { width: 80px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis }",
       "<p id='t'>aaaa <b>bbbb</b> cccc</p>", true, false},
      // Without clipping the overflow there is no ellipsis to cut with.
      {"#t { width: 50px; white-space: nowrap; text-overflow: ellipsis }", "<p id='t'>aaaa <b>bbbb</b> cccc</p>",
       true, false},
      // Plain text leaves: a clamp that drops lines, or an ellipsis over a
      // text wider than the content box (here 60 less 5 + 5 of padding).
      {"#t { width: 50px; line-clamp: 1 }", "<p id='t'>aaaa bbbb cccc</p>", false, true},
      {"#t { width: 50px; line-clamp: 3 }", "<p id='t'>aaaa bbbb cccc</p>", false, false},
      {"#t { width: 60px; padding: 0 5px; white-space: nowrap; text-overflow: ellipsis }",
       "<p id='t'>aaaaaaaaaa</p>", false, false},
      {"#t { width: 60px; padding: 0 5px; white-space: nowrap; text-overflow: ellipsis }",
       "<p id='t'>aaaaaaaaaaa</p>", false, true},
      {"#t { width: 50px; white-space: nowrap }", "<p id='t'>aaaaaaaaaaa</p>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + c.body);
    auto root = document(c.style, c.body);
    ASSERT_NE(root, nullptr);
    UINode* t = by_id(*root, "t");
    ASSERT_NE(t, nullptr);
    InlineRecorder r;
    lay_out(*root, r);
    EXPECT_EQ(t->inline_layout_active != 0, c.context);
    EXPECT_EQ(ui_text_truncated(*t), c.truncated);
  }
  // A node that was never laid out has not cut anything.
  UINode loose;
  loose.text = "aaaa";
  loose.style.text_overflow_ellipsis = true;
  EXPECT_FALSE(ui_text_truncated(loose));
}

TEST(UiInlineContext, TextTruncatedFollowsTheParagraphAcrossRelayouts) {
  auto root = document("#t { width: 50px; line-clamp: 1 } #t.wide { width: 100px }",
                       "<p id='t'>aaaa <b>bbbb</b> cccc</p>");
  UINode* t = by_id(*root, "t");
  InlineRecorder r;
  lay_out(*root, r);
  EXPECT_TRUE(ui_text_truncated(*t));
  t->classes.emplace_back("wide");
  t->update_classes("wide");
  lay_out(*root, r);
  ASSERT_EQ(t->inline_layout_result.lines.size(), 1u);
  EXPECT_FALSE(ui_text_truncated(*t));
}

// The ids of the hit chain at a point, innermost first ("~" for a node
// without one).
std::vector<std::string> hit_ids(UIRoot& root, float x, float y) {
  std::vector<UINode*> chain;
  root.hit_test(x, y, Transform2D{}, nullptr, chain, 0);
  std::vector<std::string> out;
  for (UINode* n : chain) {
    const std::string* id = n->find_attribute("id");
    out.push_back(n == &root ? "body" : id ? *id : "~");
  }
  return out;
}

TEST(UiInlineHit, AnInlineElementIsHitOnItsLinesOnly) {
  // "aaaa " and "bbbb" share the first line; " cccc" wraps to the second, so
  // the link's lines cover x 25-50 above and 0-20 below, not its bounding box.
  auto root = document("#p { width: 50px } #g { pointer-events: none } #h { visibility: hidden }",
                       "<p id='p'>aaaa <a id='l'><b id='b'>bbbb</b> cccc</a></p>"
                       "<p id='q'><span id='g'><i id='i'>dd</i></span> <span id='h'>ee</span></p>");
  InlineRecorder r;
  lay_out(*root, r);
  struct Case {
    float x, y;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {30, 5, {"b", "l", "p", "body"}},
      {47, 5, {"p", "body"}},   // the space dropped at the line's end is on no line
      {5, 17, {"l", "p", "body"}},
      {30, 17, {"p", "body"}},  // inside the link's bounding box, beside its lines
      {2, 26, {"q", "body"}},   // under pointer-events none
      {17, 26, {"q", "body"}},  // a hidden span is not hit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::vector<std::string> got = hit_ids(*root, c.x, c.y);
    // Anonymous text runs of the paragraph itself may lead the chain.
    while (!got.empty() && got.front() == "~") got.erase(got.begin());
    EXPECT_EQ(got, c.chain);
  }
}

TEST(UiInlineHit, AnInlineElementWithoutALineBoxFailsTheInteractionTest) {
  // The empty span sits on no line; a block of no size is not inline and
  // keeps its layout box.
  auto root = document("", "<p id='p'>aaaa <span id='e' tabindex='0'></span><span id='f' tabindex='0'>bb</span></p>"
                           "<div id='d' tabindex='0'></div>");
  InlineRecorder r;
  lay_out(*root, r);
  struct Case {
    const char* id;
    bool passes;
  };
  const Case cases[] = {{"e", false}, {"f", true}, {"d", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    UINode* n = by_id(*root, c.id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->passes_visibility_chain(), c.passes);
    EXPECT_EQ(n->is_focusable(), c.passes);
    root->set_focus(nullptr);
    root->set_focus(n);
    EXPECT_EQ(root->focused == n, c.passes);
  }
}

TEST(UiInlineHit, AScrollingParagraphScrollsOverItsPlacedItems) {
  // Two 12 px lines in a 12 px high paragraph. The span's vertical padding
  // widens its own rectangles but is no content of the paragraph, nor is the
  // bounding box the span's lines give it.
  auto root = document("#p { width: 50px; height: 12px; overflow-y: auto; padding-bottom: 3px }"
                       " #s { padding: 6px 0 }",
                       "<p id='p'>aaaa <span id='s'>bbbb cccc</span> dd</p>");
  InlineRecorder r;
  lay_out(*root, r);
  UINode* p = by_id(*root, "p");
  ASSERT_TRUE(p != nullptr && p->inline_layout_active);
  ASSERT_EQ(p->inline_layout_result.lines.size(), 2u);
  // The last item ends at 24, then the bottom padding: 27 - 12.
  const Vec2 extent = scroll_extent(*p);
  EXPECT_FLOAT_EQ(extent.y, 15);
  EXPECT_FLOAT_EQ(extent.x, 0);
}

// A block's content reaches past its children's bottom margins to its own
// bottom padding; an absolutely placed child counts with its box only.
TEST(UiScrollExtent, MarginsPaddingAndAbsoluteChildren) {
  const struct {
    const char* body;
    float extent_y;
  } cases[] = {
      // 150 + margin 5 + padding 10 in 100.
      {"<div id='c'><div class='kid'></div></div>", 65},
      // The absolute child ends at 200 + 20; its margin and the padding do not count.
      {"<div id='c'><div class='kid'></div><div class='abs'></div></div>", 120},
  };
  for (const auto& c : cases) {
    auto root = document("#c { display: flex; flex-direction: column; width: 50px; height: 100px; overflow-y: auto;"
                         " padding-bottom: 10px }"
                         " .kid { height: 150px; flex-shrink: 0; margin-bottom: 5px }"
                         " .abs { position: absolute; top: 200px; height: 20px; width: 10px; margin-bottom: 30px }",
                         c.body);
    InlineRecorder r;
    lay_out(*root, r);
    UINode* box = by_id(*root, "c");
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(scroll_extent(*box).y, c.extent_y) << c.body;
  }
}

TEST(UiInlineDraw, AWrappedBackgroundDrawsOneBoxPerLine) {
  auto root = document("#p { width: 50px } #s { background-color: #ff0000 }",
                       "<p id='p'>aaaa <span id='s'>bbbb cccc</span></p>");
  InlineRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FLOAT_EQ(boxes[0]->rect.x, 25);
  EXPECT_FLOAT_EQ(boxes[0]->rect.w, 20);
  EXPECT_FLOAT_EQ(boxes[1]->rect.x, 0);
  EXPECT_FLOAT_EQ(boxes[1]->rect.y, 12);
  EXPECT_FLOAT_EQ(boxes[0]->color.r, 1);
  // Then the text, one item per run and line, glyph tops at baseline - ascent.
  const auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "aaaa ");
  EXPECT_EQ(texts[1]->text, "bbbb");
  EXPECT_FLOAT_EQ(texts[1]->rect.x, 25);
  EXPECT_FLOAT_EQ(texts[1]->rect.y, 1);
  EXPECT_EQ(texts[2]->text, "cccc");
  EXPECT_FLOAT_EQ(texts[2]->rect.y, 13);
}

TEST(UiInlineDraw, FragmentBoxesNeedABackgroundOrABorder) {
  struct Case {
    const char* style;
    size_t boxes;
    float border;
    float fill_alpha;
  };
  const Case cases[] = {
      {"border: 1px solid #0000ff", 1, 1, 0},
      {"color: #00ff00", 0, 0, 0},
      {"background-color: rgba(255, 0, 0, 0.5); border: 2px solid #0000ff", 1, 2, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto root = document(std::string("#s { ") + c.style + " }", "<p>aa <span id='s'>bb</span></p>");
    InlineRecorder r;
    draw(*root, r);
    const auto boxes = r.all("box");
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes == 0) continue;
    EXPECT_FLOAT_EQ(boxes[0]->border, c.border);
    EXPECT_NEAR(boxes[0]->color.a, c.fill_alpha, 1e-4);
  }
}

TEST(UiInlineDraw, OpacityMultipliesDownToTheText) {
  auto root = document("#p { opacity: 0.5 } #s { opacity: 0.5; color: #ffffff }",
                       "<p id='p'>aa <span id='s'>bb <b>cc</b></span></p>");
  InlineRecorder r;
  draw(*root, r);
  const auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1]->text, "bb ");
  EXPECT_NEAR(texts[1]->color.a, 0.25f, 1e-5);
  EXPECT_NEAR(texts[0]->color.a, 0.5f, 1e-5);
  // The span's opacity reaches the bold text inside it too.
  EXPECT_EQ(texts[2]->text, "cc");
  EXPECT_NEAR(texts[2]->color.a, 0.25f, 1e-5);
}

TEST(UiInlineDraw, AGrayscaleSpanDrawsItsBoxAndTextThroughAColourFilter) {
  auto root = document("#s { filter: grayscale(1) blur(4px); background-color: #ff0000 }",
                       "<p>aa <span id='s'>bb</span></p>");
  InlineRecorder r;
  draw(*root, r);
  std::vector<std::string> seq;
  for (const auto& e : r.events) seq.push_back(e.what == "text" ? "text " + e.text : e.what);
  const std::vector<std::string> expected = {"filter", "box", "pop_filter", "text aa ", "filter", "text bb",
                                             "pop_filter"};
  EXPECT_EQ(seq, expected);
}

TEST(UiInlineDraw, AHiddenParagraphStillDrawsItsVisibleSpans) {
  auto root = document("#p { visibility: hidden; background-color: #ff0000 } #s { visibility: visible }"
                       " #s, #t { background-color: #00ff00 }",
                       "<p id='p'>aa <span id='s'>bb</span> <span id='t'>cc</span></p>");
  InlineRecorder r;
  draw(*root, r);
  // Only the visible span: its fragment box and its text; the paragraph's own
  // box and text and the span that inherits hidden draw nothing.
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(boxes[0]->color.g, 1);
  EXPECT_FLOAT_EQ(boxes[0]->rect.x, 15);
  const auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "bb");
}

TEST(UiInlineDraw, AnInlineImagesBoxFollowsItsOwnTransform) {
  auto root = document("#i { width: 10px; height: 10px; background-color: #ff0000; transform: scale(2) }",
                       "<p>aa <img id='i'></p>");
  InlineRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 1u);
  // Scaled about its centre: the 10 x 10 box at x 15 spans 10-30 on screen.
  ASSERT_TRUE(boxes[0]->transform.present);
  const Transform2D& m = boxes[0]->transform.transform;
  EXPECT_FLOAT_EQ(m.x_axis.x, 2);
  EXPECT_FLOAT_EQ(m.y_axis.y, 2);
  EXPECT_FLOAT_EQ(m.origin.x, 10);
  EXPECT_FLOAT_EQ(boxes[0]->rect.x, 0);
  EXPECT_FLOAT_EQ(boxes[0]->rect.w, 10);
}

TEST(UiInlineDraw, AnUnderlinedLinkIsUnderlinedPerItemAtItsBaseline) {
  // 10 px font: baseline 9, underline position -1 and thickness 10/14.
  auto root = document("#p { width: 50px } a { text-decoration: underline }",
                       "<p id='p'>aaaa <a>bbbb cccc</a></p>");
  InlineRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  const float t = 10.0f / 14;
  EXPECT_FLOAT_EQ(boxes[0]->rect.x, 25);
  EXPECT_FLOAT_EQ(boxes[0]->rect.w, 20);
  EXPECT_NEAR(boxes[0]->rect.y, 10 - t / 2, 1e-4);
  EXPECT_NEAR(boxes[0]->rect.h, t, 1e-5);
  EXPECT_NEAR(boxes[1]->rect.y, 22 - t / 2, 1e-4);
}

}  // namespace
}  // namespace game
