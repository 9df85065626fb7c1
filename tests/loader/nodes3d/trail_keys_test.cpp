// Trail3D descriptors through the 3D scene loader: the printed line of each
// refused key (the node is not built), the values an accepted node holds,
// and the texture step.
#include "loader/nodes3d/trail_keys.h"

#include <gtest/gtest.h>

#include <limits>

#include "../loader_test_support.h"
#include "scene3d/boards/trail_3d.h"

namespace {

using nlohmann::json;

// The fixture builds a scene with a blade and one trail whose keys are given as raw JSON text, and
// loads it through the real scene loader. Refused keys are checked by the absent node and the
// single log line they print, accepted ones by the fields of the built Trail3D. load() must run
// before trail(), because it sets the name that trail() looks up. The last test skips the fixture
// and calls the key reader's functions directly.
class TrailKeys : public loader_test::LoaderTest {
 protected:
  // A blade with its two points and a trail beside it whose keys follow the
  // attachments (or replace them when `with_attachments` is false).
  // Each load names its trail afresh: a node of an earlier load may still be in the tree.
  bool load(const std::string& keys, bool with_attachments = true) {
    name_ = "Trail" + std::to_string(++loads_);
    // The object is assembled as text so that a test can pass malformed values as they would stand
    // in a file. Separating commas are added here; callers pass members such as "lifetime":0.3
    // without a leading or trailing comma.
    std::string trail = R"({"type":"Trail3D","name":")" + name_ + "\"";
    if (with_attachments) trail += R"(,"attachment0":"../Blade/Root","attachment1":"../Blade/Tip")";
    if (!keys.empty()) trail += "," + keys;
    trail += "}";
    // The trail is a sibling of the blade, which is why its paths climb with "../" first. Tip
    // stands one unit above Root, so the two attachments do not coincide.
    write("scenes/main.json",
          R"({"nodes":[{"type":"Camera3D","name":"Cam","current":true},)"
          R"({"type":"Node3D","name":"Blade","children":[{"type":"Node3D","name":"Root"},)"
          R"({"type":"Node3D","name":"Tip","position":[0,1,0]}]},)" +
              trail + "]}");
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // Finds the trail of the latest load only. Null therefore means that this load refused its node,
  // even when trails of earlier loads remain in the tree.
  game::Trail3D* trail() { return dynamic_cast<game::Trail3D*>(tree_.root()->get_node(name_)); }
  std::string name_;
  int loads_ = 0;
};

// Shared by a constant and a curve outside the range, since both are refused with the same advice.
constexpr const char* kCurveRangeFix =
    "keep every value in [0, 1] (flatten a curve's slopes so it does not overshoot)";

// Every row is one load with one bad key. The row passes when no trail is built and exactly one
// line with the expected code names the key, the detail and, where given, the fix.
TEST_F(TrailKeys, RefusedKeysPrintTheirLineAndTheNodeIsNotBuilt) {
  const std::string kAttachment1Fix =
      "add \"attachment1\": a NodePath to an empty Node3D on the blade (attachment0 = its root, attachment1 = its "
      "tip), from the trail (\"../Tip\") or from the root (\"/World/Hero/Sword/Tip\")";
  // The fix text says 0.01 while the details print 0.009999999776482582. That is the float nearest
  // to 0.01 written out as a double, so changing the type of the limit would change the expected
  // detail strings.
  const std::string kLifetimeFix =
      "seconds a segment lasts, in [0.01, 20] (Roblox's range; a sword swing reads well at 0.2 .. 0.4)";
  const std::string kColorFix =
      "write 'color' as [r, g, b, a] or {\"gradient\": [[0, [1, 0.8, 0.4, 1]], [1, [1, 0.2, 0, 1]]]} (stops [t, "
      "colour] over the segment's age / lifetime; sRGB, rgb may exceed 1, a in [0, 1]; the particles' gradient "
      "spelling)";
  const struct {
    std::string keys;
    // False for rows that test the attachments themselves. Those write their own attachment keys,
    // and the default ones would supply the missing key or appear twice in the object.
    bool with_attachments;
    const char* code;
    std::string key;
    std::string detail;
    std::string fix;  // empty: not compared
  } cases[] = {
      {R"("attachment0":"../Blade/Root","lifetime":0.3)", false, "trail.attachment1.missing", "attachment1",
       "a Trail3D spans two attachments and 'attachment1' is not written", kAttachment1Fix},
      {R"("attachment0":"../Blade/Root","attachment1":"")", false, "trail.attachment1.invalid", "attachment1",
       "'attachment1' must be a NodePath string, got \"\"", kAttachment1Fix},
      {R"("lifetime":0)", true, "trail.lifetime.out_of_range", "lifetime",
       "'lifetime' is 0, outside [0.009999999776482582, 20.0]", kLifetimeFix},
      {R"("lifetime":25)", true, "trail.lifetime.out_of_range", "lifetime",
       "'lifetime' is 25, outside [0.009999999776482582, 20.0]", kLifetimeFix},
      {R"("max_length":-1e39)", true, "trail.max_length.out_of_range", "max_length",
       "'max_length' is -1e+39, outside [0.0, 1000000.0]", ""},
      {R"("lifetime":"0.3")", true, "trail.lifetime.invalid", "lifetime", "'lifetime' must be a number, got \"0.3\"",
       kLifetimeFix},
      {R"("color":{"random":[[1,0,0,1],[0,0,1,1]]})", true, "trail.color.invalid", "color",
       "'color' takes no random mode (a trail is one band, not particles)", kColorFix},
      {R"("color":[1,1,1,1.5])", true, "trail.color.out_of_range", "color",
       "'color' needs finite rgb >= 0 (above 1 = overbright) and alpha in [0, 1]", kColorFix},
      {R"("color":{"gradient":[[0,[1,1,1,1]],[1,[-1,0,0,1]]]})", true, "trail.color.out_of_range", "color",
       "'color' needs finite rgb >= 0 (above 1 = overbright) and alpha in [0, 1]", kColorFix},
      {R"("width_scale":1.5)", true, "trail.width_scale.out_of_range", "width_scale",
       "'width_scale' reaches 1.5 .. 1.5, outside [0, 1]", kCurveRangeFix},
      {R"("transparency":{"random":[0,1]})", true, "trail.transparency.invalid", "transparency",
       "'transparency' takes no random mode (a trail is one band, not particles)", ""},
      {R"("light_emission":1.5)", true, "trail.light_emission.out_of_range", "light_emission",
       "'light_emission' is 1.5, outside [0.0, 1.0]", "0 = normal blending, 1 = additive (a glowing slash), in [0, 1]"},
      {R"("brightness":-1)", true, "trail.brightness.out_of_range", "brightness",
       "'brightness' is -1, outside [0.0, 10000.0]", ""},
      {R"("max_length":2e6)", true, "trail.max_length.out_of_range", "max_length",
       "'max_length' is 2000000.0, outside [0.0, 1000000.0]", ""},
      {R"("min_length":true)", true, "trail.min_length.invalid", "min_length", "'min_length' must be a number, got true",
       ""},
      // A number past the float range is a number outside the range.
      {R"("min_length":1e39)", true, "trail.min_length.out_of_range", "min_length",
       "'min_length' is 1e+39, outside [0.0, 1000000.0]", ""},
      {R"("texture_mode":"Wrap")", true, "trail.texture_mode.invalid", "texture_mode", "'texture_mode' is \"Wrap\"", ""},
      {R"("texture_mode":1)", true, "trail.texture_mode.invalid", "texture_mode",
       "'texture_mode' must be a string, got 1", ""},
      {R"("texture_length":1e39)", true, "trail.texture_length.invalid", "texture_length",
       "'texture_length' must be a number, got 1e+39", ""},
      {R"("texture_length":0)", true, "trail.texture_length.out_of_range", "texture_length",
       "'texture_length' is 0, not > 0", "a number > 0 (stretch: repeats over the band; wrap / static: metres per repeat)"},
      {R"("texture":"")", true, "trail.texture.invalid", "texture", "'texture' must be a PNG path, got \"\"",
       "a project-relative PNG (\"assets/fx/slash.png\"); leave it out for a solid band"},
      {R"("enabled":1)", true, "trail.enabled.invalid", "enabled", "'enabled' must be true or false, got 1",
       "true (default) records the band from the start; false waits for trail.enabled = true (an attack window)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // A new capture for each row keeps the count at one; a shared one would still hold lines of
    // earlier rows, and codes such as trail.lifetime.out_of_range occur more than once in the
    // table.
    testkit::LogCapture log;
    load(c.keys, c.with_attachments);
    EXPECT_EQ(trail(), nullptr);
    const auto lines = loader_test::lines_with_code(log, c.code);
    // Guards the index below. As an ASSERT it leaves the whole test, so rows after a failing one
    // are not run.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["key"], c.key);
    EXPECT_EQ(lines[0]["detail"], c.detail);
    if (!c.fix.empty()) {
      EXPECT_EQ(lines[0]["fix"], c.fix);
    }
  }
}

TEST_F(TrailKeys, AnOvershootingCurveIsRefusedByItsBakedMaximum) {
  // Both keys lie in [0, 1]; the steep start carries the curve above 1 between them.
  testkit::LogCapture log;
  load(R"("width_scale":{"curve":{"keys":[[0,0,0,6],[1,1,0,0]]}})");
  EXPECT_EQ(trail(), nullptr);
  const auto lines = loader_test::lines_with_code(log, "trail.width_scale.out_of_range");
  ASSERT_EQ(lines.size(), 1u);
  const std::string detail = lines[0]["detail"];
  // rfind with position 0 is a starts-with test. The digits after "1." are left open because they
  // depend on how finely the curve is sampled; what matters is that the reported maximum is above
  // the keys' own values.
  EXPECT_EQ(detail.rfind("'width_scale' reaches 0.0 .. 1.", 0), 0u) << detail;
  EXPECT_EQ(lines[0]["fix"], kCurveRangeFix);

  testkit::LogCapture flat;
  // With all slopes at zero the curve falls from 1 to 0 without leaving the range, so the same key
  // is accepted in curve form.
  ASSERT_TRUE(load(R"("width_scale":{"curve":{"keys":[[0,1,0,0],[1,0,0,0]]}})"));
  ASSERT_NE(trail(), nullptr);
  // A curve is held with mode 2. The first argument of evaluate runs along it, giving the first
  // key's 1 at 0 and the last key's 0 at 1.
  EXPECT_EQ(trail()->style.width_scale.mode, 2);
  EXPECT_NEAR(trail()->style.width_scale.evaluate(0.0f, 0.0f), 1.0f, 1e-6f);
  EXPECT_NEAR(trail()->style.width_scale.evaluate(1.0f, 0.0f), 0.0f, 1e-6f);
}

TEST_F(TrailKeys, AcceptedKeysAreStoredInSinglePrecision) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"("lifetime":0.3,"color":[2,1,0.5,1],"transparency":1.00005,"width_scale":0,)"
                   R"("light_emission":1,"brightness":4,"min_length":0,"max_length":0.5,"texture_mode":"static",)"
                   R"("texture_length":0.25,"enabled":false)"));
  game::Trail3D* t = trail();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->attachment0, "../Blade/Root");
  EXPECT_EQ(t->attachment1, "../Blade/Tip");
  // The exact comparison works only against the float literal: 0.3f and the double 0.3 are
  // different numbers. The same holds for 1.00005f below.
  EXPECT_EQ(t->style.lifetime, 0.3f);
  EXPECT_EQ(t->style.color.color[0], 2.0f);  // overbright red stays
  EXPECT_EQ(t->style.transparency.value, 1.00005f);  // within the tolerance, kept as written
  EXPECT_EQ(t->style.width_scale.value, 0.0f);
  EXPECT_EQ(t->light_emission, 1.0f);
  EXPECT_EQ(t->brightness, 4.0f);
  EXPECT_EQ(t->min_length, 0.0f);
  EXPECT_EQ(t->style.max_length, 0.5f);
  EXPECT_EQ(t->style.texture_mode, game::TrailTextureMode::Static);
  EXPECT_EQ(t->style.texture_length, 0.25f);
  EXPECT_FALSE(t->enabled());
  EXPECT_TRUE(t->history().empty());  // waiting for its attack window
  EXPECT_EQ(t->texture, nullptr);
  // The log was opened before the load, so an empty result together with a nonzero id shows that
  // the attachment path was resolved, not merely stored.
  EXPECT_TRUE(loader_test::lines_with_code(log, "trail.attachment0.not_found").empty());
  EXPECT_NE(t->attachment0_id(), 0u);

  // The float maximum written in decimal lies just above it and is read as it.
  ASSERT_TRUE(load(R"("texture_length":3.4028235e38)"));
  ASSERT_NE(trail(), nullptr);
  EXPECT_EQ(trail()->style.texture_length, std::numeric_limits<float>::max());

  // Defaults, and a first sample taken at ready.
  ASSERT_TRUE(load(""));
  // Each load builds a trail under a new name, so the pointer has to be fetched again; the old one
  // still means the first load's node.
  t = trail();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->style.lifetime, 2.0f);
  EXPECT_EQ(t->min_length, 0.028f);
  EXPECT_EQ(t->style.transparency.value, 0.5f);
  EXPECT_EQ(t->style.width_scale.value, 1.0f);
  EXPECT_EQ(t->style.texture_mode, game::TrailTextureMode::Stretch);
  EXPECT_TRUE(t->enabled());
  // An enabled trail already holds one sample after loading, in contrast to the disabled one
  // above, whose history is empty.
  EXPECT_EQ(t->history().size(), 1u);
}

TEST_F(TrailKeys, TheTextureLoadsPinnedOrRefusesTheNode) {
  // The file must exist before the load, or the node would be refused like those in the loop
  // below.
  write("assets/fx/slash.png", "png");
  ASSERT_TRUE(load(R"("texture":"assets/fx/slash.png")"));
  ASSERT_NE(trail(), nullptr);
  ASSERT_NE(trail()->texture, nullptr);
  // The file holds just the text "png", so the width of 64 cannot come from its content; it is the
  // size the test setup gives to loaded images.
  EXPECT_EQ(trail()->texture->width, 64);
  EXPECT_EQ(trail()->texture_path, "assets/fx/slash.png");

  // A missing file, a path climbing out of the project and an absolute path all end in the same
  // code and wording, with the path quoted as written.
  for (const char* path : {"assets/fx/missing.png", "../outside.png", "/etc/passwd"}) {
    SCOPED_TRACE(path);
    testkit::LogCapture log;
    // The path is pasted into the JSON text unescaped, so entries of this list must not contain
    // quotes or backslashes.
    load(std::string(R"("texture":")") + path + "\"");
    EXPECT_EQ(trail(), nullptr);
    const auto lines = loader_test::lines_with_code(log, "trail.texture.not_found");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["detail"], std::string("'") + path + "' could not be loaded");
    EXPECT_EQ(lines[0]["fix"], "check the path (a project-root-relative PNG); leave 'texture' out for a solid band");
  }
}

// Type names are matched with their case. A node that is not a trail is no error for the reader:
// it returns true and has nothing to report.
TEST(TrailKeyReader, OtherNodesTypesAndTheDiagnosticRecord) {
  EXPECT_TRUE(game::is_trail_type("Trail3D"));
  EXPECT_FALSE(game::is_trail_type("trail3d"));
  EXPECT_EQ(game::create_trail("Node3D", "x"), nullptr);
  game::Node3D plain("Plain");
  game::Scene3DDiag diag;
  // A leftover value shows that the reader clears the output string even when it reads no keys, so
  // a caller reusing the variable cannot pick up the texture of an earlier node.
  std::string texture = "stale";
  EXPECT_TRUE(game::read_trail_keys(json::object(), plain, texture, diag));
  EXPECT_TRUE(texture.empty());
  // The code is put together from the key and the reason: "lifetime" and "invalid" become
  // trail.lifetime.invalid, the pattern of the codes in the table above.
  const game::Scene3DDiag d = game::make_trail_diag("lifetime", "invalid", "detail", "fix");
  EXPECT_EQ(d.code, "trail.lifetime.invalid");
  EXPECT_EQ(d.key, "lifetime");
}

}  // namespace
