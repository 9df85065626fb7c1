#pragma once
// The diagnostic record of the 3D property readers and the typed key
// readers they share. Readers never print, never throw, and write their
// output only when the whole value was accepted; the caller decides what a
// finding does to its node and prints it once.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
// code "scene3d.<key>.invalid", detail "'<key>' must be <expected>, got
// <value>" (the value as compact JSON, or "(absent)"), fix "write '<key>' as
// <expected>".
Scene3DDiag& make_invalid_value_diag(Scene3DDiag& out, const nlohmann::json& object, const char* key,
                                     const std::string& expected);

JsonReadResult json_read_bool(const nlohmann::json& object, const char* key, bool* out);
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

// The value's compact JSON text (keys in byte order, UTF-8 kept, invalid
// UTF-8 replaced).
std::string diag_value_text(const nlohmann::json& value);

}  // namespace game
