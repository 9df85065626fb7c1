// The editor overlay on screen: a box seen through the editor camera with
// the ground grid's axis lines, the orange selection box (fainter where the
// box hides it) and the three gizmo arrows in their axis colours, read back
// from the GPU.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "assets/loader_settings.h"
#include "assets/project_roots.h"
#include "editor/editor_session.h"
#include "gpu/device.h"
#include "loader/scene_loader.h"
#include "scene/scene_tree.h"
#include "testkit/source_copies.h"
#include "window_host_fixture.h"

namespace {

using Rgb = std::array<int, 3>;

class EditorOverlayFrameTest : public apptest::WindowHostTest {
 protected:
  void TearDown() override {
    tree.set_editor_view(nullptr);
    tree.clear_scene_nodes();
    if (loader) loader->drop_scene_pins();
    game::AssetResolver::instance().set_roots({}, {}, {});
  }

  game::SceneTree tree;
  game::EditorSession session;
  std::unique_ptr<game::SceneLoader> loader;
};

TEST_P(EditorOverlayFrameTest, GridSelectionBoxAndGizmoShowWhereTheyBelong) {
  config.viewport_width = 160;
  config.viewport_height = 120;
  START_OR_SKIP();
  unsetenv(game::kAssetOverrideEnv);
  const std::string project = std::filesystem::canonical(testkit::fixture_copy("editor_overlay_3d")).string() + "/";
  game::set_project_roots({.project = project, .base = ""});
  game::AssetResolver::instance().set_roots({}, {}, {project});
  game::SDLGpuRenderer& renderer = host->renderer();
  renderer.request_frame_readback(true);
  loader = std::make_unique<game::SceneLoader>(&renderer);
  game::LoaderSettings settings;
  settings.workers = 1;
  ASSERT_TRUE(loader->create_asset_loader(settings));
  ASSERT_TRUE(loader->load_scene("scenes/main.json", tree));
  tree.set_viewport_size_2d(renderer.layer_logical_size(0));

  // From the front, left and above the box, which stands on the grid.
  session.target = {0.0, 0.5, 0.0};
  session.pitch = 0.45f;
  session.yaw = 0.5f;
  session.distance = 5.0f;
  session.viewport_width = 160.0f;
  session.viewport_height = 120.0f;
  session.selection_path = "/Box";
  tree.set_editor_view(&session);

  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  game::gpu::TextureFormat format{};
  for (int frame = 0; frame < 3; ++frame) {
    tree.update(1.0f / 60.0f);
    tree.render(renderer);
  }
  ASSERT_TRUE(renderer.read_back_last_frame(pixels, w, h, format));
  ASSERT_EQ(w, 160u);
  ASSERT_EQ(h, 120u);
  const bool bgra =
      format == game::gpu::TextureFormat::B8G8R8A8_UNORM || format == game::gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
  auto rgb = [&](int x, int y) {
    x = std::clamp(x, 0, static_cast<int>(w) - 1);
    y = std::clamp(y, 0, static_cast<int>(h) - 1);
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  };
  // The best score of the 3 x 3 pixels around where a world point lands.
  auto best_near = [&](const game::Vec3d& world, const std::function<int(Rgb)>& score) {
    game::Vec2 at;
    EXPECT_TRUE(session.project_to_screen(world, {160.0f, 120.0f}, at));
    int best = -1000;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        best = std::max(best, score(rgb(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy)));
      }
    }
    return best;
  };
  auto redness = [](Rgb c) { return c[0] - std::max(c[1], c[2]); };
  auto greenness = [](Rgb c) { return c[1] - std::max(c[0], c[2]); };
  auto blueness = [](Rgb c) { return c[2] - std::max(c[0], c[1]); };
  auto orangeness = [](Rgb c) { return std::min(c[0] - c[1], c[1] - c[2]); };

  // The grid's axis lines through the origin, off the box.
  EXPECT_GT(best_near({-3.0, 0.0, 0.0}, redness), 40) << "the X axis line";
  EXPECT_GT(best_near({0.0, 0.0, 3.2}, blueness), 40) << "the Z axis line";
  // A minor line: grey, lighter than the background beside it.
  const Rgb background = rgb(2, 2);
  EXPECT_GT(best_near({-2.0, 0.0, -3.5}, [&](Rgb c) { return c[1] - background[1]; }), 8) << "a minor grid line";

  // The selection box's edges: solid orange where seen, faint where hidden.
  const int seen = best_near({0.0, 1.01, 0.51}, orangeness);
  EXPECT_GT(seen, 40) << "the front top edge";
  // The camera is in front, left of and above the box: its back right edge
  // is behind the box, which is grey where no edge crosses it.
  const int hidden = best_near({0.51, 0.2, -0.51}, orangeness);
  game::Vec2 face;
  ASSERT_TRUE(session.project_to_screen({-0.25, 0.7, 0.51}, {160.0f, 120.0f}, face));
  const int surface = orangeness(rgb(static_cast<int>(face.x), static_cast<int>(face.y)));
  EXPECT_LT(hidden, seen) << "the hidden back edge is fainter";
  EXPECT_GT(hidden, surface + 5) << "but still shows";

  // The three arrows from the box's origin, drawn over everything.
  const float scale = session.gizmo_anchor(tree).scale;
  ASSERT_GT(scale, 0.0f);
  EXPECT_GT(best_near({1.2 * scale, 0.5, 0.0}, redness), 60) << "the X arrow";
  EXPECT_GT(best_near({0.0, 0.5 + 1.2 * scale, 0.0}, greenness), 60) << "the Y arrow";
  EXPECT_GT(best_near({0.0, 0.5, 1.2 * scale}, blueness), 60) << "the Z arrow";
}

INSTANTIATE_TEST_SUITE_P(Display, EditorOverlayFrameTest, ::testing::Values(apptest::Display::None),
                         apptest::display_name);

}  // namespace
