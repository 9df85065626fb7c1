/*
 * Gives the environment's live values one access path by id: a table row holds the kind, range and
 * wording, and two switches map number and colour ids to their struct fields. A caller can look up
 * a row by name, then either check and set the value, or apply it in one step that clamps or drops
 * bad input. Both routes end in the same unchecked writer, which also normalises the wind
 * direction. Table positions, ids and switch cases must stay in step, because the id is the only
 * link between them.
 */
#include "scene3d/environment/environment_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {

using Kind = EnvironmentPropertyKind;

bool finite(float f) { return std::isfinite(f); }

// Covers the ids whose row has kind Color. A new colour row needs a case here, or reading it gives
// zeros and writing it changes no colour.
Color* color_field(EnvironmentSettings& e, uint8_t id) {
  switch (id) {
    case 0: return &e.ambient_color;
    case 2: return &e.background_color;
    case 3: return &e.fog.color;
    default: return nullptr;
  }
}

// The cast only lets both overloads share one switch; the pointer is const again on return.
const Color* color_field(const EnvironmentSettings& e, uint8_t id) {
  return color_field(const_cast<EnvironmentSettings&>(e), id);
}

}  // namespace

// clang-format off
const std::array<EnvironmentProperty, kEnvironmentPropertyCount> environment_properties = {{
    {0, "ambient_color", "ambient_color", Kind::Color, 0.0f, 0.0f,
     "the ambient light's colour (sRGB) that lights every shaded surface from all sides"},
    {1, "ambient_energy", "ambient_energy", Kind::Number, 0.0f, 64.0f, "multiplier of ambient_color (1 = as authored)"},
    {2, "background_color", "background_color", Kind::Color, 0.0f, 0.0f, "the colour the 3D pass clears to (sRGB)"},
    {3, "fog_color", "fog.color", Kind::Color, 0.0f, 0.0f, "the fog's colour (sRGB, above 1 = brighter fog)"},
    {4, "fog_density", "fog.density", Kind::Number, 0.0f, 16.0f,
     "exponential fog: per metre; depth fog: the amount reached at fog_depth_end"},
    {5, "fog_depth_begin", "fog.depth_begin", Kind::Number, 0.0f, 1000000.0f,
     "depth fog: where it starts, metres from the camera"},
    {6, "fog_depth_end", "fog.depth_end", Kind::Number, 0.0f, 1000000.0f,
     "depth fog: where it reaches fog_density, metres (0 = the camera's far plane)"},
    {7, "fog_curve", "fog.curve", Kind::Number, 0.0001f, 16.0f, "depth fog's easing exponent (1 = linear ramp)"},
    {8, "fog_height", "fog.height", Kind::Number, -1000000.0f, 1000000.0f,
     "height fog: the world y it starts below, metres"},
    {9, "fog_height_density", "fog.height_density", Kind::Number, -16.0f, 16.0f,
     "height fog's density (0 = no height fog, negative inverts)"},
    {10, "wind_direction", "wind.direction", Kind::Vector2, 0.0f, 0.0f,
     "the way the wind blows toward on the ground plane, Vec2(x, z) (for still air set wind_strength to 0)"},
    {11, "wind_strength", "wind.strength", Kind::Number, 0.0f, 1.0f,
     "0 = still air, 1 = storm (scales every sway / Particles3D)"},
    {12, "wind_gust_amplitude", "wind.gust.amplitude", Kind::Number, 0.0f, 1.0f,
     "the fraction of wind_strength a gust adds and removes"},
    {13, "wind_gust_frequency", "wind.gust.frequency", Kind::Number, 0.0f, 16.0f, "gusts per second (Hz, GAME time)"},
    {14, "wetness", "wetness", Kind::Number, 0.0f, 1.0f, "0 = dry, 1 = soaked (materials opt in with wet_response)"},
    {15, "fog_sky_affect", "fog.sky_affect", Kind::Number, 0.0f, 1.0f,
     "how much of the fog colour a drawn sky takes (godot fog_sky_affect, 1 = all)"},
    {16, "sky_energy", "sky.energy", Kind::Number, 0.0f, 64.0f,
     "the sky's brightness: the background and the light it gives (1 = as authored)"},
    {17, "sky_rotation", "sky.rotation", Kind::Vector3, 0.0f, 0.0f,
     "the sky's rotation, Vec3 degrees (Euler YXZ like a Node3D: Vec3(0, 90, 0) = a quarter turn about +Y)"},
}};
// clang-format on

std::string format_number_g(double value) {
  // %g keeps six significant digits and drops trailing zeros, so 0.5 prints as 0.5 but 1000000 as
  // 1e+06, which is how the limits of fog_height appear in its error.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

const EnvironmentProperty* environment_property_by_name(std::string_view name) {
  for (const EnvironmentProperty& p : environment_properties) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// Indexes straight into the table, so each row's id must equal its position.
const EnvironmentProperty& environment_property_by_id(uint8_t id) { return environment_properties[id]; }

// The ids without a case are the colours 0, 2 and 3 and the vectors 10 and 17, which need more
// than one float. A new number row needs a case here, or it reads as 0 and ignores writes.
float* environment_property_field(EnvironmentSettings& e, uint8_t id) {
  switch (id) {
    case 1: return &e.ambient_energy;
    case 4: return &e.fog.density;
    case 5: return &e.fog.depth_begin;
    case 6: return &e.fog.depth_end;
    case 7: return &e.fog.curve;
    case 8: return &e.fog.height;
    case 9: return &e.fog.height_density;
    case 11: return &e.wind.strength;
    case 12: return &e.wind.gust_amplitude;
    case 13: return &e.wind.gust_frequency;
    case 14: return &e.wetness;
    case 15: return &e.fog.sky_affect;
    case 16: return &e.sky.energy;
    default: return nullptr;
  }
}

const float* environment_property_field(const EnvironmentSettings& e, uint8_t id) {
  return environment_property_field(const_cast<EnvironmentSettings&>(e), id);
}

// For example, id 4 with the value 20 lies outside 0 to 16 and gives "fog_density must be a finite
// number in [0, 16] (got 20): " followed by the row's doc.
std::string check_environment_property_value(uint8_t id, const EnvironmentValue& value) {
  const EnvironmentProperty& p = environment_property_by_id(id);
  const auto& v = value.v;
  const auto g = [](float f) { return format_number_g(static_cast<double>(f)); };
  const std::string name = p.name;
  switch (p.kind) {
    case Kind::Number:
      if (finite(v[0]) && v[0] >= p.min && v[0] <= p.max) return {};
      return name + " must be a finite number in [" + g(p.min) + ", " + g(p.max) + "] (got " + g(v[0]) + "): " + p.doc;
    case Kind::Color:
      // Red, green and blue have no upper limit, so values above 1 pass; only alpha is capped.
      if (finite(v[0]) && finite(v[1]) && finite(v[2]) && finite(v[3]) && v[0] >= 0.0f && v[1] >= 0.0f &&
          v[2] >= 0.0f && v[3] >= 0.0f && v[3] <= 1.0f) {
        return {};
      }
      return name + " must be a Color with finite r, g, b >= 0 and a in [0, 1] (got " + g(v[0]) + ", " + g(v[1]) +
             ", " + g(v[2]) + ", " + g(v[3]) + "): " + p.doc;
    case Kind::Vector2:
      // The setter divides by this length, so a vector too short to give a direction is refused.
      // Squaring in double keeps large floats from overflowing: 1e20 squared is 1e40, which does
      // not fit a float.
      if (finite(v[0]) && finite(v[1]) &&
          std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1]) > 0.000001) {
        return {};
      }
      return name + " must be a finite, non-zero Vec2(x, z) (got " + g(v[0]) + ", " + g(v[1]) + "): " + p.doc;
    case Kind::Vector3:
      if (finite(v[0]) && finite(v[1]) && finite(v[2])) return {};
      return name + " must be a finite Vec3 (got " + g(v[0]) + ", " + g(v[1]) + ", " + g(v[2]) + "): " + p.doc;
  }
  return {};
}

EnvironmentValue get_environment_property(const EnvironmentSettings& e, uint8_t id) {
  EnvironmentValue out;
  switch (environment_property_by_id(id).kind) {
    case Kind::Number:
      if (const float* f = environment_property_field(e, id)) out.v[0] = *f;
      break;
    case Kind::Color:
      if (const Color* c = color_field(e, id)) out.v = {c->r, c->g, c->b, c->a};
      break;
    // The kind alone picks the field here, since id 10 is the only Vector2 row and id 17 the only
    // Vector3 row. A second row of either kind would need a choice by id, both here and in the
    // setter.
    case Kind::Vector2:
      out.v[0] = e.wind.direction_x;
      out.v[1] = e.wind.direction_z;
      break;
    case Kind::Vector3:
      out.v[0] = static_cast<float>(e.sky.rotation.x);
      out.v[1] = static_cast<float>(e.sky.rotation.y);
      out.v[2] = static_cast<float>(e.sky.rotation.z);
      break;
  }
  return out;
}

void set_environment_property(EnvironmentSettings& e, uint8_t id, const EnvironmentValue& value) {
  const auto& v = value.v;
  switch (environment_property_by_id(id).kind) {
    case Kind::Number:
      if (float* f = environment_property_field(e, id)) *f = v[0];
      break;
    case Kind::Color:
      if (Color* c = color_field(e, id)) *c = Color{v[0], v[1], v[2], v[3]};
      // A script or tween that sets the background wants the pass to clear to it.
      if (id == 2) e.background_color_set = true;
      break;
    // Stores the unit vector, so a later read can differ from what was written: (3, 4) has length
    // 5 and is kept as (0.6, 0.8). A zero vector would divide 0 by 0 and store NaN, which is why
    // the value must have passed the check.
    case Kind::Vector2: {
      const double x = v[0], z = v[1];
      const double length = std::sqrt(x * x + z * z);
      e.wind.direction_x = static_cast<float>(x / length);
      e.wind.direction_z = static_cast<float>(z / length);
      break;
    }
    case Kind::Vector3:
      e.sky.rotation = Vec3d{static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2])};
      break;
  }
}

void apply_environment_property(EnvironmentSettings& e, uint8_t id, const EnvironmentValue& value) {
  const EnvironmentProperty& p = environment_property_by_id(id);
  const auto& v = value.v;
  switch (p.kind) {
    case Kind::Number: {
      // Tested before clamping because std::clamp hands NaN back unchanged, and an infinity would
      // turn into one of the limits.
      if (!finite(v[0])) return;
      EnvironmentValue clamped;
      // A tween that overshoots wetness to 1.2 therefore stores 1 and carries on.
      clamped.v[0] = std::clamp(v[0], p.min, p.max);
      set_environment_property(e, id, clamped);
      return;
    }
    case Kind::Color: {
      if (!finite(v[0]) || !finite(v[1]) || !finite(v[2]) || !finite(v[3])) return;
      EnvironmentValue clamped;
      // Only alpha has an upper bound, matching the check, so a bright colour such as red 3 is
      // kept as it is.
      clamped.v = {std::max(v[0], 0.0f), std::max(v[1], 0.0f), std::max(v[2], 0.0f), std::clamp(v[3], 0.0f, 1.0f)};
      set_environment_property(e, id, clamped);
      return;
    }
    case Kind::Vector2:
    case Kind::Vector3:
      // A vector has no obvious nearest valid value to clamp to, so a bad step leaves the stored
      // one in place. Halfway in a straight blend of the wind from (1, 0) to (-1, 0) the value is
      // (0, 0), and that step is skipped.
      if (check_environment_property_value(id, value).empty()) set_environment_property(e, id, value);
      return;
  }
}

}  // namespace game
