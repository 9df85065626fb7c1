// A TileMap drawn on a headless device and read back: every visible cell
// shows the tile it names, a scrolled camera draws only the chunks in view
// (as the frame statistics count them), and a map that leaves the tree and
// comes back uploads its chunks again.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/tile_map.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;
constexpr int kCols = 40;
constexpr int kRows = 30;

// Eight 16-pixel tiles, four to a row, each one solid colour.
constexpr std::array<std::array<uint8_t, 3>, 8> kTileColours{{{255, 0, 0},
                                                              {0, 255, 0},
                                                              {0, 0, 255},
                                                              {255, 255, 0},
                                                              {255, 0, 255},
                                                              {0, 255, 255},
                                                              {255, 255, 255},
                                                              {128, 64, 0}}};

int32_t cell_id(int x, int y) {
  if ((x * 7 + y * 3) % 11 == 0) return -1;  // scattered holes
  return (x + 2 * y) % 8;
}

class TileMapGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string error = testkit::start_headless_renderer(kWidth, kHeight, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);

    std::vector<uint8_t> texels(64 * 32 * 4);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) {
        const auto& c = kTileColours[static_cast<size_t>((y / 16) * 4 + x / 16)];
        uint8_t* p = &texels[static_cast<size_t>((y * 64 + x) * 4)];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
      }
    }
    tileset = testkit::upload_rgba8_texture(*device, 64, 32, texels.data());

    auto node = std::make_unique<TileMap>("Ground");
    node->texture = tileset.get();
    node->data.size = {kCols, kRows};
    node->data.tileset.texture = "assets/tiles.png";
    node->data.tileset.columns = 4;
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) node->data.cells.push_back(cell_id(x, y));
    }
    map = static_cast<TileMap*>(tree->root()->add_child(std::move(node)));
    camera = static_cast<Camera2D*>(tree->root()->add_child(std::make_unique<Camera2D>("Camera")));
    camera->make_current();
  }
  void TearDown() override {
    tree.reset();
    tileset.reset();
    testkit::stop_headless_renderer(device, renderer);
  }
  void look_at(Vec2 centre) {
    camera->set_position(centre);
    camera->reset_smoothing();
  }
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, kWidth);
  }
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Every cell whose centre is on screen, with the view's top-left corner
  // at world (left, top), shows its tile (or the clear colour for a hole).
  void expect_cells(int left, int top) {
    int wrong = 0;
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) {
        const int sx = x * 16 + 8 - left, sy = y * 16 + 8 - top;
        if (sx < 0 || sy < 0 || sx >= int(kWidth) || sy >= int(kHeight)) continue;
        const int32_t id = cell_id(x, y);
        const std::array<int, 3> want =
            id < 0 ? std::array<int, 3>{0, 0, 0}
                   : std::array<int, 3>{kTileColours[size_t(id)][0], kTileColours[size_t(id)][1],
                                        kTileColours[size_t(id)][2]};
        const std::array<int, 3> got = pixel(uint32_t(sx), uint32_t(sy));
        bool same = true;
        for (int i = 0; i < 3; ++i) same = same && std::abs(got[size_t(i)] - want[size_t(i)]) <= 2;
        if (!same && wrong++ < 5) {
          ADD_FAILURE() << "cell (" << x << ", " << y << ") id " << id << " shows " << got[0] << "," << got[1] << ","
                        << got[2];
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::unique_ptr<Texture> tileset;
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  TileMap* map = nullptr;
  Camera2D* camera = nullptr;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(TileMapGpuTest, TheMapShowsItsTilesAndAScrolledCameraDrawsOnlyTheChunksInView) {
  // 40 x 30 cells make two chunks side by side: x 0..512 and 512..640.
  look_at({80, 60});
  draw();
  ASSERT_EQ(map->chunks.size(), 2u);
  EXPECT_TRUE(log.contains("[tilemap] node='Ground' chunks=2 cells=1200"));
  expect_cells(0, 0);
  EXPECT_EQ(renderer->frame_stats().tile_chunk_commands, 1u);

  look_at({520, 200});  // the view spans x 440..600: both chunks
  draw();
  expect_cells(440, 140);
  EXPECT_EQ(renderer->frame_stats().tile_chunk_commands, 2u);

  look_at({600, 400});  // x 520..680: the right chunk only
  draw();
  expect_cells(520, 340);
  EXPECT_EQ(renderer->frame_stats().tile_chunk_commands, 1u);
  // Past the map's right edge the clear colour shows.
  EXPECT_EQ(pixel(150, 60), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(TileMapGpuTest, LeavingAndReenteringTheTreeUploadsTheChunksAgain) {
  look_at({80, 60});
  draw();
  const uint32_t first = map->chunks[0].mesh_id;
  ASSERT_NE(first, 0u);

  std::unique_ptr<Node> held = tree->root()->remove_child(map);
  EXPECT_EQ(map->chunks[0].mesh_id, 0u);
  EXPECT_FALSE(map->uploaded);
  draw();
  EXPECT_EQ(renderer->frame_stats().tile_chunk_commands, 0u);
  EXPECT_EQ(pixel(24, 8), (std::array<int, 3>{0, 0, 0}));  // cell (1, 0) is green when drawn

  tree->root()->add_child(std::move(held));
  draw();
  EXPECT_TRUE(map->uploaded);
  EXPECT_NE(map->chunks[0].mesh_id, 0u);
  EXPECT_NE(map->chunks[0].mesh_id, first);  // a fresh upload
  EXPECT_EQ(log.count("[tilemap] node='Ground'"), 1);  // ready ran once
  expect_cells(0, 0);
}

}  // namespace
}  // namespace game
