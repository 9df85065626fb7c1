#pragma once
// The live parameters of the environment: 18 values of the scene's
// EnvironmentSettings that scripts (the Environment module) and tweens read
// and write by name at run time, each with a kind, a range and a one-line
// description that every error about the value ends with.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "renderer/render3d/environment_settings.h"

namespace game {

enum class EnvironmentPropertyKind : uint32_t { Number = 0, Color = 1, Vector2 = 2, Vector3 = 3 };

struct EnvironmentProperty {
  uint8_t id;
  const char* name;       // the script name
  const char* scene_key;  // the same value's path inside the scene's environment block
  EnvironmentPropertyKind kind;
  float min;  // the inclusive range of a number; 0 and 0 for the other kinds
  float max;
  const char* doc;
};

inline constexpr size_t kEnvironmentPropertyCount = 18;

// In id order.
extern const std::array<EnvironmentProperty, kEnvironmentPropertyCount> environment_properties;

// One value between the table's operations: a number in v[0], a colour as
// r, g, b, a, a 2D vector as x, z in v[0..1], a vector as x, y, z in v[0..2].
// The unused floats are 0.
struct EnvironmentValue {
  std::array<float, 4> v{};

  bool operator==(const EnvironmentValue&) const = default;
};

// The row whose name equals `name` exactly (case-sensitive); null for none.
const EnvironmentProperty* environment_property_by_name(std::string_view name);
// `id` must be below kEnvironmentPropertyCount.
const EnvironmentProperty& environment_property_by_id(uint8_t id);
// The field of a number parameter; null for a colour or vector id.
float* environment_property_field(EnvironmentSettings& environment, uint8_t id);
const float* environment_property_field(const EnvironmentSettings& environment, uint8_t id);

// Empty when the value suits the row's kind (and range), else the error text.
std::string check_environment_property_value(uint8_t id, const EnvironmentValue& value);

EnvironmentValue get_environment_property(const EnvironmentSettings& environment, uint8_t id);
// Writes without validating: the caller passes a value the check accepts.
// Writing background_color also makes the 3D pass clear to it.
void set_environment_property(EnvironmentSettings& environment, uint8_t id, const EnvironmentValue& value);
// The forgiving writer of tween steps: a non-finite number or colour is
// dropped, an out-of-range one clamped, a bad vector dropped.
void apply_environment_property(EnvironmentSettings& environment, uint8_t id, const EnvironmentValue& value);

// printf "%g".
std::string format_number_g(double value);

}  // namespace game
