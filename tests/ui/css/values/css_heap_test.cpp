#include "ui/css/values/css_heap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/ui_style.h"

namespace game {
namespace {

// A heap slot behaves as the optional it replaces: set and unset in every
// combination of copy, move and assignment, with values never shared.
TEST(HeapOptional, CopiesMovesAndAssignmentsKeepValuesApart) {
  using Slot = HeapOptional<std::vector<std::string>>;
  Slot a = std::vector<std::string>{"x", "y"};
  Slot b = a;
  b->push_back("z");
  EXPECT_EQ(a->size(), 2u);
  EXPECT_EQ(b->size(), 3u);

  Slot unset;
  b = unset;  // set <- unset
  EXPECT_FALSE(b.has_value());
  b = a;  // unset <- set
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, *a);
  b = std::vector<std::string>{"w"};  // set <- value reuses the value
  EXPECT_EQ(b->front(), "w");
  const Slot& self = b;
  b = self;
  EXPECT_EQ(b->front(), "w");

  Slot moved = std::move(b);
  EXPECT_FALSE(b.has_value());  // NOLINT(bugprone-use-after-move): a moved-from slot is empty
  EXPECT_EQ(moved->front(), "w");
  moved = std::nullopt;
  EXPECT_TRUE(moved == std::nullopt);
  EXPECT_EQ(moved.value_or(std::vector<std::string>{"d"}).front(), "d");
  EXPECT_EQ(moved.emplace(2, "e").size(), 2u);

  std::optional<std::vector<std::string>> plain = std::vector<std::string>{"p"};
  Slot from_plain = plain;
  EXPECT_EQ(from_plain->front(), "p");
  from_plain = std::optional<std::vector<std::string>>();
  EXPECT_FALSE(from_plain);
}

TEST(HeapList, EmptyListsOwnNothingAndCopiesAreDeep) {
  HeapList<int> a;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  a.push_back(1);
  a.push_back(2);
  HeapList<int> b = a;
  b[0] = 7;
  EXPECT_EQ(a[0], 1);
  b = {4, 5, 6};
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.back(), 6);
  b = HeapList<int>();
  EXPECT_TRUE(b.empty());
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0u);
}

// Records that live on the heap (transform, clip path, shadows, filter
// slots) copy with the style and stay independent of the source.
TEST(HeapOptional, StyleCopiesOwnTheirLargeRecords) {
  UIStyle source = parse_css_declarations(
      "transform: translate(4px, 2px); clip-path: circle(10px); box-shadow: 1px 2px 3px red;"
      " filter: blur(2px) grayscale(1)");
  ASSERT_TRUE(source.transform && source.clip_path && source.box_shadows);
  const std::string before = ui_style_to_json(source);
  UIStyle copy = source;
  EXPECT_EQ(ui_style_to_json(copy), before);
  copy.transform->ops.clear();
  copy.box_shadows->clear();
  copy.clip_path.reset();
  EXPECT_EQ(ui_style_to_json(source), before);
  copy = source;
  EXPECT_EQ(ui_style_to_json(copy), before);
}

}  // namespace
}  // namespace game
