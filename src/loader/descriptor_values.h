#pragma once
// The value forms every key set of the 2D factory shares: booleans, numbers,
// 2D vectors, colours and strict integers read from a descriptor member.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/vec2.h"

namespace game {

// A JSON number as a float: beyond the float range it is +-infinity (a plain
// conversion would be undefined there).
float to_float(double v);
float to_float(const nlohmann::json& number);

bool read_bool_key(const nlohmann::json& d, const char* key, bool def);
float read_float_key(const nlohmann::json& d, const char* key, float def);
// [x, y] of two numbers, or an object whose numeric "x" / "y" replace the
// default's components.
Vec2 read_vec2_key(const nlohmann::json& d, const char* key, Vec2 def);
// [r, g, b, a] of four numbers, or an object of numeric "r", "g", "b", "a".
Color read_color_key(const nlohmann::json& d, const char* key, Color def);

// A strict integer member: integers keep their low 32 bits, fractions are
// cut toward zero, booleans count 1 and 0. Absent, or not a number: nullopt
// with `out_of_range` false. A fraction outside the 32-bit range (or too big
// to hold exactly): nullopt with `out_of_range` true.
std::optional<int32_t> read_int32_key(const nlohmann::json& d, const char* key, bool& out_of_range);

// A number beyond the 32-bit float range, found where a float is read: its
// key path ("position[0]", "animations.walk.fps"), the top-level member it is
// under and its value as written.
struct FloatOverflow {
  std::string key;
  std::string member;
  std::string value;
};

// The numbers beyond the 32-bit float range in the members a 2D descriptor
// reads as floats (and in its animations). When there are any, `cleaned` is
// `d` with each such value taken out, so that key falls back to its default
// instead of taking an infinity; every other member is kept as written.
std::vector<FloatOverflow> strip_float_overflows(const nlohmann::json& d, nlohmann::json& cleaned);
// The same for the animations of a sprite-frames document.
std::vector<FloatOverflow> strip_frames_overflows(const nlohmann::json& document, nlohmann::json& cleaned);

// The member, when `d` is an object that has it.
const nlohmann::json* find_member(const nlohmann::json& d, const char* key);
// The member as a string, or empty when absent or not a string.
std::string string_member(const nlohmann::json& d, const char* key);

}  // namespace game
