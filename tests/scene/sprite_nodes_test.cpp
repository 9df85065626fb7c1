// Sprites, animated sprites and parallax layers drawn through the recording
// renderer: rectangles, UVs, flips, rotation and the tile grid.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>

#include "assets/texture.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "testkit/recording_renderer.h"

namespace {

using game::Rect2;
using game::Vec2;

// A texture with a GPU handle that is never released (no device).
std::unique_ptr<game::Texture> fake_texture(int w, int h) {
  auto t = std::make_unique<game::Texture>();
  // The handle only has to differ from an unset one. Sprite2D skips a texture that has a size but
  // no handle, so without this line the drawing tests would record no sprite.
  t->texture = {1, 1};
  t->width = w;
  t->height = h;
  return t;
}

void expect_rect(const Rect2& got, const Rect2& want) {
  EXPECT_FLOAT_EQ(got.x, want.x);
  EXPECT_FLOAT_EQ(got.y, want.y);
  EXPECT_FLOAT_EQ(got.w, want.w);
  EXPECT_FLOAT_EQ(got.h, want.h);
}

// Keeps the sprite calls in the order they were recorded, so tests can index tiles by draw order.
// The result is a vector of copies and stays valid after r.calls is cleared.
std::vector<testkit::RecordingRenderer::Call> sprites_of(const testkit::RecordingRenderer& r) {
  std::vector<testkit::RecordingRenderer::Call> out;
  for (const auto& c : r.calls) {
    if (c.what == "draw_sprite") out.push_back(c);
  }
  return out;
}

// Pins how offset, pivot, trim and flips add up: position = offset - pivot + trim, with pivot and
// trim measured in the untrimmed source image. With both flips, x is 1 - (40 - 10) + (40 - 4 - 20)
// = 1 - 30 + 16 = -13, and y is 2 - (30 - 25) + (30 - 6 - 10) = 2 - 5 + 14 = 11.
TEST(SpriteQuadRect, PlacementTable) {
  struct Case {
    const char* what;
    // pivot is a fraction: 0.5 of a 64 wide quad puts its left edge at -32. trim is the gap in
    // pixels between the source image's top-left corner and the kept part, and source is the size
    // before trimming. A zero source stands for an untrimmed sprite.
    Vec2 offset, pivot, size, trim, source;
    bool flip_h, flip_v, rotated;
    // In source pixels, unlike the fractional pivot, and used only when has_pivot is set. A flip
    // mirrors it inside the source: 10 of 40 becomes 30.
    Vec2 atlas_pivot;
    bool has_pivot;
    Rect2 want;
  };
  const Case cases[] = {
      {"centred", {0, 0}, {0.5f, 0.5f}, {64, 32}, {}, {}, false, false, false, {}, false, {-32, -16, 64, 32}},
      {"top-left pivot with offset", {5, 7}, {0, 0}, {64, 32}, {}, {}, false, false, false, {}, false, {5, 7, 64, 32}},
      {"trimmed", {0, 0}, {0, 0}, {20, 10}, {4, 6}, {40, 30}, false, false, false, {}, false, {4, 6, 20, 10}},
      {"trimmed, flip_h mirrors the trim", {0, 0}, {0, 0}, {20, 10}, {4, 6}, {40, 30}, true, false, false, {}, false,
       {16, 6, 20, 10}},
      {"atlas pivot wins over the fraction", {0, 0}, {0.5f, 0.5f}, {20, 10}, {0, 0}, {40, 30}, false, false, false,
       {10, 30}, true, {-10, -30, 20, 10}},
      {"atlas pivot mirrors with flip_h", {0, 0}, {0.5f, 0.5f}, {20, 10}, {0, 0}, {40, 30}, true, false, false,
       {10, 30}, true, {-30 + 20, -30, 20, 10}},
      {"rotated swaps the quad", {0, 0}, {0, 0}, {20, 10}, {}, {}, false, false, true, {}, false, {0, 0, 10, 20}},
      {"trimmed, flip_v mirrors the trim", {0, 0}, {0, 0}, {20, 10}, {4, 6}, {40, 30}, false, true, false, {}, false,
       {4, 30 - 6 - 10, 20, 10}},
      {"atlas pivot mirrors with flip_v", {0, 0}, {0.5f, 0.5f}, {20, 10}, {0, 0}, {40, 30}, false, true, false,
       {10, 25}, true, {-10, -(30 - 25) + 20, 20, 10}},
      {"both flips, trimmed, atlas pivot", {1, 2}, {0.5f, 0.5f}, {20, 10}, {4, 6}, {40, 30}, true, true, false,
       {10, 25}, true, {1 - 30 + 16, 2 - 5 + 14, 20, 10}},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the expectations themselves sit in expect_rect and would report
    // the same lines for each case.
    SCOPED_TRACE(c.what);
    expect_rect(game::sprite_quad_rect(c.offset, c.pivot, c.size, c.trim, c.source, c.flip_h, c.flip_v, c.rotated,
                                       c.atlas_pivot, c.has_pivot),
                c.want);
  }
}

// One sprite is drawn three times with changing state. The recorded rect stays local to the node,
// while the position travels in the transform, so a move must not show up in the rectangle.
TEST(Sprite2D, DrawsTheRegionWithUvFlipsAndState) {
  auto tex = fake_texture(100, 50);
  testkit::RecordingRenderer r;
  game::Material material;
  game::Sprite2D s("s");
  s.texture = tex.get();
  s.set_position({10, 20});
  s.modulate = {1, 0.5f, 0.25f, 0.75f};
  s.material = &material;

  s.draw_2d(r);  // no region: the whole texture
  // On the 100x50 texture this region covers u 0.1 to 0.3 and v 0.2 to 0.4. flip_h then starts at
  // the right edge and runs backwards, giving u 0.3 with width -0.2, while the rectangle keeps its
  // positive size.
  s.region = {10, 10, 20, 10};
  s.flip_h = true;
  s.draw_2d(r);
  s.flip_h = false;
  s.rotated = true;
  s.flip_h = true;  // on a rotated region the screen's h flip is the v axis
  s.draw_2d(r);

  const auto calls = sprites_of(r);
  // Fatal on purpose of indexing: the lines below read calls[0] to calls[2] and would run past the
  // end if a draw were missing.
  ASSERT_EQ(calls.size(), 3u);
  expect_rect(calls[0].uv, {0, 0, 1, 1});
  expect_rect(calls[0].rect, {-50, -25, 100, 50});
  EXPECT_EQ(calls[0].transform.origin, (Vec2{10, 20}));
  EXPECT_EQ(calls[0].source, tex.get());
  EXPECT_EQ(calls[0].material, &material);
  EXPECT_EQ(calls[0].color, (game::Color{1, 0.5f, 0.25f, 0.75f}));
  EXPECT_FALSE(calls[0].rotated);

  expect_rect(calls[1].uv, {0.3f, 0.2f, -0.2f, 0.2f});
  expect_rect(calls[1].rect, {-10, -5, 20, 10});

  // The flip lands on v, which starts at 0.4 and runs back by 0.2, while u stays unflipped. The
  // 20x10 region is drawn as a 10x20 quad, so the centred rectangle starts at -5, -10.
  expect_rect(calls[2].uv, {0.1f, 0.4f, 0.2f, -0.2f});
  expect_rect(calls[2].rect, {-5, -10, 10, 20});
  EXPECT_TRUE(calls[2].rotated);
}

// Covers three separate reasons to skip a draw: no texture, a texture without a handle, and a
// handle with zero size. The final check looks at the whole call list, so a skipped sprite must
// not leave any other recorded call either.
TEST(Sprite2D, DrawsNothingWithoutAnUploadedTexture) {
  testkit::RecordingRenderer r;
  game::Sprite2D s;
  s.draw_2d(r);
  game::Texture not_uploaded;
  not_uploaded.width = 8;
  not_uploaded.height = 8;
  s.texture = &not_uploaded;
  s.draw_2d(r);
  auto empty = fake_texture(0, 0);  // a zero-size image would divide by zero
  s.texture = empty.get();
  s.draw_2d(r);
  EXPECT_TRUE(r.calls.empty());
}

// Scripts store any number in a sprite's region, pivot, offset and colour;
// a non-finite one never reaches the renderer, and a finite one draws again.
TEST(Sprite2D, NonFiniteValuesSkipTheDraw) {
  auto tex = fake_texture(100, 50);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each entry spoils a single value on a fresh sprite, so a missing check for one field cannot
  // hide behind another field's check. The lambdas capture inf and nan by reference and must run
  // while these locals live.
  const std::function<void(game::Sprite2D&)> writes[] = {
      [&](game::Sprite2D& s) { s.modulate.g = nan; },
      [&](game::Sprite2D& s) { s.modulate.a = inf; },
      [&](game::Sprite2D& s) { s.pivot.x = inf; },
      [&](game::Sprite2D& s) { s.offset.y = -inf; },
      [&](game::Sprite2D& s) { s.set_region({0, 0, inf, 10}); },
      [&](game::Sprite2D& s) { s.set_region({nan, 0, 10, 10}); },
  };
  for (size_t i = 0; i < std::size(writes); ++i) {
    game::Sprite2D s;
    s.texture = tex.get();
    writes[i](s);
    testkit::RecordingRenderer r;
    s.draw_2d(r);
    EXPECT_TRUE(sprites_of(r).empty()) << "write " << i;
  }
  // The control case: the same texture with finite values does draw. Without it the loop above
  // would also pass if the sprite never drew at all.
  game::Sprite2D s;
  s.texture = tex.get();
  s.modulate = {0.5f, 0.5f, 0.5f, 1.0f};
  testkit::RecordingRenderer r;
  s.draw_2d(r);
  EXPECT_EQ(sprites_of(r).size(), 1u);
}

// Trim size, atlas pivot and rotation describe the atlas entry that was set before. Left in place,
// they would size and turn the new region by the old entry's data, so set_region resets them.
TEST(Sprite2D, RegionSetByHandClearsAtlasData) {
  game::Sprite2D s;
  s.trim_offset = {1, 2};
  s.source_size = {3, 4};
  s.has_atlas_pivot = true;
  s.rotated = true;
  s.set_region({1, 2, 3, 4});
  EXPECT_EQ(s.region, (Rect2{1, 2, 3, 4}));
  EXPECT_EQ(s.source_size, (Vec2{0, 0}));
  EXPECT_FALSE(s.has_atlas_pivot);
  EXPECT_FALSE(s.rotated);
  // Turning centring off moves the pivot to the top-left corner, so code that sets its own pivot
  // has to do so after this call.
  s.set_centered(false);
  EXPECT_FALSE(s.centered());
  EXPECT_EQ(s.pivot, (Vec2{0, 0}));
}

// Builds frames as 10x10 regions side by side: frame 2 starts at x = 20. The frames carry no
// texture of their own. With durations left empty the timing comes from fps.
game::SpriteAnimation region_animation(int frames, game::SpriteLoopMode loop, float fps,
                                       std::vector<float> durations = {}) {
  game::SpriteAnimation a;
  a.fps = fps;
  a.loop = loop;
  a.durations = std::move(durations);
  for (int i = 0; i < frames; ++i) {
    game::SpriteFrame f;
    f.region = {static_cast<float>(i * 10), 0, 10, 10};
    a.frames.push_back(f);
  }
  return a;
}

TEST(SpriteFramesPlayer, DurationsAndSpeedScale) {
  game::SpriteFramesPlayer p;
  // The durations win over fps here. At 8 fps a frame would last 0.125 s and the 0.11 s reached by
  // the second step would still show frame 0, but with a duration of 0.1 s it shows frame 1.
  p.animations["walk"] = region_animation(2, game::SpriteLoopMode::Loop, 8, {0.1f, 0.05f});
  ASSERT_TRUE(p.play("walk"));
  EXPECT_FALSE(p.play("walk"));  // a running animation is not restarted
  // The result is true although the frame stays at 0, so it says that the clock ran and not that
  // the picture changed.
  EXPECT_TRUE(p.advance(0.09f));
  EXPECT_EQ(p.frame, 0);
  p.advance(0.02f);
  EXPECT_EQ(p.frame, 1);
  // Time left over carries into the next frame: 0.11 - 0.1 leaves 0.01, and adding 0.05 passes the
  // 0.05 s of frame 1, so the animation wraps to 0 with 0.01 s left.
  p.advance(0.05f);
  EXPECT_EQ(p.frame, 0);
  p.speed_scale = 2.0f;
  p.advance(0.05f);  // 0.1 s of clock
  EXPECT_EQ(p.frame, 1);
}

// Four frames and seven steps take each mode past its end. PingPong turns at frame 3 and at frame
// 0 without showing either twice in a row, Loop jumps from 3 to 0, and None stays on 3 and clears
// playing.
TEST(SpriteFramesPlayer, LoopModes) {
  struct Case {
    game::SpriteLoopMode mode;
    std::vector<int> frames;  // after each 1 s step at 1 fps
  };
  const Case cases[] = {
      {game::SpriteLoopMode::PingPong, {1, 2, 3, 2, 1, 0, 1}},
      {game::SpriteLoopMode::Loop, {1, 2, 3, 0, 1, 2, 3}},
      {game::SpriteLoopMode::None, {1, 2, 3, 3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    game::SpriteFramesPlayer p;
    p.animations["a"] = region_animation(4, c.mode, 1.0f);
    p.play("a");
    std::vector<int> seen;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      p.advance(1.0f);
      seen.push_back(p.frame);
    }
    EXPECT_EQ(seen, c.frames) << static_cast<int>(c.mode);
    if (c.mode == game::SpriteLoopMode::None) {
      EXPECT_FALSE(p.playing);
    }
  }
}

TEST(SpriteFramesPlayer, EdgeCases) {
  game::SpriteFramesPlayer p;
  p.animations["still"] = region_animation(3, game::SpriteLoopMode::Loop, 0.0f);
  p.animations["once"] = region_animation(2, game::SpriteLoopMode::None, 1.0f);
  p.play("still");
  EXPECT_FALSE(p.advance(5.0f));  // fps 0 without durations never moves
  EXPECT_EQ(p.frame, 0);

  p.play("once");
  p.advance(10.0f);  // one big step: the leftover time stays, the frame stops at the end
  EXPECT_EQ(p.frame, 1);
  EXPECT_FALSE(p.playing);
  EXPECT_GT(p.time, 0.0f);
  EXPECT_TRUE(p.play("once"));  // a finished animation restarts
  EXPECT_EQ(p.frame, 0);

  // An unknown name does not leave the old animation running: the current name is cleared, and
  // advance then has nothing to play and returns false.
  EXPECT_FALSE(p.play("missing"));
  EXPECT_TRUE(p.animation.empty());
  EXPECT_FALSE(p.advance(1.0f));

  // A huge clock step ends (the loop keeps only its phase).
  p.animations["fast"] = region_animation(4, game::SpriteLoopMode::Loop, 8.0f);
  p.play("fast");
  // The clock step is 1e30 s. Subtracting a 0.125 s frame from a float that large changes nothing,
  // so walking frame by frame would never finish. Reducing the time by the 0.5 s loop length first
  // keeps the work bounded.
  p.speed_scale = 1e30f;
  EXPECT_TRUE(p.advance(1.0f));
  EXPECT_LT(p.time, 1.0f);

  // A non-finite speed holds the frame and keeps the clock a number, so a
  // finite speed afterwards plays on from there.
  const int32_t held = p.frame;
  for (const float speed : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    p.speed_scale = speed;
    p.advance(1.0f);
    EXPECT_EQ(p.frame, held);
    EXPECT_TRUE(std::isfinite(p.time));
  }
  p.speed_scale = 1.0f;
  // At 8 fps this is one frame's length, so it moves on by one frame from whatever phase was kept.
  // The modulo covers a held frame 3, which wraps to 0.
  p.advance(0.125f);
  EXPECT_EQ(p.frame, (held + 1) % 4);
}

TEST(AnimatedSprite2D, ShowsFramesWithTheDefaultTexture) {
  auto sheet = fake_texture(40, 10);
  auto own = fake_texture(8, 8);
  game::AnimatedSprite2D s("hero");
  s.default_texture = sheet.get();
  game::SpriteAnimation a = region_animation(2, game::SpriteLoopMode::Loop, 1.0f);
  // Only frame 1 gets its own texture. Frame 0 has none and falls back to default_texture, so both
  // sources are seen in one animation.
  a.frames[1].texture = own.get();
  s.animations["walk"] = a;
  s.animation = "walk";
  s.playing = true;
  // ready puts the current frame's texture and region on the sprite before any time passes.
  // Without that, the first draw would not show the animation.
  s.ready();
  EXPECT_EQ(s.texture, sheet.get());
  EXPECT_EQ(s.region, (Rect2{0, 0, 10, 10}));
  s.process(1.0f);
  EXPECT_EQ(s.texture, own.get());
  EXPECT_EQ(s.region, (Rect2{10, 0, 10, 10}));
  testkit::RecordingRenderer r;
  s.draw_2d(r);
  ASSERT_EQ(sprites_of(r).size(), 1u);
  // UVs are divided by the size of the texture in use, here 8x8 and not the 40x10 sheet: 10 / 8 =
  // 1.25. They are not clamped to 1.
  expect_rect(sprites_of(r)[0].uv, {1.25f, 0.0f, 1.25f, 1.25f});
}

TEST(ParallaxLayer, TileRangeAndFraction) {
  int64_t first = 0, last = 0;
  // Both ends are inclusive. A length of 250 over 100 wide tiles needs tiles 0 to 2, and the last
  // has only 250 - 200 = 50 left, a fraction of 0.5.
  game::parallax_tile_range(100, 250, 0, 0, 0, false, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
  EXPECT_FLOAT_EQ(game::parallax_tile_fraction(100, 250, 2), 0.5f);
  EXPECT_FLOAT_EQ(game::parallax_tile_fraction(100, 250, 0), 1.0f);
  game::parallax_tile_range(100, -1, 0, 0, 0, false, first, last);  // endless, no view: tile 0 only
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  // The view runs from -150 to 250, so the range is floor(-1.5) = -2 to ceil(2.5) = 3. Taking the
  // ceiling as an inclusive end adds a tile past the right edge.
  game::parallax_tile_range(100, -1, -150, 400, 0, true, first, last);
  EXPECT_EQ(first, -2);
  EXPECT_EQ(last, 3);
  // Uncapped, this view would ask for about 2e12 tiles.
  game::parallax_tile_range(1e-3f, -1, -1e9f, 2e9f, 0, true, first, last);
  EXPECT_EQ(last - first, 512);  // at most 513 tiles per axis
}

// A non-finite parallax vector (scripts store them as written) draws no
// tile and loses no scroll: once finite again the layer draws and scrolls.
TEST(ParallaxLayer, NonFiniteVectorsDrawNothingAndKeepTheScroll) {
  auto tex = fake_texture(100, 50);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::function<void(game::ParallaxLayer&)> writes[] = {
      [&](game::ParallaxLayer& l) { l.motion_scale.x = nan; },
      [&](game::ParallaxLayer& l) { l.scroll_offset.y = inf; },
      [&](game::ParallaxLayer& l) { l.repeat_size.x = inf; },
      [&](game::ParallaxLayer& l) { l.offset.x = -inf; },
      [&](game::ParallaxLayer& l) { l.modulate.r = nan; },
  };
  for (size_t i = 0; i < std::size(writes); ++i) {
    game::ParallaxLayer layer("bg");
    layer.texture = tex.get();
    // Endless along x, so the draw depends on the view set below. Each write then breaks one value
    // of a layer that is otherwise ready to draw.
    layer.repeat_size = {-1, 0};
    writes[i](layer);
    testkit::RecordingRenderer r;
    r.view_known = true;
    r.view = {-50, 0, 200, 50};
    layer.draw_2d(r);
    EXPECT_TRUE(sprites_of(r).empty()) << "write " << i;
  }
  game::ParallaxLayer layer("bg");
  layer.texture = tex.get();
  layer.autoscroll = {10, 0};
  layer.process(0.5f);
  layer.autoscroll = {inf, 0};
  layer.process(0.5f);
  // The infinite step is skipped, not added: 10 * 0.5 = 5 stays. Once the offset itself became
  // infinite, no later finite step could bring it back.
  EXPECT_FLOAT_EQ(layer.autoscroll_offset.x, 5.0f);
  layer.autoscroll = {10, 0};
  layer.process(0.5f);
  EXPECT_FLOAT_EQ(layer.autoscroll_offset.x, 10.0f);
}

TEST(ParallaxLayer, DrawsTheTilesOfARepeatLength) {
  auto tex = fake_texture(100, 50);
  game::ParallaxLayer layer("bg");
  layer.texture = tex.get();
  layer.set_centered(false);
  layer.repeat_size = {250, 0};
  testkit::RecordingRenderer r;
  layer.draw_2d(r);
  const auto calls = sprites_of(r);
  ASSERT_EQ(calls.size(), 3u);
  expect_rect(calls[0].rect, {0, 0, 100, 50});
  // The last tile is cut, not squeezed: its width and its u range are both halved, so the texture
  // keeps its scale.
  expect_rect(calls[2].rect, {200, 0, 50, 50});
  expect_rect(calls[2].uv, {0, 0, 0.5f, 1});
}

TEST(ParallaxLayer, EndlessMirroredTilesCoverTheView) {
  auto tex = fake_texture(100, 50);
  game::ParallaxLayer layer("bg");
  layer.texture = tex.get();
  layer.set_centered(false);
  // The setter turns any negative length given here into the endless marker -1; the -5 is not kept
  // as a size.
  layer.set_repeat_size({-5, 0});
  layer.repeat_mirror_x = true;
  EXPECT_EQ(layer.repeat_size.x, -1.0f);
  testkit::RecordingRenderer r;
  r.view_known = true;
  r.view = {-50, 0, 200, 50};
  layer.motion_scale = {1, 1};
  layer.draw_2d(r);
  const auto calls = sprites_of(r);
  // Tiles -1, 0, 1, 2 (ceil of the right edge); odd tiles are mirrored.
  ASSERT_EQ(calls.size(), 4u);
  expect_rect(calls[0].rect, {-100, 0, 100, 50});
  expect_rect(calls[0].uv, {1, 0, -1, 1});
  expect_rect(calls[1].uv, {0, 0, 1, 1});
  expect_rect(calls[2].uv, {1, 0, -1, 1});

  // The autoscroll wraps every two tiles when mirroring.
  layer.autoscroll = {30, 0};
  for (int i = 0; i < 10; ++i) layer.process(1.0f);
  // Ten steps of 30 give 300, and 300 modulo 200 is 100. Wrapping at one tile would give 0 and
  // swap mirrored with plain tiles, which would show as a jump.
  EXPECT_NEAR(layer.autoscroll_offset.x, 100.0f, 1e-3f);
}

// At most 4096 tiles a draw: rows are dropped from the bottom until the rest
// fits, whole rows at a time.
TEST(ParallaxLayer, ATileGridOverTheBudgetKeepsItsFirstRows) {
  auto tex = fake_texture(10, 10);
  struct Case {
    Vec2 repeat;
    size_t tiles;
    float last_row_y;
  };
  // The row count is 4096 divided by the tiles in a row, rounded down: 4096 / 65 gives 63 rows, or
  // 4095 tiles, and the last row starts at 62 * 10 = 620.
  const Case cases[] = {
      {{640, 640}, 4096, 630},    // 64 x 64: exactly the budget
      {{650, 640}, 4095, 620},    // 65 x 64: 63 rows of 65
      {{1010, 1010}, 4040, 390},  // 101 x 101: 40 rows of 101
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeat.x);
    game::ParallaxLayer layer("bg");
    layer.texture = tex.get();
    layer.set_centered(false);
    layer.repeat_size = c.repeat;
    testkit::RecordingRenderer r;
    layer.draw_2d(r);
    const auto calls = sprites_of(r);
    ASSERT_EQ(calls.size(), c.tiles);
    expect_rect(calls.front().rect, {0, 0, 10, 10});
    EXPECT_FLOAT_EQ(calls.back().rect.y, c.last_row_y);
    EXPECT_FLOAT_EQ(calls.back().rect.x, c.repeat.x - 10);  // every kept row is whole
  }
}

TEST(ParallaxLayer, MotionScaleZeroPinsToTheScreenAndZeroScaleDrawsNothing) {
  auto tex = fake_texture(100, 50);
  game::ParallaxLayer layer("bg");
  layer.texture = tex.get();
  layer.motion_scale = {0, 0};
  testkit::RecordingRenderer r;
  r.view_known = true;
  r.view = {1000, 500, 200, 100};
  layer.draw_2d(r);
  ASSERT_EQ(sprites_of(r).size(), 1u);
  // With no motion scale the layer follows the view, and its origin lands on the view's centre:
  // 1000 + 200 / 2 = 1100 and 500 + 100 / 2 = 550.
  EXPECT_EQ(sprites_of(r)[0].transform.origin, (Vec2{1100, 550}));

  r.calls.clear();
  // One zero axis is enough to skip the draw, even though y keeps its scale. The call list was
  // cleared first, so the sprite of the earlier draw cannot be counted here.
  layer.set_scale({0, 1});
  layer.draw_2d(r);
  EXPECT_TRUE(sprites_of(r).empty());
}

}  // namespace
