// The HDR decision and its inputs, apart from any display.
#include "renderer/post/hdr_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Runs the HDR decision steps on plain values, so nothing here needs a device or a window. Text
// becomes an optional headroom, a forced headroom or window properties become a display record,
// and a set of conditions becomes a reason string that is then turned into advice. The tests share
// no state and can run in any order.
TEST(HdrOutput, ForcedHeadroomText) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // The whole string must be a number from 1 to 64, both ends included. Anything else gives no
  // value instead of a clamped one: 65 is not lowered to 64, and a blank on either side rejects
  // the text.
  const Case cases[] = {{"1", 1.0f},   {"4", 4.0f},          {"64", 64.0f},       {"2.5", 2.5f},
                        {"0.5", {}},   {" 2", {}},           {"2x", {}},          {"65", {}},
                        {"", {}},      {"nan", {}},          {"inf", {}},         {"2 ", {}}};
  for (const Case& c : cases) EXPECT_EQ(parse_forced_headroom(c.text), c.value) << "'" << c.text << "'";
}

TEST(HdrOutput, DisplayRecord) {
  // Forced: enabled only above 1.
  EXPECT_EQ(display_hdr_record(1.0f, true, true, 8.0f, 3.0f), (DisplayHdr{false, 1.0f, 1.0f, true}));
  // A forced headroom needs no window. It also overrides one: the case above forces 1 and stays
  // off although the window reports HDR with levels 8 and 3.
  EXPECT_EQ(display_hdr_record(4.0f, false, {}, {}, {}), (DisplayHdr{true, 4.0f, 1.0f, true}));
  // No window: the start values.
  EXPECT_EQ(display_hdr_record({}, false, true, 8.0f, 3.0f), DisplayHdr{});
  // Properties the window lacks read as an SDR display.
  EXPECT_EQ(display_hdr_record({}, true, {}, {}, {}), DisplayHdr{});
  // Out-of-range levels are raised.
  EXPECT_EQ(display_hdr_record({}, true, true, 0.5f, 0.0f), (DisplayHdr{true, 1.0f, 1.0f, false}));
  // NaN compares false with everything, so a bare "less than 1" test would let it through.
  EXPECT_EQ(display_hdr_record({}, true, true, std::nanf(""), -2.0f), (DisplayHdr{true, 1.0f, 1.0f, false}));
  EXPECT_EQ(display_hdr_record({}, true, true, 6.0f, 2.0f), (DisplayHdr{true, 6.0f, 2.0f, false}));
}

TEST(HdrOutput, ReasonsInTheirOrder) {
  struct Case {
    HdrDecisionInput in;
    const char* reason;
  };
  // Each row makes one more condition true, which moves the reason on by one. The first and last
  // rows both give an empty reason, so an empty string alone does not mean that HDR is on.
  const Case cases[] = {
      {{false, false, false, false, false}, ""},
      {{true, false, false, false, false}, "no_swapchain"},
      {{true, true, false, false, false}, "scene_not_float"},
      {{true, true, true, false, false}, "backend_unsupported"},
      {{true, true, true, true, false}, "display_not_hdr"},
      {{true, true, true, true, true}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hdr_output_reason(c.in), c.reason);
}

TEST(HdrOutput, Explanations) {
  EXPECT_STREQ(hdr_reason_explanation("scene_not_float", false),
               "set \"rendering\": { \"hdr\": true } (or --render-hdr=on): an 8-bit scene has nothing above SDR "
               "white to present");
  // The flag changes the advice for this reason: with true it points to the earlier warning
  // instead of the setting.
  EXPECT_STREQ(hdr_reason_explanation("scene_not_float", true),
               "the HDR scene itself was degraded (see the warning above): an 8-bit scene has nothing above SDR "
               "white to present");
  EXPECT_STREQ(hdr_reason_explanation("no_swapchain", false), "the window has no swapchain (headless run)");
  EXPECT_STREQ(hdr_reason_explanation("backend_unsupported", true),
               "this GPU backend / window cannot present HDR_EXTENDED_LINEAR");
}

}  // namespace
}  // namespace game
