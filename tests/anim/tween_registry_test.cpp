/*
 * Pins the tween property table from three sides: the raw rows, the lookups and names that read
 * it, and the JSON document written from it. Counts, ids and names appear as literals, so adding,
 * moving or renumbering a row shows up here. The JSON text is parsed back and its rows are counted
 * against the table. The last test feeds that same writer's output to the checker, first
 * unchanged, then reordered, edited and broken.
 */
#include "anim/tween_registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace game {
namespace {

using nlohmann::json;

TEST(TweenRegistry, RowsAndTheirRules) {
  ASSERT_EQ(tween_property_count(), 114u);
  // Index 114 is the first one past the end and gives null, so the loops below may dereference
  // only while i stays under the count.
  EXPECT_EQ(tween_property_at(114), nullptr);
  std::set<std::pair<uint32_t, std::string>> seen;
  int shakeable = 0;
  for (size_t i = 0; i < tween_property_count(); ++i) {
    const TweenPropertyRow& row = *tween_property_at(i);
    // insert reports false for a duplicate. The key pairs type with path because a path may recur
    // under another type, as "rotation" does for Node2D and Node3D.
    EXPECT_TRUE(seen.insert({row.target_type, row.path}).second) << row.path;
    EXPECT_STRNE(tween_target_type_name(row.target_type), "?");
    shakeable += row.shake ? 1 : 0;
    const uint16_t id = row.property_id();
    if (row.target_type == static_cast<uint32_t>(TweenTargetType::RenderPost)) {
      EXPECT_TRUE(id >= 300 && id <= 327) << row.path;
    }
  }
  // Whole position, rotation and scale of both node kinds, the Camera2D
  // offset and the UI translate, scale and rotation.
  EXPECT_EQ(shakeable, 10);
  // The two PositionalLight3D rows sit between Light3D "color" and "shadow_blur".
  size_t color = 0;
  // Finds the row by id, so rows added earlier in the table do not disturb the neighbour checks.
  for (size_t i = 0; i < tween_property_count(); ++i) {
    if (tween_property_at(i)->property_id() == 531) color = i;
  }
  EXPECT_EQ(tween_property_at(color + 1)->property_id(), 532);
  // Two rows lie between, so the one after them is at color + 3. Its id is 531 + 3 = 534, which
  // keeps table order and id order in step here.
  EXPECT_EQ(tween_property_at(color + 3)->property_id(), 534);
}

// A path is resolved within its target type: "position.z" exists for Node3D but not for Node2D.
// Matching is case-sensitive, so "Opacity" misses, and a Method tween's "value" is not found
// either.
TEST(TweenRegistry, Lookups) {
  struct Case {
    TweenTargetType type;
    const char* path;
    bool found;
    uint16_t id;
    TweenValueKind kind;
    TweenPropertyKind group;
    bool shake;
  };
  const Case cases[] = {
      {TweenTargetType::Node2D, "position.z", false, 0, {}, {}, false},
      {TweenTargetType::Node3D, "position.z", true, 403, TweenValueKind::Float, TweenPropertyKind::Position, false},
      {TweenTargetType::Node3D, "rotation", true, 404, TweenValueKind::Vec3, TweenPropertyKind::Rotation, true},
      {TweenTargetType::Node2D, "rotation", true, 13, TweenValueKind::Float, TweenPropertyKind::Rotation, true},
      {TweenTargetType::UINode, "Opacity", false, 0, {}, {}, false},
      {TweenTargetType::UINode, "border-color", true, 232, TweenValueKind::Vec4, TweenPropertyKind::UiStyleTransition,
       false},
      {TweenTargetType::VectorShape, "points", true, 240, TweenValueKind::PointList, TweenPropertyKind::ShapePoints,
       false},
      {TweenTargetType::Camera3D, "size", true, 421, TweenValueKind::Float, TweenPropertyKind::Zoom, false},
      {TweenTargetType::Environment, "sky_rotation", true, 517, TweenValueKind::Vec3, TweenPropertyKind::Environment,
       false},
      {TweenTargetType::Method, "value", false, 0, {}, {}, false},
  };
  for (const Case& c : cases) {
    TweenPropertyInfo info;
    ASSERT_EQ(lookup_tween_property(c.type, c.path, info), c.found) << c.path;
    // A miss has no info worth comparing, so the id, kind, group and shake columns of such cases
    // are placeholders.
    if (!c.found) continue;
    EXPECT_EQ(info.property_id, c.id) << c.path;
    EXPECT_EQ(info.value_kind, c.kind) << c.path;
    EXPECT_EQ(info.conflict_group, c.group) << c.path;
    EXPECT_EQ(info.shake, c.shake) << c.path;
  }
}

TEST(TweenRegistry, Names) {
  // 13 has no name although 14 does. The type numbers have a gap, so an upper bound alone cannot
  // tell whether a number is valid.
  EXPECT_STREQ(tween_target_type_name(13), "?");
  EXPECT_STREQ(tween_target_type_name(14), "PositionalLight3D");
  EXPECT_STREQ(tween_target_type_name(16), "?");
  EXPECT_STREQ(tween_value_kind_name(3), "point_list");
  EXPECT_STREQ(tween_value_kind_name(5), "?");
  EXPECT_STREQ(tween_property_kind_name(8), "ui_style_transition");
  EXPECT_STREQ(tween_property_kind_name(17), "?");
  EXPECT_STREQ(tween_kind_name(2), "punch");
  EXPECT_STREQ(tween_kind_name(3), "?");
}

TEST(TweenRegistry, DocumentShape) {
  const std::string text = write_tween_registry_json();
  ASSERT_EQ(text.back(), '\n');
  // Members are written in byte order of their keys.
  EXPECT_LT(text.find("\"conflict_groups\""), text.find("\"ease\""));
  // Should the left key be missing, find gives npos, the largest value, and the comparison fails
  // as well.
  EXPECT_LT(text.find("\"AudioSource\""), text.find("\"Camera2D\""));
  const json doc = json::parse(text);
  EXPECT_EQ(doc["schema_version"], 1);
  ASSERT_EQ(doc["ease"].size(), 32u);
  EXPECT_EQ(doc["ease"][0], "linear");
  EXPECT_EQ(doc["ease"][31], "cubic_bezier");
  // The array position is the kind's number: "point_list" stands at index 3, the number
  // tween_value_kind_name turns into that same name.
  EXPECT_EQ(doc["value_kinds"], json({"float", "vec2", "vec4", "point_list", "vec3"}));
  ASSERT_EQ(doc["conflict_groups"].size(), 16u);
  EXPECT_EQ(doc["conflict_groups"][0], "volume");
  EXPECT_EQ(doc["conflict_groups"][15], "decal");
  EXPECT_EQ(doc["targets"].size(), 13u);
  EXPECT_EQ(doc["targets"]["Node2D"]["properties"]["position"],
            json({{"conflict_group", "position"}, {"prop_id", 10}, {"shake", true}, {"value_kind", "vec2"}}));
  size_t rows = 0;
  // Properties are nested per target, so summing their sizes shows that no row was lost or merged
  // on the way into the document.
  for (const auto& target : doc["targets"]) rows += target["properties"].size();
  EXPECT_EQ(rows, 114u);
}

TEST(TweenRegistry, CheckComparesDocumentsNotText) {
  std::string error;
  EXPECT_TRUE(check_tween_registry(write_tween_registry_json(), error)) << error;
  // Another member order and no spacing still pass.
  const json doc = json::parse(write_tween_registry_json());
  nlohmann::ordered_json reordered;
  // Parsed json iterates in sorted key order, so walking it backwards into ordered_json, which
  // keeps insertion order, yields the top-level members in descending order.
  for (auto it = doc.rbegin(); it != doc.rend(); ++it) reordered[it.key()] = *it;
  EXPECT_TRUE(check_tween_registry(reordered.dump(), error)) << error;

  json edited = doc;
  edited["targets"]["Node2D"]["properties"]["position"]["prop_id"] = 99;
  ASSERT_FALSE(check_tween_registry(edited.dump(2), error));
  // On a mismatch the error text is itself a JSON Patch that leads from the given document to the
  // registry's. That is why the value below is the registry's 10 and not the edited 99.
  const json patch = json::parse(error);
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0]["op"], "replace");
  EXPECT_EQ(patch[0]["path"], "/targets/Node2D/properties/position/prop_id");
  EXPECT_EQ(patch[0]["value"], 10);

  EXPECT_FALSE(check_tween_registry("{not json", error));
  // rfind with position 0 can match only at the start, which makes this a prefix test; the
  // parser's own wording after it stays open.
  EXPECT_EQ(error.rfind("expected JSON parse error: ", 0), 0u) << error;
}

}  // namespace
}  // namespace game
