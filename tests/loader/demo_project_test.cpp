// The demo project of tests/fixtures/scene_demo (prefabs with a variant,
// atlas sprites, an animated sprite from a frames file, a parallax sky and a
// current Camera2D) loads without a single diagnostic, with its PNGs decoded
// for real (only the GPU upload is stood in), and draws its first frames.
#include <gtest/gtest.h>

#include "assets/asset_loader.h"
#include "assets/decode_jobs.h"
#include "assets/typed_requests.h"
#include "loader_test_support.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/sprite_2d.h"

namespace {

TEST(DemoProject, LoadsAndDrawsWithoutDiagnostics) {
  const std::string root = std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/scene_demo/";
  game::set_project_roots({.project = root, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {root});
  testkit::LogCapture log;
  testkit::RecordingRenderer renderer;
  game::SceneTree tree;
  game::SceneLoader loader(&renderer);
  game::LoaderSettings settings;
  settings.workers = 2;
  ASSERT_TRUE(loader.create_asset_loader(settings));
  loader.hooks().sorting_layer_index = [](const std::string& name) -> int32_t {
    if (name == "background") return 0;
    if (name == "world") return 1;
    if (name == "front") return 2;
    return -1;
  };
  loader.texture_spec_factory = [](const game::TextureRequest& r, game::SnapshotRef snapshot, game::gpu::Device* d) {
    game::AssetSpec spec = game::make_texture_spec(r, std::move(snapshot), d);
    spec.finalize = [](std::shared_ptr<void> decoded, game::AssetError&) -> std::shared_ptr<void> {
      const auto* image = static_cast<const game::DecodedTexture*>(decoded.get());
      auto t = std::make_shared<game::Texture>();
      t->texture = {1, 1};
      t->width = image->width;
      t->height = image->height;
      return t;
    };
    return spec;
  };
  ASSERT_EQ(loader.sprite_table().sprites.size(), 2u);

  ASSERT_TRUE(loader.load_scene("scenes/main.json", tree));
  EXPECT_TRUE(log.messages().empty()) << log.messages().front();

  game::Node* world = tree.root()->get_node("World");
  ASSERT_NE(world, nullptr);
  ASSERT_EQ(world->child_count(), 5u);
  EXPECT_EQ(world->child(3)->name(), "Coin2");
  EXPECT_EQ(world->child(3)->child_count(), 1u);  // "-Shadow" removed it
  game::Node* gem = world->child(4);
  EXPECT_EQ(gem->name(), "GemPickup");
  ASSERT_EQ(gem->child_count(), 3u);
  auto* icon = dynamic_cast<game::Sprite2D*>(gem->child(0));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->sprite_id, "gem");
  EXPECT_TRUE(icon->rotated);
  ASSERT_NE(icon->texture, nullptr);
  EXPECT_EQ(icon->texture->width, 32);

  auto* hero = dynamic_cast<game::AnimatedSprite2D*>(world->get_node("Hero"));
  ASSERT_NE(hero, nullptr);
  EXPECT_TRUE(hero->playing);
  EXPECT_EQ(hero->animations.at("walk").frames.size(), 4u);
  ASSERT_NE(hero->texture, nullptr);
  EXPECT_EQ(hero->texture->width, 64);
  EXPECT_EQ(tree.current_camera_2d(), tree.root()->get_node("Camera"));

  for (int i = 0; i < 3; ++i) tree.update(0.1f);
  EXPECT_EQ(hero->frame, 2);  // 0.3 s through 120 + 90 ms
  renderer.calls.clear();
  tree.render(renderer);
  int sprites = 0;
  bool rotated_seen = false;
  for (const auto& c : renderer.calls) {
    if (c.what != "draw_sprite") continue;
    ++sprites;
    rotated_seen |= c.rotated;
  }
  // Sky (culling off: one tile), ground, hero, 2 coins + 1 shadow, gem + its shadow + glow.
  EXPECT_EQ(sprites, 9);
  EXPECT_TRUE(rotated_seen);
}

}  // namespace
