// The stage table: slots shared by equal (format, encoding) pairs, the text
// used by messages and reports, the consistency rule and the format twins.
#include "renderer/graph/render_stages.h"

#include <gtest/gtest.h>

namespace game {
namespace {

using gpu::TextureFormat;
using E = StageEncoding;

// Fills all stages with one pair, overrides the scene and then assigns the slots. The slots are
// derived from the pairs, so a test that edits a stage afterwards must call
// assign_pipeline_slots() again before it looks at them.
StageTable table(TextureFormat scene, E scene_enc, TextureFormat rest, E rest_enc = E::SrgbEncoded) {
  StageTable t;
  for (StageFormat& s : t.stages) s = {rest, rest_enc, 0};
  t[RenderStage::Scene] = {scene, scene_enc, 0};
  assign_pipeline_slots(t);
  return t;
}

// The numbers are pinned as well as the names: a reordered enum would still compile but change
// every value. A number of -1 means that only the name is checked, as for D32_FLOAT, which has no
// name of its own.
TEST(RenderStages, FormatNamesAndNumbers) {
  struct Case {
    TextureFormat f;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {TextureFormat::R8G8B8A8_UNORM, 4, "rgba8_unorm"},     {TextureFormat::R10G10B10A2_UNORM, 8, "rgb10a2_unorm"},
      {TextureFormat::B8G8R8A8_UNORM, 12, "bgra8_unorm"},    {TextureFormat::R16G16B16A16_FLOAT, 29, "rgba16_float"},
      {TextureFormat::R11G11B10_UFLOAT, 33, "r11g11b10_ufloat"},
      {TextureFormat::R8G8B8A8_UNORM_SRGB, 52, "rgba8_unorm_srgb"},
      {TextureFormat::B8G8R8A8_UNORM_SRGB, 53, "bgra8_unorm_srgb"}, {TextureFormat::D32_FLOAT, -1, "other"},
  };
  for (const Case& c : cases) {
    if (c.number >= 0) {
      EXPECT_EQ(static_cast<int>(c.f), c.number) << c.name;
    }
    EXPECT_STREQ(texture_format_name(c.f), c.name);
  }
  // 7 is outside the encodings in use. The lookup must still return a printable text and not run
  // past its table.
  EXPECT_STREQ(stage_encoding_name(static_cast<StageEncoding>(7)), "unknown");
}

// Slots are numbered in the order in which a new pair first appears among the stages, beginning
// with the scene at 0.
TEST(RenderStages, SlotsAreSharedByEqualPairs) {
  // SDR: the scene is rgba8_unorm_srgb/linear, the rest share one slot.
  StageTable sdr = table(TextureFormat::R8G8B8A8_UNORM_SRGB, E::Linear, TextureFormat::B8G8R8A8_UNORM);
  EXPECT_EQ(sdr.slot_count, 2);
  EXPECT_EQ(sdr[RenderStage::Scene].format_slot, 0);
  for (RenderStage s : {RenderStage::Composite, RenderStage::UiOffscreen, RenderStage::Display, RenderStage::Swapchain}) {
    EXPECT_EQ(sdr[s].format_slot, 1);
  }
  // The same format with another encoding is another slot; a later stage
  // equal to the scene takes slot 0.
  StageTable t = sdr;
  // Display now equals the scene's pair and goes back to slot 0. The swapchain keeps its format
  // but turns linear, so it can no longer share slot 1 with the composite and opens slot 2, which
  // makes three.
  t[RenderStage::Display] = {TextureFormat::R8G8B8A8_UNORM_SRGB, E::Linear, 0};
  t[RenderStage::Swapchain] = {TextureFormat::B8G8R8A8_UNORM, E::Linear, 0};
  assign_pipeline_slots(t);
  EXPECT_EQ(t[RenderStage::Display].format_slot, 0);
  EXPECT_EQ(t[RenderStage::Swapchain].format_slot, 2);
  EXPECT_EQ(t.slot_count, 3);
}

// The text has the stages in table order, each as format/encoding. Slots are not part of it, so
// the two edited stages need no new assignment here.
TEST(RenderStages, TableText) {
  StageTable hdr = table(TextureFormat::R16G16B16A16_FLOAT, E::Linear, TextureFormat::B8G8R8A8_UNORM);
  hdr[RenderStage::Display] = {TextureFormat::R16G16B16A16_FLOAT, E::SrgbEncoded, 0};
  hdr[RenderStage::Swapchain] = {TextureFormat::R16G16B16A16_FLOAT, E::Linear, 0};
  EXPECT_EQ(stage_table_text(hdr),
            "scene=rgba16_float/linear composite=bgra8_unorm/srgb_encoded ui_offscreen=bgra8_unorm/srgb_encoded "
            "display=rgba16_float/srgb_encoded swapchain=rgba16_float/linear");
}

// In these cases an 8-bit UNORM format must hold encoded values and an _SRGB format linear ones,
// since the hardware converts the latter itself. The two float formats pass as listed, and the
// 10-bit format fails with encoded values.
TEST(RenderStages, Consistency) {
  struct Case {
    TextureFormat f;
    E e;
    bool ok;
  };
  const Case cases[] = {
      {TextureFormat::R8G8B8A8_UNORM, E::SrgbEncoded, true},      {TextureFormat::R8G8B8A8_UNORM, E::Linear, false},
      {TextureFormat::B8G8R8A8_UNORM, E::Linear, false},          {TextureFormat::R8G8B8A8_UNORM_SRGB, E::Linear, true},
      {TextureFormat::B8G8R8A8_UNORM_SRGB, E::SrgbEncoded, false}, {TextureFormat::R16G16B16A16_FLOAT, E::Linear, true},
      {TextureFormat::R11G11B10_UFLOAT, E::SrgbEncoded, true},    {TextureFormat::R10G10B10A2_UNORM, E::SrgbEncoded, false},
  };
  for (const Case& c : cases) {
    // The base table is consistent, so any finding comes from the one stage that is replaced
    // below.
    StageTable t = table(TextureFormat::R8G8B8A8_UNORM_SRGB, E::Linear, TextureFormat::B8G8R8A8_UNORM);
    t[RenderStage::UiOffscreen] = {c.f, c.e, 0};
    // The result is the position of the first bad stage: scene is 0, composite 1 and ui_offscreen
    // 2. A consistent table gives -1.
    EXPECT_EQ(first_inconsistent_stage(t), c.ok ? -1 : 2) << texture_format_name(c.f);
  }
}

// Each swap is checked in both directions, and the _SRGB suffix has to survive it. A format
// without a counterpart, such as the 16-bit float one, comes back unchanged.
TEST(RenderStages, TwinsSwapChannelOrderOnly) {
  EXPECT_EQ(twin_format(TextureFormat::R8G8B8A8_UNORM), TextureFormat::B8G8R8A8_UNORM);
  EXPECT_EQ(twin_format(TextureFormat::B8G8R8A8_UNORM), TextureFormat::R8G8B8A8_UNORM);
  EXPECT_EQ(twin_format(TextureFormat::R8G8B8A8_UNORM_SRGB), TextureFormat::B8G8R8A8_UNORM_SRGB);
  EXPECT_EQ(twin_format(TextureFormat::B8G8R8A8_UNORM_SRGB), TextureFormat::R8G8B8A8_UNORM_SRGB);
  EXPECT_EQ(twin_format(TextureFormat::R16G16B16A16_FLOAT), TextureFormat::R16G16B16A16_FLOAT);
}

}  // namespace
}  // namespace game
