// The layer-and-mask lint over collected records: which pairs are one-sided,
// how they group and sort, and the exact warning and fix texts.
#include "physics/physics_lint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace game {
namespace {

using Obj = LintPhysicsObject;

// The kind ranks a record for the lint: these tests pass 0 for static and animatable bodies, 1 for
// rigid and character bodies and 2 for areas. The type string only names it and sorts it.
Obj rec(const std::string& path, const std::string& type, uint32_t layer, uint32_t mask, int32_t kind) {
  return Obj{path, type, layer, mask, kind};
}
Obj rigid(const std::string& path, uint32_t layer, uint32_t mask) { return rec(path, "RigidBody3D", layer, mask, 1); }
Obj floor_body(const std::string& path, uint32_t layer, uint32_t mask) {
  return rec(path, "StaticBody3D", layer, mask, 0);
}

// Printed and parsed back, as the validate report carries it.
nlohmann::json round_trip(const std::vector<nlohmann::json>& found) {
  // dump() throws on text that is not valid UTF-8, so the trip also proves that the fix text with
  // its non-ASCII quotes and section sign can be written out.
  return nlohmann::json::parse(nlohmann::json(found).dump());
}

// Crate's mask 2 holds Floor's layer 2, but Floor's mask 0 lacks Crate's layer 1. The two fixes
// follow from that: 0 | 1 = 1 on the floor, or 2 without bit 2 = 0 on the crate.
TEST(PhysicsLint, RigidBodyOverAStaticFloorThatIgnoresIt) {
  const auto found = round_trip(lint_physics_layers({rigid("/Crate", 1, 2), floor_body("/Floor", 2, 0)}));
  ASSERT_EQ(found.size(), 1u);
  const nlohmann::json& w = found[0];
  EXPECT_EQ(w["code"], "physics3d.layer_mask.one_sided");
  EXPECT_EQ(w["severity"], "warning");
  EXPECT_EQ(w["node"], "/Floor");
  EXPECT_EQ(w["nodes"], nlohmann::json::array({"/Crate", "/Floor"}));
  EXPECT_EQ(w["message"],
            "RigidBody3D /Crate (collision_layer 1, collision_mask 2) and StaticBody3D /Floor (collision_layer 2, "
            "collision_mask 0) never touch: the first's collision_mask has the second's layer bit 2, but the "
            "second's collision_mask lacks the first's layer bit 1. Tavric collides (and overlaps) a pair only when "
            "BOTH masks see the other's layer (Godot: either one)");
  EXPECT_EQ(w["fix"],
            "\"collision_mask\": 1 on /Floor (now 0: add bit 1); if they should pass through each other, "
            "\"collision_mask\": 0 on /Crate (drop bit 2) (docs/3d-general.md\u300cPHYS\u300d, help/3d.md "
            "\u00a75.1)");
  // A json object iterates in key order, so this pins the exact set of keys, not the order in
  // which the lint wrote them.
  std::vector<std::string> keys;
  for (const auto& item : w.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "fix", "message", "node", "nodes", "severity"}));
}

TEST(PhysicsLint, PairsThatAreNotReported) {
  struct Case {
    const char* name;
    std::vector<Obj> objects;
  };
  // A one-sided pair counts only if the side that sees is not of a lower kind than the other, and
  // two records of kind 0 are left out whatever their masks. The pairs that agree, both seeing or
  // both blind, have nothing to report.
  const std::vector<Case> cases = {
      {"two static bodies, one blind", {floor_body("/A", 1, 0), floor_body("/B", 2, 1)}},
      {"static and animatable", {floor_body("/A", 1, 2), rec("/P", "AnimatableBody3D", 2, 0, 0)}},
      {"body and area see each other", {rigid("/R", 1, 4), rec("/Zone", "Area3D", 4, 1, 2)}},
      {"body and area blind to each other", {rigid("/R", 1, 2), rec("/Zone", "Area3D", 4, 8, 2)}},
      // The side that sees has the lower kind: nothing to fix on the area.
      {"character sees an area that ignores it",
       {rec("/Hero", "CharacterBody3D", 1, 4, 1), rec("/Zone", "Area3D", 4, 0, 2)}},
      {"static sees a body it is ignored by", {floor_body("/Floor", 2, 1), rigid("/R", 1, 0)}},
      {"nothing collected", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(lint_physics_layers(c.objects).empty());
  }
}

TEST(PhysicsLint, AnAreaThatSeesACharacterComesFirst) {
  // Hero is given first, yet Zone leads the nodes because its mask does the seeing, while "node"
  // names the blind side that needs the change. Texts count bits from 1, so layer value 4 is bit
  // 3.
  const auto found =
      lint_physics_layers({rec("/Hero", "CharacterBody3D", 1, 0, 1), rec("/Zone", "Area3D", 4, 1, 2)});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["nodes"], nlohmann::json::array({"/Zone", "/Hero"}));
  EXPECT_EQ(found[0]["node"], "/Hero");
  EXPECT_EQ(found[0]["fix"],
            "\"collision_mask\": 4 on /Hero (now 0: add bit 3); if they should pass through each other, "
            "\"collision_mask\": 0 on /Zone (drop bit 1) (docs/3d-general.md\u300cPHYS\u300d, help/3d.md "
            "\u00a75.1)");
}

// Two moving bodies of one kind: the one whose mask sees is the first. Only
// the layer bits the first's mask holds count as seen.
TEST(PhysicsLint, TwoBodiesOfOneKindAndLayersOfSeveralBits) {
  // Ball's mask 6 (bits 2, 3) meets Crate's layer 12 (bits 3, 4) in bit 3 alone. Crate's mask 8
  // misses both bits of Ball's layer 3, so the fix is 8 | 3 = 11 there, or 6 without bit 3 = 2 on
  // Ball.
  const auto found = lint_physics_layers({rigid("/Ball", 3, 6), rigid("/Crate", 12, 8)});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["nodes"], nlohmann::json::array({"/Ball", "/Crate"}));
  const std::string message = found[0]["message"];
  EXPECT_NE(message.find("has the second's layer bit 3, but the second's collision_mask lacks the first's layer bit "
                         "1, 2."),
            std::string::npos)
      << message;
  EXPECT_EQ(found[0]["fix"],
            "\"collision_mask\": 11 on /Crate (now 8: add bit 1, 2); if they should pass through each other, "
            "\"collision_mask\": 2 on /Ball (drop bit 3) (docs/3d-general.md\u300cPHYS\u300d, help/3d.md "
            "\u00a75.1)");
}

TEST(PhysicsLint, IdenticalPairsGroupIntoOneWarningWithACount) {
  // Three floors under one crate make three pairs with equal types, layers and masks: one is
  // written out and the other two are counted.
  const auto found = lint_physics_layers({floor_body("/F1", 2, 0), floor_body("/F2", 2, 0), floor_body("/F3", 2, 0),
                                          rigid("/Crate", 1, 2)});
  ASSERT_EQ(found.size(), 1u);
  const std::string message = found[0]["message"];
  const std::string tail = "; 2 more pair(s) with the same layers / masks";
  ASSERT_GE(message.size(), tail.size());
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
  // The first pair found is the one written out.
  EXPECT_EQ(found[0]["node"], "/F1");
}

TEST(PhysicsLint, GroupsSortByTheirConfiguration) {
  // Found in the order Zone, Big, Small; reported by type, then by the
  // numbers compared unsigned.
  const auto found = lint_physics_layers({
      rec("/Zone", "Area3D", 4, 16, 2),
      rec("/Hero", "CharacterBody3D", 16, 0, 1),
      rigid("/Big", 0x80000000u, 2),
      rigid("/Small", 1, 2),
      floor_body("/Floor", 2, 0),
  });
  // Area3D sorts before RigidBody3D, then layer 1 before 0x80000000. Compared as signed numbers
  // the top bit would make Big negative and put it ahead of Small, and the message would print a
  // minus sign.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0]["nodes"], nlohmann::json::array({"/Zone", "/Hero"}));
  EXPECT_EQ(found[1]["nodes"], nlohmann::json::array({"/Small", "/Floor"}));
  EXPECT_EQ(found[2]["nodes"], nlohmann::json::array({"/Big", "/Floor"}));
  EXPECT_NE(found[2]["message"].get<std::string>().find("collision_layer 2147483648"), std::string::npos);
}

TEST(PhysicsLint, LayerBitLists) {
  // Bits are numbered from 1 to 32, lowest first: 5 is binary 101, hence "1, 3".
  const std::vector<std::pair<uint32_t, const char*>> cases = {
      {0u, "none"}, {1u, "1"}, {5u, "1, 3"}, {0x80000001u, "1, 32"}, {0x6u, "2, 3"}};
  for (const auto& [bits, text] : cases) EXPECT_EQ(layer_bit_list(bits), text) << bits;
}

}  // namespace
}  // namespace game
