// The live environment parameters: the table, the check texts, and the
// strict and forgiving writers.
#include "scene3d/environment/environment_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace game {
namespace {

// Fills the components a parameter does not use with 0. The getter does the same, so a number or a
// Vec2 can be compared as a whole value.
EnvironmentValue value(float a, float b = 0, float c = 0, float d = 0) { return EnvironmentValue{{a, b, c, d}}; }

TEST(EnvironmentProperties, TheTableIsInIdOrderAndFindsNamesExactly) {
  // Ids run from 0 to 17. A new parameter changes this count and has to keep the table in id
  // order, since the loop below requires each id to equal its index.
  ASSERT_EQ(environment_properties.size(), 18u);
  for (size_t i = 0; i < environment_properties.size(); ++i) {
    const EnvironmentProperty& p = environment_properties[i];
    EXPECT_EQ(p.id, i);
    // Compares addresses and not contents: both lookups must return the row in the table itself.
    EXPECT_EQ(&environment_property_by_id(static_cast<uint8_t>(i)), &p);
    EXPECT_EQ(environment_property_by_name(p.name), &p) << p.name;
    // Exactly the number rows have a field, and only they a range.
    const bool number = p.kind == EnvironmentPropertyKind::Number;
    EnvironmentSettings e;
    // Colours, directions and rotations have no single float to point to, so the field lookup
    // gives null for them and callers must expect that.
    EXPECT_EQ(environment_property_field(e, p.id) != nullptr, number) << p.name;
    if (!number) {
      EXPECT_TRUE(p.min == 0.0f && p.max == 0.0f) << p.name;
    }
  }
  EXPECT_EQ(environment_property_by_name("fog_color"), &environment_properties[3]);
  // The case has to match, and the next line shows that a name cut short does not match either.
  EXPECT_EQ(environment_property_by_name("Fog_Color"), nullptr);
  EXPECT_EQ(environment_property_by_name("fog_colo"), nullptr);
  EXPECT_EQ(environment_property_by_name(""), nullptr);
  // The lower limit of fog_curve, which keeps the easing exponent above 0.
  EXPECT_EQ(environment_properties[7].min, 0.0001f);
}

TEST(EnvironmentProperties, CheckTexts) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    uint8_t id;
    EnvironmentValue v;
    const char* text;  // empty: accepted
  };
  // Limits are part of the range: fog_depth_begin 1000000 is accepted, though the text prints it
  // as 1e+06. Colours have no upper limit for r, g and b, so a red of 2 passes, but a negative
  // channel or an alpha of 1.5 does not. NaN and infinity are refused and appear in the text as
  // 'nan' and 'inf'.
  const Case cases[] = {
      {10, value(0, 0),
       "wind_direction must be a finite, non-zero Vec2(x, z) (got 0, 0): the way the wind blows toward on the ground "
       "plane, Vec2(x, z) (for still air set wind_strength to 0)"},
      {10, value(3, 4), ""},
      {10, value(inf, 1),
       "wind_direction must be a finite, non-zero Vec2(x, z) (got inf, 1): the way the wind blows toward on the "
       "ground plane, Vec2(x, z) (for still air set wind_strength to 0)"},
      {5, value(-1),
       "fog_depth_begin must be a finite number in [0, 1e+06] (got -1): depth fog: where it starts, metres from the "
       "camera"},
      {5, value(1000000), ""},
      {7, value(0), "fog_curve must be a finite number in [0.0001, 16] (got 0): depth fog's easing exponent (1 = linear "
                    "ramp)"},
      {7, value(0.0001f), ""},
      {1, value(64), ""},
      {1, value(nan), "ambient_energy must be a finite number in [0, 64] (got nan): multiplier of ambient_color (1 = as "
                      "authored)"},
      {9, value(-16), ""},
      {0, value(2, 0.5f, 0, 1), ""},
      {0, value(-0.5f, 0, 0, 1),
       "ambient_color must be a Color with finite r, g, b >= 0 and a in [0, 1] (got -0.5, 0, 0, 1): the ambient "
       "light's colour (sRGB) that lights every shaded surface from all sides"},
      {2, value(0, 0, 0, 1.5f),
       "background_color must be a Color with finite r, g, b >= 0 and a in [0, 1] (got 0, 0, 0, 1.5): the colour the "
       "3D pass clears to (sRGB)"},
      {17, value(0, 90, 0), ""},
      {17, value(0, nan, 0),
       "sky_rotation must be a finite Vec3 (got 0, nan, 0): the sky's rotation, Vec3 degrees (Euler YXZ like a "
       "Node3D: Vec3(0, 90, 0) = a quarter turn about +Y)"},
  };
  for (const Case& c : cases) {
    // The id is a uint8_t, which a stream would print as a character; the cast shows it as a
    // number.
    EXPECT_EQ(check_environment_property_value(c.id, c.v), c.text) << int(c.id);
  }
}

TEST(EnvironmentProperties, SetAndGet) {
  EnvironmentSettings e;
  // The direction is normalised on the way in: (3, 4) has length 5 and is stored as (0.6, 0.8),
  // which is also what the getter returns.
  set_environment_property(e, 10, value(3, 4));
  EXPECT_EQ(e.wind.direction_x, 0.6f);
  EXPECT_EQ(e.wind.direction_z, 0.8f);
  EXPECT_EQ(get_environment_property(e, 10), value(0.6f, 0.8f));

  EXPECT_FALSE(e.background_color_set);
  set_environment_property(e, 2, value(0, 0, 1, 1));
  // Writing the background colour also marks it as set, in the same call; a caller has no second
  // step to remember.
  EXPECT_TRUE(e.background_color_set);
  EXPECT_EQ(e.background_color, (Color{0, 0, 1, 1}));
  // Another colour leaves the flag as it was.
  EnvironmentSettings f;
  set_environment_property(f, 3, value(1, 1, 1, 1));
  EXPECT_FALSE(f.background_color_set);
  EXPECT_EQ(f.fog.color, (Color{1, 1, 1, 1}));

  set_environment_property(e, 17, value(0, 90, 0));
  // The rotation keeps its degrees as given, without a conversion to radians.
  EXPECT_EQ(e.sky.rotation, (Vec3d{0, 90, 0}));
  EXPECT_EQ(get_environment_property(e, 17), value(0, 90, 0));

  // Every number row reads and writes its own field and nothing else.
  for (const EnvironmentProperty& p : environment_properties) {
    if (p.kind != EnvironmentPropertyKind::Number) continue;
    EnvironmentSettings g;
    // Gives a value inside the range, for ambient_energy 64 / 2 + 0.25 = 32.25. Its fraction is
    // exact in binary, so the comparisons below can ask for equality.
    const float want = p.max / 2.0f + 0.25f;
    set_environment_property(g, p.id, value(want));
    EXPECT_EQ(get_environment_property(g, p.id), value(want)) << p.name;
    EXPECT_EQ(*environment_property_field(g, p.id), want) << p.name;
    // Compares each other number row with a default record. If two ids led to the same field, the
    // write through one would show up in the other here.
    for (const EnvironmentProperty& q : environment_properties) {
      if (q.kind == EnvironmentPropertyKind::Number && q.id != p.id) {
        EXPECT_EQ(get_environment_property(g, q.id), get_environment_property(EnvironmentSettings{}, q.id))
            << p.name << " touched " << q.name;
      }
    }
  }
  EXPECT_EQ(get_environment_property(EnvironmentSettings{}, 0), value(0.3f, 0.3f, 0.3f, 1));
}

TEST(EnvironmentProperties, TweenStepsClampOrDrop) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EnvironmentSettings e;
  // Where the check would refuse a value, this writer takes the nearest allowed one: 20 becomes
  // the maximum 16.
  apply_environment_property(e, 4, value(20));
  EXPECT_EQ(e.fog.density, 16.0f);
  // NaN has no nearest limit, so the write is dropped and the 16 from before stays.
  apply_environment_property(e, 4, value(nan));
  EXPECT_EQ(e.fog.density, 16.0f);
  apply_environment_property(e, 8, value(-2e6f));
  EXPECT_EQ(e.fog.height, -1000000.0f);

  // Clamped per channel: -1 rises to 0, 0.5 stays, 2 stays because colours have no upper limit,
  // and the alpha of 1.5 falls to 1.
  apply_environment_property(e, 0, value(-1, 0.5f, 2, 1.5f));
  EXPECT_EQ(e.ambient_color, (Color{0, 0.5f, 2, 1}));
  // One NaN drops the whole colour: red would have become 1, but the earlier value remains in each
  // channel.
  apply_environment_property(e, 0, value(1, nan, 1, 1));
  EXPECT_EQ(e.ambient_color, (Color{0, 0.5f, 2, 1}));
  // A clamped write counts as a write, so the background is marked as set here too.
  apply_environment_property(e, 2, value(1, 0, 0, -1));
  EXPECT_EQ(e.background_color, (Color{1, 0, 0, 0}));
  EXPECT_TRUE(e.background_color_set);

  apply_environment_property(e, 10, value(0, 0));
  EXPECT_EQ(get_environment_property(e, 10), value(1, 0)) << "a zero direction is dropped";
  // Directions are normalised as in the strict writer: (0, -2) has length 2 and becomes (0, -1).
  apply_environment_property(e, 10, value(0, -2));
  EXPECT_EQ(get_environment_property(e, 10), value(0, -1));
  // A single NaN component drops the whole rotation; the finite ones are not written either.
  apply_environment_property(e, 17, value(nan, 1, 1));
  EXPECT_EQ(e.sky.rotation, (Vec3d{0, 0, 0}));
  apply_environment_property(e, 17, value(10, 20, 30));
  EXPECT_EQ(e.sky.rotation, (Vec3d{10, 20, 30}));
}

TEST(EnvironmentProperties, FormatNumberG) {
  // Six significant digits are kept, and 1000000 needs seven places, so it turns into the exponent
  // form seen in the range texts.
  EXPECT_EQ(format_number_g(1000000), "1e+06");
  EXPECT_EQ(format_number_g(0.5), "0.5");
  EXPECT_EQ(format_number_g(-16), "-16");
  // The float nearest to 0.0001 lies slightly below it once widened to double; rounding to six
  // digits brings back the short text.
  EXPECT_EQ(format_number_g(static_cast<double>(0.0001f)), "0.0001");
}

TEST(EnvironmentSettingsRecord, CopiesAreDeep) {
  EnvironmentSettings a;
  a.sky.type = SkyType::Panorama;
  a.sky.path = "assets/sky/a.hdr";
  a.sky.atmosphere.cloud_layer.texture = "assets/sky/clouds.png";
  a.ssr.enabled = true;
  EnvironmentSettings b = a;
  // Changes the source after the copy was made. The copy must keep the old strings, so the two
  // records may not share storage for them.
  a.sky.path = "assets/sky/b.hdr";
  a.sky.atmosphere.cloud_layer.texture.clear();
  EXPECT_EQ(b.sky.path, "assets/sky/a.hdr");
  EXPECT_EQ(b.sky.atmosphere.cloud_layer.texture, "assets/sky/clouds.png");
  EXPECT_TRUE(b.ssr.enabled);
  EnvironmentSettings c;
  // Assignment to an existing record is tested apart from the copy construction above.
  c = b;
  EXPECT_EQ(c, b);
  // The two differ only in the sky's strings by now, so equality has to look into the nested
  // records.
  EXPECT_NE(c, a);
}

}  // namespace
}  // namespace game
