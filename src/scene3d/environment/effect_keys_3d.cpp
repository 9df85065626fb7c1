/*
 * Reads box sizes and ranged numbers from a node's JSON and words the finding for a bad number,
 * with member_value_text supplying the value it quotes.
 */
#include "scene3d/environment/effect_keys_3d.h"

#include <nlohmann/json.hpp>

namespace game {

// One component at or below zero is enough to refuse the box: [2, 0, 1] is invalid. Reading into a
// local keeps `out` unchanged in that case.
JsonReadResult json_read_box_size(const nlohmann::json& object, const char* key, Vec3d* out) {
  Vec3d v{};
  const JsonReadResult r = json_read_vec3(object, key, &v);
  if (r == kJsonAbsent) return kJsonAbsent;
  // NaN fails these tests too.
  if (r != kJsonRead || !(v.x > 0.0 && v.y > 0.0 && v.z > 0.0)) return kJsonInvalid;
  *out = v;
  return kJsonRead;
}

// True also covers an absent key, so `out` should hold its default before the call.
bool read_node_number(const nlohmann::json& object, const char* key, float min, float max, const char* fix,
                      float& out, Scene3DDiag& diag, const char* type, const char* area) {
  if (json_read_float_in_range(object, key, &out, min, max) != kJsonInvalid) return true;
  const std::string k = key;
  const std::string code = std::string("scene3d.") + area + "." + k + ".invalid";
  make_scene3d_diag(diag, code.c_str(), k,
                    std::string("a ") + type + "'s '" + k + "' must be a number in [" + format_diag_number(min) + ", " +
                        format_diag_number(max) + "], got " + member_value_text(object, key),
                    fix);
  return false;
}

// A member that is present but null is not "(absent)"; its value is printed. Taking end() from the
// same object keeps the comparison valid when `object` is not a JSON object.
std::string member_value_text(const nlohmann::json& object, const char* key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it == object.end() ? std::string("(absent)") : diag_value_text(*it);
}

}  // namespace game
