// The Decal members as scripts use them: accepted values reach the node's
// settings, each refusal has its text and keeps the old value.
#include "api_fixture.h"
#include "scene3d/lighting/decal.h"

namespace api_test {
namespace {

// Each test starts with a fresh tree holding one Decal under the root. Scripts write to it through
// the Lua local Mark, and decal_ points at the same node, so a check can read the C++ settings
// directly as well as through the script getters.
class DecalMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    // The tree takes ownership of the node, so decal_ is a borrowed pointer. The downcast holds
    // because the object was built as a Decal on this line.
    decal_ = static_cast<game::Decal*>(tree_->root()->add_child(std::make_unique<game::Decal>("Mark")));
    prelude_ = "local Mark = Engine.tree_root():get_node('Mark'); ";
  }
  game::Decal* decal_ = nullptr;
};

TEST_F(DecalMembersTest, WritesReachTheSettings) {
  // Writes both ends of the closed ranges: 0 for albedo_mix and 16 for emission_energy must be
  // accepted.
  ASSERT_EQ(error_of("Mark.modulate = {r = 0.5, g = 0.25, b = 1}; Mark.albedo_mix = 0; Mark.emission_energy = 16"),
            "ok");
  EXPECT_EQ(decal_->settings.modulate, (game::Color{0.5f, 0.25f, 1.0f, 1.0f})) << "a missing a is 1";
  EXPECT_FLOAT_EQ(decal_->settings.albedo_mix, 0.0f);
  EXPECT_FLOAT_EQ(decal_->settings.emission_energy, 16.0f);
  EXPECT_EQ(eval("Mark.modulate.g, Mark.modulate.a, Mark.albedo_mix, Mark.emission_energy"), "0.25\t1\t0\t16");
}

TEST_F(DecalMembersTest, RefusalsSayWhyAndKeepTheOldValue) {
  struct Case {
    std::string body;
    std::string message;
  };
  const std::string modulate =
      "Decal.modulate must be a Color with r, g, b, a in [0, 1] (sRGB: x the albedo and the emission, a x the mask), "
      "got (";
  // A colour channel left out counts as 1, so {r = -0.1} is reported as (-0.1, 1, 1, 1). The 0/0
  // row stops at "got (" because the printed form of a NaN differs between platforms.
  const std::vector<Case> cases = {
      {"Mark.modulate = {r = 1, g = 1, b = 1, a = 1.2}", modulate + "1.000000, 1.000000, 1.000000, 1.200000)"},
      {"Mark.modulate = {r = -0.1}", modulate + "-0.100000, 1.000000, 1.000000, 1.000000)"},
      {"Mark.modulate = {b = 0/0}", modulate},
      {"Mark.albedo_mix = 1.5", "Decal.albedo_mix must be a finite number in [0, 1] (got 1.500000)"},
      {"Mark.albedo_mix = -0.5", "Decal.albedo_mix must be a finite number in [0, 1] (got -0.500000)"},
      {"Mark.emission_energy = 17", "Decal.emission_energy must be a finite number in [0, 16] (got 17.000000)"},
      {"Mark.emission_energy = math.huge", "Decal.emission_energy must be a finite number in [0, 16] (got inf)"},
  };
  for (const Case& c : cases) {
    const std::string error = error_of(c.body);
    // rfind with position 0 can match at the start alone, which makes this a prefix test: a
    // message may go on after the expected text.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.body << " -> " << error;
  }
  // All rows ran on the same decal, so one refused value that was stored after all would show
  // here.
  EXPECT_EQ(decal_->settings.modulate, (game::Color{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(decal_->settings.albedo_mix, 1.0f);
  EXPECT_FLOAT_EQ(decal_->settings.emission_energy, 1.0f);
}

}  // namespace
}  // namespace api_test
