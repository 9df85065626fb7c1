// The HTML document loader: the tag table and widget classes, scroll views,
// anonymous text runs, line breaks, layer attributes, widget attributes,
// inline SVG sizes and markup, unsupported tags and the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "testkit/log_capture.h"
#include "testkit/peak_rss.h"
#include "ui/ui_widgets.h"
#include "ui_document_test_support.h"

namespace game {
namespace {

using namespace ui_doc_test;

// The attributes are pasted straight after "<body", so a caller has to start them with a space: "
// modal hud" gives "<body modal hud>". The inner markup goes in unescaped.
std::string body_doc(const std::string& inner, const std::string& body_attrs = "") {
  return "<!doctype html><html><head></head><body" + body_attrs + ">" + inner + "</body></html>";
}

TEST(HtmlLoader, ElementsBecomeTheirWidgetClasses) {
  struct Case {
    const char* html;
    const char* class_name;
  };
  // Overflow rows: hiding one axis alone still gives a scroll view, and only hiding both axes
  // turns the element back into a plain panel. Among the class rows, overflow-auto is found beside
  // another class, while overflow-y-auto has no effect on the widget class.
  const Case cases[] = {
      {"<div></div>", "UIPanel"},
      {"<section></section>", "UIPanel"},
      {"<p>x</p>", "UIText"},
      {"<label>x</label>", "UIText"},
      {"<br>", "UIText"},
      {"<button></button>", "UIButton"},
      {"<img src='a.png'>", "UIImage"},
      {"<svg viewBox='0 0 4 4'></svg>", "UIImage"},
      {"<input>", "UIInput"},
      {"<textarea></textarea>", "UIInput"},
      {"<input type='checkbox'>", "UICheckbox"},
      {"<input type='radio'>", "UICheckbox"},
      {"<input type='range'>", "UISlider"},
      {"<input type='RANGE'>", "UIInput"},  // the type test is exact
      {"<input type='text'>", "UIInput"},
      {"<div class='a overflow-auto'></div>", "UIScrollView"},
      {"<div class='overflow-scroll'></div>", "UIScrollView"},
      {"<div class='overflow-y-auto'></div>", "UIPanel"},
      {"<div style='overflow-x: hidden'></div>", "UIScrollView"},
      {"<div style='overflow-y: hidden'></div>", "UIScrollView"},  // the visible x axis counts as scroll
      {"<div style='overflow-x: visible; overflow-y: hidden'></div>", "UIScrollView"},
      {"<div style='overflow-x: hidden; overflow-y: hidden'></div>", "UIPanel"},
      {"<div style='overflow-y: auto'></div>", "UIScrollView"},
      {"<div style='overflow: hidden'></div>", "UIPanel"},
      {"<ul style='overflow-y: scroll'></ul>", "UIScrollView"},
      {"<canvas></canvas>", "UIPanel"},
      {"<table></table>", "UIPanel"},
      {"<my-widget></my-widget>", "UIPanel"},
      {"<base>", "UIPanel"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UINode> body = build_body(body_doc(c.html));
    ASSERT_TRUE(body);
    // This has to be an ASSERT, because the next line reads child 0. It also shows that the
    // element under test adds exactly one node to the body.
    ASSERT_EQ(body->child_count(), 1u) << c.html;
    EXPECT_STREQ(ui_child(body.get(), 0)->class_name(), c.class_name) << c.html;
  }
}

TEST(HtmlLoader, HeadAndScriptElementsMakeNoNodesAndUnsupportedTagsAreNoted) {
  // The sink has to exist before the load, since load passes on its findings by itself; no flush
  // call follows in this test.
  DiagnosticsSink sink;
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      body_doc("<script>x()</script><meta charset='utf-8'><noscript>n</noscript><base href='/'>"
               "<my_widget id='w'><p>in</p></my_widget><template id='t'><span>t</span></template>"
               "<Fancy_Thing></Fancy_Thing>"),  // "_": no component names
      "ui/doc.html");
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->class_name(), "UIRoot");
  // Seven elements go in and four nodes come out: script, meta and noscript leave nothing behind,
  // so base is child 0 and my_widget is child 1.
  ASSERT_EQ(root->child_count(), 4u);
  auto* base = ui_child(root.get(), 0);
  EXPECT_EQ(base->name(), "base");
  auto* custom = ui_child(root.get(), 1);
  EXPECT_EQ(custom->name(), "");  // the parser does not know the tag
  EXPECT_EQ(custom->find_attribute("__tag"), nullptr);
  EXPECT_EQ(*custom->find_attribute("id"), "w");
  ASSERT_EQ(custom->child_count(), 1u);
  auto* tmpl = ui_child(root.get(), 2);
  EXPECT_STREQ(tmpl->class_name(), "UIPanel");
  ASSERT_EQ(tmpl->child_count(), 1u);  // the template's content is built as its children
  EXPECT_EQ(ui_child(tmpl, 0)->name(), "span");
  ASSERT_EQ(sink.flushes.size(), 1u);
  EXPECT_EQ(sink.flushes[0].path, "ui/doc.html");
  // The tags come in document order and in lower case, so Fancy_Thing is listed as fancy_thing.
  // Being listed does not mean being dropped: base and template are noted here and still have
  // nodes above.
  EXPECT_EQ(sink.all_tags(), (std::vector<std::string>{"base", "my_widget", "template", "fancy_thing"}));
}

TEST(HtmlLoader, TextRunsAndLineBreaks) {
  {
    // Loose text beside an element becomes an anonymous run; the text node is a wrapping baseline row.
    std::unique_ptr<UINode> body = build_body(body_doc("<p>Hello <b>world</b></p>"));
    // The plain pointers in these blocks point into the tree that body owns, so they are valid
    // only until the block ends.
    UINode* p = ui_child(body.get(), 0);
    ASSERT_EQ(p->child_count(), 2u);
    UINode* run = ui_child(p, 0);
    EXPECT_STREQ(run->class_name(), "UIText");
    EXPECT_EQ(run->name(), "span");
    EXPECT_EQ(*run->find_attribute("__inline_anonymous"), "1");
    EXPECT_EQ(*run->find_attribute("__tag"), "span");
    EXPECT_EQ(run->text, "Hello");
    // The source keeps the space before <b>, while text has lost it. Both are needed: the
    // collapsed form is what code reads as text, the source is what display_text shows until
    // someone writes to text.
    EXPECT_EQ(run->source_text.value_or(""), "Hello ");
    EXPECT_EQ(run->source_text_normalized, "Hello");
    UINode* b = ui_child(p, 1);
    EXPECT_EQ(b->text, "world");
    // An element that holds nothing but text keeps it in its own text field, so b gets no
    // anonymous child, unlike the mixed content of p.
    EXPECT_EQ(b->child_count(), 0u);
    EXPECT_EQ(p->inline_content_allowed, 1);
    EXPECT_EQ(p->flex_node->flex_direction(), flex::FlexDirection::Row);
    EXPECT_EQ(p->flex_node->align_items(), flex::Align::Baseline);
    EXPECT_EQ(p->flex_node->flex_wrap(), flex::Wrap::Wrap);
    // The children's flex nodes follow the scene children.
    ASSERT_EQ(p->flex_node->child_count(), 2u);
    EXPECT_EQ(p->flex_node->child(0), run->flex_node.get());
  }
  {
    std::unique_ptr<UINode> body = build_body(body_doc("<p>one<br>two</p>"));
    UINode* p = ui_child(body.get(), 0);
    ASSERT_EQ(p->child_count(), 3u);
    UINode* br = ui_child(p, 1);
    EXPECT_STREQ(br->class_name(), "UIText");
    EXPECT_EQ(*br->find_attribute("__linebreak"), "1");
    // In a wrapping row, an item with a basis of 100% takes a whole line for itself, which pushes
    // "two" below "one". The zero width and height keep the break from adding any size of its own;
    // the basis takes precedence over the width along the row.
    EXPECT_EQ(br->flex_node->flex_basis().unit, flex::Unit::Percent);
    EXPECT_EQ(br->flex_node->flex_basis().value, 100);
    EXPECT_EQ(br->flex_node->width().value, 0);
    EXPECT_EQ(br->flex_node->height().value, 0);
    EXPECT_EQ(ui_child(p, 0)->text, "one");
    EXPECT_EQ(ui_child(p, 2)->text, "two");
  }
  {
    // Whitespace only: no text node. A button's own words: one anonymous child.
    std::unique_ptr<UINode> body = build_body(body_doc("<div>  \n </div><button>  OK  </button>"));
    EXPECT_EQ(ui_child(body.get(), 0)->child_count(), 0u);
    UINode* button = ui_child(body.get(), 1);
    ASSERT_EQ(button->child_count(), 1u);
    EXPECT_EQ(ui_child(button, 0)->text, "OK");
    // The words live in the anonymous child alone. If the button kept them as well, the same label
    // would be held twice.
    EXPECT_EQ(button->text, "");
  }
  {
    // A text element holding only text keeps it as its own; a textarea too, with an empty value.
    std::unique_ptr<UINode> body =
        build_body(body_doc("<h1>  Big\n\t title </h1><textarea>typed here</textarea>"));
    // Each stretch of white space becomes one space and both ends are trimmed: the newline, tab
    // and space between the words count as a single gap.
    EXPECT_EQ(ui_child(body.get(), 0)->text, "Big title");
    EXPECT_EQ(ui_child(body.get(), 0)->source_text.value_or(""), "  Big\n\t title ");
    auto* area = dynamic_cast<UIInput*>(ui_child(body.get(), 1));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->text, "typed here");
    EXPECT_EQ(area->value, "");
  }
  {
    // Whitespace between elements of a text node stays, as empty runs, since the node holds text.
    std::unique_ptr<UINode> body = build_body(body_doc("<span><b>a</b> <i>b</i> c</span><div><b>a</b> <i>b</i></div>"));
    // The four children are b, an empty run for the space, i, and the run holding "c". The loose
    // "c" is what makes the span count as holding text.
    EXPECT_EQ(ui_child(body.get(), 0)->child_count(), 4u);
    EXPECT_EQ(ui_child(body.get(), 1)->child_count(), 2u);  // a panel without text drops them
    EXPECT_EQ(ui_child(body.get(), 1)->inline_content_allowed, 0);
  }
}

TEST(HtmlLoader, TheShownTextIsTheSourceUntilTheTextIsWritten) {
  // Own text and anonymous runs alike show their source text, white space
  // and all, and the written text once a script or the engine replaces it,
  // whether or not collapsing changed the source.
  struct Case {
    const char* html;
    const char* shown;
  };
  const Case cases[] = {
      {"<h1>  Big\n\t title </h1>", "  Big\n\t title "},
      {"<h1>Big title</h1>", "Big title"},
      {"<p>Hello <b>x</b></p>", "Hello "},
      {"<p>Hello<b>x</b></p>", "Hello"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UINode> body = build_body(body_doc(c.html));
    UINode* node = ui_child(body.get(), 0);
    // The h1 cases have no children and hold the text themselves. In the p cases the text is in
    // child 0, the anonymous run before <b>.
    if (node->child_count() > 0) node = ui_child(node, 0);
    EXPECT_EQ(node->display_text(), c.shown) << c.html;
    // The second pass writes the very string that was the source, so a written text that matches
    // the source is covered as well as one that differs.
    for (const char* written : {"other", c.shown}) {
      node->text = written;
      EXPECT_EQ(node->display_text(), written) << c.html;
    }
  }
}

TEST(HtmlLoader, AttributesClassesAndStates) {
  DiagnosticsSink sink;
  std::unique_ptr<UINode> body = build_body(
      body_doc("<img disabled='false' src='icons/a.png' alt='A' shader='glow' class=' x  y\tx '>"
               "<input type='checkbox' checked data-on-change='m.f'>"
               "<div style='colour: red; width: 3px; --x: 1'></div>"));
  auto* img = dynamic_cast<UIImage*>(ui_child(body.get(), 0));
  ASSERT_TRUE(img);
  // Presence alone sets the flag: disabled='false' still disables the image, as with boolean
  // attributes in HTML.
  EXPECT_TRUE(img->state_flags & ui_state::Disabled);
  EXPECT_EQ(img->src, "icons/a.png");
  EXPECT_EQ(img->alt, "A");
  EXPECT_EQ(img->shader, "glow");
  // Classes are split at any run of spaces or tabs, keeping order and duplicates, so the second x
  // is not merged into the first. The attribute itself stays as written.
  EXPECT_EQ(img->classes, (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(*img->find_attribute("class"), " x  y\tx ");
  UINode* box = ui_child(body.get(), 1);
  EXPECT_TRUE(box->state_flags & ui_state::Checked);
  EXPECT_EQ(*box->find_attribute("data-on-change"), "m.f");
  EXPECT_EQ(box->document_path, "ui/doc.html");
  // Nothing has reached the sink by itself on this path, so the findings for the document are
  // flushed by hand before they are read.
  flush_ui_diagnostics("ui/doc.html");
  ASSERT_EQ(sink.flushes.size(), 1u);
  // Only the misspelt name is noted; width is known, and the custom property --x is not reported
  // either.
  EXPECT_EQ(sink.flushes[0].unsupported_properties, (std::vector<std::string>{"colour"}));
}

TEST(HtmlLoader, WidgetValues) {
  struct Case {
    const char* attrs;
    float min, max, step, value;
    const char* text;
  };
  // The value is neither snapped to the step nor clamped to the range: 2.6 stays 2.6 with step 1,
  // and 4e9 stays far above the maximum of 100. Only the text is rounded, to a whole number with
  // step 1 ("3") and to two decimals with step 0.5 ("3.00"). Numbers may have leading spaces and
  // trailing letters, so '  7kg' reads as 7, while inf and nan leave the defaults 0, 100, 1 and 0
  // in place. 4e9 is 1953125 times 2048, which a float holds exactly, so its text has no rounding
  // error.
  const Case cases[] = {
      {"", 0, 100, 1, 0, "0"},
      {"min='-5' max='5' value='2.6'", -5, 5, 1, 2.6f, "3"},
      {"step='0.5' value='3'", 0, 100, 0.5f, 3, "3.00"},
      {"min='abc' max='  7kg' value='1e50'", 0, 7, 1, 0, "0"},  // no digits / out of range: unchanged
      {"value='inf' step='nan'", 0, 100, 1, 0, "0"},
      {"value='4e9'", 0, 100, 1, 4e9f, "4000000000"},  // beyond the 32-bit range
  };
  for (const Case& c : cases) {
    std::unique_ptr<UINode> body = build_body(body_doc(std::string("<input type='range' ") + c.attrs + ">"));
    auto* s = dynamic_cast<UISlider*>(ui_child(body.get(), 0));
    ASSERT_TRUE(s) << c.attrs;
    EXPECT_FLOAT_EQ(s->min, c.min) << c.attrs;
    EXPECT_FLOAT_EQ(s->max, c.max) << c.attrs;
    EXPECT_FLOAT_EQ(s->step, c.step) << c.attrs;
    EXPECT_FLOAT_EQ(s->value, c.value) << c.attrs;
    EXPECT_EQ(s->text, c.text) << c.attrs;
  }
  std::unique_ptr<UINode> body = build_body(body_doc("<input value='hi' placeholder='name'>"));
  auto* in = dynamic_cast<UIInput*>(ui_child(body.get(), 0));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->value, "hi");
  EXPECT_EQ(in->text, "hi");
  EXPECT_EQ(in->placeholder, "name");
  // The caret starts behind the last character, and "hi" has two.
  EXPECT_EQ(in->caret, 2u);
}

TEST(HtmlLoader, LayerAttributesOfTheBody) {
  struct Case {
    const char* attrs;
    uint8_t kind;
    int32_t z;
    bool pass;
  };
  // An explicit kind beats a presence attribute, so screen with kind='toast' gives 3, and it is
  // trimmed and matched without regard to case. A z-index that has no digits or does not fit 32
  // bits, such as 99999999999 against a maximum of 2147483647, leaves 0. For the pass-through
  // flag, off, no and false in any case turn it off, while a bare attribute or any other word
  // tried here turns it on. Where both spellings are present the one with underscores wins, so
  // 'no' beats 'yes'.
  const Case cases[] = {
      {"", 0, 0, false},
      {" screen kind='toast' z-index='7'", 3, 7, false},
      {" modal hud", 2, 0, false},  // presence attributes in the order hud, screen, modal, toast
      {" kind=' MODAL\n'", 2, 0, false},
      {" screen kind='popup'", 1, 0, false},
      {" z_index='7abc' z-index='9'", 0, 7, false},  // z_index wins; trailing text ignored
      {" z-index='abc'", 0, 0, false},
      {" z-index='99999999999'", 0, 0, false},
      {" z-index='  -3'", 0, -3, false},
      {" pass-through-scene-input", 0, 0, true},
      {" pass-through-scene-input='Off'", 0, 0, false},
      {" pass_through_scene_input='no' pass-through-scene-input='yes'", 0, 0, false},
      {" pass-through-scene-input=' FALSE '", 0, 0, false},
      {" pass-through-scene-input='whatever'", 0, 0, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UIRoot> root = HtmlLoader::load(body_doc("", c.attrs), "ui/doc.html");
    ASSERT_TRUE(root) << c.attrs;
    EXPECT_EQ(root->kind, c.kind) << c.attrs;
    EXPECT_EQ(root->z_index, c.z) << c.attrs;
    EXPECT_EQ(root->pass_through_scene_input, c.pass) << c.attrs;
  }
}

TEST(HtmlLoader, InlineSvgSizesAndMarkup) {
  struct Case {
    const char* svg;
    float width, height;
  };
  // Each size comes from its own attribute if that is a positive number, bare or in px; otherwise
  // from the viewBox, and failing that it is 24. A percentage, trailing text as in '10 px x', zero
  // and negative numbers do not count. The viewBox needs four numbers, and repeated separators
  // count as one: '0,0,,16\n8' reads as 0, 0, 16, 8 and gives 16 by 8. One bad side rejects the
  // whole box, so '0 0 -4 8' gives 24 by 24, not 24 by 8.
  const Case cases[] = {
      {"<svg viewBox='0 0 48 32'></svg>", 48, 32},
      {"<svg width='50%' viewBox='0 0 48 32'></svg>", 48, 32},
      {"<svg width='50%'></svg>", 24, 24},
      {"<svg width='10px' height='12 PX'></svg>", 10, 12},
      {"<svg width='10 px x'></svg>", 24, 24},
      {"<svg viewBox='0,0,,16\n8'></svg>", 16, 8},
      {"<svg viewBox='0 0 16'></svg>", 24, 24},
      {"<svg viewBox='0 0 -4 8'></svg>", 24, 24},
      {"<svg width='-3' height='0' viewBox='0 0 5 6'></svg>", 5, 6},
      {"<svg></svg>", 24, 24},
  };
  for (const Case& c : cases) {
    std::unique_ptr<UINode> body = build_body(body_doc(c.svg));
    auto* img = dynamic_cast<UIImage*>(ui_child(body.get(), 0));
    ASSERT_TRUE(img) << c.svg;
    EXPECT_FLOAT_EQ(img->svg_width, c.width) << c.svg;
    EXPECT_FLOAT_EQ(img->svg_height, c.height) << c.svg;
  }
  std::unique_ptr<UINode> body = build_body(body_doc(
      "<svg class='icon' width='16' viewBox='0 0 16 16' data-x='a\"b&amp;'><!-- note -->\n"
      "  <path d='M0 0L16 16' fill='currentColor'/><text x='1'>a &lt; b</text><linearGradient id='g'></linearGradient>"
      "</svg>"));
  auto* img = dynamic_cast<UIImage*>(ui_child(body.get(), 0));
  ASSERT_TRUE(img);
  // The markup is written anew from the parsed tree. The resolved width and height move to the end
  // with six decimals, the height of 16 coming from the viewBox. The comment and the white space
  // between elements are gone, and the self-closed path gets a closing tag. Entities the parser
  // decoded are escaped again, and linearGradient keeps its capital G, which matters because SVG
  // names are case-sensitive.
  EXPECT_EQ(img->svg_source,
            "<svg class=\"icon\" viewBox=\"0 0 16 16\" data-x=\"a&quot;b&amp;\" width=\"16.000000\" "
            "height=\"16.000000\"><path d=\"M0 0L16 16\" fill=\"currentColor\"></path><text x=\"1\">a &lt; b</text>"
            "<linearGradient id=\"g\"></linearGradient></svg>");
  // The path, text and gradient exist only inside svg_source; they never become nodes of the
  // scene.
  EXPECT_EQ(img->child_count(), 0u);
}

TEST(HtmlLoader, ALoadedDocumentHasNoPendingChildChanges) {
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<html><head><style>li:first-child { width: 10px } li { height: 4px }</style></head>"
      "<body><ul><li>a</li><li>b</li></ul></body></html>",
      "ui/doc.html");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->children_dirty, 0);
  auto* list = dynamic_cast<UINode*>(root->child(0));
  ASSERT_NE(list, nullptr);
  auto* first = dynamic_cast<UINode*>(list->child(0));
  auto* second = dynamic_cast<UINode*>(list->child(1));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->style.width.has_value());  // the structural rule applied at load
  EXPECT_FALSE(second->style.width.has_value());
  // No rule in the document sets opacity, so nothing but a restyle can remove this value. If it
  // survives the next call, no restyle was pending after the load.
  second->style.opacity = 0.25f;  // a marker a restyle would clear
  root->apply_pending_changes();
  EXPECT_EQ(second->style.opacity, 0.25f);
  // A later child change still restyles.
  list->children_changed();
  root->apply_pending_changes();
  EXPECT_FALSE(second->style.opacity.has_value());
}

TEST(HtmlLoader, FramesetDocumentIsAnEmptyRoot) {
  std::unique_ptr<UIRoot> root = HtmlLoader::load(
      "<html><head><style>.a { color: red }</style></head><frameset><frame></frameset></html>", "ui/f.html");
  // A frameset takes the place of the body, yet the load still returns a root rather than null,
  // and the style sheet from the head is kept on it.
  ASSERT_TRUE(root);
  EXPECT_EQ(root->child_count(), 0u);
  EXPECT_EQ(root->stylesheets.size(), 1u);
}

TEST(HtmlLoader, NestingDeeperThanTheLimitIsNotBuilt) {
  testkit::LogCapture log;
  std::string html = "<body>";
  for (int i = 0; i < 2000; ++i) html += "<div>";
  html += "x";
  std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/deep.html");
  ASSERT_TRUE(root);
  int depth = 0;
  // The walk follows first children and does not count the root itself, so depth is the number of
  // div levels built below the body.
  for (Node* n = root.get(); n->child_count() > 0; n = n->child(0)) ++depth;
  EXPECT_EQ(depth, kMaxDocumentDepth);
  // Nearly 1,500 of the 2,000 divs lie past the limit, but the message is logged once for the
  // document, not once for each element.
  EXPECT_EQ(log.count("nested deeper than 512 levels are not built in ui/deep.html"), 1) << log.messages().size();
}

// Each parse error the parser kept held a copy of the open-element stack, so
// 10,000 unclosed tags once cost 800 MB; the load's peak now follows the
// document's length.
TEST(HtmlLoader, UnclosedTagsCostMemoryInProportionToTheDocument) {
  testkit::LogCapture log;
  // A first, small load pays for what every later load shares (registries,
  // the allocator's first pages), so only the document's own cost is measured.
  std::string warm_up = "<body>";
  // With 600 levels the warm-up goes past the limit of 512 too, so the path that logs the message
  // has already run before measuring starts. Its message names another document and does not add
  // to the count checked at the end.
  for (int i = 0; i < 600; ++i) warm_up += "<div>";
  ASSERT_TRUE(HtmlLoader::load(warm_up, "ui/warm_up.html"));
  std::string html = "<body>";
  for (int i = 0; i < 10000; ++i) html += "<div>";
  // The peak is a high-water mark, so it is reset only after the warm-up and after the long string
  // is built; otherwise their memory could hide or inflate the cost of the load.
  if (!testkit::reset_peak_rss()) GTEST_SKIP() << "the peak resident size cannot be reset here";
  const int64_t before = testkit::current_rss_bytes();
  {
    // The root is freed before the peak is read, which does not matter: the peak remembers the
    // highest point, including what was in use only during parsing.
    std::unique_ptr<UIRoot> root = HtmlLoader::load(html, "ui/deep.html");
    ASSERT_TRUE(root);
  }
  const int64_t grown = testkit::peak_rss_bytes() - before;
  // About 80 times the document here (the 512 levels that are built, and the
  // parse tree of all 10,000); 800 MB before the error limit.
  EXPECT_LT(grown, static_cast<int64_t>(160 * html.size())) << grown << " bytes for " << html.size();
  EXPECT_EQ(log.count("nested deeper than 512 levels are not built in ui/deep.html"), 1);
}

TEST(HtmlLoader, TextHelpers) {
  EXPECT_EQ(normalize_html_text("  a \t\n b  "), "a b");
  // Form feed and carriage return count as white space too, and a text made of nothing else
  // becomes empty.
  EXPECT_EQ(normalize_html_text("\f\r"), "");
  // The apostrophe is left alone, so an escaped value fits only between double quotes. The
  // ampersands that the escapes themselves bring in are not escaped a second time.
  EXPECT_EQ(escape_html_attribute("\"<&>'"), "&quot;&lt;&amp;&gt;'");
  // Between tags a double quote ends nothing, so it stays as it is here, unlike in an attribute.
  EXPECT_EQ(escape_html_text("\"<&>"), "\"&lt;&amp;&gt;");
}

}  // namespace
}  // namespace game
