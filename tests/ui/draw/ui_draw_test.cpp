// The UI drawing pass against a recording renderer: the paint-order walk
// and its brackets, visibility, opacity, shadows, placements, sticky
// offsets, texture lookups, the bloom budget, text lines and inputs, and the
// world panel.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/html_loader.h"
#include "ui/draw/ui_draw.h"
#include "ui/draw/ui_draw_box.h"
#include "ui/draw/ui_draw_content.h"
#include "ui/draw/ui_draw_effects.h"
#include "ui/draw/ui_gradient.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace game {
namespace {

size_t code_points(const char* s) {
  size_t n = 0;
  for (const char* p = s; p && *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return n;
}

// Records the UI slots with what they were given; text is half the font
// size wide a character.
class DrawRecorder : public testkit::RecordingRenderer {
 public:
  struct Event {
    std::string what;
    Rect2 rect{};
    Color color{};
    UITransform transform{};
    UIBoxStyle box{};
    std::string text;
    float size = 0;
    int face = 0;
    float spacing = 0;  // the letter spacing a text was drawn with
    std::array<float, 8> radii{};
    std::shared_ptr<UIMask> mask;
    std::shared_ptr<UIFilterGroup> group;
    std::vector<ColorMatrix> chain;
  };
  std::vector<Event> events;

  static Event make(std::string what, Rect2 rect = {}, Color color = {}, UITransform transform = {}) {
    Event e;
    e.what = std::move(what);
    e.rect = rect;
    e.color = color;
    e.transform = transform;
    return e;
  }

  std::vector<std::string> sequence() const {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.what);
    return out;
  }
  std::vector<const Event*> all(const std::string& what) const {
    std::vector<const Event*> out;
    for (const Event& e : events)
      if (e.what == what) out.push_back(&e);
    return out;
  }

  // A named family is face 5; no family the default face.
  int find_font(const char* family, int, bool) override { return family ? 5 : 0; }
  float measure_text(const char* text, float size, int, float spacing) override {
    return static_cast<float>(code_points(text)) * (0.5f * size + spacing);
  }
  void draw_ui_box(float x, float y, float w, float h, const Color& fill, const UIBoxStyle& style,
                   const UITransform& t) override {
    Event e = make("box", {x, y, w, h}, fill, t);
    e.box = style;
    events.push_back(std::move(e));
  }
  void draw_ui_text(const char* text, float x, float y, float size, const Color& color, const UITransform& t,
                    const UITextStyle& style) override {
    Event e = make("text", {x, y, 0, 0}, color, t);
    e.text = text;
    e.size = size;
    e.face = style.face;
    e.spacing = style.letter_spacing;
    events.push_back(std::move(e));
  }
  void draw_ui_texture(float x, float y, float w, float h, const Texture&, const Color& tint,
                       const UITransform& t) override {
    events.push_back(make("texture", {x, y, w, h}, tint, t));
  }
  void push_clip_shape(const Rect2& r, const std::array<float, 8>& radii, const UITransform& t) override {
    Event e = make("clip", r, {}, t);
    e.radii = radii;
    events.push_back(std::move(e));
  }
  void push_clip_rect(const Rect2& r, const UITransform& t) override { events.push_back(make("clip", r, {}, t)); }
  void pop_clip() override { events.push_back(make("pop_clip")); }
  void push_ui_mask(std::shared_ptr<UIMask> m) override {
    Event e = make("mask");
    e.mask = std::move(m);
    events.push_back(std::move(e));
  }
  void pop_ui_mask() override { events.push_back(make("pop_mask")); }
  void begin_filter_group(std::shared_ptr<UIFilterGroup> g) override {
    Event e = make("group");
    e.group = std::move(g);
    events.push_back(std::move(e));
  }
  void end_filter_group() override { events.push_back(make("end_group")); }
  void push_color_filter(const std::vector<ColorMatrix>& chain) override {
    Event e = make("filter");
    e.chain = chain;
    events.push_back(std::move(e));
  }
  void pop_color_filter() override { events.push_back(make("pop_filter")); }
  void set_ui_canvas_layer(int layer) override { events.push_back(make("layer " + std::to_string(layer))); }
  void draw_world_ui_box(const Transform2D& t, float x, float y, float w, float h, const Color& c,
                         const UIBoxStyle& style) override {
    Event e = make("world_box", {x, y, w, h}, c, UITransform{t, true});
    e.box = style;
    events.push_back(std::move(e));
  }
  void draw_text(const Transform2D& t, const char* text, float x, float y, float size, const Color& c,
                 const UITextStyle& style) override {
    Event e = make("world_text", {x, y, 0, 0}, c, UITransform{t, true});
    e.text = text;
    e.size = size;
    e.face = style.face;
    events.push_back(std::move(e));
  }
};

std::unique_ptr<UIRoot> document(const std::string& style, const std::string& body) {
  return HtmlLoader::load("<html><head><style>" + style + "</style></head><body>" + body + "</body></html>",
                          "ui/draw.html", true);
}

UINode* by_id(UINode& n, const std::string& id) {
  if (const std::string* v = n.find_attribute("id"); v && *v == id) return &n;
  for (const auto& c : n.children()) {
    if (auto* ui = dynamic_cast<UINode*>(c.get()))
      if (UINode* f = by_id(*ui, id)) return f;
  }
  return nullptr;
}

// Draws one frame of the document at 400 x 300.
DrawRecorder& draw(UIRoot& root, DrawRecorder& r) {
  r.logical = {400, 300};
  r.events.clear();
  r.begin_frame(nullptr);
  root.draw_2d(r);
  return r;
}

// A texture that counts as uploaded (a handle with a generation) but owns nothing.
struct FakeTexture {
  Texture texture;
  FakeTexture(int w, int h) {
    texture.texture.generation = 1;
    texture.width = w;
    texture.height = h;
  }
  ~FakeTexture() { texture.texture = {}; }
};

TEST(UiDrawPass, BracketsASubtreeInPaintOrderAndPopsInReverse) {
  auto root = document(
      "#n { width: 100px; height: 50px; background-color: red; overflow: hidden;"
      " mask-image: linear-gradient(black, transparent); clip-path: inset(5px);"
      " filter: grayscale(1) blur(4px); }"
      "#c { width: 10px; height: 10px; background-color: blue; }",
      "<div id='n'><div id='c'></div></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  EXPECT_EQ(r.sequence(), (std::vector<std::string>{"layer 0", "mask", "clip", "group", "filter", "box", "clip",
                                                    "box", "pop_clip", "pop_filter", "end_group", "pop_clip",
                                                    "pop_mask"}));
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(boxes[1]->color, (Color{0, 0, 1, 1}));
  // The clip path is the inset rectangle; the scroll clip the padding box.
  const auto clips = r.all("clip");
  EXPECT_EQ(clips[0]->rect, (Rect2{5, 5, 90, 40}));
  EXPECT_EQ(clips[1]->rect, (Rect2{0, 0, 100, 50}));
  const auto masks = r.all("mask");
  EXPECT_EQ(masks[0]->mask->gradient[0], 2.0f);  // a gradient mask of two stops
  EXPECT_EQ(masks[0]->mask->image_rect, (Rect2{0, 0, 100, 50}));
  ASSERT_EQ(r.all("group")[0]->group->effects.size(), 1u);
  EXPECT_EQ(r.all("group")[0]->group->effects[0].sigma, 4.0f);
  EXPECT_EQ(r.all("filter")[0]->chain.size(), 1u);
}

TEST(UiDrawPass, VisibilityOpacityAndDisplay) {
  auto root = document(
      "div { width: 20px; height: 20px; background-color: white; }"
      "#hidden { visibility: hidden; } #shown { visibility: visible; }"
      "#half { opacity: 0.5; } #gone { display: none; }",
      "<div id='hidden'><div id='shown'></div></div>"
      "<div id='half'><div id='half2' style='opacity: 0.5'></div></div>"
      "<div id='gone'><div id='under'></div></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  // The hidden parent's visible child; the half and the quarter; nothing of display none.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_FLOAT_EQ(boxes[0]->color.a, 1.0f);
  EXPECT_FLOAT_EQ(boxes[1]->color.a, 0.5f);
  EXPECT_FLOAT_EQ(boxes[2]->color.a, 0.25f);
  EXPECT_FLOAT_EQ(boxes[2]->box.opacity, 0.25f);
}

TEST(UiDrawPass, AnOverflowClipIsThePaddingBoxWithTheInnerRadii) {
  struct Case {
    const char* style;
    Rect2 clip;
    float radius;  // every corner, both axes
  };
  const Case cases[] = {
      {"border: 4px solid red; border-radius: 10px", {4, 4, 92, 42}, 6},
      {"border: 12px solid red; border-radius: 10px", {12, 12, 76, 26}, 0},  // a corner reduced to nothing
      {"border-radius: 10px", {0, 0, 100, 50}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto root = document(std::string("#n { width: 100px; height: 50px; overflow: hidden; ") + c.style + " }",
                         "<div id='n'><div></div></div>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    const auto clips = r.all("clip");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->rect, c.clip);
    for (float v : clips[0]->radii) EXPECT_FLOAT_EQ(v, c.radius);
  }
}

TEST(UiDrawPass, TheRingComesFirstOfFiveShadows) {
  auto root = document(
      "#n { width: 50px; height: 50px; box-shadow: 1px 1px 2px red, 2px 2px 2px red, 3px 3px 2px red,"
      " 4px 4px 2px red; }",
      "<div id='n' class='ring-2'></div><div id='m' class='ring-sky-500' style='width:5px;height:5px'></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  const UIBoxStyle& s = boxes[0]->box;
  ASSERT_EQ(s.shadow_count, 5);
  EXPECT_EQ(s.shadows[0].spread, 2.0f);
  EXPECT_EQ(s.shadows[0].blur, 0.0f);
  EXPECT_EQ(s.shadows[0].offset_x, 0.0f);
  EXPECT_EQ(s.shadows[4].offset_x, 4.0f);
  EXPECT_EQ(s.shadows[4].blur, 2.0f);
  // A ring colour alone is a 3-pixel ring.
  ASSERT_EQ(boxes[1]->box.shadow_count, 1);
  EXPECT_EQ(boxes[1]->box.shadows[0].spread, 3.0f);
}

TEST(UiDrawPass, PlainRectanglesUnlessTransformed) {
  auto root = document(
      "div { width: 40px; height: 20px; background-color: white; margin-left: 10px; }"
      "#turned { transform: rotate(0.5deg); } #barely { transform: rotate(0.01deg); }",
      "<div id='plain'></div><div id='turned'></div><div id='barely'></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 3u);
  // However small the rotation, the box travels with its transform.
  EXPECT_TRUE(boxes[2]->transform.present);
  EXPECT_FALSE(boxes[0]->transform.present);
  EXPECT_EQ(boxes[0]->rect, (Rect2{10, 0, 40, 20}));
  EXPECT_TRUE(boxes[1]->transform.present);
  EXPECT_EQ(boxes[1]->rect, (Rect2{0, 0, 40, 20}));
  // About the centre: the box's centre stays where the layout put it.
  const Vec2 centre = boxes[1]->transform.transform.xform({20, 10});
  EXPECT_NEAR(centre.x, 30, 1e-3);
  EXPECT_NEAR(centre.y, 30, 1e-3);
}

TEST(UiDrawPass, StickyTopZeroStaysAtTheTopOfAScrolledContainer) {
  auto root = document(
      "#list { height: 100px; overflow-y: scroll; display: flex; flex-direction: column; }"
      "#list div { height: 40px; flex-shrink: 0; background-color: white; }"
      "#head { position: sticky; top: 0; }",
      "<div id='list'><div id='a'></div><div id='head'></div><div id='b'></div><div id='c'></div></div>");
  ASSERT_TRUE(root);
  UINode* list = by_id(*root, "list");
  UINode* head = by_id(*root, "head");
  ASSERT_TRUE(list && head);
  struct Case {
    float scroll;
    float head_y;  // where the sticky child is drawn
  };
  // Drawn positions: it scrolls with the list until it reaches the top edge,
  // stays there, and returns to its place when scrolled back.
  for (const Case c : {Case{0, 40}, Case{30, 10}, Case{50, 0}, Case{60, 0}, Case{0, 40}}) {
    list->scroll_offset = {0, c.scroll};
    DrawRecorder r;
    draw(*root, r);
    const auto boxes = r.all("box");
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_FLOAT_EQ(boxes[1]->rect.y, c.head_y) << "scrolled " << c.scroll;
    EXPECT_FLOAT_EQ(boxes[2]->rect.y, 80 - c.scroll) << "scrolled " << c.scroll;  // a plain sibling
  }
}

TEST(UiDrawPass, ImageSourcesAreLookedUpOnlyWhenTheirTextChanges) {
  auto root = document("#n { width: 20px; height: 20px; }", "<div id='n'></div>");
  ASSERT_TRUE(root);
  UINode* n = by_id(*root, "n");
  FakeTexture a(8, 8), b(4, 4);
  std::vector<std::string> lookups;
  n->texture_resolver = [&](const std::string& source) -> const Texture* {
    lookups.push_back(source);
    return source == "a.png" ? &a.texture : source == "b.png" ? &b.texture : nullptr;
  };
  DrawRecorder r;
  // The first frame restyles the document at its real viewport, which would
  // replace the sources written below; later frames keep them.
  draw(*root, r);
  struct Step {
    const char* source;
    size_t lookups_after;
    bool drawn;
  };
  for (const Step s : {Step{"a.png", 1, true}, Step{"a.png", 1, true}, Step{"b.png", 2, true},
                       Step{"a.png", 3, true}, Step{"missing.png", 4, false}, Step{"missing.png", 4, false}}) {
    n->style.background_image_url = s.source;
    draw(*root, r);
    EXPECT_EQ(lookups.size(), s.lookups_after) << s.source;
    const auto boxes = r.all("box");
    EXPECT_EQ(boxes.size(), s.drawn ? 1u : 0u) << s.source;
  }
  EXPECT_EQ(lookups, (std::vector<std::string>{"a.png", "b.png", "a.png", "missing.png"}));
}

// A background image is placed in the padding box and its tile moved by the
// left and top borders; a border image's slices and widths follow the
// texture and the layout borders, and widths wider than the box shrink
// together by the smaller factor.
TEST(UiDrawPass, BackgroundAndBorderImagesFollowTheBorders) {
  FakeTexture tex(8, 16);
  const auto resolve = [&](const std::string& source) -> const Texture* { return source.empty() ? nullptr : &tex.texture; };
  {
    auto root = document("#n { width: 100px; height: 40px; border-left-width: 8px; border-top-width: 2px;"
                         " border-color: red; background-image: url(bg.png); background-repeat: no-repeat;"
                         " background-position: 0 0; }",
                         "<div id='n'></div>");
    ASSERT_TRUE(root);
    by_id(*root, "n")->texture_resolver = resolve;
    DrawRecorder r;
    draw(*root, r);
    const DrawRecorder::Event* box = nullptr;
    for (const auto* e : r.all("box"))
      if (e->box.background_texture != nullptr) box = e;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->box.background_rect, (Rect2{8, 2, 8, 16}));
    EXPECT_FALSE(box->box.background_repeat_x);
    EXPECT_FALSE(box->box.background_repeat_y);
  }
  struct Case {
    const char* width;
    std::array<float, 4> widths;  // top, right, bottom, left
  };
  const Case cases[] = {
      {"1", {10, 10, 10, 10}},
      {"3", {20, 20, 20, 20}},  // 30 + 30 over a 40 px height: all scaled by 2/3
      {"10% 5%", {4, 5, 4, 5}},  // a percentage of the height (top, bottom) or the width
      {"60px 1", {20, 10 * 40.0f / 120, 20, 10 * 40.0f / 120}},  // the height's factor 1/3 scales the sides too
      {"1 60px", {10 * 100.0f / 120, 50, 10 * 100.0f / 120, 50}},  // the width's factor 5/6
  };
  for (const Case& c : cases) {
    auto root = document(std::string("#n { width: 100px; height: 40px; border: 10px solid red;"
                                     " border-image-source: url(frame.png); border-image-slice: 25%;"
                                     " border-image-width: ") +
                             c.width + "; }",
                         "<div id='n'></div>");
    ASSERT_TRUE(root);
    by_id(*root, "n")->texture_resolver = resolve;
    DrawRecorder r;
    draw(*root, r);
    const auto boxes = r.all("box");
    ASSERT_EQ(boxes.size(), 1u) << c.width;
    const UIBoxStyle& b = boxes[0]->box;
    ASSERT_EQ(b.border_image_texture, &tex.texture) << c.width;
    EXPECT_EQ(b.border_image_slice, (std::array<float, 4>{4, 2, 4, 2})) << c.width;
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(b.border_image_width[i], c.widths[i], 1e-4) << c.width << " " << i;
  }
}

TEST(UiDrawPass, TheBloomBudgetWarningComesOncePerEntry) {
  struct Sink {
    int count = 0;
    static void take(const UiDiagnosticAggregate& a, std::string_view, void* self) {
      for (const UiDiagnosticRecord& rec : a.records) static_cast<Sink*>(self)->count += rec.code == "ui.bloom.budget";
    }
  } sink;
  set_ui_diagnostic_sink(&Sink::take, &sink);
  auto root = document("#n { width: 20px; height: 20px; filter: blur(4px) drop-shadow(0 2px 4px black); }",
                       "<div id='n'></div>");
  ASSERT_TRUE(root);
  UINode* n = by_id(*root, "n");
  auto bloom = [](int layers) {
    std::vector<CssEffectLayer> out(static_cast<size_t>(layers));
    for (CssEffectLayer& l : out) {
      l.kind = CssEffectKind::Bloom;
      l.radius = CssLength{6, CssLengthUnit::Px};
    }
    return out;
  };
  struct Step {
    int layers;
    size_t effects;
    int warnings;
  };
  DrawRecorder r;
  draw(*root, r);  // the first frame's restyle at the real viewport
  for (const Step s : {Step{2, 4, 0}, Step{3, 2, 1}, Step{3, 2, 1}, Step{2, 4, 1}, Step{3, 2, 2}}) {
    n->style.bloom_layers = bloom(s.layers);
    draw(*root, r);
    const auto groups = r.all("group");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->group->effects.size(), s.effects) << s.layers;
    EXPECT_EQ(sink.count, s.warnings) << s.layers;
  }
  set_ui_diagnostic_sink(nullptr, nullptr);
}

// What a filter group carries for each layer effect: blur radii, the drop
// shadows' offsets and colours (their own, else the inherited text colour,
// else the default light grey) and each bloom layer's strength.
TEST(UiDrawPass, FilterGroupEffectsCarryOffsetsColoursAndStrengths) {
  auto root = document(
      "#p { color: rgb(255, 0, 0) } .n { width: 20px; height: 20px }"
      "#a { filter: blur(4px) drop-shadow(3px 5px 2px) drop-shadow(-1px 2px 0 blue); -tavric-bloom: 6px 1.5 }"
      "#b { filter: drop-shadow(1px -4px 0); -tavric-bloom: 2px }",
      "<div id='p'><div class='n' id='a'></div></div><div class='n' id='b'></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  const auto groups = r.all("group");
  ASSERT_EQ(groups.size(), 2u);
  const auto& a = groups[0]->group->effects;
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].kind, 0);
  EXPECT_FLOAT_EQ(a[0].sigma, 4);
  EXPECT_FLOAT_EQ(a[0].strength, 1);
  EXPECT_EQ(a[1].kind, 1);
  EXPECT_FLOAT_EQ(a[1].offset_x, 3);
  EXPECT_FLOAT_EQ(a[1].offset_y, 5);
  EXPECT_FLOAT_EQ(a[1].sigma, 2);
  EXPECT_EQ(a[1].color, (Color{1, 0, 0, 1}));  // inherited from #p
  EXPECT_FLOAT_EQ(a[2].offset_x, -1);
  EXPECT_FLOAT_EQ(a[2].offset_y, 2);
  EXPECT_EQ(a[2].color, (Color{0, 0, 1, 1}));  // its own
  EXPECT_EQ(a[3].kind, 2);
  EXPECT_FLOAT_EQ(a[3].sigma, 6);
  EXPECT_FLOAT_EQ(a[3].strength, 1.5f);
  const auto& b = groups[1]->group->effects;
  ASSERT_EQ(b.size(), 2u);
  EXPECT_FLOAT_EQ(b[0].offset_x, 1);
  EXPECT_FLOAT_EQ(b[0].offset_y, -4);
  EXPECT_EQ(b[0].color, (Color{0.95f, 0.95f, 0.95f, 1}));  // no colour anywhere above
  EXPECT_EQ(b[1].kind, 2);
  EXPECT_FLOAT_EQ(b[1].strength, 1);  // the default strength
}

TEST(UiDrawPass, PlacementsOfImagesAndGradients) {
  const CssLengthContext ctx;
  const CssPosition centre{CssLength{50, CssLengthUnit::Percent}, CssLength{50, CssLengthUnit::Percent}};
  const CssPosition corner{CssLength{0, CssLengthUnit::Percent}, CssLength{0, CssLengthUnit::Percent}};
  CssBackgroundSize cover;
  cover.kind = CssSizeKind::Cover;
  CssBackgroundSize width50;
  width50.kind = CssSizeKind::Explicit;
  width50.width = CssLength{50, CssLengthUnit::Px};
  width50.width_auto = false;
  struct Case {
    const char* what;
    UiTile got;
    UiTile want;
  };
  const Case cases[] = {
      {"cover", place_layer_image(200, 200, 100, 50, cover, centre, CssRepeat::NoRepeat, ctx, true),
       {-100, 0, 400, 200}},
      {"50px auto", place_layer_image(200, 200, 100, 50, width50, corner, CssRepeat::Repeat, ctx, true),
       {0, 0, 50, 25}},
      {"50px auto of a gradient mask", place_layer_image(200, 80, 200, 80, width50, corner, CssRepeat::Repeat, ctx, false),
       {0, 0, 50, 80}},
      {"round", place_layer_image(100, 100, 30, 30, CssBackgroundSize{}, corner, CssRepeat::Round, ctx, true),
       {0, 0, 100.0f / 3, 100.0f / 3}},
      // 2.5 tiles round to 3, not down to 2.
      {"round up", place_layer_image(100, 100, 40, 40, CssBackgroundSize{}, corner, CssRepeat::Round, ctx, true),
       {0, 0, 100.0f / 3, 100.0f / 3}},
      {"scale-down", place_object_fit(200, 100, 50, 50, 4, centre, ctx), {75, 25, 50, 50}},
      {"cover fit", place_object_fit(100, 100, 200, 100, 2, centre, ctx), {-50, 0, 200, 100}},
      {"empty image", place_object_fit(100, 100, 0, 100, 2, centre, ctx), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.got.x, c.want.x, 1e-3) << c.what;
    EXPECT_NEAR(c.got.y, c.want.y, 1e-3) << c.what;
    EXPECT_NEAR(c.got.w, c.want.w, 1e-3) << c.what;
    EXPECT_NEAR(c.got.h, c.want.h, 1e-3) << c.what;
  }
}

TEST(UiDrawPass, GradientStopsAndDirections) {
  const CssLengthContext ctx;
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  CssGradient three;
  three.stops = {{red, std::nullopt}, {green, std::nullopt}, {blue, CssLength{80, CssLengthUnit::Percent}}};
  UIGradientData d = build_gradient_data(three, 200, 100, 1, ctx);
  EXPECT_EQ(d[0], 3.0f);
  EXPECT_NEAR(d[41], 0.4f, 1e-5);  // green halfway between 0 and 0.8
  EXPECT_NEAR(d[42], 0.8f, 1e-5);
  CssGradient back;
  back.stops = {{red, CssLength{50, CssLengthUnit::Percent}}, {blue, CssLength{20, CssLengthUnit::Percent}}};
  d = build_gradient_data(back, 200, 100, 0.5f, ctx);
  EXPECT_NEAR(d[41], 0.5f, 1e-5);  // never before an earlier stop
  EXPECT_FLOAT_EQ(d[8 + 3], 0.5f);  // alpha times the opacity
  CssGradient corner;
  corner.to_keywords = true;
  corner.set_direction(1, -1);
  d = build_gradient_data(corner, 200, 100, 1, ctx);  // no stops: the simple form's two colours
  const float len = std::sqrt(100.0f * 100 + 200.0f * 200);
  EXPECT_NEAR(d[4], 100 / len, 1e-5);
  EXPECT_NEAR(d[5], -200 / len, 1e-5);
  CssGradient nine;
  nine.stops.assign(9, CssGradientStop{red, std::nullopt});
  EXPECT_EQ(build_gradient_data(nine, 10, 10, 1, ctx)[0], 8.0f);
  // A conic gradient starts at the fractional turn of its angle.
  for (const auto& [from, turn] : {std::pair{1.25f, 0.25f}, std::pair{-0.25f, 0.75f}, std::pair{0.5f, 0.5f}}) {
    CssGradient conic;
    conic.kind = CssGradientKind::Conic;
    conic.conic_from = from;
    conic.stops = {{red, std::nullopt}, {blue, std::nullopt}};
    EXPECT_NEAR(build_gradient_data(conic, 100, 100, 1, ctx)[6], turn, 1e-5) << from;
  }
  // A utility gradient with only a from colour fades to the same colour at alpha 0.
  UIStyle s;
  s.gradient_direction = Vec2{1, 0};
  s.gradient_from_color = red;
  const std::optional<CssGradient> g = resolve_background_gradient(s);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->last_color, (Color{1, 0, 0, 0}));
}

// A radial gradient's radii on a 200 x 100 box centred at (40, 80): the
// sides are 40 / 160 away across and 80 / 20 away down. The stop positions
// are shares of radius x.
TEST(UiDrawPass, RadialGradientRadiiByExtentAndShape) {
  const CssLengthContext ctx;
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  struct Case {
    CssRadialSize size;
    bool circle;
    float rx, ry;
  };
  const float r2 = 1.4142135f;
  const Case cases[] = {
      {CssRadialSize::ClosestSide, true, 20, 20},
      {CssRadialSize::FarthestSide, true, 160, 160},
      {CssRadialSize::ClosestCorner, true, std::sqrt(40.0f * 40 + 20 * 20), std::sqrt(40.0f * 40 + 20 * 20)},
      {CssRadialSize::FarthestCorner, true, std::sqrt(160.0f * 160 + 80 * 80), std::sqrt(160.0f * 160 + 80 * 80)},
      {CssRadialSize::ClosestSide, false, 40, 20},
      {CssRadialSize::FarthestSide, false, 160, 80},
      {CssRadialSize::ClosestCorner, false, 40 * r2, 20 * r2},
      {CssRadialSize::FarthestCorner, false, 160 * r2, 80 * r2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.size)) + (c.circle ? " circle" : " ellipse"));
    CssGradient g;
    g.kind = CssGradientKind::Radial;
    g.radial_size = c.size;
    g.circle = c.circle;
    g.center_x = CssLength{20, CssLengthUnit::Percent};
    g.center_y = CssLength{80, CssLengthUnit::Percent};
    g.stops = {{red, CssLength{10, CssLengthUnit::Px}}, {blue, CssLength{50, CssLengthUnit::Percent}}};
    const UIGradientData d = build_gradient_data(g, 200, 100, 1, ctx);
    EXPECT_EQ(d[1], 1.0f);
    EXPECT_FLOAT_EQ(d[4], 40);
    EXPECT_FLOAT_EQ(d[5], 80);
    EXPECT_NEAR(d[6], c.rx, 1e-3);
    EXPECT_NEAR(d[7], c.ry, 1e-3);
    EXPECT_NEAR(d[40], 10 / c.rx, 1e-5);  // 10 px along radius x
    EXPECT_NEAR(d[41], 0.5f, 1e-5);       // a percentage of radius x
  }
}

TEST(UiDrawPass, TextLinesAlignDecorateAndEndInAnEllipsis) {
  auto root = document(
      "#t { width: 60px; font-size: 10px; line-height: 14px; text-decoration: underline; text-align: right;"
      " -webkit-line-clamp: 2; line-clamp: 2; color: red; }",
      "<p id='t'>aaaa bbbb cccc dddd eeee</p>");
  ASSERT_TRUE(root);
  UINode* t = by_id(*root, "t");
  ASSERT_TRUE(t);
  DrawRecorder r;
  draw(*root, r);
  const auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 2u) << t->text_lines.size();
  EXPECT_EQ(texts[0]->text, "aaaa bbbb");
  EXPECT_EQ(texts[1]->text.substr(texts[1]->text.size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(texts[0]->color, (Color{1, 0, 0, 1}));
  // Right-aligned: "aaaa bbbb" is 45 px wide in a 60 px box.
  EXPECT_FLOAT_EQ(texts[0]->rect.x, 15);
  // The glyph top sits in the 14 px line box: (14 - 8 - 2) / 2.
  EXPECT_FLOAT_EQ(texts[0]->rect.y, 2);
  EXPECT_FLOAT_EQ(texts[1]->rect.y, 16);
  // Scrolled, the text moves with the node's scroll offset inside its clip.
  t->style.overflow_y = CssOverflow::Scroll;
  t->scroll_offset = {0, 5};
  DrawRecorder scrolled;
  draw(*root, scrolled);
  ASSERT_EQ(scrolled.all("text").size(), 2u);
  EXPECT_FLOAT_EQ(scrolled.all("text")[0]->rect.y, -3);
  EXPECT_EQ(scrolled.sequence()[1], "clip");
  t->style.overflow_y.reset();
  t->scroll_offset = {0, 0};

  const auto underlines = r.all("box");
  ASSERT_EQ(underlines.size(), 2u);
  EXPECT_FLOAT_EQ(underlines[0]->rect.w, 45);
  EXPECT_FLOAT_EQ(underlines[0]->rect.x, 15);
  EXPECT_EQ(underlines[0]->box.radii[4], -1.0f);  // the plain record
}

// A line 20 px wide in a 60 px box, as a plain text leaf and as the runs
// of an inline formatting context: the free 40 px go before the line for
// right, half of them for center, none otherwise.
TEST(UiDrawPass, TextAlignPlacesALineInItsBox) {
  struct Case {
    const char* align;
    float x;
  } cases[] = {{"left", 0}, {"center", 20}, {"right", 40}, {"justify", 0}, {"start", 0}};
  for (const Case& c : cases) {
    for (const char* body : {"<p id='t'>aaaa</p>", "<p id='t'>aa<b>bb</b></p>"}) {
      auto root = document(std::string("#t { width: 60px; font-size: 10px; text-align: ") + c.align + " }", body);
      ASSERT_TRUE(root);
      DrawRecorder r;
      draw(*root, r);
      const auto texts = r.all("text");
      ASSERT_FALSE(texts.empty()) << body;
      EXPECT_FLOAT_EQ(texts[0]->rect.x, c.x) << c.align << " " << body;
    }
  }
}

// text-transform maps ASCII letters only; for capitalize only white space
// starts a word, and punctuation and digits leave that as it was.
TEST(UiDrawPass, TextIsDrawnWithItsTextTransform) {
  struct Case {
    const char* transform;
    const char* text;
    const char* drawn;
  } cases[] = {
      {"capitalize", "x-ray 3d don't (hi)", "X-ray 3D Don't (Hi)"},
      {"capitalize", "\xc3\xa9t\xc3\xa9 a", "\xc3\xa9t\xc3\xa9 A"},
      {"uppercase", "stra\xc3\x9f" "e", "STRA\xc3\x9f" "E"},
      {"lowercase", "MiXeD", "mixed"},
      {"none", "MiXeD", "MiXeD"},
  };
  for (const Case& c : cases) {
    auto root = document(std::string("#t { width: 390px; font-size: 10px; white-space: pre; text-transform: ") +
                             c.transform + " }",
                         std::string("<p id='t'>") + c.text + "</p>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    const auto texts = r.all("text");
    ASSERT_EQ(texts.size(), 1u) << c.text;
    EXPECT_EQ(texts[0]->text, c.drawn) << c.transform << " " << c.text;
  }
}

TEST(UiDrawPass, EllipsisAndImeHelpers) {
  DrawRecorder r;
  // 5 px a character at size 10; the ellipsis is 5 px.
  EXPECT_EQ(ellipsize_text(r, "hello world", 10, 32, 0, 0), "hello\xE2\x80\xA6");
  EXPECT_EQ(ellipsize_text(r, "hello world", 10, 5, 0, 0), "\xE2\x80\xA6");
  EXPECT_EQ(ellipsize_text(r, "\xC3\xA9\xC3\xA9\xC3\xA9", 10, 12, 0, 0), "\xC3\xA9\xE2\x80\xA6");
  EXPECT_EQ(compose_ime_text("abc", "XY", 1), "aXYbc");
  EXPECT_EQ(compose_ime_text("abc", "XY", 9), "abcXY");
}

TEST(UiDrawPass, BoxFeaturesAndBorderStrips) {
  struct Case {
    const char* style;
    size_t boxes;          // draw_ui_box calls of the node
    float border_width;    // of the first box
    float radius_x, radius_y;  // its top-left corner
  };
  const Case cases[] = {
      {"background-color: white", 1, 0, 0, 0},
      {"border: 2px solid red; border-style: none", 0, 0, 0, 0},
      {"border-width: 2px", 0, 0, 0, 0},  // no colour: no border
      {"border: 2px solid red", 1, 2, 0, 0},
      {"border-radius: 50%", 1, 0, 100, 50},  // a radius alone still sends the box
      {"border-top-width: 4px; color: #00ff00", 1, 0, 0, -1},  // one plain strip, no box
      {"border-top-width: 4px; border-left-width: 2px; border-color: red; background-color: white", 3, 0, 0, 0},
      {"background-color: transparent", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto root = document(std::string("#n { width: 200px; height: 100px; ") + c.style + "}", "<div id='n'></div>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    const auto boxes = r.all("box");
    ASSERT_EQ(boxes.size(), c.boxes) << c.style;
    if (boxes.empty()) continue;
    EXPECT_EQ(boxes[0]->box.border_width, c.border_width) << c.style;
    EXPECT_FLOAT_EQ(boxes[0]->box.radii[0], c.radius_x) << c.style;
    EXPECT_FLOAT_EQ(boxes[0]->box.radii[4], c.radius_y) << c.style;
  }
  // The strip of a lone top border runs over the full width in the inherited text colour.
  auto root = document("#n { width: 200px; height: 100px; border-top-width: 4px; color: #00ff00 }", "<div id='n'></div>");
  DrawRecorder r;
  draw(*root, r);
  ASSERT_EQ(r.all("box").size(), 1u);
  EXPECT_EQ(r.all("box")[0]->rect, (Rect2{0, 0, 200, 4}));
  EXPECT_EQ(r.all("box")[0]->color, (Color{0, 1, 0, 1}));
}

TEST(UiDrawPass, ClipPathShapesAndMasks) {
  const CssLengthContext ctx;
  CssClipPath circle;
  circle.shape = CssClipShape::Circle;
  circle.radius_x_kind = CssShapeRadius::Length;
  circle.radius_x = CssLength{50, CssLengthUnit::Percent};
  std::array<float, 13> s = resolve_clip_path_shape(circle, 100, 100, ctx);
  EXPECT_NEAR(s[0], 0, 1e-3);
  EXPECT_NEAR(s[2], 100, 1e-3);
  EXPECT_NEAR(s[4], 50, 1e-3);
  EXPECT_EQ(s[12], 1.0f);
  CssClipPath ellipse;
  ellipse.shape = CssClipShape::Ellipse;
  ellipse.radius_x_kind = CssShapeRadius::ClosestSide;
  ellipse.radius_y_kind = CssShapeRadius::FarthestSide;
  ellipse.center_x = CssLength{25, CssLengthUnit::Percent};
  s = resolve_clip_path_shape(ellipse, 200, 100, ctx);
  EXPECT_FLOAT_EQ(s[4], 50);  // rx: 50 to the left side
  EXPECT_FLOAT_EQ(s[8], 50);  // ry: 50 to either side
  EXPECT_EQ(resolve_clip_path_shape(CssClipPath{}, 10, 10, ctx)[12], 0.0f);

  auto root = document(
      "div { width: 40px; height: 40px; background-color: white; }"
      "#lum { mask-image: linear-gradient(black, transparent); mask-mode: luminance; }"
      "#gray { filter: grayscale(1); } #none { filter: blur(2px); }",
      "<div id='lum'></div><div id='gray'></div><div id='none'></div>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  ASSERT_EQ(r.all("mask").size(), 1u);
  EXPECT_EQ(r.all("mask")[0]->mask->luminance, 1);
  // grayscale pushes a colour filter around its box; blur() alone pushes none.
  EXPECT_EQ(r.all("filter").size(), 1u);
  EXPECT_EQ(r.all("group").size(), 1u);
  EXPECT_EQ(r.sequence(), (std::vector<std::string>{"layer 0", "mask", "box", "pop_mask", "filter", "box",
                                                    "pop_filter", "group", "box", "end_group"}));
}

TEST(UiDrawPass, EllipsisAndDecorationThresholds) {
  struct Case {
    float box_width;
    const char* expect;  // the drawn text
  };
  // "abcdef" is 30 px at 10 px: 0.5 px over is drawn whole, 1 px over is shortened.
  // A box without content width shortens nothing.
  for (const Case c : {Case{29.5f, "abcdef"}, Case{29.0f, "abcd\xE2\x80\xA6"}, Case{0.0f, "abcdef"}}) {
    auto root = document(std::string("#t { width: ") + std::to_string(c.box_width) +
                             "px; font-size: 10px; text-overflow: ellipsis; white-space: nowrap; }",
                         "<p id='t'>abcdef</p>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    ASSERT_EQ(r.all("text").size(), 1u) << c.box_width;
    EXPECT_EQ(r.all("text")[0]->text, c.expect) << c.box_width;
  }
}

// A decorated paragraph of inline content decorates every text item of a
// decorated element, the ellipsis that ends a cut line included.
TEST(UiDrawPass, TheEllipsisOfADecoratedParagraphIsUnderlinedToo) {
  auto root = document("#t { width: 50px; font-size: 10px; white-space: nowrap; overflow: hidden;"
                       " text-overflow: ellipsis; text-decoration: underline; }",
                       "<p id='t'>aaaa <b>bbbb</b> cccc</p>");
  ASSERT_TRUE(root);
  DrawRecorder r;
  draw(*root, r);
  const auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts.back()->text, "\xE2\x80\xA6");
  // The root's own text and the ellipsis (the root's too) are underlined;
  // <b> sets no decoration of its own.
  const auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_GT(boxes[1]->rect.x, boxes[0]->rect.x + boxes[0]->rect.w) << "the second line runs under the ellipsis";
}

// An underline needs more than half a pixel of line: one character of 0.5 px
// draws none, two draw one.
TEST(UiDrawPass, AnUnderlineNeedsMoreThanHalfAPixel) {
  for (const auto& [text, boxes] : {std::pair{"a", 0u}, std::pair{"aa", 1u}}) {
    auto root = document("#t { font-size: 1px; line-height: 2px; text-decoration: underline; }",
                         std::string("<p id='t'>") + text + "</p>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    ASSERT_EQ(r.all("text").size(), 1u) << text;
    EXPECT_EQ(r.all("box").size(), boxes) << text;
  }
}

// Letter spacing is drawn with the value the layout measured with: 0.1em of
// 20 px adds 2 px a character (the right-aligned start shows the measured
// width); a calc() expression adds nothing to either.
TEST(UiDrawPass, LetterSpacingIsDrawnAsMeasured) {
  struct Case {
    const char* spacing;
    float per_char;
  };
  for (const Case c : {Case{"0.1em", 2}, Case{"3px", 3}, Case{"calc(1px + 1px)", 0}}) {
    auto root = document(std::string("body { display: flex; flex-direction: column; align-items: flex-start; }"
                                     " #t { width: 100px; font-size: 20px; text-align: right; letter-spacing: ") +
                             c.spacing + "; } #w { font-size: 20px; letter-spacing: " + c.spacing + "; }",
                         "<p id='t'>abc</p><span id='w'>abc</span>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    const auto texts = r.all("text");
    ASSERT_EQ(texts.size(), 2u) << c.spacing;
    for (const auto* e : texts) EXPECT_FLOAT_EQ(e->spacing, c.per_char) << c.spacing;
    EXPECT_FLOAT_EQ(texts[0]->rect.x, 100 - 3 * (10 + c.per_char)) << c.spacing;
    const UINode* w = by_id(*root, "w");
    const UINode* leaf = w->find_text_child() ? w->find_text_child() : w;
    EXPECT_FLOAT_EQ(leaf->layout_box().width, 3 * (10 + c.per_char)) << c.spacing;
  }
}

TEST(UiDrawPass, TextDrawsAtItsResolvedSizeWithTheFaceItWasMeasuredWith) {
  struct Case {
    const char* family;  // written in the style sheet, or empty
    const char* utility;
    int face;
  };
  // The font-mono utility names the generic "monospace": measured with the
  // default face, it must be drawn with it too.
  for (const Case c : {Case{"", "font-mono", 0}, Case{"Mono", "", 5}}) {
    std::string style = "body { display: flex; font-size: 10px; } #t { font-size: 2em; line-height: 1.5; }";
    if (*c.family) style += std::string("#t { font-family: ") + c.family + "; }";
    auto root = document(style, std::string("<p id='t' class='") + c.utility + "'>abc</p>");
    ASSERT_TRUE(root);
    DrawRecorder r;
    draw(*root, r);
    const auto texts = r.all("text");
    ASSERT_EQ(texts.size(), 1u) << c.face;
    EXPECT_FLOAT_EQ(texts[0]->size, 20) << c.face;
    EXPECT_EQ(texts[0]->face, c.face) << c.face;
    const UINode* t = by_id(*root, "t");
    const UINode* leaf = t->find_text_child() ? t->find_text_child() : t;
    EXPECT_EQ(leaf->font_face, c.face) << c.face;
    EXPECT_FLOAT_EQ(leaf->layout_box().width, 30) << c.face;  // measured at 20 px
  }
}

uint32_t g_ticks = 0;
uint32_t test_ticks() { return g_ticks; }

TEST(UiDrawPass, AFocusedInputShowsItsPlaceholderSelectionAndBlinkingCaret) {
  auto root = document("#i { width: 100px; height: 20px; font-size: 10px; line-height: 12px; color: white; }",
                       "<input id='i' placeholder='name'>");
  ASSERT_TRUE(root);
  auto* input = dynamic_cast<UIInput*>(by_id(*root, "i"));
  ASSERT_TRUE(input);
  input->state_flags |= 2;  // focus
  set_ui_tick_source(&test_ticks);
  DrawRecorder r;
  g_ticks = 100;
  draw(*root, r);
  auto texts = r.all("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "name");
  EXPECT_FLOAT_EQ(texts[0]->color.a, 0.5f);  // half the text alpha
  auto boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 1u);  // the caret, at the start, one line box centred
  EXPECT_EQ(boxes[0]->rect, (Rect2{0, 5, 1, 10}));
  EXPECT_TRUE(input->caret_rect_valid);
  // The IME rectangle runs from the caret to the content's right edge over one line.
  EXPECT_EQ(input->caret_rect, (std::array<float, 4>{0, 4, 100, 12}));
  g_ticks = 700;  // the caret's off phase
  draw(*root, r);
  EXPECT_TRUE(r.all("box").empty());
  g_ticks = 1649;  // 650 ms on in every second
  draw(*root, r);
  EXPECT_EQ(r.all("box").size(), 1u);
  g_ticks = 1650;
  draw(*root, r);
  EXPECT_TRUE(r.all("box").empty());

  input->value = "hello";
  input->set_value(false);
  input->anchor = 1;
  input->caret = 3;
  g_ticks = 1100;
  draw(*root, r);
  texts = r.all("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "hello");
  boxes = r.all("box");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->rect, (Rect2{5, 4, 10, 12}));  // the selection
  EXPECT_FLOAT_EQ(boxes[0]->color.a, 0.25f);
  EXPECT_EQ(boxes[1]->rect.x, 15);  // the caret after "hel"
  EXPECT_EQ(r.sequence().front(), "layer 0");
  EXPECT_EQ(r.sequence()[1], "clip");
  EXPECT_EQ(r.sequence().back(), "pop_clip");

  // A click between "he" and "llo" puts the caret there.
  input->pending_click = {11, 10};
  input->pending_click_set = 1;
  draw(*root, r);
  EXPECT_EQ(input->caret, 2u);
  EXPECT_EQ(input->anchor, 2u);
  // Halfway between two boundaries the earlier one wins; past the end, the end.
  input->pending_click = {12.5f, 10};
  input->pending_click_set = 1;
  draw(*root, r);
  EXPECT_EQ(input->caret, 2u);
  input->pending_click = {17.5f, 10};
  input->pending_click_set = 1;
  draw(*root, r);
  EXPECT_EQ(input->caret, 3u);
  EXPECT_EQ(input->anchor, 3u);
  input->pending_click = {90, 10};
  input->pending_click_set = 1;
  draw(*root, r);
  EXPECT_EQ(input->caret, 5u);
  set_ui_tick_source(nullptr);
}

TEST(UiDrawPass, AnImeCompositionIsUnderlinedAndItsClauseHidesTheCaret) {
  auto root = document("#i { width: 100px; height: 20px; font-size: 10px; line-height: 12px; }", "<input id='i'>");
  ASSERT_TRUE(root);
  auto* input = dynamic_cast<UIInput*>(by_id(*root, "i"));
  ASSERT_TRUE(input);
  input->state_flags |= 2;
  input->value = "ab";
  input->set_value(false);
  input->caret = input->anchor = 1;
  input->composition = "XYZ";
  set_ui_tick_source(&test_ticks);
  g_ticks = 0;  // the caret's on phase
  DrawRecorder r;
  struct Case {
    uint64_t clause_start, clause_length;
    size_t boxes;  // underline, the clause's bar, the caret
  };
  for (const Case c : {Case{0, 0, 2}, Case{1, 2, 2}}) {
    input->composition_start = c.clause_start;
    input->composition_length = c.clause_length;
    draw(*root, r);
    const auto texts = r.all("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text, "aXYZb");
    const auto boxes = r.all("box");
    ASSERT_EQ(boxes.size(), c.boxes) << c.clause_length;
    // The composition's underline from "a" to "aXYZ": 5 to 20 px, 1 px thick.
    EXPECT_FLOAT_EQ(boxes[0]->rect.x, 5);
    EXPECT_FLOAT_EQ(boxes[0]->rect.w, 15);
    if (c.clause_length > 0) {
      // The selected clause "YZ" after the caret index 1 + 1: three times as thick; no caret.
      EXPECT_FLOAT_EQ(boxes[1]->rect.x, 10);
      EXPECT_FLOAT_EQ(boxes[1]->rect.w, 10);
      EXPECT_FLOAT_EQ(boxes[1]->rect.h, 3 * boxes[0]->rect.h);
    } else {
      EXPECT_EQ(boxes[1]->rect.w, 1);  // the caret
    }
  }
  set_ui_tick_source(nullptr);
}

TEST(UiDrawPass, TypingPastTheEdgeScrollsTheInput) {
  auto root = document("#i { width: 50px; height: 20px; font-size: 10px; }", "<input id='i'>");
  ASSERT_TRUE(root);
  auto* input = dynamic_cast<UIInput*>(by_id(*root, "i"));
  ASSERT_TRUE(input);
  input->state_flags |= 2;
  input->value = "abcdefghijklmnop";  // 80 px
  input->set_value(false);
  DrawRecorder r;
  draw(*root, r);
  EXPECT_FLOAT_EQ(input->text_scroll, 32);  // the caret 2 px inside the right edge
  EXPECT_FLOAT_EQ(r.all("text")[0]->rect.x, -32);
  input->caret = input->anchor = 0;
  draw(*root, r);
  EXPECT_FLOAT_EQ(input->text_scroll, 0);
}

TEST(UiDrawPass, ARoundedImageIsClippedToItsInnerCurve) {
  auto root = document("#im { width: 100px; height: 100px; border-radius: 20px; padding: 5px; object-fit: cover; }",
                       "<img id='im' src='x.png'>");
  ASSERT_TRUE(root);
  auto* image = dynamic_cast<UIImage*>(by_id(*root, "im"));
  ASSERT_TRUE(image);
  FakeTexture tex(200, 100);
  image->texture = &tex.texture;
  DrawRecorder r;
  draw(*root, r);
  image->texture = nullptr;
  const auto clips = r.all("clip");
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->rect, (Rect2{5, 5, 90, 90}));
  EXPECT_FLOAT_EQ(clips[0]->radii[0], 15);
  const auto images = r.all("texture");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->rect, (Rect2{-40, 5, 180, 90}));
}

TEST(UiDrawPass, AWorldPanelDrawsFromItsPivot) {
  auto root = document("body { display: flex } #p { width: 200px; height: 50px; background-color: white; }"
                       "#t { color: red; font-size: 1.25rem; font-family: Mono; }",
                       "<div id='p'><span id='t'>Bob</span></div>");
  ASSERT_TRUE(root);
  WorldUI panel("Plate");
  panel.set_size({200, 50});
  panel.set_position({300, 100});
  panel.build_subtree(std::move(root));
  DrawRecorder r;
  r.begin_frame(nullptr);
  panel.draw_2d(r);
  const auto boxes = r.all("world_box");
  ASSERT_EQ(boxes.size(), 1u);
  const Transform2D& t = boxes[0]->transform.transform;
  const Vec2 a = t.xform({boxes[0]->rect.x, boxes[0]->rect.y});
  const Vec2 b = t.xform({boxes[0]->rect.x + boxes[0]->rect.w, boxes[0]->rect.y + boxes[0]->rect.h});
  EXPECT_EQ(a, (Vec2{300 - 100, 100 - 50}));
  EXPECT_EQ(b, (Vec2{300 + 100, 100}));
  const auto texts = r.all("world_text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "Bob");
  EXPECT_EQ(texts[0]->color, (Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(texts[0]->size, 20);  // 1.25 of the panel's 16 px rem
  EXPECT_EQ(texts[0]->face, 5);
  // The line box is centred on the glyphs: (line height - ascent + descent) / 2
  // below the span's top, with this renderer's metrics (24 - 16 - 4) / 2 = 2.
  EXPECT_FLOAT_EQ(texts[0]->rect.x, boxes[0]->rect.x);
  EXPECT_FLOAT_EQ(texts[0]->rect.y, boxes[0]->rect.y + 2);

  r.events.clear();
  panel.set_size({0, 50});
  panel.draw_2d(r);
  EXPECT_TRUE(r.events.empty());

  // Text without a colour of its own draws in the panel's light grey.
  auto plain = document("#p { width: 200px; height: 50px; }", "<div id='p'><span>Ann</span></div>");
  ASSERT_TRUE(plain);
  WorldUI grey("Grey");
  grey.set_size({200, 50});
  grey.build_subtree(std::move(plain));
  r.events.clear();
  grey.draw_2d(r);
  const auto grey_texts = r.all("world_text");
  ASSERT_EQ(grey_texts.size(), 1u);
  EXPECT_EQ(grey_texts[0]->color, (Color{0.95f, 0.95f, 0.95f, 1.0f}));

  // A hidden child takes its whole subtree with it, even a child that asks to
  // be visible; its sibling draws, in the grey faded by the panel's opacity.
  auto faded = document("#p { width: 200px; height: 50px; opacity: 0.5; }"
                        "#h { visibility: hidden; background-color: blue; width: 50px; height: 20px; }"
                        "#in { visibility: visible; color: red; background-color: red; }",
                        "<div id='p'><div id='h'><span id='in'>Gone</span></div><span>Ann</span></div>");
  ASSERT_TRUE(faded);
  WorldUI half("Half");
  half.set_size({200, 50});
  half.build_subtree(std::move(faded));
  r.events.clear();
  half.draw_2d(r);
  EXPECT_TRUE(r.all("world_box").empty());
  const auto half_texts = r.all("world_text");
  ASSERT_EQ(half_texts.size(), 1u);
  EXPECT_EQ(half_texts[0]->text, "Ann");
  EXPECT_EQ(half_texts[0]->color, (Color{0.95f, 0.95f, 0.95f, 0.5f}));
}

}  // namespace
}  // namespace game
