#pragma once
// What the glTF importer reads of each feature and extension: supported,
// partial or unsupported, with what an unsupported or partial one loses.
// The importer words its required/used extension findings from it, and
// "--dump-gltf-support" prints it.
#include <string>
#include <vector>

namespace game {

struct GltfSupportEntry {
  std::string name;
  std::string kind;    // "feature" or "extension"
  std::string status;  // "supported", "partial" or "unsupported"
  std::string note;    // empty for a supported row
};

// 25 feature rows, then 24 extension rows; built once, never changed.
const std::vector<GltfSupportEntry>& gltf_support_table();
// The extension row of exactly this name (case-sensitive); feature rows
// never match. Null when there is none.
const GltfSupportEntry* find_gltf_support_row(const std::string& name);
// A row exists and is not "unsupported" (partial counts as supported).
bool is_gltf_extension_supported(const std::string& name);
// The row's note, or the unknown-extension text.
std::string gltf_extension_loss_note(const std::string& name);

}  // namespace game
