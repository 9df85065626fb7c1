// A text leaf keeps its lines between layouts only while what they were made
// from is unchanged: after any change of its text or of a setting its lines
// depend on, the next layout gives the leaf a fresh leaf's lines and box.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/recording_renderer.h"
#include "ui/ui_widgets.h"
#include "ui_test_tree.h"

namespace game {
namespace {

using namespace ui_test;

// Widths that depend on the size, the face and the letter spacing, so a
// leaf broken with a stale font shows.
class FaceRenderer : public testkit::RecordingRenderer {
 public:
  int find_font(const char* family, int, bool) override {
    return family && std::string(family) == "Mono" ? 2 : 0;
  }
  float measure_text(const char* text, float size, int face, float spacing) override {
    float n = 0;
    for (const char* p = text; p && *p; ++p) n += 0.5f * size + static_cast<float>(face) + spacing;
    return n;
  }
};

const char* kSheet =
    "body { display: flex; flex-direction: column; align-items: flex-start; width: 64px }"
    " span { font-size: 10px }"
    " .big { font-size: 14px } .tall { line-height: 30px } .pre { white-space: pre }"
    " .nowrap { white-space: nowrap } .clamp { line-clamp: 1 } .upper { text-transform: uppercase }"
    " .anywhere { word-break: break-all } .spaced { letter-spacing: 2px } .em { letter-spacing: 0.2em }"
    " .mono { font-family: Mono } .bold { font-weight: 700 } .red { color: red }";

struct LeafState {
  float x, y, width, height;
  std::vector<std::string> lines;
  float text_width, line_height;
  int truncated;
  bool operator==(const LeafState&) const = default;
};

LeafState state_of(const UINode& n) {
  const UiRect b = n.layout_box();
  return {b.x, b.y, b.width, b.height, n.text_lines, n.text_width, n.text_line_height, n.text_truncated};
}

struct Doc {
  std::unique_ptr<UIRoot> root;
  UINode* leaf = nullptr;
};

Doc make_doc(const std::string& cls, const std::string& text) {
  Doc d{make_root({kSheet}), nullptr};
  d.leaf = add(*d.root, {"span", "", cls});
  d.leaf->text = text;
  cascade(*d.root);
  return d;
}

TEST(UiTextLeafKey, AChangedSettingOrTextBreaksTheLeafAsAFreshOne) {
  const char* text = "aa bb cc dd ee";
  struct Case {
    const char* from;  // classes of the first layout
    const char* to;    // classes of the second one
    const char* new_text;  // null: the text stays
  } cases[] = {
      {"", "big", nullptr},         {"big", "", nullptr},          {"", "tall", nullptr},
      {"", "pre", nullptr},         {"pre", "nowrap", nullptr},    {"nowrap", "", nullptr},
      {"", "clamp", nullptr},       {"clamp", "", nullptr},        {"", "upper", nullptr},
      {"", "anywhere", nullptr},    {"", "spaced", nullptr},       {"em", "em big", nullptr},
      {"", "mono", nullptr},        {"mono", "mono bold", nullptr}, {"", "bold", nullptr},
      {"", "red", nullptr},         {"", "", "aa bb"},             {"upper", "upper", "x yy zzz"},
      {"nowrap", "nowrap", "aa bb cc dd ee ff gg"},
  };
  FaceRenderer r;
  r.logical = {640, 360};
  for (const Case& c : cases) {
    const std::string label = std::string(c.from) + " -> " + c.to + (c.new_text ? std::string(" / ") + c.new_text : "");
    Doc kept = make_doc(c.from, text);
    kept.root->update_layout(r);
    kept.leaf->classes.clear();
    std::string word;
    for (const char ch : std::string(c.to) + " ") {
      if (ch != ' ') {
        word += ch;
      } else if (!word.empty()) {
        kept.leaf->classes.push_back(word);
        word.clear();
      }
    }
    kept.leaf->restyle();
    if (c.new_text) kept.leaf->set_text(c.new_text);
    kept.root->needs_update = 1;
    kept.root->update_layout(r);
    Doc fresh = make_doc(c.to, c.new_text ? c.new_text : text);
    fresh.root->update_layout(r);
    EXPECT_EQ(state_of(*kept.leaf), state_of(*fresh.leaf)) << label;
    EXPECT_EQ(kept.leaf->font_face, fresh.leaf->font_face) << label;
  }
}

// Each text setting, set on the leaf, inherited from its parent or written
// in its style attribute, breaks the leaf otherwise than a plain style: the
// set-up takes "no setting" only from a style that sets none.
TEST(UiTextLeafKey, EachTextSettingBreaksTheLeafOtherwiseThanAPlainStyle) {
  struct Case {
    const char* parent_classes;
    const char* leaf_classes;
    const char* leaf_style;
  } cases[] = {
      {"", "pre", ""},      {"", "nowrap", ""},   {"", "clamp", ""},    {"", "upper", ""},
      {"", "anywhere", ""}, {"", "spaced", ""},   {"", "em", ""},       {"pre", "", ""},
      {"upper", "", ""},    {"spaced", "", ""},   {"anywhere", "", ""}, {"", "", "line-clamp: 1"},
      {"", "", "white-space: nowrap"},            {"", "", "letter-spacing: 3px"},
  };
  FaceRenderer r;
  r.logical = {640, 360};
  const auto laid_out = [&](const Case& c) {
    auto root = make_root({kSheet});
    UINode* parent = add(*root, {"div", "", c.parent_classes});
    UINode* leaf = add(*parent, {"span", "", c.leaf_classes, c.leaf_style});
    leaf->text = "aa bbbbbbbbbbbbbbbb";  // a word wider than the body
    cascade(*root);
    root->update_layout(r);
    return state_of(*leaf);
  };
  const LeafState plain = laid_out({"", "", ""});
  ASSERT_EQ(plain.lines.size(), 2u);  // the text wraps in the body's width
  for (const Case& c : cases)
    EXPECT_NE(laid_out(c), plain) << c.parent_classes << " / " << c.leaf_classes << " / " << c.leaf_style;
}

// The face tells the family, weight and slant it was chosen for.
class ChoiceRenderer : public FaceRenderer {
 public:
  int find_font(const char* family, int weight, bool italic) override {
    return (family && std::string(family) == "Mono" ? 1 : 0) + (weight >= 700 ? 2 : 0) + (italic ? 4 : 0);
  }
};

// A leaf's face comes from the default settings only when its style chooses
// no family, weight or slant; one chosen on the leaf, inherited from its
// parent or written in its style attribute picks its own face.
TEST(UiTextLeafKey, TheFaceFollowsEachFontChoiceOfTheLeafsStyle) {
  struct Case {
    const char* parent_classes;
    const char* leaf_classes;
    const char* leaf_style;
    int face;
  } cases[] = {
      {"", "", "", 0},          {"", "mono", "", 1},      {"", "bold", "", 2},
      {"", "slant", "", 4},     {"mono", "bold", "", 3},  {"bold", "", "", 2},
      {"slant", "", "", 4},     {"", "", "font-weight: 700", 2},
      {"", "", "font-family: ui-monospace", 0},           {"", "", "font-family: Mono; font-style: italic", 5},
  };
  ChoiceRenderer r;
  r.logical = {640, 360};
  for (const Case& c : cases) {
    auto root = make_root({kSheet, ".slant { font-style: italic }"});
    UINode* parent = add(*root, {"div", "", c.parent_classes});
    UINode* leaf = add(*parent, {"span", "", c.leaf_classes, c.leaf_style});
    leaf->text = "aa bb";
    cascade(*root);
    root->update_layout(r);
    EXPECT_EQ(leaf->font_face, c.face) << c.parent_classes << " / " << c.leaf_classes << " / " << c.leaf_style;
  }
}

// The set-up takes the default face from the style copy's record of a style
// that chooses no family, weight or slant; a choice that reaches the leaf
// after a layout of such a style (from its parent's class or its own style
// attribute) picks its face, and the default face comes back when it goes.
TEST(UiTextLeafKey, TheFaceFollowsAFontChoiceThatComesOrGoesAfterALayout) {
  struct Case {
    const char* parent_from;  // the parent's classes of the first layout
    const char* parent_to;    // and of the second one
    const char* leaf_style;   // the leaf's style attribute in the second one
    int face;                 // the second layout's
  } cases[] = {
      {"", "mono", "", 1},  {"", "bold", "", 2},  {"", "slant", "", 4}, {"", "", "font-weight: 700", 2},
      {"", "", "font-family: Mono; font-style: italic", 5},            {"bold", "", "", 0},
      {"mono", "", "", 0},  {"slant", "bold", "", 2},
  };
  ChoiceRenderer r;
  r.logical = {640, 360};
  for (const Case& c : cases) {
    const std::string label = std::string(c.parent_from) + " -> " + c.parent_to + " / " + c.leaf_style;
    auto root = make_root({kSheet, ".slant { font-style: italic }"});
    UINode* parent = add(*root, {"div", "p", c.parent_from});
    UINode* leaf = add(*parent, {"span", "", ""});
    leaf->text = "aa bb";
    cascade(*root);
    root->update_layout(r);
    parent->classes.clear();
    if (*c.parent_to) parent->classes.push_back(c.parent_to);
    if (*c.leaf_style) leaf->attributes["style"] = c.leaf_style;
    parent->restyle();
    leaf->restyle();
    root->needs_update = 1;
    root->update_layout(r);
    EXPECT_EQ(leaf->font_face, c.face) << label;
    // 0.5 x 10 px plus the face, per letter and space.
    EXPECT_FLOAT_EQ(leaf->text_width, 5.0f * (5.0f + static_cast<float>(c.face))) << label;
  }
}

// The leaf's set-up takes a style that sets no text setting from the style
// copy's record; a setting that reaches the leaf from its parent's class or
// from its own style attribute, after a layout of the plain style, is read
// all the same (and a plain style after a set one).
TEST(UiTextLeafKey, ATextSettingInheritedOrInlineAfterAPlainLayoutBreaksAsAFreshOne) {
  const char* text = "aa bb cc dd ee";
  struct Case {
    const char* parent_from;  // the parent's classes of the first layout
    const char* parent_to;    // and of the second one
    const char* leaf_style;   // the leaf's style attribute in the second one
  } cases[] = {
      {"", "pre", ""},       {"", "nowrap", ""},   {"", "upper", ""},  {"", "spaced", ""},
      {"", "anywhere", ""},  {"", "em", ""},       {"pre", "", ""},    {"spaced", "", ""},
      {"", "", "line-clamp: 1"}, {"", "", "white-space: nowrap"},      {"", "", "letter-spacing: 3px"},
      {"", "", "text-transform: uppercase"},       {"", "", "word-break: break-all"},
  };
  FaceRenderer r;
  r.logical = {640, 360};
  const auto make = [&](const char* parent_classes, const char* leaf_style) {
    Doc d{make_root({kSheet}), nullptr};
    UINode* parent = add(*d.root, {"div", "p", parent_classes});
    d.leaf = add(*parent, {"span", "", "", leaf_style});
    d.leaf->text = text;
    cascade(*d.root);
    return d;
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.parent_from) + " -> " + c.parent_to + " / " + c.leaf_style;
    Doc kept = make(c.parent_from, "");
    kept.root->update_layout(r);
    UINode* parent = kept.leaf->parent_ui_node();
    ASSERT_NE(parent, nullptr);
    parent->classes.clear();
    if (*c.parent_to) parent->classes.push_back(c.parent_to);
    if (*c.leaf_style) kept.leaf->attributes["style"] = c.leaf_style;
    parent->restyle();
    kept.leaf->restyle();
    kept.root->needs_update = 1;
    kept.root->update_layout(r);
    Doc fresh = make(c.parent_to, c.leaf_style);
    fresh.root->update_layout(r);
    EXPECT_EQ(state_of(*kept.leaf), state_of(*fresh.leaf)) << label;
  }
}

// A leaf that holds an element child for a layout is no text leaf then, and
// the set-up walk resets its key; once the child goes again, the leaf breaks
// as a fresh one, whether its text or classes changed meanwhile or not.
TEST(UiTextLeafKey, ALeafThatHeldAChildForALayoutBreaksAsAFreshOneAfter) {
  const char* text = "aa bb cc dd ee";
  struct Case {
    const char* to;        // classes while it holds the child and after
    const char* new_text;  // set while it holds the child; null: the text stays
  } cases[] = {{"", nullptr}, {"big", nullptr}, {"", "aa bb"}, {"nowrap", "x yy zzz"}};
  FaceRenderer r;
  r.logical = {640, 360};
  for (const Case& c : cases) {
    const std::string label = std::string(c.to) + (c.new_text ? std::string(" / ") + c.new_text : "");
    Doc kept = make_doc("", text);
    kept.root->update_layout(r);
    UINode* child = add(*kept.leaf, {"span", "", ""});
    child->text = "zz";
    if (*c.to) kept.leaf->classes = {c.to};
    kept.leaf->restyle();
    if (c.new_text) kept.leaf->text = c.new_text;
    cascade(*kept.root);
    kept.root->needs_update = 1;
    kept.root->update_layout(r);
    EXPECT_TRUE(kept.leaf->text_lines.empty()) << label;  // laid out as a container
    kept.leaf->remove_child(child);
    kept.root->needs_update = 1;
    kept.root->update_layout(r);
    Doc fresh = make_doc(c.to, c.new_text ? c.new_text : text);
    fresh.root->update_layout(r);
    EXPECT_EQ(state_of(*kept.leaf), state_of(*fresh.leaf)) << label;
  }
}

}  // namespace
}  // namespace game
