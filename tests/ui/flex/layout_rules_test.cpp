// Small trees whose boxes were worked out by hand from the layout rules.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ui/flex/layout_document.h"

namespace {

using game::flex::LayoutDocument;
using game::flex::Node;

// Left and top count from the parent's outer corner, not from the root: in the baseline case "x1"
// has top 10 although its parent "x" is itself at 7.
struct Box {
  const char* id;
  float left, top, width, height;
};

struct Case {
  // A borrowed pointer: callers that build a name at run time keep the string alive until check
  // returns.
  const char* name;
  std::string doc;
  // Only the boxes listed here are compared, so a case may leave out the root or helper items.
  std::vector<Box> boxes;
};

// Parses the document, lays it out once, then looks up each expected box by id. A fatal assertion
// leaves only this function, so a caller's loop still goes on to its next case.
void check(const Case& c) {
  // The parse and lookup assertions don't print the case name themselves; the trace adds it to
  // their output.
  SCOPED_TRACE(c.name);
  LayoutDocument doc;
  std::string error;
  ASSERT_TRUE(doc.parse(c.doc, error)) << error;
  doc.calculate();
  for (const Box& b : c.boxes) {
    Node* n = doc.find(b.id);
    ASSERT_NE(n, nullptr) << b.id;
    const auto& l = n->layout();
    // The tolerance admits rounded expectations such as 66.667 for 200 / 3.
    EXPECT_NEAR(l.left, b.left, 0.01) << c.name << " " << b.id << " left";
    EXPECT_NEAR(l.top, b.top, 0.01) << c.name << " " << b.id << " top";
    EXPECT_NEAR(l.width, b.width, 0.01) << c.name << " " << b.id << " width";
    EXPECT_NEAR(l.height, b.height, 0.01) << c.name << " " << b.id << " height";
  }
}

// A root with a style and children given as JSON text.
std::string doc(const std::string& available, const std::string& root_style, const std::string& children) {
  // The available size is a JSON pair of width and height, where null means undefined. The
  // children come as comma-separated objects without the surrounding brackets, which are added
  // here. The root always gets the id "root", so a case can list its box too.
  return R"({"available": )" + available + R"(, "root": {"id": "root", "style": )" + root_style +
         R"(, "children": [)" + children + "]}}";
}

TEST(FlexLayout, FlexingAgainstMinAndMax) {
  // When an item hits a limit it is fixed there and the rest is shared again. In the first case
  // 300 would split 150 and 150, but "a" stops at 50 and "b" takes 250. In the second the items
  // are 100 too wide; losing 50 each would put "a" at 100, below its min of 120, so "b" drops to
  // 80. With bases 100 and 200 the same overflow is shared 1 to 2, leaving 66.667 and 133.333. A
  // lone factor of 0.5 gets half of 200, and a width of 5 is raised to its 20 of padding.
  const std::vector<Case> cases = {
      {"grow, the first item stops at its max",
       doc("[300, 100]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"flex_grow": 1, "max_width": 50}},
              {"id": "b", "style": {"flex_grow": 1}})"),
       {{"a", 0, 0, 50, 100}, {"b", 50, 0, 250, 100}}},
      {"shrink, the first item stops at its min",
       doc("[200, 50]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 150, "flex_shrink": 1, "min_width": 120}},
              {"id": "b", "style": {"width": 150, "flex_shrink": 1}})"),
       {{"a", 0, 0, 120, 50}, {"b", 120, 0, 80, 50}}},
      {"shrink weighted by the base size",
       doc("[200, 50]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 100, "flex_shrink": 1}},
              {"id": "b", "style": {"width": 200, "flex_shrink": 1}})"),
       {{"a", 0, 0, 66.667f, 50}, {"b", 66.667f, 0, 133.333f, 50}}},
      {"grow factors below one hand out only their share",
       doc("[200, 50]", R"({"flex_direction": 2})", R"({"id": "a", "style": {"flex_grow": 0.5}})"),
       {{"a", 0, 0, 100, 50}}},
      {"a fresh node does not shrink",
       doc("[100, 50]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 80}}, {"id": "b", "style": {"width": 80}})"),
       {{"a", 0, 0, 80, 50}, {"b", 80, 0, 80, 50}}},
      {"column: grow fills the definite height",
       doc("[100, 100]", "{}",
           R"({"id": "a", "style": {"flex_grow": 1}}, {"id": "b", "style": {"height": 30}})"),
       {{"a", 0, 0, 100, 70}, {"b", 0, 70, 100, 30}}},
      {"basis 0 with grow splits by factor",
       doc("[300, 10]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"flex_basis": 0, "flex_grow": 1}},
              {"id": "b", "style": {"flex_basis": 0, "flex_grow": 2}})"),
       {{"a", 0, 0, 100, 10}, {"b", 100, 0, 200, 10}}},
      {"no box below its padding and border",
       doc("[100, 20]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 5, "padding": [10, 0, 10, 0]}},
              {"id": "b", "style": {"width": 100, "flex_shrink": 1, "padding": [4, 0, 4, 0], "border": [2, 0, 2, 0]}})"),
       {{"a", 0, 0, 20, 20}, {"b", 20, 0, 80, 20}}},
      {"the root is held to its max, the given size otherwise",
       doc("[500, null]", R"({"max_width": 300})", R"({"id": "a", "style": {"height": 10}})"),
       {{"root", 0, 0, 300, 10}, {"a", 0, 0, 300, 10}}},
      {"an undefined size gives the content size",
       doc("[null, null]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 30, "height": 20}}, {"id": "b", "style": {"width": 40}})"),
       {{"root", 0, 0, 70, 20}, {"a", 0, 0, 30, 20}, {"b", 30, 0, 40, 20}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, JustifyContent) {
  // The code is the justify_content value; a and b are the expected left edges of the two items.
  struct J {
    int code;
    float a, b;
  };
  // Two items of 20 in 100 leave 60 free. Code 1 puts half of it in front, 30; code 2 all of it,
  // 60; code 3 puts it between the items, 20 + 60 = 80. Code 4 gives each item 30, half on either
  // side, so 15 and 15 + 20 + 30 = 65. Code 5 makes three equal spaces of 20, so 20 and 60.
  for (J j : {J{0, 0, 20}, J{1, 30, 50}, J{2, 60, 80}, J{3, 0, 80}, J{4, 15, 65}, J{5, 20, 60}}) {
    std::string name = "justify " + std::to_string(j.code);
    check({name.c_str(),
           doc("[100, 10]", R"({"flex_direction": 2, "justify_content": )" + std::to_string(j.code) + "}",
               R"({"id": "a", "style": {"width": 20}}, {"id": "b", "style": {"width": 20}})"),
           {{"a", j.a, 0, 20, 10}, {"b", j.b, 0, 20, 10}}});
  }
  // Overflowing items: space-between falls back to flex-start, space-around
  // and space-evenly to center.
  for (J j : {J{3, 0, 60}, J{4, -10, 50}, J{5, -10, 50}}) {
    std::string name = "overflowing justify " + std::to_string(j.code);
    // The items have no flex_shrink, so they keep 60 each and overflow by 20. Centring puts half
    // of that before the start, hence -10 and then 50.
    check({name.c_str(),
           doc("[100, 10]", R"({"flex_direction": 2, "justify_content": )" + std::to_string(j.code) + "}",
               R"({"id": "a", "style": {"width": 60}}, {"id": "b", "style": {"width": 60}})"),
           {{"a", j.a, 0, 60, 10}, {"b", j.b, 0, 60, 10}}});
  }
}

TEST(FlexLayout, AlignItemsAndSelf) {
  // The root style, the style of the single item, and the item's expected top and height; its left
  // of 0 and width of 20 are the same in each row.
  struct A {
    const char* root;
    const char* item;
    float top, height;
  };
  // An item 30 high leaves 70 of the 100: code 1 puts it at 0, code 2 at 35, code 3 at 70. Code 4
  // stretches an item without a height to 100, or only to its max of 40. In the last two rows
  // align_self overrides the container's align_items, once to the end and once to stretch.
  const std::vector<A> cases = {
      {R"({"flex_direction": 2, "align_items": 1})", R"({"width": 20, "height": 30})", 0, 30},
      {R"({"flex_direction": 2, "align_items": 2})", R"({"width": 20, "height": 30})", 35, 30},
      {R"({"flex_direction": 2, "align_items": 3})", R"({"width": 20, "height": 30})", 70, 30},
      {R"({"flex_direction": 2, "align_items": 4})", R"({"width": 20})", 0, 100},
      {R"({"flex_direction": 2, "align_items": 4})", R"({"width": 20, "max_height": 40})", 0, 40},
      {R"({"flex_direction": 2, "align_items": 1})", R"({"width": 20, "height": 30, "align_self": 3})", 70, 30},
      {R"({"flex_direction": 2, "align_items": 3})", R"({"width": 20, "align_self": 4})", 0, 100},
  };
  for (const A& a : cases) {
    std::string name = std::string(a.root) + " " + a.item;
    check({name.c_str(), doc("[100, 100]", a.root, std::string(R"({"id": "a", "style": )") + a.item + "}"),
           {{"a", 0, a.top, 20, a.height}}});
  }
}

TEST(FlexLayout, Baselines) {
  // Items shift down until their baselines meet the lowest one. In the first case the baselines
  // are 30, 10 and 50 (the height of "c"), so the tops are 20, 40 and 0, and the line is 50 above
  // plus 10 below, 60 in all. In the second "x" has its child's top 10 plus 8, 18, against 25 for
  // "y", so it moves down 7. In the third "x" takes 15 from "x2" rather than 2 from "x1", so its
  // top is 25 - 15 = 10.
  const std::vector<Case> cases = {
      {"leaves by their functions, else their height",
       doc("[200, null]", R"({"flex_direction": 2, "align_items": 5})",
           R"({"id": "a", "measure": {"width": 20, "height": 40}, "baseline": 30},
              {"id": "b", "measure": {"width": 20, "height": 20}, "baseline": 10},
              {"id": "c", "style": {"width": 20, "height": 50}})"),
       {{"root", 0, 0, 200, 60}, {"a", 0, 20, 20, 40}, {"b", 20, 40, 20, 20}, {"c", 40, 0, 20, 50}}},
      {"a container by its first child plus that child's top",
       doc("[200, null]", R"({"flex_direction": 2, "align_items": 5})",
           R"({"id": "x", "style": {"padding": [0, 10, 0, 0]}, "children": [
                 {"id": "x1", "measure": {"width": 10, "height": 10}, "baseline": 8}]},
              {"id": "y", "measure": {"width": 10, "height": 30}, "baseline": 25})"),
       {{"root", 0, 0, 200, 30}, {"x", 0, 7, 10, 20}, {"x1", 0, 10, 10, 10}, {"y", 10, 0, 10, 30}}},
      {"a row prefers its first baseline-aligned child",
       doc("[200, null]", R"({"flex_direction": 2, "align_items": 5})",
           R"({"id": "x", "style": {"flex_direction": 2, "align_items": 1}, "children": [
                 {"id": "x1", "measure": {"width": 10, "height": 10}, "baseline": 2},
                 {"id": "x2", "style": {"align_self": 5}, "measure": {"width": 10, "height": 20}, "baseline": 15}]},
              {"id": "y", "measure": {"width": 10, "height": 30}, "baseline": 25})"),
       {{"x", 0, 10, 20, 20}, {"x2", 10, 0, 10, 20}, {"y", 20, 0, 10, 30}}},
      {"a column container aligns baseline items at the start",
       doc("[100, 100]", R"({"align_items": 5})", R"({"id": "a", "style": {"width": 30, "height": 10}})"),
       {{"a", 0, 0, 30, 10}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, GapsAndWrapping) {
  // The gap pair is column gap, then row gap. In the first case 40 + 10 + 40 = 90 fits into 100
  // but a third item doesn't, so "c" starts a line at 20 + 5 = 25. In the percentage case 10% of
  // the height 200 is 20, which puts "b" at 40. The "br" item has width 0, yet its basis of 100%
  // decides its size and fills a line. Inside "p", the width is first measured as 30 + 0 + 30 =
  // 60; at that width "br" takes all 60, and "b" moves to a second line.
  const std::vector<Case> cases = {
      {"column gap between items, row gap between lines",
       doc("[100, null]", R"({"flex_direction": 2, "flex_wrap": 1, "gap": [10, 5]})",
           R"({"id": "a", "style": {"width": 40, "height": 20}},
              {"id": "b", "style": {"width": 40, "height": 20}},
              {"id": "c", "style": {"width": 40, "height": 20}})"),
       {{"root", 0, 0, 100, 45}, {"a", 0, 0, 40, 20}, {"b", 50, 0, 40, 20}, {"c", 0, 25, 40, 20}}},
      {"gap in a column, percentage of the content box",
       doc("[100, 200]", R"({"gap": [0, "10%"], "padding": [0, 0, 0, 0]})",
           R"({"id": "a", "style": {"height": 20}}, {"id": "b", "style": {"height": 20}})"),
       {{"a", 0, 0, 100, 20}, {"b", 0, 40, 100, 20}}},
      {"wrap-reverse stacks lines from the cross end",
       doc("[100, 100]", R"({"flex_direction": 2, "flex_wrap": 2})",
           R"({"id": "a", "style": {"width": 60, "height": 20}}, {"id": "b", "style": {"width": 60, "height": 20}})"),
       {{"a", 0, 80, 60, 20}, {"b", 0, 60, 60, 20}}},
      {"a line break item (basis 100%) ends the line",
       doc("[100, null]", R"({"flex_direction": 2, "flex_wrap": 1})",
           R"({"id": "a", "style": {"width": 30, "height": 10}},
              {"id": "br", "style": {"flex_basis": "100%", "width": 0, "height": 0}},
              {"id": "b", "style": {"width": 30, "height": 10}})"),
       {{"root", 0, 0, 100, 20}, {"a", 0, 0, 30, 10}, {"br", 0, 10, 100, 0}, {"b", 0, 10, 30, 10}}},
      {"a line break inside a row item: measured as one line, laid out as two",
       doc("[300, null]", R"({"flex_direction": 2})",
           R"({"id": "p", "style": {"flex_direction": 2, "flex_wrap": 1, "align_items": 5}, "children": [
                 {"id": "a", "style": {"width": 30, "height": 10}},
                 {"id": "br", "style": {"flex_basis": "100%", "width": 0, "height": 0}},
                 {"id": "b", "style": {"width": 30, "height": 10}}]})"),
       {{"p", 0, 0, 60, 20}, {"a", 0, 0, 30, 10}, {"b", 0, 10, 30, 10}}},
      {"wrapped text items grow to fill each line",
       doc("[100, null]", R"({"flex_direction": 2, "flex_wrap": 1})",
           R"({"id": "a", "style": {"width": 60, "flex_grow": 1, "height": 10}},
              {"id": "b", "style": {"width": 60, "flex_grow": 1, "height": 10}})"),
       {{"a", 0, 0, 100, 10}, {"b", 0, 10, 100, 10}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, AlignContent) {
  // The align_content code and the expected tops of the two lines, each holding one item.
  struct A {
    int code;
    float first, second;
  };
  // The widths 60 + 60 exceed 100, so each item gets its own line. Two lines of 20 leave 60 free
  // across, which is shared as in the justify test: 30 in front for code 1 would be wrong here,
  // since code 1 packs at the start, code 2 centres and code 3 packs at the end. Codes 6, 7 and 8
  // space the lines between, around and evenly: 0 and 80, 15 and 65, 20 and 60.
  for (A a : {A{1, 0, 20}, A{2, 30, 50}, A{3, 60, 80}, A{6, 0, 80}, A{7, 15, 65}, A{8, 20, 60}}) {
    std::string name = "align-content " + std::to_string(a.code);
    check({name.c_str(),
           doc("[100, 100]", R"({"flex_direction": 2, "flex_wrap": 1, "align_content": )" + std::to_string(a.code) + "}",
               R"({"id": "a", "style": {"width": 60, "height": 20}}, {"id": "b", "style": {"width": 60, "height": 20}})"),
           {{"a", 0, a.first, 60, 20}, {"b", 0, a.second, 60, 20}}});
  }
  // Without heights both lines start at 0, so the full 100 is split into 50 each and the items
  // stretch to their line.
  check({"align-content stretch grows the lines and their stretched items",
         doc("[100, 100]", R"({"flex_direction": 2, "flex_wrap": 1, "align_content": 4})",
             R"({"id": "a", "style": {"width": 60}}, {"id": "b", "style": {"width": 60}})"),
         {{"a", 0, 0, 60, 50}, {"b", 0, 50, 60, 50}}});
}

TEST(FlexLayout, AutoMargins) {
  // Auto margins take the free space before any other alignment acts. One on the left takes all
  // 80, while a pair shares it: 80 / 2 = 40 across and 40 / 2 = 20 down. With justify_content 1
  // the items would start at 30, but the margin of "b" has used up the 60, so "a" stays at 0. In
  // the last case the item keeps its content height of 10 and the top margin takes the other 40.
  const std::vector<Case> cases = {
      {"a left auto margin pushes to the end",
       doc("[100, 50]", R"({"flex_direction": 2, "align_items": 1})",
           R"({"id": "a", "style": {"width": 20, "height": 10, "margin": ["auto", 0, 0, 0]}})"),
       {{"a", 80, 0, 20, 10}}},
      {"auto margins on every edge centre",
       doc("[100, 50]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 20, "height": 10, "margin": ["auto", "auto", "auto", "auto"]}})"),
       {{"a", 40, 20, 20, 10}}},
      {"auto margins win over justify-content",
       doc("[100, 50]", R"({"flex_direction": 2, "justify_content": 1})",
           R"({"id": "a", "style": {"width": 20}}, {"id": "b", "style": {"width": 20, "margin": ["auto", 0, 0, 0]}})"),
       {{"a", 0, 0, 20, 50}, {"b", 80, 0, 20, 50}}},
      {"an auto cross margin keeps the item from stretching",
       doc("[100, 50]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"width": 20, "margin": [0, "auto", 0, 0]}, "children": [
                 {"id": "a1", "style": {"height": 10}}]})"),
       {{"a", 0, 40, 20, 10}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, Percentages) {
  // Padding of 10 leaves a content box of 180 by 80. So "a" is 90 by 20 with a margin of 18, which
  // puts it at 10 + 18 = 28, and "b" follows at 118 with a basis of 45. Vertical margins and
  // padding also go by the width: 10% of 200 gives a top of 20 even where the height is undefined,
  // and 5% twice gives a height of 20. A height of 50% has nothing to refer to there, so the empty
  // item stays at 0.
  const std::vector<Case> cases = {
      {"sizes and basis of the content box, margins of its width",
       doc("[200, 100]", R"({"flex_direction": 2, "padding": [10, 10, 10, 10], "align_items": 1})",
           R"({"id": "a", "style": {"width": "50%", "height": "25%", "margin": ["10%", 0, 0, 0]}},
              {"id": "b", "style": {"flex_basis": "25%", "height": 10}})"),
       {{"a", 28, 10, 90, 20}, {"b", 118, 10, 45, 10}}},
      {"of an undefined height: auto, and margins still of the width",
       doc("[200, null]", "{}", R"({"id": "a", "style": {"height": "50%", "margin": [0, "10%", 0, 0]}})"),
       {{"root", 0, 0, 200, 20}, {"a", 0, 20, 200, 0}}},
      {"padding percent of the parent's content width",
       doc("[200, null]", "{}", R"({"id": "a", "style": {"padding": [0, "5%", 0, "5%"]}})"),
       {{"a", 0, 0, 200, 20}}},
      {"min and max in percent",
       doc("[200, 100]", R"({"flex_direction": 2})",
           R"({"id": "a", "style": {"flex_grow": 1, "max_width": "25%"}}, {"id": "b", "style": {"min_width": "40%"}})"),
       {{"a", 0, 0, 50, 100}, {"b", 50, 0, 80, 100}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, InsetsAndAbsoluteChildren) {
  // On a 200 by 100 root this gives a padding box of 190 by 90 starting at 5, and a content box of
  // 170 by 70 starting at 15.
  const std::string framed = R"({"padding": [10, 10, 10, 10], "border": [5, 5, 5, 5]})";
  // Position lists left, top, right, bottom. In the first case insets count from the padding box:
  // "a" is at 5 + 10 = 15, "b" at 200 - 5 - 10 - 30 = 155, and "e" at 5 + 19 = 24. Two opposite
  // insets give "c" the width 190 - 20 = 170; its top has no inset, so it falls back to the
  // content edge, 15. Percentage sizes use the content box instead: 50% of the final height 40 is
  // 20. A relative right or bottom inset moves a box back, so "b" goes from 0, 10 to -5, 7.
  const std::vector<Case> cases = {
      {"absolute children against the padding box; in-flow ones ignore them",
       doc("[200, 100]", framed,
           R"({"id": "a", "style": {"position_type": 2, "position": [10, 20, null, null], "width": 30, "height": 30}},
              {"id": "b", "style": {"position_type": 2, "position": [null, null, 10, 10], "width": 30, "height": 30}},
              {"id": "c", "style": {"position_type": 2, "position": [10, null, 10, null], "height": 10}},
              {"id": "e", "style": {"position_type": 2, "position": ["10%", "10%", null, null], "width": 10, "height": 10}},
              {"id": "f", "style": {"height": 10}})"),
       {{"a", 15, 25, 30, 30},
        {"b", 155, 55, 30, 30},
        {"c", 15, 15, 170, 10},
        {"e", 24, 14, 10, 10},
        {"f", 15, 15, 170, 10}}},
      {"without insets, where a sole item would stand",
       doc("[200, 100]",
           R"({"padding": [10, 10, 10, 10], "border": [5, 5, 5, 5], "justify_content": 1, "align_items": 2})",
           R"({"id": "d", "style": {"position_type": 2, "width": 20, "height": 20}})"),
       {{"d", 90, 40, 20, 20}}},
      {"an absolute child measured with its content",
       doc("[200, 100]", "{}", R"({"id": "t", "style": {"position_type": 2}, "measure": {"width": 30, "height": 12}})"),
       {{"t", 0, 0, 30, 12}}},
      {"absolute percentages of the final content box, also of an auto height",
       doc("[200, null]", R"({"padding": [10, 10, 10, 10]})",
           R"({"id": "f", "style": {"height": 40}},
              {"id": "a", "style": {"position_type": 2, "height": "50%", "width": "25%", "position": [null, null, 0, 0]}})"),
       {{"root", 0, 0, 200, 60}, {"a", 155, 40, 45, 20}}},
      {"relative insets offset; static ones are ignored",
       doc("[100, 100]", "{}",
           R"({"id": "a", "style": {"height": 10, "position": [5, 7, null, null]}},
              {"id": "b", "style": {"height": 10, "position": [null, null, 5, 3]}},
              {"id": "c", "style": {"height": 10, "position_type": 0, "position": [50, 50, null, null]}})"),
       {{"a", 5, 7, 100, 10}, {"b", -5, 7, 100, 10}, {"c", 0, 20, 100, 10}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, AspectRatioDisplayNoneAndReverse) {
  // The ratio is width over height: 200 wide at ratio 2 gives 100 high. Where stretching to 100
  // would make the item 200 wide, the max of 150 wins and the height follows as 75. The hidden "b"
  // costs neither width nor gap, so "d" is at 50 + 10 = 60, and the zero box reaches down to "b1"
  // despite its own size. Reversed directions start from the far edge: "a" is at 100 - 20 = 80 and
  // "b" at 50. Packing to the main end then moves the group to the left, with "b" at 0.
  const std::vector<Case> cases = {
      {"ratio from a stretched width",
       doc("[200, null]", "{}", R"({"id": "a", "style": {"aspect_ratio": 2}})"),
       {{"root", 0, 0, 200, 100}, {"a", 0, 0, 200, 100}}},
      {"ratio from a stretched height",
       doc("[300, 100]", R"({"flex_direction": 2})", R"({"id": "a", "style": {"aspect_ratio": 0.5}})"),
       {{"a", 0, 0, 50, 100}}},
      {"ratio within max",
       doc("[300, 100]", R"({"flex_direction": 2})", R"({"id": "a", "style": {"aspect_ratio": 2, "max_width": 150}})"),
       {{"a", 0, 0, 150, 75}}},
      {"ratio from a definite width",
       doc("[300, 300]", R"({"flex_direction": 2, "align_items": 1})", R"({"id": "a", "style": {"width": 40, "aspect_ratio": 4}})"),
       {{"a", 0, 0, 40, 10}}},
      {"display none takes no space, no gap, and zero boxes below",
       doc("[300, 50]", R"({"flex_direction": 2, "gap": [10, 0]})",
           R"({"id": "a", "style": {"width": 50}},
              {"id": "b", "style": {"width": 50, "display": 1}, "children": [{"id": "b1", "style": {"width": 5, "height": 5}}]},
              {"id": "d", "style": {"width": 50}})"),
       {{"a", 0, 0, 50, 50}, {"b", 0, 0, 0, 0}, {"b1", 0, 0, 0, 0}, {"d", 60, 0, 50, 50}}},
      {"row-reverse",
       doc("[100, 10]", R"({"flex_direction": 3})",
           R"({"id": "a", "style": {"width": 20}}, {"id": "b", "style": {"width": 30}})"),
       {{"a", 80, 0, 20, 10}, {"b", 50, 0, 30, 10}}},
      {"row-reverse packed to the main end",
       doc("[100, 10]", R"({"flex_direction": 3, "justify_content": 2})",
           R"({"id": "a", "style": {"width": 20}}, {"id": "b", "style": {"width": 30}})"),
       {{"a", 30, 0, 20, 10}, {"b", 0, 0, 30, 10}}},
      {"column-reverse",
       doc("[10, 100]", R"({"flex_direction": 1})",
           R"({"id": "a", "style": {"height": 20}}, {"id": "b", "style": {"height": 30}})"),
       {{"a", 0, 80, 10, 20}, {"b", 0, 50, 10, 30}}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FlexLayout, MeasuredText) {
  // The text is 25 characters of 10, 250 wide on one line. A width of 100 holds 10 a line, so
  // three lines of 20 make 60. The scroll container passes no width bound, so the text keeps 250
  // by 20 and overflows its 100 wide parent. With padding of 5 on each edge, 90 remains: 9 a line,
  // again three lines, and 60 + 10 = 70 high.
  const std::vector<Case> cases = {
      {"a column stretches text to its width",
       doc("[100, null]", "{}", R"({"id": "t", "measure": {"text": 25, "char": 10, "line": 20}})"),
       {{"root", 0, 0, 100, 60}, {"t", 0, 0, 100, 60}}},
      {"a row bounds text by its width",
       doc("[100, null]", R"({"flex_direction": 2})", R"({"id": "t", "measure": {"text": 25, "char": 10, "line": 20}})"),
       {{"t", 0, 0, 100, 60}}},
      {"a scroll container measures without its main bound",
       doc("[100, null]", R"({"flex_direction": 2, "overflow": 2})",
           R"({"id": "t", "measure": {"text": 25, "char": 10, "line": 20}})"),
       {{"root", 0, 0, 100, 20}, {"t", 0, 0, 250, 20}}},
      {"padding comes off the measured constraints",
       doc("[100, null]", "{}",
           R"({"id": "t", "style": {"padding": [5, 5, 5, 5]}, "measure": {"text": 25, "char": 10, "line": 20}})"),
       {{"t", 0, 0, 100, 70}}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
