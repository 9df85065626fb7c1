/*
 * Collects a node's material overrides, checks them against the mesh's surfaces, and decides which
 * one a surface uses. parse_material_override tests only the shape of each value and hands back
 * entries that point at the JSON; the keys inside a material are not looked at here. Since the
 * block reader words its diagnostics for a key called "material", rekey_material_diag rewrites
 * them afterwards to the label of the entry concerned. Nodes whose mesh has no file materials go
 * through refuse_material_override_keys instead.
 */
#include "scene3d/materials/material_override.h"

#include <nlohmann/json.hpp>

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kWriteABlock =
    "write a 3D material block \u2014 inline {\"albedo_color\": [0.2, 0.2, 0.22, 1], \"metallic\": 1, "
    "\"roughness\": 0.35} (the keys a primitive mesh's `material` takes), a *.material3d.json path, or "
    "{\"$extends\": \"<path>.material3d.json\", <keys>}";

// 1 to 9 decimal digits, no leading zero unless it is "0" itself.
bool is_surface_index(const std::string& key) {
  // Nine digits keep the largest index, 999999999, within both std::stoul and the int32_t it is
  // later stored in.
  if (key.empty() || key.size() > 9) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  // "0" and "10" pass, "007" does not. With one spelling per number, two different keys can never
  // name the same surface.
  return key == "0" || key[0] != '0';
}

// A form check only: whether the string names a material file or the object holds valid keys is
// not decided here.
bool is_material_value(const Json& v) { return v.is_object() || v.is_string(); }

}  // namespace

// Builds the list shown in messages: {"stone", ""} gives 0 = 'stone', 1 = (unnamed). No surfaces
// gives an empty text.
std::string describe_surfaces(const std::vector<std::string>& surfaces) {
  std::string text;
  for (size_t i = 0; i < surfaces.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(i) + " = " + (surfaces[i].empty() ? std::string("(unnamed)") : "'" + surfaces[i] + "'");
  }
  return text;
}

bool parse_material_override(const Json& node, const std::vector<std::string>& surfaces,
                             std::vector<MaterialOverrideEntry>& entries, Scene3DDiag& diag) {
  // Cleared first, so a node without overrides gives an empty list and true. After a false return
  // the entries collected before the bad one are still there and should not be used.
  entries.clear();
  if (!node.is_object()) return true;
  const std::string listed = describe_surfaces(surfaces);
  const size_t count = surfaces.size();

  if (auto it = node.find("material_override"); it != node.end()) {
    if (!is_material_value(*it)) {
      make_scene3d_diag(diag, "scene3d.material_override.invalid", "material_override",
                        "'material_override' must be a material object or a *.material3d.json path, got " +
                            diag_value_text(*it),
                        std::string(kWriteABlock) + " (it replaces the material of every surface)");
      return false;
    }
    // -1 stands for every surface. The entry holds a pointer into `node`, so the node must outlive
    // the entries and stay unmodified.
    entries.push_back({"material_override", -1, &*it});
  }

  auto per_surface = node.find("surface_material_override");
  if (per_surface == node.end()) return true;
  if (!per_surface->is_object()) {
    make_scene3d_diag(diag, "scene3d.surface_material_override.invalid", "surface_material_override",
                      "'surface_material_override' must be an object {\"<surface index>\": <material>}, got " +
                          diag_value_text(*per_surface),
                      "key it by the surface index (the mesh's surfaces: " + listed +
                          "): \"surface_material_override\": {\"1\": <material>}");
    return false;
  }
  // nlohmann::json keeps object keys sorted as text, so "10" is visited before "2" and the entries
  // are not in numeric order.
  for (auto item = per_surface->begin(); item != per_surface->end(); ++item) {
    const std::string& key = item.key();
    const std::string label = "surface_material_override." + key;
    if (!is_surface_index(key)) {
      std::string fix = "key it by the surface index as a decimal string (\"0\", \"1\"); the mesh's surfaces: " +
                        listed + " (inspect-scene surface_materials lists them)";
      // The key may be a material's name written in place of its index. With surfaces {"stone",
      // "glass"} the key "glass" gets a fix that says to write "1". The first match wins when
      // names repeat, and the empty test keeps an empty key from matching an unnamed surface.
      for (size_t i = 0; i < count; ++i) {
        if (surfaces[i].empty() || surfaces[i] != key) continue;
        const std::string index = std::to_string(i);
        fix = "surface " + index + " draws the glTF material '" + key + "': write \"" + index +
              "\" (a surface is named by its index, godot's surface_material_override/<i>)";
        break;
      }
      make_scene3d_diag(diag, "scene3d.surface_material_override.invalid", label,
                        "'" + key + "' is not a surface index", std::move(fix));
      return false;
    }
    const unsigned long index = std::stoul(key);  // nine digits at most: fits
    // Two surfaces allow 0 and 1, so "2" is refused; a mesh with no surfaces refuses every index.
    // The test comes before the cast to int32_t below.
    if (index >= count) {
      make_scene3d_diag(diag, "scene3d.surface_material_override.out_of_range", label,
                        "surface " + key + " does not exist: the mesh has " + std::to_string(count) +
                            " surface(s): " + listed,
                        "use an index below " + std::to_string(count) +
                            " (inspect-scene surface_materials lists the surfaces), or \"material_override\" for "
                            "every surface");
      return false;
    }
    if (!is_material_value(*item)) {
      std::string fix = kWriteABlock;
      // Null does not remove an override, it is refused like any other wrong type, so the fix adds
      // that the key itself has to go.
      if (item->is_null()) fix += " \u2014 or remove the key (no override = the file's material)";
      make_scene3d_diag(diag, "scene3d.surface_material_override.invalid", label,
                        "'" + label + "' must be a material object or a *.material3d.json path, got " +
                            diag_value_text(*item),
                        std::move(fix));
      return false;
    }
    entries.push_back({label, static_cast<int32_t>(index), &*item});
  }
  return true;
}

bool refuse_material_override_keys(const Json& node, const std::string& what, const std::string& fix,
                                   Scene3DDiag& diag) {
  if (!node.is_object()) return true;
  // Presence alone is refused, even with a null value. When both keys are there, the node-wide one
  // is reported.
  for (const char* key : {"material_override", "surface_material_override"}) {
    if (!node.contains(key)) continue;
    const std::string k = key;
    make_scene3d_diag(diag, ("scene3d." + k + ".unsupported").c_str(), k,
                      "'" + k + "' replaces a glTF mesh's file materials; " + what + " has none to replace", fix);
    return false;
  }
  return true;
}

void replace_all(std::string& text, const std::string& pattern, const std::string& replacement) {
  // An empty pattern is found at every position, so the loop would not end.
  if (pattern.empty()) return;
  size_t at = 0;
  while ((at = text.find(pattern, at)) != std::string::npos) {
    text.replace(at, pattern.size(), replacement);
    // Steps past the inserted text, so a replacement that contains the pattern is not replaced
    // again.
    at += replacement.size();
  }
}

void rekey_material_diag(const std::string& label, Scene3DDiag& diag) {
  if (diag.key == "material") {
    diag.key = label;
  } else if (diag.key.rfind("material.", 0) == 0) {
    // Cuts the eight letters of "material" and keeps the dot: with the label
    // "surface_material_override.1", "material.cull" becomes "surface_material_override.1.cull".
    // Any other key is left alone.
    diag.key = label + diag.key.substr(8);
  }
  // The opening quote is part of the pattern, so quoted key names are rewritten while the word
  // "material" in running text stays.
  replace_all(diag.detail, "'material.", "'" + label + ".");
  replace_all(diag.detail, "'material'", "'" + label + "'");
  replace_all(diag.fix, "'material.", "'" + label + ".");
  replace_all(diag.fix, "fix material.", "fix " + label + ".");
}

// The node-wide override wins even when the surface has its own; the file's material is used only
// when neither is set.
int override_choice(bool node_wide_set, bool surface_set) {
  if (node_wide_set) return kOverrideUseNodeWide;
  return surface_set ? kOverrideUseSurface : kOverrideUseFile;
}

}  // namespace game
