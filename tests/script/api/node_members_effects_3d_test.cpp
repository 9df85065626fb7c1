// The Particles3D and Trail3D members as scripts use them: the range checks
// and their texts, the burst count shared with Particles2D, the read-only
// live count, and the attack-window switch sampling once.
#include "api_fixture.h"
#include "particles/particles_3d.h"
#include "scene3d/boards/trail_3d.h"

namespace api_test {
namespace {

// The tree holds a Sword with two child nodes, a Trail attached to both of them, and a Particles3D
// named Sparks. Scripts reach the last two as trail and particles, while trail_ and sparks_ let
// the checks read the same nodes from C++.
class EffectMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    auto* sword = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("Sword")));
    sword->add_child(std::make_unique<game::Node3D>("Root"));
    // Tip sits one unit above Root, so the trail's two attachments are apart and span a blade of
    // length 1.
    static_cast<game::Node3D*>(sword->add_child(std::make_unique<game::Node3D>("Tip")))->set_position({0, 1, 0});
    auto t = std::make_unique<game::Trail3D>("Trail");
    // The paths are relative to the trail itself: ".." climbs to the tree root, and Sword/Root
    // leads down again. Renaming a node above, or hanging the trail elsewhere, breaks them.
    t->attachment0 = "../Sword/Root";
    t->attachment1 = "../Sword/Tip";
    // Switched off before it joins the tree, so the history starts empty and the enabling test can
    // count samples from zero.
    t->set_enabled(false);
    trail_ = static_cast<game::Trail3D*>(tree_->root()->add_child(std::move(t)));
    sparks_ = static_cast<game::Particles3D*>(tree_->root()->add_child(std::make_unique<game::Particles3D>("Sparks")));
    prelude_ =
        "local root = Engine.tree_root(); local trail = root:get_node('Trail'); "
        "local particles = root:get_node('Sparks'); ";
  }
  game::Trail3D* trail_ = nullptr;
  game::Particles3D* sparks_ = nullptr;
};

TEST_F(EffectMembersTest, TrailRefusalsSayWhyAndKeepTheOldValue) {
  // Each row pairs a script with the start of its error text. Rows that end before "(got" check
  // the rule and leave the printed value open, which the 0/0 row needs because NaN has no portable
  // spelling.
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"trail.lifetime = 0.005",
       "Trail3D.lifetime (seconds a segment lasts) must be a finite number in [0.01, 20] (got 0.005000)"},
      {"trail.lifetime = 21", "Trail3D.lifetime (seconds a segment lasts) must be a finite number in [0.01, 20]"},
      {"trail.min_length = -1", "Trail3D.min_length / max_length (metres) must be a finite number >= 0 (got -1.000000)"},
      {"trail.max_length = 0/0", "Trail3D.min_length / max_length (metres) must be a finite number >= 0"},
      {"trail.light_emission = 1.5",
       "Trail3D.light_emission (0 = normal blending, 1 = additive) must be a finite number in [0, 1]"},
      {"trail.brightness = 10001", "Trail3D.brightness (x the linear colour) must be a finite number in [0, 10000]"},
      {"trail.texture_length = 0",
       "Trail3D.texture_length (stretch: repeats; wrap / static: metres per repeat) must be a finite number > 0 (got "
       "0.000000)"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.body);
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.body << " -> " << error;
  }
  // These are the defaults the node was built with. Exact float comparison works since a refused
  // write must leave the stored bits alone.
  EXPECT_EQ(trail_->style.lifetime, 2.0f);
  EXPECT_EQ(trail_->min_length, 0.028f);
  EXPECT_EQ(trail_->style.max_length, 0.0f);
  EXPECT_EQ(trail_->light_emission, 0.0f);
  EXPECT_EQ(trail_->brightness, 1.0f);
  EXPECT_EQ(trail_->style.texture_length, 1.0f);
}

TEST_F(EffectMembersTest, TrailWritesReachTheNodeAndEnablingSamplesOnce) {
  // min_length and max_length are not compared with each other.
  ASSERT_EQ(error_of("trail.max_length = 1; trail.min_length = 5; trail.lifetime = 0.01; trail.light_emission = 1; "
                     "trail.brightness = 10000; trail.texture_length = 0.5"),
            "ok");
  // The accepted values include the ends of their ranges: 0.01 for lifetime, 1 for light_emission
  // and 10000 for brightness.
  EXPECT_EQ(trail_->min_length, 5.0f);
  EXPECT_EQ(trail_->style.max_length, 1.0f);
  EXPECT_EQ(trail_->style.lifetime, 0.01f);
  EXPECT_EQ(eval("trail.min_length, trail.max_length, trail.light_emission, trail.brightness, trail.texture_length"),
            "5\t1\t1\t10000\t0.5");

  EXPECT_TRUE(trail_->history().empty());
  // The first write switches the trail on and takes one sample at once. The second finds it
  // already on and must not add another, hence a size of 1 without a tick having run in this test.
  ASSERT_EQ(error_of("trail.enabled = true; trail.enabled = true"), "ok");
  EXPECT_EQ(trail_->history().size(), 1u);
  EXPECT_EQ(eval("trail.enabled"), "true");
  // Switching off keeps the earlier sample and switching on again adds one, giving 2. The newer
  // sample must carry starts_strip, or the two separate swings would be joined by a segment.
  ASSERT_EQ(error_of("trail.enabled = false; trail.enabled = true"), "ok");
  ASSERT_EQ(trail_->history().size(), 2u);
  EXPECT_TRUE(trail_->history().back().starts_strip);
  ASSERT_EQ(error_of("trail:clear()"), "ok");
  EXPECT_TRUE(trail_->history().empty());
  // A number is not taken as a boolean, even though 1 counts as true in a Lua condition.
  EXPECT_NE(error_of("trail.enabled = 1"), "ok");
}

TEST_F(EffectMembersTest, ParticlesBurstCountLiveCountAndLayers) {
  const std::string count = "burst: count must be an integer in [0, 65536], got ";
  // 0 and 65536 are the accepted ends, and 65537 is one past. 2.5 lies in range and fails for not
  // being whole. The call with a dot passes trail as the receiver, which tests the type check on
  // self. For layers, 1048576 is 2^20, one above the mask with all 20 bits set.
  const struct {
    std::string body;
    std::string result;
  } cases[] = {
      {"particles:burst(65536)", "ok"},
      {"particles:burst(0)", "ok"},
      {"particles:burst(65537)", count + "65537.000000"},
      {"particles:burst(2.5)", count + "2.500000"},
      {"particles:burst(-1)", count + "-1.000000"},
      {"particles.burst(trail, 1)", "burst: receiver is not a Particles3D"},
      {"particles.alive_count = 3", "alive_count is read-only"},
      {"particles.layers = 1048576",
       "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer 1; got "
       "1048576.000000)"},
  };
  // An accepted call yields "ok", so the same prefix comparison serves both the accepted and the
  // refused rows.
  for (const auto& c : cases) {
    const std::string error = error_of(c.body);
    EXPECT_EQ(error.rfind(c.result, 0), 0u) << c.body << " -> " << error;
  }
  // clear() comes after the large burst in the table, and the live count is then expected to be 0.
  // The mask 5 sets bits 0 and 2, which are render layers 1 and 3.
  ASSERT_EQ(error_of("particles:restart(); particles:clear(); particles.emitting = false; particles.layers = 5"), "ok");
  EXPECT_FALSE(sparks_->emitting);
  EXPECT_EQ(sparks_->render_layers, 5u);
  EXPECT_EQ(eval("particles.alive_count, particles.emitting, particles.layers"), "0\tfalse\t5");
}

}  // namespace
}  // namespace api_test
