// tools/normal_map.py, which the normal-map fixes name: a normal map of its
// source's size that the engine decodes, tilted the way the height rises
// (+X right, +Y up the image), with a sprite's outline bevelled and its
// alpha kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "assets/image_decode.h"
#include "cli_helpers.h"
#include "tools/terrain_import.h"

namespace {

namespace fs = std::filesystem;

// Decoded pixels in row order, four bytes each (R, G, B, A) with no padding between rows.
struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // No bounds check, so callers first assert the size they expect. The cast to `size_t` keeps the
  // product out of int arithmetic. In a 9 wide image pixel (1, 2) starts at byte (2 * 9 + 1) * 4 =
  // 76.
  const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// `pixel` is asked row by row, and its four values go in as R, G, B, A. The samples are 16 bits
// wide but the picture is encoded with 8, so values must stay within 0 to 255.
void write_rgba(const fs::path& path, int w, int h, const std::function<std::array<uint16_t, 4>(int, int)>& pixel) {
  std::vector<uint16_t> samples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (uint16_t c : pixel(x, y)) samples.push_back(c);
  const std::vector<uint8_t> png = game::encode_png(w, h, 8, 6, samples);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool is started on it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A failed decode is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value. The test then carries on with whatever the image holds, which is why callers assert
// width and height before reading pixels.
Image read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Image image;
  std::string reason;
  EXPECT_TRUE(game::decode_image_rgba8(bytes.data(), bytes.size(), image.width, image.height, image.rgba, reason))
      << path << ": " << reason;
  return image;
}

testkit::ProcessResult run_tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(fs::path(TAVRIC_SOURCE_DIR) / "tools/normal_map.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::run_process("/usr/bin/python3", argv);
}

TEST(NormalMapTool, HeightsTiltTheNormalTheWayTheyRise) {
  testkit::TempDir dir;
  struct Case {
    const char* name;
    std::function<uint16_t(int, int)> grey;  // the height at a pixel
    int red, green;                           // -1 below 128, 0 at 128, 1 above, inside the image
  };
  // A normal leans away from the rise: heights growing to the right push it left (red below 128),
  // heights growing down the image push it up (green above 128). The steepest ramp ends at 8 * 20
  // = 160, inside 8 bits.
  const Case cases[] = {
      {"flat", [](int, int) -> uint16_t { return 100; }, 0, 0},
      {"rising to the right", [](int x, int) -> uint16_t { return static_cast<uint16_t>(x * 20); }, -1, 0},
      {"rising down the image", [](int, int y) -> uint16_t { return static_cast<uint16_t>(y * 20); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_rgba(dir.path() / "h.png", 9, 7, [&](int x, int y) {
      const uint16_t g = c.grey(x, y);
      return std::array<uint16_t, 4>{g, g, g, 255};
    });
    for (const char* mode : {"height", "albedo"}) {
      const auto r = run_tool({mode, (dir.path() / "h.png").string(), (dir.path() / "n.png").string()});
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const Image n = read(dir.path() / "n.png");
      ASSERT_EQ(n.width, 9);
      ASSERT_EQ(n.height, 7);
      // Zero has no exact byte, as it falls between 127 and 128, so 127 to 129 all count as flat.
      auto sign = [](int v) { return v < 127 ? -1 : v > 129 ? 1 : 0; };
      // The outermost pixels are left out, since they lack a neighbour on one side to measure a
      // slope against.
      for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 8; ++x) {
          const uint8_t* p = n.at(x, y);
          EXPECT_EQ(sign(p[0]), c.red) << mode << " " << x << "," << y;
          EXPECT_EQ(sign(p[1]), c.green) << mode << " " << x << "," << y;
          EXPECT_GT(p[2], 128) << "the normal leaves the surface";
          EXPECT_EQ(p[3], 255);
        }
    }
  }
}

TEST(NormalMapTool, ASpritesOutlineIsBevelledAndItsAlphaKept) {
  testkit::TempDir dir;
  // An opaque 10 x 10 square in a transparent 16 x 16 sprite.
  write_rgba(dir.path() / "s.png", 16, 16, [](int x, int y) {
    const bool in = x >= 3 && x < 13 && y >= 3 && y < 13;
    // The colour is the same inside and outside the square, so only the alpha can give the outline
    // its tilt.
    return std::array<uint16_t, 4>{200, 80, 40, static_cast<uint16_t>(in ? 255 : 0)};
  });
  const auto r = run_tool({"sprite", (dir.path() / "s.png").string(), (dir.path() / "n.png").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Image n = read(dir.path() / "n.png");
  ASSERT_EQ(n.width, 16);
  ASSERT_EQ(n.height, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool in = x >= 3 && x < 13 && y >= 3 && y < 13;
      EXPECT_EQ(n.at(x, y)[3], in ? 255 : 0) << x << "," << y;
    }
  // The edges tilt outward: left edge toward -X, right toward +X, top up (+Y), bottom down.
  EXPECT_LT(n.at(3, 8)[0], 120);
  // Column 12 is the last opaque one, as the square spans 3 to 12.
  EXPECT_GT(n.at(12, 8)[0], 136);
  EXPECT_GT(n.at(8, 3)[1], 136);
  EXPECT_LT(n.at(8, 12)[1], 120);
  // The middle, past the bevel, is flat.
  EXPECT_NEAR(n.at(8, 8)[0], 128, 1);
  EXPECT_NEAR(n.at(8, 8)[1], 128, 1);
}

TEST(NormalMapTool, AnUnreadableSourceWritesNothing) {
  testkit::TempDir dir;
  dir.write("bad.png", "not a png");
  const auto r = run_tool({"height", (dir.path() / "bad.png").string(), (dir.path() / "n.png").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("bad.png"), std::string::npos) << r.err;
  // A failed run must not leave an output that could pass for a normal map.
  EXPECT_FALSE(fs::exists(dir.path() / "n.png"));
}

}  // namespace
