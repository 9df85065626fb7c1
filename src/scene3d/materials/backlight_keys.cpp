/*
 * Checks two optional keys of a material block, first for type and then against settings the
 * caller has already read, and reports the first problem. An absent key takes no part in the
 * conflict checks. The readers write into the output before those checks run, so after a false
 * return the result must be dropped. The prefixed diagnostic builder is shared with the glTF
 * material reader, which wraps it for its own keys.
 */
#include "scene3d/materials/backlight_keys.h"

#include <nlohmann/json.hpp>

namespace game {

namespace {

// Used after "must be" and again in brackets in the fix, so the text has to read well in both
// places.
constexpr const char* kBacklightForm =
    "[r, g, b, a] (sRGB, the light from behind that comes through the surface x this colour; black = none, a "
    "unused)";
constexpr const char* kThinOccluderForm =
    "true or false (true = the screen-space AO takes the surface as a thin sheet: a leaf / grass card)";

}  // namespace

bool make_prefixed_key_diag(const std::string& prefix, const nlohmann::json& block, Scene3DDiag& diag,
                            const char* name, const std::string& expected) {
  const std::string key = prefix + name;
  // Stays as the shown value when the block is not an object or lacks the key.
  std::string value = "(absent)";
  if (block.is_object()) {
    auto it = block.find(name);
    if (it != block.end()) value = diag_value_text(*it);
  }
  make_scene3d_diag(diag, "scene3d.material.invalid", key, "'" + key + "' must be " + expected + ", got " + value,
                    "fix " + key + " (" + expected + ")");
  return false;
}

bool parse_backlight_keys(const nlohmann::json& material, const std::string& prefix, bool pbr, bool unshaded,
                          bool blended, Backlight3D& out, Scene3DDiag& diag) {
  const std::string backlight = prefix + "backlight";
  switch (json_read_color(material, "backlight", &out.backlight)) {
    case kJsonInvalid:
      return make_prefixed_key_diag(prefix, material, diag, "backlight", kBacklightForm);
    case kJsonRead:
      // Presence alone triggers these refusals, whatever the colour: even black is refused in a
      // "lambert" project. The shading model is tested first, so a block that is also unshaded
      // reports needs_pbr.
      if (!pbr) {
        make_scene3d_diag(
            diag, "scene3d.backlight.needs_pbr", backlight,
            "'" + backlight +
                "' is a term of the \"pbr\" lighting (godot's back lighting), but project.json "
                "rendering.shading_model is \"lambert\" (the default: the HD-2D equation has no light through a "
                "surface)",
            "add \"shading_model\": \"pbr\" to project.json \"rendering\", or remove '" + backlight +
                "' (docs/3d-look.md\u300CFOLIAGE\u300D)");
        return false;
      }
      if (unshaded) {
        make_scene3d_diag(diag, "scene3d.backlight.conflict", backlight,
                          "'" + backlight + "' lets light come through the surface, but '" + prefix +
                              "unshaded' is true (an unshaded surface takes no light)",
                          "remove '" + backlight + "' or \"unshaded\": true");
        return false;
      }
      break;
    default:
      break;
  }

  const std::string thin = prefix + "thin_occluder";
  switch (json_read_bool(material, "thin_occluder", &out.thin_occluder)) {
    case kJsonInvalid:
      return make_prefixed_key_diag(prefix, material, diag, "thin_occluder", kThinOccluderForm);
    case kJsonRead:
      // Here the value counts, not the presence: false on a blended surface passes, while true is
      // refused. The shading model plays no part in this key.
      if (out.thin_occluder && blended) {
        make_scene3d_diag(diag, "scene3d.thin_occluder.conflict", thin,
                          "'" + thin + "' marks the surface in the AO's prepass, but the surface is blended ('" +
                              prefix +
                              "transparency' \"blend\" or a blend_mode): a blended draw is not in the prepass and "
                              "neither occludes nor takes the AO",
                          "use \"transparency\": \"alpha_test\" for a card (a leaf / grass cut out of its texture), "
                          "or remove '" +
                              thin + "'");
        return false;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace game
