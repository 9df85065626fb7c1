#pragma once
// The diagnostic record of the 3D property readers and the typed key
// readers they share. Readers never print, never throw, and write their
// output only when the whole value was accepted; the caller decides what a
// finding does to its node and prints it once.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "core/math/vec3d.h"

namespace game {

struct Scene3DDiag {
  std::string code;
  std::string key;
  std::string detail;
  std::string fix;
};

// 0 absent (or the parent is not an object), 1 read, 2 present but invalid
// (a JSON null counts as present).
using JsonReadResult = int;
inline constexpr JsonReadResult kJsonAbsent = 0;
inline constexpr JsonReadResult kJsonRead = 1;
inline constexpr JsonReadResult kJsonInvalid = 2;

Scene3DDiag& make_scene3d_diag(Scene3DDiag& out, const char* code, std::string key, std::string detail,
                               std::string fix);
// The MeshLibrary file reader's record: code "meshlib.invalid".
Scene3DDiag& make_meshlib_diag(Scene3DDiag& out, const std::string& key, const std::string& detail,
                               const std::string& fix);
// code "scene3d.<key>.invalid", detail "'<key>' must be <expected>, got
// <value>" (the value as compact JSON, or "(absent)"), fix "write '<key>' as
// <expected>".
Scene3DDiag& make_invalid_value_diag(Scene3DDiag& out, const nlohmann::json& object, const char* key,
                                     const std::string& expected);

JsonReadResult json_read_bool(const nlohmann::json& object, const char* key, bool* out);
// "normal" 0, "additive" 1, "multiply" 2, "screen" 3 (exact, case-sensitive).
JsonReadResult json_read_blend_mode(const nlohmann::json& object, const char* key, uint32_t* out);
// Any JSON number that is finite, whole (3.0 reads as 3) and in [0, 4294967295].
JsonReadResult json_read_u32(const nlohmann::json& object, const char* key, uint32_t* out);
// [r, g, b, a] or {"r", "g", "b", "a"}: r, g, b >= 0 (above 1 is over-bright),
// a in [0, 1].
JsonReadResult json_read_color(const nlohmann::json& object, const char* key, Color* out);
// [x, y] or {"x", "y"}, each finite as a float.
JsonReadResult json_read_vec2(const nlohmann::json& object, const char* key, Vec2* out);
// [x, y, z] or {"x", "y", "z"}, kept in doubles.
JsonReadResult json_read_vec3(const nlohmann::json& object, const char* key, Vec3d* out);
// The index of the first name equal to the string.
JsonReadResult json_read_enum(const nlohmann::json& object, const char* key, const std::vector<std::string>& names,
                              int32_t* out);
// A JSON integer (not a float-kind number, even a whole one) in [min, max].
JsonReadResult json_read_int_in_range(const nlohmann::json& object, const char* key, int32_t* out, int32_t min,
                                      int32_t max);
// Any JSON number, narrowed to float first; the narrowed value must be
// finite and in [min, max].
JsonReadResult json_read_float_in_range(const nlohmann::json& object, const char* key, float* out, float min,
                                        float max);

// The fixed-length number form behind the colour and vector readers: an
// array of exactly names.size() numbers, or an object with exactly those keys
// (any order) holding numbers; every component finite at the output width.
// True when all were read; on false `out` may hold the components converted
// so far.
bool read_json_float_array(const nlohmann::json& value, std::span<const char* const> names, float* out);
bool read_json_double_array(const nlohmann::json& value, std::span<const char* const> names, double* out);

// True when the value itself is a JSON integer (not a float-kind number) in
// [min, max]; then it is stored in `out`.
bool json_value_int_in_range(const nlohmann::json& value, int64_t min, int64_t max, int32_t* out);

// A JSON number (signed, unsigned or floating point) whose value is finite.
bool json_is_finite_number(const nlohmann::json& value);

// A double rounded to the nearest float; false when it is not finite or
// rounds to an infinity. Values just above the float maximum round down to
// it: the maximum written in decimal (3.4028235e38) is one of them.
bool narrow_to_float(double d, float* out);
// Whether |d| is above the float maximum, so a float cannot hold it (a NaN is
// not above it).
bool beyond_float_range(double d);

// printf "%f", then trailing zeros and a trailing point dropped: 0.25 ->
// "0.25", 8 -> "8", 0.0000001 -> "0", -0.0 -> "-0".
std::string format_diag_number(float value);

// The value's compact JSON text (keys in byte order, UTF-8 kept, invalid
// UTF-8 replaced).
std::string diag_value_text(const nlohmann::json& value);

}  // namespace game
