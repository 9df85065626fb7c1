// The renderer's text: the fixed answers without fonts, world text recorded
// layer by layer, UI glyph commands and the outline budget, the page
// callbacks, the text block against the compiled shader, and text read back
// from headless frames on DejaVu Sans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "renderer/sdl_gpu_renderer.h"
#include "renderer/canvas/text_block.h"
#include "text/font_library.h"
#include "testkit/headless_renderer.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
std::vector<uint8_t> dejavu(const char* name) {
  return read_file(std::string("/usr/share/fonts/truetype/dejavu/") + name);
}

// ---- without fonts ------------------------------------------------------------

TEST(TextWithoutFonts, MeasuringUsesTheFixedEstimates) {
  SDLGpuRenderer r;
  struct Case {
    const char* text;
    float size;
    float want;
  };
  const Case cases[] = {
      {"Ab c", 20, 13 + 11 + 7 + 11},
      {"\xE6\xBC\xA2", 20, 20},         // a Han character: a full size
      {"\x80", 20, 20},                 // a stray continuation byte: a full size
      {"\xE6\xBC" "a", 10, 10 + 5.5f},  // a cut sequence, then its next code point
      {"\xE2\xBA\x80", 20, 20},         // U+2E80, the first code point counted as a full size
      {"\xE2\xB9\xBF", 20, 11},         // U+2E7F, the last one below it
      {"@Z[", 10, 5.5f + 6.5f + 5.5f},     // the capitals end at Z: '@' and '[' are other code points
      {"", 20, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(r.measure_text(c.text, c.size, 0, 3.0f), c.want, 1e-4) << c.text;  // spacing ignored
  }
  EXPECT_EQ(r.measure_text(nullptr, 20, 0, 0), 0.0f);
}

TEST(TextWithoutFonts, WrappingMetricsAndFaceChoice) {
  SDLGpuRenderer r;
  // 10 px a code point plus the spacing; a 24 px line.
  const WrappedText w = r.wrap_text("ab cd", 20, 45, 0, 1.0f, false);
  ASSERT_EQ(w.lines.size(), 2u);
  EXPECT_EQ(w.lines[0].text, "ab");
  EXPECT_FLOAT_EQ(w.lines[0].width, 22.0f);
  EXPECT_EQ(w.lines[1].text, "cd");
  EXPECT_FLOAT_EQ(w.line_height, 24.0f);
  EXPECT_FLOAT_EQ(w.total_height, 48.0f);
  EXPECT_FLOAT_EQ(r.wrap_text("abc", 20, 0, 0, 0, false).max_line_width, 30.0f);

  const FontMetrics m = r.font_metrics(14, 0);
  EXPECT_FLOAT_EQ(m.underline_thickness, 1.0f);
  EXPECT_FLOAT_EQ(m.strikeout_thickness, 1.0f);
  EXPECT_FLOAT_EQ(m.ascent, 0.8f * 14);
  EXPECT_FLOAT_EQ(m.descent, -0.2f * 14);
  EXPECT_FLOAT_EQ(m.x_height, 7.0f);
  EXPECT_EQ(r.find_font("Sans", 700, true), 0);
  EXPECT_EQ(r.find_font(nullptr, 400, false), 0);
  // A library without faces still counts as no fonts.
  FontLibrary empty;
  r.set_font_library(&empty);
  EXPECT_FLOAT_EQ(r.measure_text("Ab c", 20, 0, 0), 42.0f);
}

// ---- the text block ---------------------------------------------------------------

// Member offsets of the one uniform block of a SPIR-V module (the build
// strips names, so the block is found by its Block decoration).
std::vector<uint32_t> block_offsets(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets;  // struct id -> member -> offset
  std::vector<uint32_t> blocks;
  for (size_t i = 5; i < words.size();) {
    const uint32_t count = words[i] >> 16, op = words[i] & 0xFFFF;
    if (count == 0) break;
    if (op == 71 && words[i + 2] == 2) blocks.push_back(words[i + 1]);                  // OpDecorate Block
    if (op == 72 && words[i + 3] == 35) offsets[words[i + 1]][words[i + 2]] = words[i + 4];  // member Offset
    i += count;
  }
  std::vector<uint32_t> out;
  if (blocks.size() != 1) return out;
  for (const auto& [member, offset] : offsets[blocks[0]]) out.push_back(offset);
  return out;
}

TEST(TextBlock, LayoutMatchesTheCompiledShaders) {
  const std::vector<uint32_t> want = {
      0,
      static_cast<uint32_t>(offsetof(TextUniformBlock, clip) + offsetof(UIClipFilterPart, clip_count)),
      static_cast<uint32_t>(offsetof(TextUniformBlock, clip) + offsetof(UIClipFilterPart, clip_shapes)),
      static_cast<uint32_t>(offsetof(TextUniformBlock, clip) + offsetof(UIClipFilterPart, filter_count)),
      static_cast<uint32_t>(offsetof(TextUniformBlock, clip) + offsetof(UIClipFilterPart, filters)),
      static_cast<uint32_t>(offsetof(TextUniformBlock, outline_color)),
      static_cast<uint32_t>(offsetof(TextUniformBlock, pixel_range)),
  };
  EXPECT_EQ(want, (std::vector<uint32_t>{0, 16, 32, 1056, 1072, 2352, 2368}));
  for (const char* stem : {"ui_text_sdf.frag", "ui_text_sdf.srgb_encoded.frag"}) {
    const std::vector<uint8_t> spv = read_file(std::string(TAVRIC_BINARY_DIR "/shaders/") + stem + ".spv");
    ASSERT_FALSE(spv.empty()) << stem;
    EXPECT_EQ(block_offsets(spv), want) << stem;
  }
  // World text: no clips, every colour matrix the identity.
  const TextUniformBlock b = world_text_block(Color{1, 0.5f, 0, 1}, Color{0, 0, 1, 0.5f}, 16, 2, 0.5f);
  EXPECT_EQ(b.clip.clip_count, 0.0f);
  EXPECT_EQ(b.clip.filter_count, 0.0f);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(b.clip.filters[static_cast<size_t>(i * 20 + j)], (j % 5 == 0 && j < 16) ? 1.0f : 0.0f);
    }
  }
  EXPECT_EQ(b.outline_color[3], 0.5f);
  EXPECT_EQ(b.pixel_range, 16.0f);
  EXPECT_EQ(b.outline, 2.0f);
  EXPECT_EQ(b.softness, 0.5f);
}

// ---- with fonts, on a headless device ------------------------------------------------

struct Rgb {
  int r, g, b;
};

class TextDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sans = dejavu("DejaVuSans.ttf");
    if (sans.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::string error = testkit::start_headless_renderer(128, 64, device, renderer);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    ASSERT_TRUE(renderer);
  }
  void TearDown() override {
    testkit::stop_headless_renderer(device, renderer);
  }
  void attach(int pixel_range = 16) {
    renderer->set_font_library(&fonts);
    ASSERT_EQ(fonts.add_face("Sans", 400, false, sans, SdfParams{48, pixel_range}), 0);
  }
  void frame(const std::function<void()>& draws) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    draws();
    renderer->end_frame();
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  std::vector<const DrawCommand2D*> world_text() const {
    std::vector<const DrawCommand2D*> out;
    const LayerDrawList* list = renderer->recorded_draw_list(0);
    if (list == nullptr) return out;
    for (const DrawCommand2D& c : list->commands) {
      if (c.kind == kDrawWorldText) out.push_back(&c);
    }
    return out;
  }
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // A dark backdrop and text over it: returns the lit pixels (brighter than
  // the backdrop in red) and the recorded glyph boxes.
  int lit_pixels(const std::function<void()>& text) {
    frame([&] {
      renderer->draw_quad(Transform2D{}, Rect2{0, 0, 128, 64}, Color{0.1f, 0.1f, 0.1f, 1}, nullptr);
      text();
    });
    const Rgb dark = at(127, 63);
    int lit = 0;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) lit += at(x, y).r > dark.r + 24 ? 1 : 0;
    }
    return lit;
  }

  std::vector<uint8_t> sans;
  FontLibrary fonts;
  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
  testkit::LogCapture log;
};

TEST_F(TextDrawingTest, ShadowLayersDrawLastFirstThenTheMainText) {
  attach();
  UITextStyle style;
  style.shadow_count = 5;  // only four layers exist
  for (int i = 0; i < 4; ++i) {
    style.shadows[static_cast<size_t>(i)] = UITextShadow{float(10 * (i + 1)), 1, float(i), Color{0, 0, 0, 1}};
  }
  style.shadows[2].color.a = 0.0f;  // skipped
  style.outline_width = 1.0f;
  style.outline_color = Color{1, 0, 0, 1};
  frame([&] { renderer->draw_text(Transform2D{}, "Hi", 4, 8, 24, Color{1, 1, 1, 1}, style); });
  const auto cmds = world_text();
  ASSERT_EQ(cmds.size(), 4u);
  const float want_x[] = {4 + 40, 4 + 20, 4 + 10, 4};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(cmds[i]->rect.x, want_x[i]) << i;
    EXPECT_FLOAT_EQ(cmds[i]->rect.h, 24.0f);
    EXPECT_EQ(cmds[i]->glyphs.size(), 2u);
  }
  // Shadows: no outline, softness at least half a pixel (in source pixels
  // at 48 / 24); the main text: its outline, no softness.
  EXPECT_FLOAT_EQ(cmds[0]->glyphs[0].outline, 0.0f);
  EXPECT_FLOAT_EQ(cmds[0]->glyphs[0].softness, 3.0f * 2.0f);
  EXPECT_FLOAT_EQ(cmds[2]->glyphs[0].softness, 0.5f * 2.0f);
  EXPECT_FLOAT_EQ(cmds[3]->glyphs[0].outline, 2.0f);
  EXPECT_FLOAT_EQ(cmds[3]->glyphs[0].softness, 0.0f);
  EXPECT_FLOAT_EQ(cmds[3]->outline_color.r, 1.0f);
  // Glyphs advance along the pen, the second after the first.
  EXPECT_GT(cmds[3]->glyphs[1].x, cmds[3]->glyphs[0].x + cmds[3]->glyphs[0].width * 0.5f);
  // The sampled rectangle is the glyph's atlas rectangle inset by half a
  // texel on each side: origin plus half a texel, extent less one texel.
  const GlyphRecord& g = fonts.glyph_cache.at(glyph_key(0, 'H'));
  const GlyphQuad& q = cmds[3]->glyphs[0];
  EXPECT_FLOAT_EQ(q.u, (g.x0 + 0.5f) / 1024.0f);
  EXPECT_FLOAT_EQ(q.v, (g.y0 + 0.5f) / 1024.0f);
  EXPECT_FLOAT_EQ(q.du, (g.x1 - g.x0 - 1.0f) / 1024.0f);
  EXPECT_FLOAT_EQ(q.dv, (g.y1 - g.y0 - 1.0f) / 1024.0f);
  EXPECT_FLOAT_EQ(q.width, 0.5f * g.width);
  EXPECT_FLOAT_EQ(q.x, 4 + 0.5f * g.x_offset);
}

TEST_F(TextDrawingTest, NothingIsRecordedForEmptyTextZeroSizeOrNoFonts) {
  frame([&] { renderer->draw_text(Transform2D{}, "Hi", 4, 8, 24, Color{1, 1, 1, 1}, UITextStyle{}); });
  EXPECT_TRUE(world_text().empty()) << "no library";
  attach();
  frame([&] {
    renderer->draw_text(Transform2D{}, "", 4, 8, 24, Color{1, 1, 1, 1}, UITextStyle{});
    renderer->draw_text(Transform2D{}, nullptr, 4, 8, 24, Color{1, 1, 1, 1}, UITextStyle{});
    renderer->draw_text(Transform2D{}, "Hi", 4, 8, 0, Color{1, 1, 1, 1}, UITextStyle{});
    renderer->draw_text(Transform2D{}, "   ", 4, 8, 24, Color{1, 1, 1, 1}, UITextStyle{});  // nothing to draw
  });
  EXPECT_TRUE(world_text().empty());
  // Outside a frame.
  renderer->draw_text(Transform2D{}, "Hi", 4, 8, 24, Color{1, 1, 1, 1}, UITextStyle{});
  EXPECT_TRUE(world_text().empty());
}

TEST_F(TextDrawingTest, UiOutlineIsClampedToTheRangeBudgetAndWarnedOnce) {
  attach(8);
  frame([&] {
    for (int i = 0; i < 2; ++i) {
      renderer->emit_ui_text_layer("Ab", 10, 5, 48, Color{1, 1, 1, 1}, UITransform{}, 0, 6.0f, Color{1, 0, 0, 1},
                                   0.0f, 2.0f);
    }
    const auto& list = renderer->ui_draw_list();
    ASSERT_EQ(list.size(), 4u);
    const UIDrawCommand& a = list[0];
    EXPECT_EQ(a.kind, kUITextGlyph);
    EXPECT_FLOAT_EQ(a.text_params[0], 8.0f);
    EXPECT_FLOAT_EQ(a.text_params[1], 3.0f);  // half of 8, less one
    EXPECT_FLOAT_EQ(a.text_params[3], 1.0f);  // outline colour
    EXPECT_FALSE(a.has_transform);
    // The uv rectangle is the atlas rectangle inset by half a texel.
    const GlyphRecord& g = fonts.glyph_cache.at(glyph_key(0, 'A'));
    EXPECT_FLOAT_EQ(a.uv[0], (g.x0 + 0.5f) / 1024.0f);
    EXPECT_FLOAT_EQ(a.uv[3], (g.y1 - 0.5f) / 1024.0f);
    EXPECT_FLOAT_EQ(a.rect.x, 10 + g.x_offset);
    EXPECT_FLOAT_EQ(a.rect.y, 5 + fonts.ascent(0, 48) + g.y_offset);
    // The pen moves by the advance plus the letter spacing.
    const GlyphRecord& b = fonts.glyph_cache.at(glyph_key(0, 'b'));
    EXPECT_FLOAT_EQ(list[1].rect.x, 10 + g.advance + 2.0f + b.x_offset);
  });
  // After a code point that no face provides (drawn as the missing glyph)
  // and after a space (not drawn), the pen moves by the advance plus the
  // letter spacing all the same.
  frame([&] {
    renderer->emit_ui_text_layer("\xF3\xB0\x80\x80 A", 10, 5, 48, Color{1, 1, 1, 1}, UITransform{}, 0, 0.0f,
                                 Color{0, 0, 0, 0}, 0.0f, 2.0f);
    const auto& list = renderer->ui_draw_list();
    ASSERT_EQ(list.size(), 2u);
    const GlyphRecord& a = fonts.glyph_cache.at(glyph_key(0, 'A'));
    EXPECT_FLOAT_EQ(list[1].rect.x,
                    10 + fonts.advance(0, 0xF0000, 48) + 2.0f + fonts.advance(0, ' ', 48) + 2.0f + a.x_offset);
  });
  EXPECT_EQ(log.count("[font] text outline 6.0px exceeds the SDF range budget (max 3.0px at size 48) \xE2\x80\x94 "
                      "clamped. Raise the face's sdf.pixel_range in fonts.json."),
            1);
  EXPECT_TRUE(renderer->ui_draw_list().empty()) << "emptied at frame end";
}

TEST_F(TextDrawingTest, QueriesAnswerFromTheLoadedFaces) {
  renderer->set_font_library(&fonts);
  ASSERT_EQ(fonts.add_face("Mono", 400, false, dejavu("DejaVuSansMono.ttf"), SdfParams{}), 0);
  ASSERT_EQ(fonts.add_face("Sans", 400, false, sans, SdfParams{}), 1);
  EXPECT_EQ(renderer->find_font(nullptr, 400, false), 0) << "the default family";
  EXPECT_EQ(renderer->find_font("Sans", 700, false), 1);
  EXPECT_EQ(renderer->find_font("Nope", 400, false), 0);
  const float want = fonts.advance(1, 'A', 20) + fonts.advance(1, 'b', 20) + 2 * 1.5f;
  EXPECT_FLOAT_EQ(renderer->measure_text("Ab", 20, 1, 1.5f), want);
  const FontMetrics m = renderer->font_metrics(24, 1);
  const FontMetrics src = fonts.face_metrics(1);
  EXPECT_FLOAT_EQ(m.ascent, src.ascent * 0.5f);
  EXPECT_FLOAT_EQ(m.x_height, src.x_height * 0.5f);
  const WrappedText wt = renderer->wrap_text("Ab Ab", 24, 0, 1, 0, false);
  EXPECT_FLOAT_EQ(wt.line_height, m.ascent - m.descent + m.line_gap);
  EXPECT_FLOAT_EQ(wt.lines.at(0).width, renderer->measure_text("Ab Ab", 24, 1, 0));
}

TEST_F(TextDrawingTest, PagesAreGpuTexturesMadeOnDemand) {
  attach();
  EXPECT_EQ(fonts.page_user, renderer.get());
  EXPECT_EQ(SDLGpuRenderer::create_font_page(renderer.get(), 0, 16), 0u);
  EXPECT_EQ(SDLGpuRenderer::create_font_page(renderer.get(), 16, -1), 0u);
  EXPECT_EQ(renderer->font_page_count(), 0u);
  const GlyphLookup g = fonts.glyph(0, 'A');
  ASSERT_NE(g.page_handle, 0u);
  EXPECT_EQ(renderer->font_page_count(), 1u);
  EXPECT_TRUE(fonts.pages[0].pixels.empty()) << "no memory copy of a GPU page";
  // Bad arguments to an upload are ignored.
  SDLGpuRenderer::upload_font_region(renderer.get(), 0, 0, 0, 4, 4, sans.data());
  SDLGpuRenderer::upload_font_region(renderer.get(), g.page_handle, 0, 0, 4, 4, nullptr);
  renderer->shutdown();
  EXPECT_EQ(renderer->font_page_count(), 0u) << "released with the renderer";
}

TEST_F(TextDrawingTest, WhiteTextCoversItsGlyphBoxesAndNothingElse) {
  attach();
  ASSERT_TRUE(fonts.glyph_cache.empty()) << "the glyphs are first baked inside the frame";
  const int lit = lit_pixels([&] {
    renderer->draw_text(Transform2D{}, "Hi", 8, 8, 32, Color{1, 1, 1, 1}, UITextStyle{});
  });
  const auto cmds = world_text();
  ASSERT_EQ(cmds.size(), 1u);
  ASSERT_EQ(cmds[0]->glyphs.size(), 2u);
  const Rgb dark = at(127, 63);
  auto inside = [&](const GlyphQuad& q, float x, float y, float pad) {
    return x >= q.x - pad && x < q.x + q.width + pad && y >= q.y - pad && y < q.y + q.height + pad;
  };
  int outside_lit = 0;
  std::vector<int> in_box(2, 0);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = at(x, y);
      const bool on = p.r > dark.r + 24;
      bool any = false;
      for (size_t i = 0; i < 2; ++i) {
        if (inside(cmds[0]->glyphs[i], x + 0.5f, y + 0.5f, 1.0f)) {
          any = true;
          if (on && p.r > 200) ++in_box[i];
        }
      }
      if (on && !any) ++outside_lit;
    }
  }
  EXPECT_EQ(outside_lit, 0);
  for (size_t i = 0; i < 2; ++i) {
    const GlyphQuad& q = cmds[0]->glyphs[i];
    EXPECT_GT(in_box[i], static_cast<int>(q.width * q.height * 0.15f)) << "glyph " << i;
  }
  EXPECT_GT(lit, 0);
  // The text shader draws one quad per glyph.
  EXPECT_EQ(renderer->frame_stats().world_text_commands, 1u);

  // An outline widens the lit area.
  UITextStyle outlined;
  outlined.outline_width = 2.0f;
  outlined.outline_color = Color{1, 0, 0, 1};
  const int lit_outlined = lit_pixels([&] {
    renderer->draw_text(Transform2D{}, "Hi", 8, 8, 32, Color{1, 1, 1, 1}, outlined);
  });
  EXPECT_GT(lit_outlined, lit + 20);
}

uint64_t refuse_page(void*, int, int) { return 0; }

TEST_F(TextDrawingTest, RefusedPagesLeaveBlanksAndWarnOnce) {
  attach();
  fonts.create_page_fn = &refuse_page;  // the GPU cannot make pages
  for (int i = 0; i < 2; ++i) {
    const int lit = lit_pixels([&] {
      renderer->draw_text(Transform2D{}, "Hi", 8, 8, 32, Color{1, 1, 1, 1}, UITextStyle{});
    });
    EXPECT_EQ(lit, 0);
    EXPECT_TRUE(world_text().empty());
  }
  EXPECT_EQ(log.count("[font] atlas page creation failed (1024x1024) \xE2\x80\x94 new glyphs will render as blanks"), 1);
}

}  // namespace
}  // namespace game
