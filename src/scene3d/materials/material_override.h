#pragma once
// Material overrides of a glTF mesh node: `material_override` replaces the
// file material of every surface, `surface_material_override` that of the
// surfaces it lists by index. Each value is a material as `material` takes
// it (inline, a material file path, or "$extends").
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

struct MaterialOverrideEntry {
  // "material_override" or "surface_material_override.<index as written>":
  // the key prefix of every later diagnostic about the entry.
  std::string label;
  int32_t surface = -1;  // -1: every surface
  // Points into the node's JSON: valid only while that JSON lives.
  const nlohmann::json* value = nullptr;
};

// Checks both keys against the mesh's surfaces (the glTF material name of
// each, empty when unnamed) and collects them, `material_override` first.
// True when both are absent or valid.
bool parse_material_override(const nlohmann::json& node, const std::vector<std::string>& surfaces,
                             std::vector<MaterialOverrideEntry>& entries, Scene3DDiag& diag);

// "0 = 'Body', 1 = (unnamed)"; empty for no surfaces.
std::string describe_surfaces(const std::vector<std::string>& surfaces);

// The callers' texts for nodes that have no file materials to replace.
inline constexpr const char* kOverrideOnPrimitive = "a primitive mesh";
inline constexpr const char* kOverrideOnPrimitiveFix =
    "a primitive mesh's `material` is already its whole material: write the keys there (an instance of a prefab "
    "overrides `material` itself)";
inline constexpr const char* kOverrideOnMultiMesh = "a MultiMeshInstance3D";
inline constexpr const char* kOverrideOnMultiMeshFix =
    "a scatter's surfaces keep the files' materials under the node's `material` modifiers (albedo_color tint, "
    "...); for another look use a glb with that material";
// With "a " + the node's type as the text.
inline constexpr const char* kOverrideOnNodeTypeFix = "only a MeshInstance3D whose `mesh` is a glTF file takes it";

// Refuses the first of the two keys present on a node that draws `what`
// ("scene3d.<key>.unsupported"). True when neither is present.
bool refuse_material_override_keys(const nlohmann::json& node, const std::string& what, const std::string& fix,
                                   Scene3DDiag& diag);

// Moves a diagnostic of the material reader ("material", "material.<key>")
// onto the entry's own key, in the key, the detail's quotes and the fix.
void rekey_material_diag(const std::string& label, Scene3DDiag& diag);

// Replaces every occurrence left to right, resuming after each replacement
// (a replacement holding the pattern does not loop). An empty pattern
// changes nothing.
void replace_all(std::string& text, const std::string& pattern, const std::string& replacement);

inline constexpr int kOverrideUseFile = 0;
inline constexpr int kOverrideUseSurface = 1;
inline constexpr int kOverrideUseNodeWide = 2;

// Which material draws a surface: the node-wide override wins over the
// surface's own, which wins over the file's.
int override_choice(bool node_wide_set, bool surface_set);

}  // namespace game
