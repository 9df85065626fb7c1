// Board keys of a scene file read into Sprite3D and AnimatedSprite3D nodes:
// values and defaults, the pivot / centered rule, the texture source, the
// frame keys and the normal-map check on the finished board.
#include <gtest/gtest.h>

#include <limits>

#include "assets/sprite_atlas.h"
#include "../loader_test_support.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/boards/sprite_3d.h"

namespace {

using nlohmann::json;

// Each test writes a small scene file, loads it through the shared loader fixture and compares the
// fields of the built Sprite3D and AnimatedSprite3D nodes. SetUp puts the images on disk and
// registers one atlas sprite, which has to happen before a load because sprite ids are looked up
// while nodes are built. load() wraps the node objects into a scene and fills tree_, and node()
// then finds a result by name. Tests that check messages start their log capture before the load,
// since the findings are printed during it.
class Sprite3DKeys : public loader_test::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    write("assets/sheet.png", "png");
    write("assets/page.png", "png");
    write("assets/normal.png", "png");
    // The entry is rotated, trimmed and has its own pivot, so the atlas-derived fields compared
    // below have something distinct to show. In source, {1, 2} ends up as the node's trim_offset
    // and {10, 12} as its source_size.
    game::SpriteAtlasRegistry atlas;
    game::SpriteAtlasEntry e;
    e.texture_path = "assets/page.png";
    e.region = {4, 4, 8, 8};
    e.rotated = true;
    e.source = {1, 2, 10, 12};
    e.source_origin = {5, 12};
    e.has_source_origin = true;
    atlas.sprites["gem"] = e;
    loader_.set_sprite_table(atlas);
  }
  // Takes node objects separated by commas, without the enclosing brackets. A false result means
  // that some node was refused, yet the accepted ones are still in the tree and can be inspected.
  bool load(const std::string& nodes) {
    write("scenes/main.json", R"({"nodes":[)" + nodes + "]}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // Looks only at direct children of the root and stops at the first matching name. Null means
  // either that no such child exists or that it is of another type, so tests of refused nodes can
  // compare with nullptr.
  template <class T = game::Sprite3D>
  T* node(const std::string& name) {
    for (const auto& c : tree_.root()->children()) {
      if (c->name() == name) return dynamic_cast<T*>(c.get());
    }
    return nullptr;
  }
};

// "Set" writes the keys, "Plain" writes none and so shows the defaults, and "NotCentered" isolates
// the one key that "Set" overrides with its pivot.
TEST_F(Sprite3DKeys, KeysFillTheBoardAndAbsentKeysKeepTheDefaults) {
  ASSERT_TRUE(load(R"(
    {"type":"Sprite3D","name":"Set","texture":"assets/sheet.png","region":[1,2,3,4],"pivot":[0.5,1],"centered":false,
     "offset":[2,3],"flip_h":true,"flip_v":true,"modulate":[1,0.5,0,0.25],"pixel_size":0.02,"alpha_cut":"disabled",
     "alpha_threshold":0.1,"transparent":true,"billboard":"y_axis","double_sided":false,"texture_filter":"linear",
     "render_priority":-128,"shading":"unshaded","cast_shadow":"off","blend_mode":"additive","uv_scroll":[0.5,0],
     "sway":{"amplitude":0.2}},
    {"type":"Sprite3D","name":"Plain"},
    {"type":"Sprite3D","name":"NotCentered","centered":false})"));
  const game::Sprite3D* s = node("Set");
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->texture, nullptr);
  EXPECT_EQ(s->region, (game::Rect2{1, 2, 3, 4}));
  EXPECT_EQ(s->pivot, (game::Vec2{0.5f, 1})) << "centered is not read beside pivot";
  EXPECT_EQ(s->offset, (game::Vec2{2, 3}));
  EXPECT_TRUE(s->flip_h && s->flip_v);
  EXPECT_EQ(s->modulate, (game::Color{1, 0.5f, 0, 0.25f}));
  EXPECT_TRUE(s->pixel_size_set());
  EXPECT_FLOAT_EQ(s->pixel_size(), 0.02f);
  EXPECT_EQ(s->alpha_cut, 0);
  EXPECT_FLOAT_EQ(s->alpha_threshold, 0.1f);
  EXPECT_TRUE(s->transparent);
  EXPECT_EQ(s->billboard, game::kBillboardYAxis);
  EXPECT_FALSE(s->double_sided);
  EXPECT_EQ(s->texture_filter, 0);
  EXPECT_EQ(s->render_priority, -128);
  EXPECT_EQ(s->board.shading, game::kBoardShadingUnshaded);
  EXPECT_EQ(s->cast_shadow, 0);
  EXPECT_EQ(s->board.blend_mode, 1u);
  EXPECT_EQ(s->board.uv_scroll, (game::Vec2{0.5f, 0}));
  EXPECT_FLOAT_EQ(s->board.sway.amplitude, 0.2f);

  const game::Sprite3D* p = node("Plain");
  ASSERT_NE(p, nullptr) << "a board without sprite or texture builds";
  EXPECT_EQ(p->texture, nullptr);
  EXPECT_EQ(p->pivot, (game::Vec2{0.5f, 0.5f}));
  // The setter state is kept apart from the value, so a board without the key can be told from one
  // that wrote a size.
  EXPECT_FALSE(p->pixel_size_set());
  EXPECT_EQ(p->alpha_cut, 1);
  EXPECT_EQ(p->billboard, game::kBillboardDisabled);
  EXPECT_TRUE(p->double_sided);
  EXPECT_EQ(p->texture_filter, 1);
  EXPECT_EQ(p->board.shading, game::kBoardShadingFlat);
  EXPECT_EQ(p->cast_shadow, 1);
  // Without a pivot key, "centered": false does count: the pivot moves from the default {0.5, 0.5}
  // to {0, 0}.
  EXPECT_EQ(node("NotCentered")->pivot, (game::Vec2{0, 0}));
}

// Conflicting and unknown sprite references are logged but refuse nothing, so load() returns true
// and even "Lost" is built, only without a texture.
TEST_F(Sprite3DKeys, AnAtlasIdWinsOverTheTexturePathAndARegionClearsItsValues) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"(
    {"type":"Sprite3D","name":"Atlas","sprite":"gem","texture":"assets/sheet.png"},
    {"type":"Sprite3D","name":"Cut","sprite":"gem","region":[0,0,2,2]},
    {"type":"Sprite3D","name":"Lost","sprite":"nope"})"));
  const game::Sprite3D* a = node("Atlas");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sprite_id, "gem");
  EXPECT_EQ(a->region, (game::Rect2{4, 4, 8, 8}));
  EXPECT_TRUE(a->rotated);
  EXPECT_EQ(a->trim_offset, (game::Vec2{1, 2}));
  EXPECT_EQ(a->source_size, (game::Vec2{10, 12}));
  EXPECT_EQ(a->atlas_pivot, (game::Vec2{5, 12}));
  EXPECT_TRUE(a->has_atlas_pivot);
  ASSERT_NE(a->texture, nullptr);
  EXPECT_NE(a->texture->source.find("assets/page.png"), std::string::npos) << "the atlas page, not the texture path";
  const game::Sprite3D* c = node("Cut");
  // The region written in the scene replaces the atlas rectangle {4, 4, 8, 8}. Rotation, source
  // size and pivot describe the old rectangle, so they must fall back to their unset values.
  EXPECT_EQ(c->region, (game::Rect2{0, 0, 2, 2}));
  EXPECT_FALSE(c->rotated || c->has_atlas_pivot);
  EXPECT_EQ(c->source_size, (game::Vec2{0, 0}));
  ASSERT_NE(node("Lost"), nullptr);
  EXPECT_EQ(node("Lost")->texture, nullptr);
  EXPECT_EQ(loader_test::lines_with_code(log, "sprite.reference.conflict").size(), 1u);
  EXPECT_EQ(loader_test::lines_with_code(log, "sprite.reference.unknown").size(), 1u);
}

TEST_F(Sprite3DKeys, AnimatedBoardsReadTheirFrameKeysAndShowTheFirstFrame) {
  write("frames/hero.json", R"({"texture":"assets/sheet.png","animations":{
    "walk":{"frames":[[0,0,16,16],[16,0,16,16]],"durations":[100,50]}}})");
  ASSERT_TRUE(load(R"(
    {"type":"AnimatedSprite3D","name":"Hero","frames":"frames/hero.json","default_animation":"walk",
     "autoplay":true,"speed_scale":2})"));
  auto* hero = node<game::AnimatedSprite3D>("Hero");
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->playing);
  EXPECT_EQ(hero->speed_scale, 2.0f);
  ASSERT_NE(hero->default_texture, nullptr);
  // The board shows the very texture object of the frames file, not a second load of it.
  EXPECT_EQ(hero->texture, hero->default_texture);
  EXPECT_EQ(hero->region, (game::Rect2{0, 0, 16, 16})) << "ready shows the first frame";
  // Frame one lasts 100 ms and frame two 50 ms, so 0.06 s at speed 2 gives 0.12 s, between the
  // change at 0.10 and the end at 0.15. Without the speed scale the clock would still be inside
  // frame one.
  tree_.update(0.06f);
  EXPECT_EQ(hero->region, (game::Rect2{16, 0, 16, 16})) << "0.12 s of clock at speed 2";
}

// A region component is read in single precision: the float maximum written in
// decimal rounds to it; from half a float step above it on, a number would
// give an infinite board, and the region is refused with the key's own words.
TEST_F(Sprite3DKeys, ARegionIsFourNumbersInsideTheFloatRange) {
  testkit::LogCapture log;
  EXPECT_FALSE(load(R"(
    {"type":"Sprite3D","name":"Wide","region":[0,0,3.4028235e38,1]},
    {"type":"Sprite3D","name":"Past","region":[0,0,1e39,1]},
    {"type":"Sprite3D","name":"Halfway","region":[-3.4028235677973366e38,0,1,1]})"));
  ASSERT_NE(node("Wide"), nullptr);
  // The decimal 3.4028235e38 is slightly larger than the float maximum as a double, so a range
  // check made before rounding to float would wrongly refuse it.
  EXPECT_EQ(node("Wide")->region, (game::Rect2{0, 0, std::numeric_limits<float>::max(), 1}));
  EXPECT_EQ(node("Past"), nullptr);
  // The value is the negative float maximum plus exactly half a step, the first one that no longer
  // rounds back. It sits in x, so the limit is tested for both signs and outside the size
  // components.
  EXPECT_EQ(node("Halfway"), nullptr);
  const auto lines = loader_test::lines_with_code(log, "scene3d.region.invalid");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["detail"], "'region' must be [x, y, w, h] numbers (texels), got [0,0,1e+39,1]");
  EXPECT_EQ(lines[1]["detail"], "'region' must be [x, y, w, h] numbers (texels), got [-3.4028235677973366e+38,0,1,1]");
}

// The three nodes are independent: two are refused, which makes load() false, and "Kept" uses the
// same normal map with a plain texture to show that the atlas sprite is what rules it out.
TEST_F(Sprite3DKeys, BadFramesAndAtlasNormalMapsDropTheBoard) {
  testkit::LogCapture log;
  EXPECT_FALSE(load(R"(
    {"type":"AnimatedSprite3D","name":"OldLoop","animations":{"walk":{"frames":[[0,0,1,1]],"loop":true}}},
    {"type":"Sprite3D","name":"AtlasNormal","sprite":"gem","shading":"per_pixel","normal_texture":"assets/normal.png",
     "children":[{"type":"Node3D","name":"Kid"}]},
    {"type":"Sprite3D","name":"Kept","texture":"assets/sheet.png","shading":"per_pixel",
     "normal_texture":"assets/normal.png"})"));
  EXPECT_EQ(node("OldLoop"), nullptr);
  EXPECT_EQ(node("AtlasNormal"), nullptr);
  ASSERT_NE(node("Kept"), nullptr) << "a normal map the size of the texture is fine";
  EXPECT_NE(node("Kept")->normal_texture, nullptr);
  EXPECT_EQ(loader_test::lines_with_code(log, "sprite_frames.loop.bool_removed").size(), 1u);
  const auto unsupported = loader_test::lines_with_code(log, "scene3d.normal_texture.unsupported");
  ASSERT_EQ(unsupported.size(), 1u);
  EXPECT_EQ(unsupported[0].value("node", ""), "AtlasNormal");
  EXPECT_EQ(unsupported[0].value("path", ""), "/AtlasNormal");
}

}  // namespace
