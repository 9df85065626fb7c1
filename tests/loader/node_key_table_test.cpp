// The node key tables against the factory and its readers: one table per
// type the factory builds, every key a reader reads is in them, every key at
// its listed default loads without a word, and the listed default is the
// value in force when the key is absent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"
#include "loader/node_factory.h"
#include "loader/node_key_dump.h"
#include "loader/node_key_table.h"
#include "loader_test_support.h"
#include "particles/particles_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "testkit/run_process.h"
#include "ui/ui_node.h"
#include "ui/world_ui.h"

namespace {

using nlohmann::json;

// The table of `type` and those of its bases, nearest first.
std::vector<const game::NodeTypeKeys*> chain_of(std::string_view type) {
  std::vector<const game::NodeTypeKeys*> out;
  for (const game::NodeTypeKeys* t = game::find_node_key_table(type); t && out.size() < 16;
       t = t->base.empty() ? nullptr : game::find_node_key_table(t->base)) {
    out.push_back(t);
  }
  return out;
}

bool json_type_matches(const std::string& kinds, const json& v) {
  size_t from = 0;
  while (from <= kinds.size()) {
    const size_t bar = kinds.find('|', from);
    const std::string k = kinds.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
    if ((k == "number" && v.is_number()) || (k == "integer" && v.is_number_integer()) ||
        (k == "boolean" && v.is_boolean()) || (k == "string" && v.is_string()) || (k == "array" && v.is_array()) ||
        (k == "object" && v.is_object())) {
      return true;
    }
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return false;
}

TEST(NodeKeyTable, EveryFactoryTypeHasOneWellFormedTable) {
  std::set<std::string> factory;
  for (std::string_view t : game::node_factory_types()) {
    EXPECT_TRUE(factory.insert(std::string(t)).second) << t << " twice in the factory's list";
  }
  std::set<std::string> tabled;
  for (const game::NodeTypeKeys& t : game::node_key_tables()) {
    const std::string type(t.type);
    EXPECT_TRUE(tabled.insert(type).second) << type << " has two tables";
    EXPECT_TRUE(factory.count(type)) << type << " has a table but the factory builds no such type";
    if (!t.base.empty()) {
      EXPECT_TRUE(game::find_node_key_table(t.base)) << type << ": base " << t.base;
    }
    const auto chain = chain_of(type);
    EXPECT_LT(chain.size(), 16u) << type << ": its bases loop";
    EXPECT_EQ(chain.back()->type, "Node") << type << " does not take the keys every node takes";
    std::set<std::string> keys;
    for (const game::NodeKeyInfo& k : t.keys) {
      const std::string key(k.key);
      EXPECT_TRUE(keys.insert(key).second) << type << "." << key << " listed twice";
      EXPECT_FALSE(k.json_type.empty()) << type << "." << key;
      EXPECT_FALSE(k.summary.empty()) << type << "." << key;
      if (!k.default_text.empty()) {
        const json v = json::parse(k.default_text, nullptr, false);
        EXPECT_FALSE(v.is_discarded()) << type << "." << key << ": default is not JSON: " << k.default_text;
        EXPECT_TRUE(json_type_matches(std::string(k.json_type), v))
            << type << "." << key << ": default " << k.default_text << " is not " << k.json_type;
      }
    }
  }
  std::set<std::string> untabled;
  for (const std::string& t : factory) {
    if (!tabled.count(t)) untabled.insert(t);
  }
  EXPECT_EQ(untabled, std::set<std::string>{}) << "factory types without a key table";
  EXPECT_GE(tabled.size(), 62u);
}

// The scan of the readers' key literals passes on the tables as they are and
// names a key once it is gone from them.
TEST(NodeKeyTable, EveryKeyTheReadersReadIsInTheTables) {
  testkit::TempDir dir;
  json dump = json::parse(game::node_key_dump_json());
  dir.write("keys.json", dump.dump());
  const std::string script = std::string(TAVRIC_SOURCE_DIR) + "/tools/check_node_keys.py";
  const auto ok = testkit::run_process("/usr/bin/python3", {script, "--keys", (dir.path() / "keys.json").string()});
  EXPECT_EQ(ok.exit_code, 0) << ok.out << ok.err;
  EXPECT_NE(ok.out.find(" reader files scanned, 0 keys missing"), std::string::npos) << ok.out;

  struct Removal {
    const char* type;
    const char* key;
    const char* named;  // in the line the scan prints
  };
  const Removal removals[] = {
      {"Sprite2D", "flip_h", "reads \"flip_h\""},
      {"AnimatedSprite2D", "animations.*.fps", "reads \"fps\""},
      {"Node", "refs", "reads \"refs\""},
      {"RigidBody2D", "ccd_enabled", "reads \"ccd_enabled\""},
      {"UIRoot", "pass_through_scene_input", "reads \"pass_through_scene_input\""},
  };
  for (const Removal& r : removals) {
    SCOPED_TRACE(r.key);
    json cut = dump;
    bool removed = false;
    for (json& t : cut["tables"]) {
      if (t["type"] != r.type) continue;
      json kept = json::array();
      for (const json& k : t["keys"]) {
        if (k["key"] == r.key) {
          removed = true;
        } else {
          kept.push_back(k);
        }
      }
      t["keys"] = kept;
    }
    ASSERT_TRUE(removed);
    dir.write("cut.json", cut.dump());
    const auto bad = testkit::run_process("/usr/bin/python3", {script, "--keys", (dir.path() / "cut.json").string()});
    EXPECT_EQ(bad.exit_code, 1) << bad.out;
    EXPECT_NE(bad.out.find(r.named), std::string::npos) << bad.out;
  }
}

class NodeKeyDefaults : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/a.png", "png");
    write("assets/tiles.png", "png");
    write("tilesets/ground.json", R"({"texture": "assets/tiles.png", "tile_size": [16, 16], "columns": 4})");
    write("maps/level.json", R"({"tile_size": [16, 16], "size": [2, 1], "tileset": "tilesets/ground.json",
                                 "cells": [0, 1]})");
    write("particles/p.particles.json", R"({"main": {"duration": 1.0, "start_lifetime": 0.5, "max_particles": 8},
                                            "emission": {"bursts": [{"time": 0, "count": 2}]},
                                            "renderer": {"texture": "assets/a.png"}})");
  }
  // One node of `type` with `keys`; null when the scene or the node failed.
  game::Node* build(const std::string& type, const json& keys) {
    json node = keys;
    node["type"] = type;
    node["name"] = "n";
    write("scenes/main.json", json({{"nodes", json::array({node})}}).dump());
    // A load adds its nodes to the tree's root: the new one is the last.
    const size_t before = tree_.root()->child_count();
    if (!loader_.load_scene("scenes/main.json", tree_)) return nullptr;
    return tree_.root()->child_count() == before + 1 ? tree_.root()->child(before) : nullptr;
  }
};

// A value for keys that have no default but that a quiet node needs or that
// are worth setting.
const char* fixture_value(std::string_view type, std::string_view key) {
  if (type == "TileMap" && key == "tilemap") return R"("maps/level.json")";
  if (type == "Particles2D" && key == "particles") return R"("particles/p.particles.json")";
  if (key == "texture") return R"("assets/a.png")";
  return nullptr;
}

// Puts `v` at a table key's path: "a.b" into the object a, "a.*.b" into a
// value of a, "a[].b" into an element of the array a.
void put(json& at, const std::string& key, const json& v) {
  json* cursor = &at;
  size_t from = 0;
  while (true) {
    const size_t dot = key.find('.', from);
    std::string step = key.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    const bool last = dot == std::string::npos;
    if (step == "*") step = "one";
    const bool array = step.size() > 2 && step.compare(step.size() - 2, 2, "[]") == 0;
    if (array) step.resize(step.size() - 2);
    json& slot = (*cursor)[step];
    if (last) {
      if (!(slot.is_object() && v.is_object())) slot = v;
      return;
    }
    if (array) {
      if (!slot.is_array() || slot.empty()) slot = json::array({json::object()});
      cursor = &slot[0];
    } else {
      if (!slot.is_object()) slot = json::object();
      cursor = &slot;
    }
    from = dot + 1;
  }
}

// Every key of a type's chain at its listed default (or its fixture value);
// `each` sees each key put. A key left out leaves out the keys inside it.
json quiet_node(std::string_view type, const std::function<void(const game::NodeKeyInfo&, const json&)>& each) {
  json node = json::object();
  std::set<std::string> left_out;
  for (const game::NodeTypeKeys* c : chain_of(type)) {
    for (const game::NodeKeyInfo& k : c->keys) {
      const std::string key(k.key);
      if (key == "type" || key == "name") continue;
      const size_t cut = key.find_first_of(".[");
      const char* text = k.default_text.empty() ? fixture_value(type, k.key) : nullptr;
      if ((cut != std::string::npos && left_out.count(key.substr(0, cut))) || (k.default_text.empty() && !text)) {
        left_out.insert(key);
        continue;
      }
      const json v = json::parse(text ? std::string(text) : std::string(k.default_text));
      put(node, key, v);
      each(k, v);
    }
  }
  return node;
}

// Every key of a type's chain at its listed default (and the keys without
// one that have a fixture) builds the node with nothing logged: each default
// is of a form its reader takes.
TEST_F(NodeKeyDefaults, EveryKeyAtItsDefaultLoadsWithoutAWord) {
  size_t types = 0, keys = 0;
  // The general and 2D tables: the 3D nodes need their own fixtures.
  std::vector<game::NodeTypeKeys> tables;
  for (auto part : {game::node_key_tables_general(), game::node_key_tables_2d()}) {
    tables.insert(tables.end(), part.begin(), part.end());
  }
  for (const game::NodeTypeKeys& t : tables) {
    SCOPED_TRACE(std::string(t.type));
    const json node = quiet_node(t.type, [&](const game::NodeKeyInfo&, const json&) { ++keys; });
    testkit::LogCapture log;
    game::Node* built = build(std::string(t.type), node);
    EXPECT_NE(built, nullptr) << node.dump();
    std::vector<std::string> said;  // warnings and errors: the info lines of a build are no finding
    for (const game::platform::LogRecord& r : log.records()) {
      if (r.priority >= game::platform::LogPriority::Warning) said.push_back(r.message);
    }
    EXPECT_EQ(said, std::vector<std::string>{}) << node.dump();
    ++types;
  }
  EXPECT_GE(types, 22u);
  EXPECT_GT(keys, 150u);
}

// A number beyond the float range in any key of a 2D type read as a number,
// a vector or a colour is never taken in silence as an infinity: the node is
// refused, or a line names the key. (Its own reader or the 2D float-range
// check answers it; a float key the check does not know fails here.)
TEST_F(NodeKeyDefaults, ANumberBeyondTheFloatRangeInAnyFloatKeyIsNeverSilent) {
  size_t tried = 0;
  for (const game::NodeTypeKeys& t : game::node_key_tables_2d()) {
    std::vector<std::pair<std::string, json>> floats;
    const json quiet = quiet_node(t.type, [&](const game::NodeKeyInfo& k, const json& v) {
      const std::string kinds(k.json_type);
      json huge = v;
      bool any = false;
      if (kinds.rfind("number", 0) == 0 && v.is_number()) {
        huge = 1e39;
        any = true;
      } else if (kinds.rfind("array", 0) == 0 && v.is_array()) {
        for (json& e : huge) {
          if (e.is_number()) {
            e = 1e39;
            any = true;
          }
        }
      }
      if (any) floats.emplace_back(std::string(k.key), huge);
    });
    // Float keys listed without a numeric default.
    const std::pair<const char*, const char*> no_default[] = {
        {"region", "[0, 0, 1e39, 8]"}, {"observer_override", "1e39"}, {"points", "[[0, 0], [1e39, 0], [4, 4]]"}};
    for (const auto& [key, text] : no_default) {
      for (const game::NodeTypeKeys* c : chain_of(t.type)) {
        for (const game::NodeKeyInfo& k : c->keys) {
          if (k.key == key) floats.emplace_back(key, json::parse(text));
        }
      }
    }
    for (const auto& [key, huge] : floats) {
      SCOPED_TRACE(std::string(t.type) + "." + key);
      json node = quiet;
      put(node, key, huge);
      testkit::LogCapture log;
      game::Node* built = build(std::string(t.type), node);
      bool said = false;
      for (const game::platform::LogRecord& r : log.records()) {
        said = said || r.priority >= game::platform::LogPriority::Warning;
      }
      EXPECT_TRUE(built == nullptr || said) << node.dump();
      ++tried;
    }
  }
  EXPECT_GT(tried, 60u);
}

// The listed default is the value in force when the key is absent, and the
// key is read under that name: another value of the listed type is taken.
TEST_F(NodeKeyDefaults, TheListedDefaultIsTheValueInForce) {
  auto vec = [](game::Vec2 v) { return json::array({v.x, v.y}); };
  struct Case {
    const char* type;
    const char* key;
    json other;
    std::function<json(game::Node&)> read;
  };
  const Case cases[] = {
      {"Node2D", "position", {3, 4}, [&](game::Node& n) { return vec(static_cast<game::Node2D&>(n).position()); }},
      {"Node2D", "scale", {2, 3}, [&](game::Node& n) { return vec(static_cast<game::Node2D&>(n).scale()); }},
      {"Node2D", "opacity", 0.5, [](game::Node& n) { return static_cast<game::Node2D&>(n).opacity(); }},
      {"Node2D", "order_in_layer", 4, [](game::Node& n) { return static_cast<game::Node2D&>(n).order_in_layer(); }},
      {"Sprite2D", "pivot", {0, 1}, [&](game::Node& n) { return vec(static_cast<game::Sprite2D&>(n).pivot); }},
      {"Sprite2D", "flip_v", true, [](game::Node& n) { return static_cast<game::Sprite2D&>(n).flip_v; }},
      {"ParallaxLayer", "motion_scale", {0.5, 0.25},
       [&](game::Node& n) { return vec(static_cast<game::ParallaxLayer&>(n).motion_scale); }},
      {"Line2D", "width", 7, [](game::Node& n) { return static_cast<game::Line2D&>(n).width; }},
      {"FadeRegion2D", "fade_left", 9, [](game::Node& n) { return static_cast<game::FadeRegion2D&>(n).fade_left; }},
      {"Camera2D", "zoom", {2, 2}, [&](game::Node& n) { return vec(static_cast<game::Camera2D&>(n).zoom); }},
      {"Camera2D", "limit_enabled", false, [](game::Node& n) { return static_cast<game::Camera2D&>(n).limit_enabled; }},
      {"Camera2D", "limit_bottom", 100, [](game::Node& n) { return static_cast<game::Camera2D&>(n).limit_bottom; }},
      {"Camera2D", "drag_top_margin", 0.5,
       [](game::Node& n) { return static_cast<game::Camera2D&>(n).drag_top_margin; }},
      {"Camera2D", "position_smoothing_speed", 2,
       [](game::Node& n) { return static_cast<game::Camera2D&>(n).position_smoothing_speed; }},
      {"CollisionShape2D", "shape.radius", 4,
       [](game::Node& n) { return static_cast<game::CollisionShape2D&>(n).radius; }},
      {"StaticBody2D", "collision_mask", 6,
       [](game::Node& n) { return static_cast<game::StaticBody2D&>(n).collision_mask(); }},
      {"RigidBody2D", "gravity_scale", 0.5,
       [](game::Node& n) { return static_cast<game::RigidBody2D&>(n).gravity_scale(); }},
      {"RigidBody2D", "mass", 3, [](game::Node& n) { return static_cast<game::RigidBody2D&>(n).mass(); }},
      {"CharacterBody2D", "floor_max_angle", 1,
       [](game::Node& n) { return static_cast<game::CharacterBody2D&>(n).floor_max_angle; }},
      {"CharacterBody2D", "up_direction", {0, 1},
       [&](game::Node& n) { return vec(static_cast<game::CharacterBody2D&>(n).up_direction()); }},
      {"Particles2D", "emitting", false, [](game::Node& n) { return static_cast<game::Particles2D&>(n).emitting; }},
      {"AudioPlayer", "max_polyphony", 3,
       [](game::Node& n) { return static_cast<game::AudioPlayer&>(n).get_max_polyphony(); }},
      {"AudioPlayer", "pitch_scale", 2,
       [](game::Node& n) { return static_cast<game::AudioPlayer&>(n).get_pitch_scale(); }},
      {"AudioPlayer2D", "max_distance", 500,
       [](game::Node& n) { return static_cast<game::AudioPlayer2D&>(n).max_distance; }},
      {"AudioPlayer2D", "panning_strength", 2,
       [](game::Node& n) { return static_cast<game::AudioPlayer2D&>(n).panning_strength; }},
      {"InteractiveMusic", "loop", false, [](game::Node& n) { return static_cast<game::InteractiveMusic&>(n).loop(); }},
      {"InteractiveMusic", "streamed", false,
       [](game::Node& n) { return static_cast<game::InteractiveMusic&>(n).streamed(); }},
      {"WorldUI", "pivot", {0, 0}, [&](game::Node& n) { return vec(static_cast<game::WorldUI&>(n).pivot()); }},
      {"UIRoot", "z_index", 5, [](game::Node& n) { return static_cast<game::UIRoot&>(n).z_index; }},
  };
  // Numbers are compared as the floats the nodes hold.
  auto same = [](const json& a, const json& b) {
    auto flat = [](const json& v) {
      std::vector<double> out;
      for (const json& e : v.is_array() ? v : json::array({v})) {
        out.push_back(e.is_boolean() ? (e.get<bool>() ? 1.0 : 0.0) : static_cast<float>(e.get<double>()));
      }
      return out;
    };
    return a.type() == b.type() || (a.is_number() && b.is_number()) ? flat(a) == flat(b) : false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.key);
    const game::NodeKeyInfo* info = nullptr;
    for (const game::NodeTypeKeys* t : chain_of(c.type)) {
      for (const game::NodeKeyInfo& k : t->keys) {
        if (k.key == c.key) info = &k;
      }
    }
    ASSERT_NE(info, nullptr);
    const json listed = json::parse(info->default_text);
    // The resource a node of the type needs to load quietly.
    json needed = json::object();
    if (const char* v = fixture_value(c.type, c.type == std::string_view("Particles2D") ? "particles" : "")) {
      needed["particles"] = json::parse(v);
    }
    game::Node* absent = build(c.type, needed);
    ASSERT_NE(absent, nullptr);
    EXPECT_TRUE(same(c.read(*absent), listed)) << c.read(*absent) << " in force, " << listed << " listed";
    json with = needed;
    put(with, c.key, c.other);
    game::Node* given = build(c.type, with);
    ASSERT_NE(given, nullptr);
    EXPECT_TRUE(same(c.read(*given), c.other)) << c.read(*given) << " read from " << c.other;
    EXPECT_FALSE(same(c.other, listed));
  }
}

}  // namespace
