// RenderPost as scripts meet it: every row's bounds at their edges and just
// past them with the exact texts, the declared-effect refusals with the
// declaration to add, the depth-of-field switches, the override kept in the
// stack's run-time layer (never the project's or the scene's), and tweens
// on a RenderPost parameter.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "anim/tween_hooks.h"
#include "api_fixture.h"

namespace api_test {
namespace {

using game::PostParamId;

// Formats up to three doubles. The callers here pass formats with a single %f, and printf
// evaluates and ignores the spare arguments. The buffer has to hold the longest case: 1e300
// printed with %f takes 308 characters, which still fits beside its message. Longer text would be
// cut off at 511 characters.
std::string fmt(const char* format, double a, double b, double c) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// A number as a Luau literal that reads back as the same double.
std::string literal(double v) {
  char buffer[64];
  // 17 significant digits are enough for any double to survive the trip through text. The bound
  // tests need this: the double just above 16 is written 16.000000000000004, where a shorter
  // format would give 16 and turn a value past the edge into the edge itself.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Gives the tests two views of the same state: script chunks run through error_of and eval, and
// the window's post settings read directly. A test can thus check what a script is told, what was
// stored and what was pushed.
class RenderPostTest : public ScriptApiTest {
 protected:
  // A reference to the live stack, so writing through it changes a layer without going through a
  // script call. It does not count as a push: window_.post.applied and window_.post.drawn stay as
  // they were.
  game::PostSettingsStack& stack() { return window_.post.stack; }
  // Every effect declared by the project, as a scene with all of them would.
  void declare_everything() {
    // Only the base layer is written. The run-time overrides stay empty, so a test that calls this
    // still starts from no override.
    game::PostSettings& b = stack().base;
    b.bloom_enabled = b.chromatic_aberration_enabled = b.color_adjust_enabled = b.lut_enabled = true;
    b.vignette_enabled = b.grain_enabled = b.above_ui_bloom_enabled = true;
    b.dof.declared = true;
    b.postprocess_declared = true;
    b.screen_material.enabled = true;
  }
  // The enum value is the row's index in param_overrides. An empty result means no script has set
  // that row, which differs from a row set to 0.
  std::optional<float> override_of(PostParamId id) { return stack().param_overrides[static_cast<size_t>(id)]; }
};

// One numeric row. The name builds the getter, the setter (with "set_" in front) and the expected
// message, so it must match the script name exactly. Bounds written as 0.01f are widened from
// float, so the edge tested is 0.0099999997..., while the message shows 0.01.
struct BoundCase {
  PostParamId id;
  const char* name;
  double min;
  double max;
  const char* range;  // the bounds as the message prints them
};

// Rows 0 to 19 through their own setters.
const BoundCase kBoundCases[] = {
    {PostParamId::exposure, "exposure", -16, 16, "[-16, 16]"},
    {PostParamId::bloom_intensity, "bloom_intensity", 0, 8, "[0, 8]"},
    {PostParamId::bloom_threshold, "bloom_threshold", 0, 64, "[0, 64]"},
    {PostParamId::bloom_radius, "bloom_radius", 1, 512, "[1, 512]"},
    {PostParamId::chromatic_aberration_intensity, "chromatic_aberration_intensity", 0, 1, "[0, 1]"},
    {PostParamId::color_adjust_brightness, "color_adjust_brightness", 0, 4, "[0, 4]"},
    {PostParamId::color_adjust_contrast, "color_adjust_contrast", 0, 4, "[0, 4]"},
    {PostParamId::color_adjust_saturation, "color_adjust_saturation", 0, 4, "[0, 4]"},
    {PostParamId::lut_contribution, "lut_contribution", 0, 1, "[0, 1]"},
    {PostParamId::vignette_intensity, "vignette_intensity", 0, 1, "[0, 1]"},
    {PostParamId::grain_intensity, "grain_intensity", 0, 1, "[0, 1]"},
    {PostParamId::above_ui_bloom_intensity, "above_ui_bloom_intensity", 0, 8, "[0, 8]"},
    {PostParamId::dof_blur, "dof_blur", 0, 32, "[0, 32]"},
    {PostParamId::dof_far_distance, "dof_far_distance", 0.01f, 8192, "[0.01, 8192]"},
    {PostParamId::dof_far_transition, "dof_far_transition", 0, 8192, "[0, 8192]"},
    {PostParamId::dof_near_distance, "dof_near_distance", 0.01f, 8192, "[0.01, 8192]"},
    {PostParamId::dof_near_transition, "dof_near_transition", 0, 8192, "[0, 8192]"},
    {PostParamId::dof_band_center, "dof_band_center", 0, 1, "[0, 1]"},
    {PostParamId::dof_band_width, "dof_band_width", 0, 1, "[0, 1]"},
    {PostParamId::dof_band_feather, "dof_band_feather", 0, 1, "[0, 1]"},
};

// For each row the minimum is set before the maximum, so the row is left holding its maximum. The
// checks after the refusals rely on that order.
TEST_F(RenderPostTest, EachNumericRowTakesItsEdgesAndRefusesJustPastThem) {
  // Needed because setters other than exposure's refuse an in-range value while their effect is
  // undeclared, and the edge calls would then not return "ok".
  declare_everything();
  for (const BoundCase& c : kBoundCases) {
    const std::string setter = std::string("RenderPost.set_") + c.name;
    const std::string getter = std::string("RenderPost.") + c.name;
    for (double edge : {c.min, c.max}) {
      EXPECT_EQ(error_of(setter + "(" + literal(edge) + ")"), "ok") << c.name << " " << edge;
      // Comparing the optional with a float also proves that a value was stored, since an empty
      // optional equals no float.
      EXPECT_EQ(override_of(c.id), static_cast<float>(edge)) << c.name;
      // The comparison runs inside the script against the float widened to double, so the result
      // does not depend on how numbers are printed.
      EXPECT_EQ(eval(getter + "() == " + literal(static_cast<float>(edge))), "true") << c.name;
    }
    // Accepted calls push to the renderer, so the count is taken after the two edge calls and must
    // not move during the refusals below.
    const int applied = window_.post.applied;
    const std::string message = setter + ": " + c.name + " must be a finite number within " + c.range + " (got %f)";
    // The step is one double, far smaller than one float. Above 16 it gives 16.000000000000004,
    // which would become exactly 16 if narrowed first, so these cases hold only if the range is
    // tested on the double. Below 0 it gives a tiny negative number that the message prints as
    // -0.000000.
    for (double past : {std::nextafter(c.min, -INFINITY), std::nextafter(c.max, INFINITY)}) {
      EXPECT_EQ(error_of(setter + "(" + literal(past) + ")"), fmt(message.c_str(), past, 0, 0)) << c.name;
    }
    EXPECT_EQ(error_of(setter + "(math.huge)"), fmt(message.c_str(), INFINITY, 0, 0)) << c.name;
    // A refusal stores nothing and pushes nothing.
    EXPECT_EQ(override_of(c.id), static_cast<float>(c.max)) << c.name;
    EXPECT_EQ(window_.post.applied, applied) << c.name;
  }
  // NaN is refused with the range message, printed as %f prints it.
  const std::string nan = error_of("RenderPost.set_exposure(0/0)");
  // Whether printf writes "nan" or "-nan" depends on the platform and the sign bit, so only the
  // start and the end of the text are pinned.
  EXPECT_EQ(nan.rfind("RenderPost.set_exposure: exposure must be a finite number within [-16, 16] (got ", 0), 0u) << nan;
  EXPECT_NE(nan.find("nan)"), std::string::npos) << nan;
  EXPECT_EQ(error_of("RenderPost.set_exposure(1, 2)"), "too many arguments (expected at most 1)");
  // Only the refusal is pinned here, not its wording.
  EXPECT_NE(error_of("RenderPost.set_exposure('bright')"), "ok");
}

// The eight material rows have no range of their own, so the limit is what a float can hold. Both
// families run through the same checks.
TEST_F(RenderPostTest, MaterialRowsTakeAnyFiniteFloatAtEachIndex) {
  declare_everything();
  // One material's four parameters, x to w. The field first is the row of x in param_overrides, so
  // index 3 of the screen material is row 24 + 3 = 27. The field first_row is the name that range
  // messages print whichever index was given.
  struct Family {
    const char* setter;
    const char* getter;
    const char* first_row;
    size_t first;
  };
  const Family families[] = {
      {"RenderPost.set_postprocess_param", "RenderPost.postprocess_param", "postprocess_param_0", 20},
      {"RenderPost.set_screen_material_param", "RenderPost.screen_material_param", "screen_material_param_0", 24},
  };
  // Held as a double so that nextafter below takes a double step. The result is just past the
  // float range yet would round back to FLT_MAX if narrowed before the test.
  const double flt_max = FLT_MAX;
  for (const Family& f : families) {
    for (int index = 0; index < 4; ++index) {
      const std::string i = std::to_string(index) + ", ";
      for (double edge : {-flt_max, flt_max, 0.5}) {
        EXPECT_EQ(error_of(std::string(f.setter) + "(" + i + literal(edge) + ")"), "ok") << f.setter << index;
        EXPECT_EQ(stack().param_overrides[f.first + index], static_cast<float>(edge));
        // The edges need no cast here: 0.5 and both FLT_MAX values are exact in float and in
        // double.
        EXPECT_EQ(eval(std::string(f.getter) + "(" + std::to_string(index) + ") == " + literal(edge)), "true");
      }
      // Past the float range: the short message, naming the family's first row.
      const std::string message = std::string(f.setter) + ": " + f.first_row + " must be a finite number (got %f)";
      for (double past : {std::nextafter(-flt_max, -INFINITY), std::nextafter(flt_max, INFINITY), 1e300}) {
        EXPECT_EQ(error_of(std::string(f.setter) + "(" + i + literal(past) + ")"), fmt(message.c_str(), past, 0, 0));
      }
    }
    // The value is read before the index; a bad index is refused after it.
    for (const char* bad : {"4", "-1", "1.5", "0/0"}) {
      // The getter's text is kept because the setter must give the very same one for a bad index,
      // so the setter's refusal carries the getter's name.
      const std::string got = error_of(std::string(f.getter) + "(" + bad + ")");
      // Only the start is compared, since the rest prints the bad index itself. The full text is
      // pinned once, for index 4, after this loop.
      EXPECT_EQ(got.rfind(std::string(f.getter) + ": the index must be 0, 1, 2 or 3 (params0.x .. .w; got ", 0), 0u)
          << got;
      EXPECT_EQ(error_of(std::string(f.setter) + "(" + bad + ", 1)"), got);
    }
    EXPECT_EQ(error_of(std::string(f.getter) + "(4)"),
              std::string(f.getter) + ": the index must be 0, 1, 2 or 3 (params0.x .. .w; got 4)");
    EXPECT_EQ(error_of(std::string(f.setter) + "(1, 2, 3)"), "too many arguments (expected at most 2)");
  }
}

// A script call and its expected refusal up to the declaration to add. The closing words about
// where to put it are shared and are appended from kWhere when comparing.
struct UndeclaredCase {
  const char* call;
  const char* message;
};

const char* const kWhere = " in the scene's \"post\" block or in project.json \"rendering\": { \"post\": { ... } }";

// Starts from a stack with nothing declared, so the calls listed here must fail on the declaration
// although their values are in range.
TEST_F(RenderPostTest, AnUndeclaredEffectIsRefusedWithTheDeclarationToAdd) {
  const UndeclaredCase cases[] = {
      {"RenderPost.set_bloom_intensity(1)",
       "RenderPost.set_bloom_intensity: no bloom is declared for this scene, so 'bloom_intensity' has nothing to "
       "adjust. Declare one first: \"bloom\": {}"},
      {"RenderPost.set_bloom_radius(64)",
       "RenderPost.set_bloom_radius: no bloom is declared for this scene, so 'bloom_radius' has nothing to adjust. "
       "Declare one first: \"bloom\": {}"},
      {"RenderPost.set_chromatic_aberration_intensity(0.5)",
       "RenderPost.set_chromatic_aberration_intensity: no chromatic aberration is declared for this scene, so "
       "'chromatic_aberration_intensity' has nothing to adjust. Declare one first: \"screen\": { "
       "\"chromatic_aberration\": { \"intensity\": 0 } }"},
      {"RenderPost.set_color_adjust_saturation(0)",
       "RenderPost.set_color_adjust_saturation: no colour adjust is declared for this scene, so "
       "'color_adjust_saturation' has nothing to adjust. Declare one first: \"screen\": { \"color_adjust\": {} }"},
      {"RenderPost.set_lut_contribution(1)",
       "RenderPost.set_lut_contribution: no LUT is declared for this scene, so 'lut_contribution' has nothing to "
       "adjust. Declare one first: \"screen\": { \"lut\": { \"texture\": \"<strip.png>\" } }"},
      {"RenderPost.set_vignette_intensity(1)",
       "RenderPost.set_vignette_intensity: no vignette is declared for this scene, so 'vignette_intensity' has "
       "nothing to adjust. Declare one first: \"screen\": { \"vignette\": { \"intensity\": 0 } }"},
      {"RenderPost.set_grain_intensity(1)",
       "RenderPost.set_grain_intensity: no grain is declared for this scene, so 'grain_intensity' has nothing to "
       "adjust. Declare one first: \"screen\": { \"grain\": { \"intensity\": 0 } }"},
      {"RenderPost.set_above_ui_bloom_intensity(1)",
       "RenderPost.set_above_ui_bloom_intensity: no above_ui bloom is declared for this scene, so "
       "'above_ui_bloom_intensity' has nothing to adjust. Declare one first: \"above_ui\": { \"bloom\": { "
       "\"intensity\": 0 } }"},
      {"RenderPost.set_dof_band_center(0.6)",
       "RenderPost.set_dof_band_center: no depth of field is declared for this scene, so 'dof_band_center' has "
       "nothing to adjust. Declare one first: \"dof\": { \"enabled\": false, \"mode\": \"tilt_shift\", \"band\": { "
       "\"center\": 0.6 } }"},
      {"RenderPost.set_screen_material_param(2, 1)",
       "RenderPost.set_screen_material_param: no screen Material is declared for this scene, so "
       "'screen_material_param_0' has nothing to adjust. Declare one first: \"screen\": { \"material\": { "
       "\"shader\": \"project/<stem>.frag\", \"params\": [0, 0, 0, 0] } }"},
      {"RenderPost.screen_material_param(2)",
       "RenderPost.screen_material_param: no screen Material is declared for this scene, so 'screen_material_param' "
       "has nothing to adjust. Declare one first: \"screen\": { \"material\": { \"shader\": \"project/<stem>.frag\", "
       "\"params\": [0, 0, 0, 0] } }"},
  };
  // The explicit std::string is required: two C strings cannot be joined with +.
  for (const UndeclaredCase& c : cases) EXPECT_EQ(error_of(c.call), c.message + std::string(kWhere)) << c.call;
  // The postprocess Material is a scene-root block: its message says so.
  const std::string postprocess =
      " has nothing to adjust. Declare one first: a scene-root \"postprocess\": { \"shader\": "
      "\"project/<stem>.frag\", \"params\": [0, 0, 0, 0] }";
  EXPECT_EQ(error_of("RenderPost.set_postprocess_param(0, 1)"),
            "RenderPost.set_postprocess_param: this scene has no postprocess Material, so 'postprocess_param_0'" +
                postprocess);
  // A material getter refuses while its material is undeclared, unlike the numeric getters checked
  // further down.
  EXPECT_EQ(error_of("RenderPost.postprocess_param(0)"),
            "RenderPost.postprocess_param: this scene has no postprocess Material, so 'postprocess_param'" + postprocess);
  // The range is tested before the declaration.
  EXPECT_EQ(error_of("RenderPost.set_bloom_radius(0.5)"),
            "RenderPost.set_bloom_radius: bloom_radius must be a finite number within [1, 512] (got 0.500000)");
  // Exposure is always declared; getters answer for undeclared effects too.
  EXPECT_EQ(error_of("RenderPost.set_exposure(1)"), "ok");
  // The grain default is compared with the float 0.1 widened to double (0.10000000149...), because
  // the plain Luau literal 0.1 would not be equal. eval separates several results with tabs.
  EXPECT_EQ(eval("RenderPost.bloom_intensity(), RenderPost.grain_intensity() == " + literal(0.1f)), "1\ttrue");
  // The one push comes from set_exposure(1). The refusals and getters before it must add none.
  EXPECT_EQ(window_.post.applied, 1);

  // A run-time override never declares an effect; the scene's layer does.
  stack().param_overrides[static_cast<size_t>(PostParamId::bloom_intensity)] = 2.0f;
  // The override written just above is present, yet the setter must still refuse: the declaration
  // is looked up in the project's and the scene's layers.
  EXPECT_NE(error_of("RenderPost.set_bloom_intensity(1)"), "ok");
  stack().scene.bloom_enabled = true;
  EXPECT_EQ(error_of("RenderPost.set_bloom_intensity(3)"), "ok");
  // Giving the scene its own parameter values is enough to declare the postprocess Material, with
  // postprocess_declared in the base left unset.
  stack().scene.postprocess_params = std::array<float, 4>{0, 0, 0, 0};
  EXPECT_EQ(error_of("RenderPost.set_postprocess_param(3, -2)"), "ok");
  EXPECT_EQ(eval("RenderPost.postprocess_param(3)"), "-2");
}

// Sets three different exposures, 0.5 in the project, 1 in the scene and 2 from the script, so
// that each result shows which layer it came from: run-time over scene over project.
TEST_F(RenderPostTest, OverridesLiveInTheRunTimeLayerAndReachTheRendererAtOnce) {
  stack().base.exposure = 0.5f;
  stack().scene.exposure = 1.0f;
  EXPECT_EQ(eval("RenderPost.exposure()"), "1");
  ASSERT_EQ(error_of("RenderPost.set_exposure(2)"), "ok");
  EXPECT_EQ(eval("RenderPost.exposure()"), "2");
  // The project's and the scene's settings stay as they were.
  EXPECT_FLOAT_EQ(stack().base.exposure, 0.5f);
  EXPECT_EQ(stack().scene.exposure, 1.0f);
  EXPECT_EQ(override_of(PostParamId::exposure), 2.0f);
  // One set makes one push. The two getter calls must not push.
  EXPECT_EQ(window_.post.applied, 1);
  EXPECT_FLOAT_EQ(window_.post.drawn.exposure, 2.0f);
  // reset brings the scene's value back, and pushes it.
  ASSERT_EQ(error_of("RenderPost.reset()"), "ok");
  EXPECT_EQ(eval("RenderPost.exposure()"), "1");
  EXPECT_EQ(window_.post.applied, 2);
  EXPECT_FLOAT_EQ(window_.post.drawn.exposure, 1.0f);
  // reset must empty the overrides rather than store the scene's values in them. Otherwise a later
  // change to the scene's layer would stay hidden.
  for (const auto& o : stack().param_overrides) EXPECT_FALSE(o.has_value());
  EXPECT_EQ(error_of("RenderPost.reset(1)"), "too many arguments (expected at most 0)");
}

// The steps build on each other: each accepted switch is the starting state of the next check, so
// reordering them changes which refusals apply.
TEST_F(RenderPostTest, DepthOfFieldSwitchesRefuseAnEffectWithNothingToBlur) {
  const std::string declare =
      "RenderPost.set_dof_enabled: no depth of field is declared for this scene. Declare one first: \"dof\": { "
      "\"enabled\": false, \"mode\": \"tilt_shift\", \"band\": { \"center\": 0.6 } }" +
      std::string(kWhere) + " (\"enabled\": false keeps it off until a script switches it on)";
  // Even switching off is refused while nothing is declared, with the same text as switching on.
  EXPECT_EQ(error_of("RenderPost.set_dof_enabled(false)"), declare);
  EXPECT_EQ(eval("RenderPost.dof_mode()"), "nil");

  // Declared off, tilt-shift, no band: switching on needs the band first.
  stack().scene.dof_declared = true;
  // The scene says off explicitly, so that the later check can tell a run-time switch from an edit
  // of this layer.
  stack().scene.enabled = false;
  stack().scene.mode = game::DofMode::tilt_shift;
  const std::string tail =
      ", or set it before switching on (RenderPost.set_dof_mode / set_dof_far_enabled / set_dof_near_enabled / "
      "set_dof_band_center)";
  EXPECT_EQ(error_of("RenderPost.set_dof_enabled(true)"),
            "RenderPost.set_dof_enabled: the depth of field would be on with nothing to blur "
            "(tilt_shift_without_band). Declare \"band\": { \"center\": 0.6, \"width\": 0.12, \"feather\": 0.25 } "
            "(UV of the 3D picture, 0 = top; where it sits depends on the camera, so there is no default band)" +
                tail);
  // The refused switch must leave the effect off, not on with nothing to blur.
  EXPECT_EQ(eval("RenderPost.dof_enabled()"), "false");
  // Setting the centre alone supplies the missing band, so the same call that was refused above
  // now succeeds.
  ASSERT_EQ(error_of("RenderPost.set_dof_band_center(0.6)"), "ok");
  ASSERT_EQ(error_of("RenderPost.set_dof_enabled(true)"), "ok");
  EXPECT_EQ(eval("RenderPost.dof_enabled(), RenderPost.dof_mode()"), "true\ttilt_shift");
  EXPECT_TRUE(window_.post.drawn.dof.enabled);
  EXPECT_TRUE(window_.post.drawn.dof.has_band);
  EXPECT_EQ(stack().scene.enabled, false) << "the scene's layer is never edited";

  // Depth mode with only far: switching far off while on is refused, and
  // switching the effect off always works.
  ASSERT_EQ(error_of("RenderPost.set_dof_far_enabled(true)"), "ok");
  ASSERT_EQ(error_of("RenderPost.set_dof_mode('depth')"), "ok");
  EXPECT_EQ(eval("RenderPost.dof_mode(), RenderPost.dof_far_enabled(), RenderPost.dof_near_enabled()"),
            "depth\ttrue\tfalse");
  EXPECT_EQ(error_of("RenderPost.set_dof_far_enabled(false)"),
            "RenderPost.set_dof_far_enabled: the depth of field would be on with nothing to blur "
            "(depth_without_far_or_near). Declare \"far\": { \"distance\": 18, \"transition\": 12 } and / or "
            "\"near\": { \"distance\": 2, \"transition\": 1.5 } (depth blurs only what they reach)" +
                tail);
  // Near goes on before far goes off. One of the two is enough, so the effect is never left
  // without a target between the calls.
  EXPECT_EQ(error_of("RenderPost.set_dof_near_enabled(true)"), "ok");
  EXPECT_EQ(error_of("RenderPost.set_dof_far_enabled(false)"), "ok");
  // Near is now the last one on, so switching it off meets the refusal that far met before.
  EXPECT_NE(error_of("RenderPost.set_dof_near_enabled(false)").find("(depth_without_far_or_near)"), std::string::npos);
  EXPECT_EQ(error_of("RenderPost.set_dof_enabled(false)"), "ok");
  // The same call was refused two steps earlier. It passes now because the test for something to
  // blur concerns only an effect that would be on.
  EXPECT_EQ(error_of("RenderPost.set_dof_near_enabled(false)"), "ok");
  EXPECT_FALSE(window_.post.drawn.dof.enabled);
  // Mode names are case-sensitive.
  EXPECT_EQ(error_of("RenderPost.set_dof_mode('Depth')"),
            "RenderPost.set_dof_mode: unknown mode 'Depth' (expected \"depth\" | \"tilt_shift\")");
  // A number is not taken for a boolean, although 1 counts as true in a Luau condition.
  EXPECT_NE(error_of("RenderPost.set_dof_enabled(1)"), "ok");
  EXPECT_EQ(error_of("RenderPost.set_dof_enabled(true, 1)"), "too many arguments (expected at most 1)");
}

// A declared effect with no mode has its own reason, no_mode, and its own advice.
TEST_F(RenderPostTest, AnEnabledDofWithoutModeCannotBeSwitchedOn) {
  stack().base.dof.declared = true;
  EXPECT_EQ(error_of("RenderPost.set_dof_enabled(true)"),
            "RenderPost.set_dof_enabled: the depth of field would be on with nothing to blur (no_mode). Declare "
            "\"mode\": \"tilt_shift\" (a band across the picture stays sharp) or \"depth\" (distances from the "
            "camera), or set it before switching on (RenderPost.set_dof_mode / set_dof_far_enabled / "
            "set_dof_near_enabled / set_dof_band_center)");
  // The switch is an optional in the run-time layer. A refusal must leave it empty, not store
  // false or true.
  EXPECT_FALSE(stack().dof_flags.enabled.has_value());
}

// The count is 20 numeric rows with a getter and a setter each (40), two material families
// likewise (4), the dof switches enabled, mode, far and near likewise (8), and reset: 53. Adding a
// script function means changing this number.
TEST_F(RenderPostTest, TheTableHoldsItsFiftyThreeFunctions) {
  EXPECT_EQ(eval("(function() local n = 0 for _, f in pairs(RenderPost) do if type(f) == 'function' then n += 1 end "
                 "end return n end)()"),
            "53");
  EXPECT_EQ(error_of("RenderPost.set_exposure = nil"), "attempt to modify a readonly table");
}

// Tweens reach RenderPost through two hooks that are installed by a free function and so are not
// part of the fixture's own state. They have to be set for each test and cleared after it.
class RenderPostTweenTest : public RenderPostTest {
 protected:
  void SetUp() override {
    RenderPostTest::SetUp();
    // As the application's start-up installs them.
    game::set_tween_render_post_hooks(game::render_setting_get_callback, game::render_setting_set_callback);
  }
  void TearDown() override {
    // Cleared before the base fixture is taken down, in the reverse order of SetUp, so the hooks
    // do not stay installed for later tests in the same process.
    game::set_tween_render_post_hooks(nullptr, nullptr);
    RenderPostTest::TearDown();
  }
};

// Follows one parameter through a tween to an absolute target and then through a relative one that
// starts where the first ended.
TEST_F(RenderPostTweenTest, ATweenChangesTheParameterOverTimeAndEndsAtItsTarget) {
  stack().scene.exposure = -1.0f;
  ASSERT_EQ(error_of("Tween.to(RenderPost, 'exposure', 3, 1):on_complete(function() print('done', "
                     "RenderPost.exposure()) end)"),
            "ok");
  std::vector<float> seen;
  // Four updates of 0.2 s cover 0.8 s of the one-second tween, so the last sample must still be
  // short of 3.
  for (int i = 0; i < 4; ++i) {
    tree_->update(0.2f);
    seen.push_back(window_.post.drawn.exposure);
  }
  // On its way: rising, between the start and the target.
  EXPECT_GT(seen[1], -1.0f);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << i;
  EXPECT_LT(seen.back(), 3.0f);
  // The total is now 1.3 s. The value must stop at 3 and not run on past it.
  tree_->update(0.5f);
  EXPECT_FLOAT_EQ(window_.post.drawn.exposure, 3.0f);
  // The final value remains as an override once the tween is over, and the scene's own exposure is
  // untouched.
  EXPECT_EQ(override_of(PostParamId::exposure), 3.0f);
  EXPECT_EQ(stack().scene.exposure, -1.0f);
  // The callback reads 3, so the target is already written when on_complete runs.
  EXPECT_EQ(printed().back(), "done\t3");

  // Tween.by is checked against the current value plus the delta, then runs
  // as a relative tween.
  EXPECT_EQ(error_of("Tween.by(RenderPost, 'exposure', 14, 1)"),
            "Tween.by(RenderPost, \"exposure\"): exposure must be a finite number within [-16, 16] (got 17.000000)");
  ASSERT_EQ(error_of("Tween.by(RenderPost, 'exposure', -4, 0.5)"), "ok");
  // 0.8 s is more than the 0.5 s needed. The result is 3 - 4 = -1.
  for (int i = 0; i < 4; ++i) tree_->update(0.2f);
  EXPECT_FLOAT_EQ(window_.post.drawn.exposure, -1.0f);
}

TEST_F(RenderPostTweenTest, TweenRefusesUnknownNamesAndUndeclaredEffects) {
  // An effect's name is not a row. The message lists the 28 rows in table order, so a new or
  // renamed row changes this text.
  EXPECT_EQ(error_of("Tween.to(RenderPost, 'bloom', 1, 1)"),
            "Tween: property 'bloom' is not tweenable on RenderPost (tweenable: exposure, bloom_intensity, "
            "bloom_threshold, bloom_radius, chromatic_aberration_intensity, color_adjust_brightness, "
            "color_adjust_contrast, color_adjust_saturation, lut_contribution, vignette_intensity, grain_intensity, "
            "above_ui_bloom_intensity, dof_blur, dof_far_distance, dof_far_transition, dof_near_distance, "
            "dof_near_transition, dof_band_center, dof_band_width, dof_band_feather, postprocess_param_0, "
            "postprocess_param_1, postprocess_param_2, postprocess_param_3, screen_material_param_0, "
            "screen_material_param_1, screen_material_param_2, screen_material_param_3)");
  // The declaration is tested when the tween is created, with the setters' wording but the Tween
  // call as its prefix.
  EXPECT_EQ(error_of("Tween.to(RenderPost, 'vignette_intensity', 1, 1)"),
            "Tween.to(RenderPost, \"vignette_intensity\"): no vignette is declared for this scene, so "
            "'vignette_intensity' has nothing to adjust. Declare one first: \"screen\": { \"vignette\": { "
            "\"intensity\": 0 } }" +
                std::string(kWhere));
  EXPECT_NE(error_of("Tween.to(RenderPost, 'exposure', 'x', 1)"), "ok");
  // A bare table that is not RenderPost is no target.
  EXPECT_EQ(error_of("Tween.to({}, 'exposure', 1, 1)"),
            "Tween: arg 1 must be a script self, a node handle, RenderPost or Environment");
  // Nothing was started or stored by the refusals.
  for (const auto& o : stack().param_overrides) EXPECT_FALSE(o.has_value());
}

// Calls the hooks directly, with ids that are 300 plus the row, so 300 to 327 cover the 28 rows.
// No effect is declared here: these functions clamp and store where the script setters would
// refuse.
TEST_F(RenderPostTweenTest, TheTweenSetterClampsIntoTheRowAndIgnoresIdsOutsideTheTable) {
  EXPECT_TRUE(game::render_setting_set_callback(303, 0.25f));  // bloom_radius, min 1
  EXPECT_EQ(override_of(PostParamId::bloom_radius), 1.0f);
  // NaN cannot be ordered against the bounds, yet it must not reach the renderer. It ends up as
  // the row's minimum, -16.
  EXPECT_TRUE(game::render_setting_set_callback(300, NAN));
  EXPECT_EQ(override_of(PostParamId::exposure), -16.0f);
  float out = 0.0f;
  // The last row can be read although its material is undeclared. One id further, 328, must report
  // false.
  EXPECT_TRUE(game::render_setting_get_callback(327, out));
  EXPECT_FALSE(game::render_setting_get_callback(328, out));
  EXPECT_FALSE(game::render_setting_set_callback(299, 1.0f));
  // Only the two accepted sets push. The reads and the set with id 299 add nothing.
  EXPECT_EQ(window_.post.applied, 2);
}

}  // namespace
}  // namespace api_test
