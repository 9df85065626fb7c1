/*
 * Runs read_world_3d on small JSON settings and checks the flag it returns, the pixels-per-unit
 * value it writes and the diagnostics it leaves in the list. Absent settings give 32 with no
 * diagnostic, while an unusable value also gives 32 but returns false with a code. A second test
 * pins the message texts and their order.
 */
#include "core/world_3d_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(World3D, Readings) {
  struct Case {
    std::string json;
    bool ok;
    float ppu;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"{}", true, 32.0f, {}},
      {R"({"world_3d":{}})", true, 32.0f, {}},
      {R"({"world_3d":{"pixels_per_unit":64}})", true, 64.0f, {}},
      {R"({"world_3d":{"pixels_per_unit":0.5}})", true, 0.5f, {}},
      {R"({"world_3d":{"pixels_per_unit":0}})", false, 32.0f, {"project.world_3d.pixels_per_unit.invalid"}},
      {R"({"world_3d":{"pixels_per_unit":"16"}})", false, 32.0f, {"project.world_3d.pixels_per_unit.invalid"}},
      // Finite as a double but not as the stored float.
      {R"({"world_3d":{"pixels_per_unit":1e300}})", false, 32.0f, {"project.world_3d.pixels_per_unit.invalid"}},
      {R"({"world_3d":{"pixels_per_unit":16,"scale":2}})", false, 16.0f, {"project.world_3d.unknown_key"}},
      {R"({"world_3d":[1]})", false, 32.0f, {"project.world_3d.parse.error"}},
  };
  for (const Case& c : cases) {
    game::ConfigDiagnostics list;
    // Starts at a value no case expects, so a call that fails without writing its output is
    // caught.
    float ppu = -1.0f;
    EXPECT_EQ(game::read_world_3d(nlohmann::json::parse(c.json), ppu, list), c.ok) << c.json;
    EXPECT_FLOAT_EQ(ppu, c.ppu) << c.json;
    std::vector<std::string> codes;
    for (const auto& d : list) codes.push_back(d.code);
    // Comparing whole lists catches extra diagnostics too. The unknown key "scale" fails the read,
    // yet the valid 16 beside it is kept.
    EXPECT_EQ(codes, c.codes) << c.json;
  }
}

TEST(World3D, MessagesQuoteTheValueAsJson) {
  game::ConfigDiagnostics list;
  float ppu = 0;
  game::read_world_3d(nlohmann::json::parse(R"({"world_3d":{"pixels_per_unit":-2.5,"zoom":1}})"), ppu, list);
  ASSERT_EQ(list.size(), 2u);
  // The unknown key is reported before the bad value, although pixels_per_unit comes first in the
  // text.
  EXPECT_EQ(list[0].key, "world_3d.zoom");
  EXPECT_EQ(list[0].message, "'world_3d.zoom' is not a world_3d setting");
  EXPECT_EQ(list[1].message, "pixels_per_unit must be a finite number > 0, got -2.5");
  list.clear();
  game::read_world_3d(nlohmann::json::parse(R"({"world_3d":"big"})"), ppu, list);
  EXPECT_EQ(list[0].message, "'world_3d' must be an object, got \"big\"");
}

}  // namespace
