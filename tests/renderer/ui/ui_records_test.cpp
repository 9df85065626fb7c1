// The UI drawing that needs no GPU: corner radii, the clip and colour-filter
// stacks, the group blur plan, drop-shadow geometry and the uniform blocks
// against the compiled UI shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "renderer/ui/ui_blocks.h"
#include "renderer/ui/ui_blur_plan.h"
#include "renderer/ui/ui_corner_radii.h"
#include "renderer/ui/ui_state_stacks.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Fed to the sanitise, fit and blur-plan cases, where a NaN input must come out as zeros and not
// spread into the results.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The eight radii are four horizontal ones and then four vertical ones, both in the order top
// left, top right, bottom right, bottom left, so corner i is the pair (i, i + 4). The tolerance of
// 1e-4 absorbs the rounding of the scale factors.
void expect_radii(const CornerRadii& got, const CornerRadii& want, const char* what) {
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " radius " << i;
}

TEST(UICornerRadii, ResolveSanitizeFitAndInset) {
  // Circular corners from negative vertical radii.
  expect_radii(resolve_corner_radii({10, 10, 10, 10, -1, -1, -1, -1}, 100, 100), {10, 10, 10, 10, 10, 10, 10, 10},
               "circular");
  // 60 + 60 on a 100 px top side: every radius scaled by 100 / 120.
  const float f = 100.0f / 120.0f;
  // The factor also applies to the sides that fit: the vertical 30s use 60 of 400 px and still
  // become 25. A single factor for the whole rectangle keeps the proportions of the corners.
  expect_radii(resolve_corner_radii({60, 60, 20, 20, 30, 30, 30, 30}, 100, 400),
               {60 * f, 60 * f, 20 * f, 20 * f, 30 * f, 30 * f, 30 * f, 30 * f}, "fitted");
  // A corner rounded in one direction only is square; NaN and negatives are 0.
  expect_radii(sanitize_corner_radii({8, kNaN, -3, 5, 0, 4, 4, 5}), {0, 0, 0, 5, 0, 0, 0, 5}, "sanitised");
  // Each side is checked with its own pair: here only the right side (30 +
  // 30 on 40 px) is too short, and the bottom (20 + 60 on 100 px) fits.
  const float g = 40.0f / 60.0f;
  // The right side adds the vertical radii at indices 5 and 6. The factor 40 / 60 takes the
  // bottom-left 60 down to 40 although its own side had room.
  expect_radii(fit_corner_radii({0, 10, 20, 60, 0, 30, 30, 5}, 100, 40),
               {0, 10 * g, 20 * g, 60 * g, 0, 30 * g, 30 * g, 5 * g}, "right side");
  // Radii only shrink.
  expect_radii(fit_corner_radii({5, 5, 5, 5, 5, 5, 5, 5}, 1000, 1000), {5, 5, 5, 5, 5, 5, 5, 5}, "small");
  // An unusable size gives square corners, even though the height of 10 is valid.
  expect_radii(fit_corner_radii({5, 5, 5, 5, 5, 5, 5, 5}, kNaN, 10), {0, 0, 0, 0, 0, 0, 0, 0}, "NaN width");
  // Borders left 2, top 3, right 4, bottom 5.
  expect_radii(inset_rounded_rect({10, 10, 10, 10, 10, 10, 10, 10}, 2, 3, 4, 5), {8, 6, 6, 8, 7, 7, 5, 5}, "inset");
  // The left border of 12 is wider than the radius of 10, so both left corners become fully
  // square: their vertical radii drop to 0 instead of staying at 10 - 1 = 9. The right corners
  // shrink to 9 as usual.
  expect_radii(inset_rounded_rect({10, 10, 10, 10, 10, 10, 10, 10}, 12, 1, 1, 1), {0, 9, 9, 0, 0, 9, 9, 0},
               "inset past a radius");
}

// ---- clip stack ---------------------------------------------------------------------

Transform2D rotation(float degrees, Vec2 origin) {
  const float a = degrees * 3.14159265f / 180.0f;
  // The two axis vectors come first and the origin last: local (50, 0) turned by 45 degrees lands
  // about 35.36 right of the origin and 35.36 below it.
  return Transform2D{{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}, origin};
}

TEST(UIClipStack, ScissorsIntersectAndShapesAreAddedOnlyWhenNeeded) {
  UIClipStack s;
  s.push_scissor({10, 10, 100, 50});
  EXPECT_EQ(s.top().rect, (Rect2{10, 10, 100, 50}));
  // The second scissor covers x 50..150 and y 0..30. Cut by the first one (x 10..110, y 10..60),
  // that leaves x 50..110 and y 10..30.
  s.push_scissor({50, 0, 100, 30});
  EXPECT_EQ(s.top().rect, (Rect2{50, 10, 60, 20}));
  // Scissors that don't overlap must give a size of exactly zero, not a negative one.
  s.push_scissor({200, 200, 5, 5});
  EXPECT_EQ(s.top().rect.w, 0.0f);
  EXPECT_EQ(s.top().rect.h, 0.0f);
  s.clear();

  // The shape flag tells whether the entry has to carry a shape list. When it is false the rect
  // alone describes the clip. The expected rect is the transformed rectangle's bounds in the
  // parent's space.
  struct Case {
    const char* what;
    Transform2D t;
    float w, h;
    std::array<float, 8> radii;
    bool shape;
    Rect2 rect;
  };
  // The diagonal of the 50 x 50 square, which is the width and height of its bounds after a 45
  // degree turn.
  const float d = 50.0f * std::sqrt(2.0f);
  // Scaling and mirroring keep the edges on the axes, so a rect is enough: x runs from 100 - 2 *
  // 40 = 20 to 100. A skew needs a shape, and its bounds grow: 40 + 0.5 * 20 = 50 wide. A corner
  // counts as rounded when both of its radii are positive. Zero width or parallel axes leave
  // nothing to draw, so the rect is empty and no shape is stored, whatever the radii.
  const Case cases[] = {
      {"identity", Transform2D{}, 40, 20, {}, false, {0, 0, 40, 20}},
      {"scaled and mirrored", Transform2D{{-2, 0}, {0, 3}, {100, 0}}, 40, 20, {}, false, {20, 0, 80, 60}},
      {"rotated 45", rotation(45, {100, 0}), 50, 50, {}, true, {100 - d / 2, 0, d, d}},
      {"skewed along x", Transform2D{{1, 0}, {0.5f, 1}, {0, 0}}, 40, 20, {}, true, {0, 0, 50, 20}},
      {"skewed along y", Transform2D{{1, 0.5f}, {0, 1}, {0, 0}}, 40, 20, {}, true, {0, 0, 40, 40}},
      {"radius pair (8, 0)", Transform2D{}, 40, 20, {8, 0, 0, 0, 0, 0, 0, 0}, false, {0, 0, 40, 20}},
      {"radius pair (8, 8)", Transform2D{}, 40, 20, {8, 0, 0, 0, 8, 0, 0, 0}, true, {0, 0, 40, 20}},
      {"zero width", Transform2D{}, 0, 20, {8, 8, 8, 8, 8, 8, 8, 8}, false, {0, 0, 0, 0}},
      {"singular", Transform2D{{1, 1}, {2, 2}, {0, 0}}, 10, 10, {}, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    UIClipStack st;
    // Large enough to contain the bounds of each case, so the rect checked below is that of the
    // shape itself.
    st.push_scissor({0, 0, 1000, 1000});
    st.push_clip_shape(c.t, c.w, c.h, c.radii);
    const UIClipEntry& e = st.top();
    EXPECT_EQ(static_cast<bool>(e.shapes), c.shape) << c.what;
    EXPECT_NEAR(e.rect.x, c.rect.x, 1e-3) << c.what;
    EXPECT_NEAR(e.rect.y, c.rect.y, 1e-3) << c.what;
    EXPECT_NEAR(e.rect.w, c.rect.w, 1e-3) << c.what;
    EXPECT_NEAR(e.rect.h, c.rect.h, 1e-3) << c.what;
  }
  // The rotated rectangle's bounds are cut by the parent.
  UIClipStack st;
  // The turned square spans x 64.64..135.36 and y 0..70.71. The parent ends at 110 and 30, which
  // leaves a rect 45.36 wide and 30 high. The shape stays in the list, because the rect can't
  // express the slanted edges.
  st.push_scissor({0, 0, 110, 30});
  st.push_clip_shape(rotation(45, {100, 0}), 50, 50, {});
  EXPECT_NEAR(st.top().rect.x, 100 - d / 2, 1e-3);
  EXPECT_NEAR(st.top().rect.w, 110 - (100 - d / 2), 1e-3);
  EXPECT_NEAR(st.top().rect.h, 30, 1e-3);
  ASSERT_EQ(st.top().shapes->size(), 1u);
  st.pop();
  st.pop();
  st.pop();  // an empty stack pops nothing
  EXPECT_TRUE(st.empty());
}

TEST(UIClipStack, TheSeventeenthShapeHidesItsSubtreeAndWarnsOnce) {
  testkit::LogCapture log;
  UIClipStack s;
  const std::array<float, 8> round{4, 4, 4, 4, 4, 4, 4, 4};
  // Identical shapes are not merged: each push takes one of the 16 places.
  for (int i = 0; i < 16; ++i) s.push_clip_shape(Transform2D{}, 100, 100, round);
  EXPECT_EQ(s.top().shapes->size(), 16u);
  EXPECT_GT(s.top().rect.w, 0.0f);
  // The overflowing push empties the rect and leaves the list at 16, but it still adds an entry,
  // so the caller's matching pop removes the right one.
  s.push_clip_shape(Transform2D{}, 100, 100, round);
  EXPECT_EQ(s.top().rect.w, 0.0f);
  EXPECT_EQ(s.top().shapes->size(), 16u);
  s.pop();
  // Goes over the limit a second time. The count of 1 below shows that the warning is not repeated
  // for the same stack.
  s.push_clip_shape(Transform2D{}, 100, 100, round);
  EXPECT_EQ(log.count("UI clip nesting exceeds 16 rounded/transformed shapes; subtree hidden"), 1);
  // Other messages may be in the capture, so they are skipped before the category and priority are
  // checked.
  for (const auto& r : log.records()) {
    if (r.message.find("UI clip nesting exceeds") == std::string::npos) continue;
    EXPECT_EQ(r.category, game::platform::LogCategory::Render);
    EXPECT_EQ(r.priority, game::platform::LogPriority::Error);
  }
  EXPECT_EQ(s.size(), 17u);  // still balanced

  // Inside a filter group: not cut by the rect outside, but the shapes outside still count.
  UIClipStack g;
  g.push_scissor({0, 0, 10, 10});
  for (int i = 0; i < 15; ++i) g.push_clip_shape(Transform2D{}, 10, 10, round);
  // The group entry starts a new shape list but remembers the 15 shapes around it, so that shapes
  // inside the group are counted on top of them.
  g.push_unbounded();
  EXPECT_EQ(g.top().outer_shape_count, 15u);
  // A shape right under the group's entry is not cut by that entry's empty rect.
  g.push_clip_shape(Transform2D{{1, 0}, {0, 1}, {50, 50}}, 10, 10, round);
  EXPECT_EQ(g.top().rect, (Rect2{50, 50, 10, 10}));
  EXPECT_EQ(g.top().shapes->size(), 1u);
  g.pop();
  // A scissor directly under the group entry is taken whole in the same way, not intersected with
  // the outer scissor.
  g.push_scissor({50, 50, 20, 20});
  EXPECT_EQ(g.top().rect, (Rect2{50, 50, 20, 20}));
  g.push_clip_shape(Transform2D{}, 10, 10, round);
  EXPECT_EQ(g.top().shapes->size(), 1u);
  g.push_clip_shape(Transform2D{}, 10, 10, round);
  EXPECT_EQ(g.top().rect.w, 0.0f) << "15 outside + 1 inside leave no room";
}

// ---- colour filters ---------------------------------------------------------------

std::vector<ColorMatrix> functions(int n, float tag) {
  std::vector<ColorMatrix> out(static_cast<size_t>(n));
  // The tag marks which push a function came from, so the order inside a joined chain can be
  // checked.
  for (ColorMatrix& m : out) m.m[16] = tag;
  return out;
}

TEST(UIColorFilterStack, ChainsCountAcrossNestingAndGroups) {
  testkit::LogCapture log;
  UIColorFilterStack s;
  s.push(functions(10, 1));
  // The new functions go in front of the enclosing ones: indices 0 to 5 carry tag 2 and indices 6
  // to 15 carry tag 1.
  s.push(functions(6, 2));
  ASSERT_EQ(s.top().chain->size(), 16u);
  EXPECT_EQ((*s.top().chain)[0].m[16], 2.0f) << "the inner functions come first";
  EXPECT_EQ((*s.top().chain)[15].m[16], 1.0f);
  // An overlong chain is neither cut nor dropped. Its length of 17 is what tells later code that
  // the limit was passed.
  s.push(functions(1, 3));
  EXPECT_EQ(s.top().total, 17u);
  EXPECT_EQ(s.top().chain->size(), 17u);
  s.pop();
  // Back at 16 after the pop, two more functions make 18. This second overflow must not log again.
  s.push(functions(2, 3));
  EXPECT_EQ(log.count("UI color filter chain exceeds 16 functions; affected draws are hidden"), 1);
  for (const auto& r : log.records()) {
    if (r.message.find("UI color filter chain exceeds") == std::string::npos) continue;
    EXPECT_EQ(r.category, game::platform::LogCategory::Render);
    EXPECT_EQ(r.priority, game::platform::LogPriority::Error);
  }
  s.clear();

  // A group of 4 inside 12: its content carries no chain but has no budget left.
  s.push(functions(12, 1));
  // A budget entry adds to the total (12 + 4 = 16) without giving a chain, so functions nested in
  // the group count against the same limit of 16.
  s.push_budget(4);
  EXPECT_FALSE(s.top().chain);
  EXPECT_EQ(s.top().total, 16u);
  // One function is pushed, but the total becomes 17 and the chain is reported with 17 entries.
  // Code that looks at the chain length alone, as the colour section does, thus sees the overflow.
  s.push(functions(1, 5));
  EXPECT_EQ(s.top().chain->size(), 17u) << "over the limit: hidden";
  s.pop();
  s.pop();
  // An empty list keeps the enclosing chain and total.
  s.push({});
  EXPECT_EQ(s.top().chain->size(), 12u);
  EXPECT_EQ(s.top().total, 12u);
  s.clear();
  // Popping an empty stack must do nothing.
  s.pop();
  EXPECT_TRUE(s.empty());
}

TEST(UIBlocks, ColorAndClipSectionsAreLaidOutForTheShaders) {
  UIClipFilterPart part;
  ColorMatrix m;
  // Twenty different values, so that a swapped row or column shows up as a wrong number.
  for (size_t i = 0; i < 20; ++i) m.m[i] = static_cast<float>(i + 1);
  const UIColorChain chain{m};
  fill_color_section(part, &chain);
  EXPECT_EQ(part.filter_count, 1.0f);
  // Column vectors: the weights of input red for R, G, B, A, then green's ...
  const float want[20] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16, 17, 18, 19, 20};
  // The first sixteen values are transposed: position 1 holds m[4] = 5, not m[1] = 2. The last
  // four, 17 to 20, keep their order.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(part.filters[static_cast<size_t>(i)], want[i]) << i;
  // A function takes 20 floats, so index 20 starts the second matrix and index 25 is the next
  // element on its diagonal.
  EXPECT_EQ(part.filters[20], 1.0f);  // the identity after the chain
  EXPECT_EQ(part.filters[25], 1.0f);
  EXPECT_EQ(part.filters[21], 0.0f);
  // The count has three meanings: a positive number is the chain length, -1 marks a chain over 16
  // functions, and 0 means no filter.
  const UIColorChain over(17);
  fill_color_section(part, &over);
  EXPECT_EQ(part.filter_count, -1.0f);
  fill_color_section(part, nullptr);
  EXPECT_EQ(part.filter_count, 0.0f);

  // A shape at (10, 20) under a layer mapping of scale 2: target pixel
  // (30, 50) is local (5, 5).
  UIClipShape shape;
  shape.transform = Transform2D{{1, 0}, {0, 1}, {10, 20}};
  shape.width = 8;
  shape.height = 6;
  shape.radius_x = {1, 2, 3, 4};
  const UIClipShapeList shapes{shape};
  UILayerMapping mapping;
  mapping.scale_x = mapping.scale_y = 2;
  fill_clip_section(part, &shapes, mapping);
  EXPECT_EQ(part.clip_count, 1.0f);
  const float* s = part.clip_shapes.data();
  // The first three floats of each row turn a target pixel into a local coordinate: 30 / 2 - 10 =
  // 5 for x and 50 / 2 - 20 = 5 for y. The fourth float of each row carries the width or the
  // height.
  EXPECT_NEAR(s[0] * 30 + s[1] * 50 + s[2], 5, 1e-4);
  EXPECT_NEAR(s[4] * 30 + s[5] * 50 + s[6], 5, 1e-4);
  EXPECT_EQ(s[3], 8.0f);
  EXPECT_EQ(s[7], 6.0f);
  // The horizontal radii start at index 8, so index 10 is the third one.
  EXPECT_EQ(s[10], 3.0f);
  // A shape takes 16 floats. The slot after the last shape stays zero.
  EXPECT_EQ(part.clip_shapes[16], 0.0f);
}

// ---- blur plan, effect geometry ------------------------------------------------------------

TEST(UIBlurPlan, LevelsPassesAndMarginsFollowSigma) {
  // Here s is the expected sigma of a single pass. For a clamped row the pairs, s and margin
  // columns are not read.
  struct Case {
    float sigma;
    int levels, pairs;
    float s, margin;
    bool clamped;
  };
  // A sigma of 0.05 or NaN plans no passes and no margin, and neither counts as clamped. 200 is
  // above the largest sigma and is held to 150.
  const Case cases[] = {
      {1.0f, 0, 1, std::sqrt(0.5f), 4 * std::sqrt(0.5f) + 2, false},
      {10.0f, 3, 1, 0.8109f, 41.95f, false},
      // The largest sigma: three pass pairs, and no more, with s still above 1.5.
      {150.0f, 5, 3, 1.9027f, 794.66f, false},
      {0.05f, 0, 0, 0, 0, false},
      {kNaN, 0, 0, 0, 0, false},
      {200.0f, 5, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    const UIBlurPlan p = plan_ui_blur(c.sigma);
    EXPECT_EQ(p.levels, c.levels) << c.sigma;
    EXPECT_EQ(p.clamped, c.clamped) << c.sigma;
    // A clamped plan must equal the plan for 150, so it is compared with that one and skips the
    // table's zeros.
    if (c.clamped) {
      const UIBlurPlan cap = plan_ui_blur(150.0f);
      EXPECT_EQ(p.sigma, 150.0f);
      EXPECT_EQ(p.pass_pairs, cap.pass_pairs);
      EXPECT_EQ(p.margin, cap.margin);
      continue;
    }
    EXPECT_EQ(p.pass_pairs, c.pairs) << c.sigma;
    EXPECT_NEAR(p.pass_sigma, c.s, 1e-3) << c.sigma;
    EXPECT_NEAR(p.margin, c.margin, 0.05) << c.sigma;
  }
  // Large sigmas use more pass pairs, never more than 3.
  for (float sigma : {3.0f, 40.0f, 150.0f}) EXPECT_LE(plan_ui_blur(sigma).pass_pairs, 3);

  // Regions snap to the step and stay in the target; outside gives nothing.
  const UIBlurPlan p10 = plan_ui_blur(10.0f);
  // Rects are left, top, right, bottom. The left edge 100 - 42 = 58 snaps down to 56 and the right
  // edge 120 + 42 = 162 snaps up to 168, so the region covers at least the margin.
  const PixelRect r = ui_blur_region(p10, 100, 50, 20, 20, 256, 256);
  EXPECT_EQ(r, (PixelRect{56, 8, 168, 112}));  // margin ceil(41.95) = 42, step 8
  EXPECT_TRUE(ui_blur_region(p10, 400, 400, 20, 20, 256, 256).empty());
  // The edges at -72 are held to 0, and -10 + 42 = 32 already lies on the step.
  EXPECT_EQ(ui_blur_region(p10, -30, -30, 20, 20, 256, 256), (PixelRect{0, 0, 32, 32}));
}

TEST(UIEffects, DropShadowMovesByTheFlooredOffsetAndGrowsOnePixel) {
  const PixelRect viewport{0, 0, 200, 200};
  // Flooring turns 10.6 into 10 and -3.2 into -4, not -3. The extra pixel goes to the right and
  // bottom edges: 80 + 10 + 1 = 91 and 70 - 4 + 1 = 67.
  EXPECT_EQ(drop_shadow_destination({50, 50, 80, 70}, 10.6f, -3.2f, viewport), (PixelRect{60, 46, 91, 67}));
  // Moved to x 210, past the viewport's edge at 200, the shadow gives the default empty rect.
  EXPECT_EQ(drop_shadow_destination({190, 50, 200, 70}, 20, 0, viewport), (PixelRect{}));
  // The three results fit 3 * sigma + 1 with sigma held between 0 and 150: 451, 7 and 1.
  EXPECT_EQ(ui_effect_margin(400.0f), 451);
  EXPECT_EQ(ui_effect_margin(2.0f), 7);
  EXPECT_EQ(ui_effect_margin(-1.0f), 1);
}

// ---- the blocks against the compiled shaders --------------------------------------------------

std::vector<uint8_t> read_bytes(const std::string& path) {
  // Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty vector,
  // which later shows up as no block found.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Member offsets of the one uniform block of a SPIR-V module, and the
// array strides of its members (the block is found by its Block decoration).
struct BlockLayout {
  // In member order, one offset for each member.
  std::vector<uint32_t> offsets;
  bool found = false;
};
// Collects the decorations of all structs in one pass and picks the block afterwards, so the order
// of the decorations in the module doesn't matter.
BlockLayout uniform_block(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets;
  std::vector<uint32_t> blocks;
  // The SPIR-V header is five words long. After it, the first word of each instruction has the
  // word count in its high half and the opcode in its low half.
  for (size_t i = 5; i < words.size();) {
    const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    // A count of zero would keep the loop on the same word for ever.
    if (count == 0) break;
    // Opcode 71 is OpDecorate with decoration 2, Block. Opcode 72 is OpMemberDecorate with
    // decoration 35, Offset, whose value is the fifth word.
    if (op == 71 && words[i + 2] == 2) blocks.push_back(words[i + 1]);
    if (op == 72 && words[i + 3] == 35) offsets[words[i + 1]][words[i + 2]] = words[i + 4];
    i += count;
  }
  BlockLayout out;
  // With no block, or with several, it would be unclear whose offsets to compare, so found stays
  // false.
  if (blocks.size() != 1) return out;
  out.found = true;
  for (const auto& [member, offset] : offsets[blocks[0]]) out.offsets.push_back(offset);
  return out;
}

TEST(UIBlocks, SizesAndSectionsMatchTheCompiledShaders) {
  const uint32_t clip = static_cast<uint32_t>(offsetof(UIClipFilterPart, clip_shapes));
  const uint32_t color = static_cast<uint32_t>(offsetof(UIClipFilterPart, filter_count));
  // 1040 is a 16-byte count plus 16 shapes of 64 bytes. 1296 is a 16-byte count plus 16 functions
  // of 80 bytes.
  EXPECT_EQ(color - offsetof(UIClipFilterPart, clip_count), 1040u);
  EXPECT_EQ(sizeof(UIClipFilterPart) - color, 1296u);
  struct Case {
    const char* stem;
    std::vector<uint32_t> offsets;
  };
  // Offsets of the four shared members when the section starts at the given byte. For 16 they are
  // 16, 32, 1056 and 1072.
  auto section = [&](uint32_t at) {
    return std::vector<uint32_t>{at, at + clip, at + color, at + color + 16};
  };
  auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The section is 1040 + 1296 = 2336 bytes long, so the members after it start at 96 + 2336 =
  // 2432 here and at 64 + 2336 = 2400 for the backdrop. A change to the section's size moves them
  // all.
  const std::vector<uint32_t> box = join(join({0, 16, 32, 48, 64, 80}, section(96)), {2432, 2480, 2496, 2688});
  const std::vector<uint32_t> plain = join({0}, section(16));
  const std::vector<uint32_t> backdrop = join(join({0, 16, 32, 48}, section(64)), {2400, 2416, 2432});
  const std::vector<uint32_t> group = join({0, 16, 32}, section(48));
  // The srgb_encoded variants are held to the same layout as their plain counterparts.
  const Case cases[] = {
      {"ui_rect.frag", box},         {"ui_rect.srgb_encoded.frag", box},
      {"ui_plain.frag", plain},      {"ui_plain.srgb_encoded.frag", plain},
      {"ui_backdrop.frag", backdrop}, {"ui_backdrop.srgb_encoded.frag", backdrop},
      {"ui_group.frag", group},      {"ui_mask.frag", {0, 16, 32, 48, 64, 80}},
      {"ui_blur_down.frag", {0, 16}},
  };
  for (const Case& c : cases) {
    const BlockLayout b = uniform_block(read_bytes(std::string(TAVRIC_BINARY_DIR "/shaders/") + c.stem + ".spv"));
    ASSERT_TRUE(b.found) << c.stem;
    EXPECT_EQ(b.offsets, c.offsets) << c.stem;
  }
  // The offsets above are read from the shaders. These sizes pin the C++ structs: the plain block,
  // for example, is 16 + 2336 = 2352 bytes.
  EXPECT_EQ(sizeof(UIBoxBlock), 2768u);
  EXPECT_EQ(sizeof(UIPlainBlock), 2352u);
  EXPECT_EQ(sizeof(UIBackdropBlock), 2448u);
  EXPECT_EQ(sizeof(UIMaterialBlock), 2400u);
  EXPECT_EQ(sizeof(UIGroupBlock), 2384u);
  EXPECT_EQ(sizeof(UIMaskBlock), 272u);
}

}  // namespace
}  // namespace game
