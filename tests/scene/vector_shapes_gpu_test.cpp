// Line2D, Polygon2D and FadeRegion2D drawn on a headless device and read
// back: strokes and fills against small reference images (tolerance 2/255),
// dark fringes under multiply, and a faded child matching a translucent one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "assets/texture.h"
#include "gpu/device.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/scene_tree.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene/nodes2d/vector_shapes_2d.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Side of the square frame and of each reference image. expect_reference asserts the stored size,
// so changing this means storing all references again.
constexpr uint32_t kSize = 64;

// Builds on the source directory given at compile time, so the tests find their images from any
// working directory.
std::string reference_path(const std::string& name) {
  return std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/shapes_gpu/" + name + ".pgm";
}

class ShapesGpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No device means the machine cannot run these tests, so they are skipped. A device without a
    // renderer is a real failure.
    const std::string error = testkit::start_headless_renderer(kSize, kSize, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  // The order matters: nodes point at textures and textures live on the device, so the tree goes
  // first and the device last. GoogleTest also calls this after a skip, when there is no device.
  void TearDown() override {
    tree.reset();
    textures.clear();
    testkit::stop_headless_renderer(device, renderer);
  }
  // The fixture owns the texture and the caller gets a bare pointer. Growing the vector moves only
  // the owning pointers, so textures handed out earlier stay where they are.
  const Texture* solid(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t texel[4] = {r, g, b, 255};
    textures.push_back(testkit::upload_rgba8_texture(*device, 1, 1, texel));
    return textures.back().get();
  }
  // Hands the node to its parent and returns it with its own type, so a test can keep changing it
  // after the move.
  template <class T>
  T* add(Node* parent, std::unique_ptr<T> node) {
    return static_cast<T*>(parent->add_child(std::move(node)));
  }
  // The textures from solid() are one texel wide, so scale is the sprite's side length: 16 gives a
  // 16 by 16 square.
  Sprite2D* sprite(Node* parent, const Texture* texture, Vec2 at, float scale) {
    auto s = std::make_unique<Sprite2D>("sprite");
    s->texture = texture;
    s->set_position(at);
    s->set_scale({scale, scale});
    return add(parent, std::move(s));
  }
  // Returns red, green, blue whatever the channel order of the frame. It reads the last frame read
  // back, so draw() must have run first.
  std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? std::array<int, 3>{p[2], p[1], p[0]} : std::array<int, 3>{p[0], p[1], p[2]};
  }
  // Runs one update and one render, then copies the frame into the members that pixel() reads. The
  // width check matters because the tests address pixels on a 64 wide grid.
  void draw() {
    tree->update(1.0f / 60.0f);
    tree->render(*renderer);
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
    ASSERT_EQ(w, kSize);
  }
  // The green channel against a stored grey image; TAVRIC_WRITE_REFERENCES=1
  // stores the frame instead.
  void expect_reference(const std::string& name) {
    std::vector<uint8_t> grey(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) grey[y * kSize + x] = static_cast<uint8_t>(pixel(x, y)[1]);
    }
    // Storing returns before any comparison, so a run with this variable set checks nothing
    // against the references.
    if (std::getenv("TAVRIC_WRITE_REFERENCES")) {
      std::ofstream out(reference_path(name), std::ios::binary);
      out << "P5\n" << kSize << " " << kSize << "\n255\n";
      out.write(reinterpret_cast<const char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
      return;
    }
    std::ifstream in(reference_path(name), std::ios::binary);
    ASSERT_TRUE(in) << reference_path(name);
    std::string magic;
    uint32_t rw = 0, rh = 0, max = 0;
    in >> magic >> rw >> rh >> max;
    // Reading the numbers stops in front of the single whitespace byte that ends the header. Left
    // in place, it would become the first pixel and shift the whole image by one.
    in.get();
    ASSERT_EQ(magic, "P5");
    ASSERT_EQ(rw, kSize);
    ASSERT_EQ(rh, kSize);
    std::vector<uint8_t> want(kSize * kSize);
    in.read(reinterpret_cast<char*>(want.data()), static_cast<std::streamsize>(want.size()));
    int off = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      // off is raised only for pixels more than 2 apart, and for all of those, but only the first
      // five are printed. The final check therefore still reports the full number.
      if (std::abs(int(want[i]) - int(grey[i])) > 2 && off++ < 5) {
        ADD_FAILURE() << name << " differs at (" << i % kSize << ", " << i / kSize << "): " << int(grey[i])
                      << " instead of " << int(want[i]);
      }
    }
    EXPECT_EQ(off, 0) << name;
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  // Declared after the textures, so it is also destroyed before them when the fixture goes away. A
  // test may replace it to start with an empty scene.
  std::unique_ptr<SceneTree> tree = std::make_unique<SceneTree>();
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(ShapesGpuTest, AntialiasedRoundLineMatchesItsReference) {
  auto line = std::make_unique<Line2D>("Rope");
  line->set_points({{10, 44}, {32, 14}, {54, 44}});
  line->width = 10.0f;
  line->joint_mode = kLineJointRound;
  line->cap_mode = kLineCapRound;
  line->antialiased = true;
  add(tree->root(), std::move(line));
  draw();
  expect_reference("round_line");
  EXPECT_GT(pixel(32, 16)[1], 250);  // on the stroke
  EXPECT_EQ(pixel(32, 40)[1], 0);    // under the arch
  // The round cap reaches half the width past the first point, softly.
  int partial = 0;
  for (uint32_t x = 0; x < kSize; ++x) {
    // Counts the pixels that are neither clearly empty nor clearly full. A stroke with hard edges
    // would have almost none.
    for (uint32_t y = 0; y < kSize; ++y) partial += pixel(x, y)[1] > 8 && pixel(x, y)[1] < 247;
  }
  EXPECT_GT(partial, 20);
}

// The same arch, upside down, turns the other way: its joint lies on the
// stroke's other side, and it must be as soft as the first. Each pixel is
// checked against its mirror image in the upright arch.
TEST_F(ShapesGpuTest, AntialiasedLinesAreSoftWhicheverWayTheyTurn) {
  // Filled row by row in the first pass, so the value of pixel (x, y) is at y * 64 + x when the
  // second pass looks it up.
  std::vector<int> upright;
  for (bool flipped : {false, true}) {
    // A fresh tree removes the first arch, which would otherwise be drawn together with the
    // second.
    tree = std::make_unique<SceneTree>();
    auto line = std::make_unique<Line2D>("Rope");
    // Each y is 64 minus the upright one: 44 becomes 20 and 14 becomes 50. Pixel centres lie at y
    // + 0.5, so row y mirrors to row 63 - y.
    if (flipped) line->set_points({{10, 20}, {32, 50}, {54, 20}});
    else line->set_points({{10, 44}, {32, 14}, {54, 44}});
    line->width = 10.0f;
    line->joint_mode = kLineJointBevel;
    line->cap_mode = kLineCapButt;
    line->antialiased = true;
    add(tree->root(), std::move(line));
    draw();
    int partial = 0, off = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const int g = pixel(x, y)[1];
        partial += g > 8 && g < 247;
        if (!flipped) upright.push_back(g);
        else if (std::abs(g - upright[(kSize - 1 - y) * kSize + x]) > 8 && off++ < 5) {
          ADD_FAILURE() << "(" << x << ", " << y << "): " << g << " where the upright arch has "
                        << upright[(kSize - 1 - y) * kSize + x];
        }
      }
    }
    EXPECT_GT(partial, 40) << (flipped ? "upside down" : "upright");
    EXPECT_EQ(off, 0);
  }
}

TEST_F(ShapesGpuTest, ConcavePolygonMatchesItsReference) {
  auto poly = std::make_unique<Polygon2D>("Hill");
  // A "U": the notch between the arms stays empty.
  poly->set_points({{8, 8}, {24, 8}, {24, 40}, {40, 40}, {40, 8}, {56, 8}, {56, 56}, {8, 56}});
  // The reference check reads only the green channel, so the fill has to be green.
  poly->color = {0.0f, 1.0f, 0.0f, 1.0f};
  add(tree->root(), std::move(poly));
  draw();
  expect_reference("concave_polygon");
  // The notch covers x 24 to 40 and y 8 to 40. (32, 20) is inside it, (16, 20) is on the left arm
  // and (32, 48) is on the base that joins the arms.
  EXPECT_EQ(pixel(32, 20)[1], 0);
  EXPECT_EQ(pixel(16, 20)[1], 255);
  EXPECT_EQ(pixel(32, 48)[1], 255);
  EXPECT_EQ(pixel(32, 20)[0], 0);
}

TEST_F(ShapesGpuTest, MultiplyFringesDarkenOnly) {
  sprite(tree->root(), solid(200, 200, 200), {32, 32}, 64.0f);
  auto poly = std::make_unique<Polygon2D>("Shade");
  poly->set_points({{12, 10}, {52, 18}, {40, 54}});
  poly->color = {0.5f, 0.5f, 0.5f, 1.0f};
  poly->blend_mode = kBlendMultiply;
  poly->antialiased = true;
  // The node has moved into the tree, so poly is null from here on and the returned pointer has to
  // be used.
  Polygon2D* shade = add(tree->root(), std::move(poly));
  // Puts the shade above the grey sprite; multiply needs the background to be there already.
  shade->set_order_in_layer(1);
  draw();
  // (1, 1) lies outside the triangle, so it shows the grey sprite alone. The assertion below makes
  // sure the sprite was drawn, or "not brighter" would prove nothing.
  const int background = pixel(1, 1)[1];
  ASSERT_GT(background, 150);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      // Multiplying by a colour of at most 1 can only darken, so a brighter pixel means a wrong
      // fringe. The 2 allows for rounding.
      ASSERT_LE(pixel(x, y)[1], background + 2) << x << ", " << y;
    }
  }
  EXPECT_LT(pixel(36, 28)[1], background - 40);
}

TEST_F(ShapesGpuTest, FadedChildLooksLikeAHalfTransparentSprite) {
  const Texture* white = solid(255, 255, 255);
  auto region = std::make_unique<FadeRegion2D>("Cave");
  region->region_left = 0;
  region->region_right = 1000;
  region->fade_left = 100;
  region->fade_right = 100;
  // The observer stands 50 into a fade 100 wide that starts at the left edge 0, which gives an
  // opacity of 0.5.
  region->set_observer_override(50.0f);
  FadeRegion2D* cave = add(tree->root(), std::move(region));
  sprite(cave, white, {16, 32}, 16.0f);
  Sprite2D* plain = sprite(tree->root(), white, {48, 32}, 16.0f);
  plain->modulate = {1, 1, 1, 0.5f};
  draw();
  EXPECT_FLOAT_EQ(cave->computed_opacity, 0.5f);
  const auto faded = pixel(16, 32);
  const auto translucent = pixel(48, 32);
  // Rules out a sprite that is missing or fully opaque. Without it, two equally wrong squares
  // would pass the comparison below.
  EXPECT_GT(faded[1], 40);
  EXPECT_LT(faded[1], 230);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(faded[c], translucent[c], 2) << c;
}

}  // namespace
}  // namespace game
