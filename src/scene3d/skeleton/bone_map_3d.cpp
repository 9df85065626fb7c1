/*
 * Reads the JSON text of a bone map into a BoneMap3D and collects a diagnostic for each problem
 * instead of stopping at the first. read_bone_map resets the output, parses, and then runs one
 * reader each for the profile, the bones and the silhouette block; only text that does not parse
 * or a root that is not an object ends the read early. Profile bone names are turned into indices
 * through humanoid_bone_index, and names it does not know get their fix text from
 * profile_bone_hint.
 */
#include "scene3d/skeleton/bone_map_3d.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"

namespace game {

namespace {

using Json = nlohmann::json;

const char* const kSchemaHint =
    "{\"profile\": \"humanoid\", \"bones\": {\"Hips\": \"<node name>\", \"LeftShoulder\": null, ...}, "
    "\"fix_silhouette\": {\"enable\": bool, \"threshold\": degrees, \"filter\": [profile bones]}} "
    "(schemas/bonemap.json; write it by hand as <model>.bonemap.json beside the model, "
    "docs/3d-general.md\xe3\x80\x8c"
    "BONEMAP\xe3\x80\x8d)";

void add(std::vector<Scene3DDiag>& diags, const char* code, std::string key, std::string detail, std::string fix) {
  diags.push_back({code, std::move(key), std::move(detail), std::move(fix)});
}

void add_invalid(std::vector<Scene3DDiag>& diags, std::string key, std::string detail, std::string fix) {
  add(diags, "anim.bonemap.invalid", std::move(key), std::move(detail), std::move(fix));
}

// Folds only A to Z and does not depend on the locale; the bytes of non-ASCII UTF-8 characters
// pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

void read_profile(const Json& root, std::vector<Scene3DDiag>& diags) {
  const auto it = root.find("profile");
  // The order of the tests matters: get_ref throws on a value that is not a string, and no handler
  // surrounds this call.
  if (it != root.end() && it->is_string() && it->get_ref<const std::string&>() == "humanoid") return;
  const std::string got = it == root.end() ? std::string("nothing") : diag_value_text(*it);
  add_invalid(diags, "profile", "\"profile\" must be \"humanoid\" (got " + got + ")",
              "write \"profile\": \"humanoid\" (Godot's SkeletonProfileHumanoid, the one profile Tavric retargets)");
}

void read_bones(const Json& root, BoneMap3D& out, std::vector<Scene3DDiag>& diags) {
  const auto it = root.find("bones");
  if (it == root.end() || !it->is_object()) {
    add_invalid(diags, "bones", "\"bones\" must be an object", kSchemaHint);
    return;
  }
  // A bad entry is reported and skipped while the others are still stored. Null and absence stay
  // distinct: null sets the null_bones flag, whereas a bone the file leaves out keeps an empty
  // name and a false flag. An empty string counts as an error, because an empty name already means
  // unmapped.
  for (const auto& [name, value] : it->items()) {
    const int32_t index = humanoid_bone_index(name);
    if (index < 0) {
      add(diags, "anim.bonemap.unknown_profile_bone", "bones." + name,
          "'" + name + "' is not a bone of the humanoid profile", profile_bone_hint(name));
    } else if (value.is_null()) {
      out.null_bones[static_cast<size_t>(index)] = true;
    } else if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
      out.bones[static_cast<size_t>(index)] = value.get<std::string>();
    } else {
      add_invalid(diags, "bones." + name,
                  "'bones." + name + "' must be a node name or null (got " + diag_value_text(value) + ")",
                  "the glTF node name of the bone that plays " + name + ", or null when the skeleton has none");
    }
  }
}

void read_filter(const Json& filter, BoneMap3D& out, std::vector<Scene3DDiag>& diags) {
  if (!filter.is_array()) {
    add_invalid(diags, "fix_silhouette.filter", "\"filter\" must be an array of profile bone names", kSchemaHint);
    return;
  }
  // Known names are appended even when a later element is bad, so a filter with one unknown name
  // still holds the rest. Elements that are not strings fall through to the same diagnostic as
  // unknown names.
  for (const Json& element : filter) {
    if (element.is_string()) {
      const int32_t index = humanoid_bone_index(element.get_ref<const std::string&>());
      if (index >= 0) {
        out.fix_silhouette_filter.push_back(index);
        continue;
      }
    }
    add(diags, "anim.bonemap.unknown_profile_bone", "fix_silhouette.filter",
        diag_value_text(element) + " is not a bone of the humanoid profile",
        element.is_string() ? profile_bone_hint(element.get_ref<const std::string&>()) : "list profile bone names");
  }
}

// The whole block is optional, and so is each of its keys: whatever is absent or malformed keeps
// the default set in BoneMap3D. An unknown key is reported but does not stop the known ones from
// being read.
void read_fix_silhouette(const Json& root, BoneMap3D& out, std::vector<Scene3DDiag>& diags) {
  const auto it = root.find("fix_silhouette");
  if (it == root.end()) return;
  if (!it->is_object()) {
    add_invalid(diags, "fix_silhouette", "\"fix_silhouette\" must be an object", kSchemaHint);
    return;
  }
  const Json& block = *it;
  for (const auto& [name, value] : block.items()) {
    if (name == "enable" || name == "threshold" || name == "filter") continue;
    add_invalid(diags, "fix_silhouette." + name, "'" + name + "' is not a fix_silhouette key",
                "enable (default false), threshold (degrees, default 15), filter (profile bones to leave as they are)");
  }
  if (const auto enable = block.find("enable"); enable != block.end()) {
    if (enable->is_boolean()) {
      out.fix_silhouette_enable = enable->get<bool>();
    } else {
      add_invalid(diags, "fix_silhouette.enable", "\"enable\" must be true or false", "true turns the fix on");
    }
  }
  if (const auto threshold = block.find("threshold"); threshold != block.end()) {
    // The range is checked on the number as written, before it is narrowed.
    const double degrees = threshold->is_number() ? threshold->get<double>() : NAN;
    // A value that is not a number arrives as NAN and fails isfinite, so wrong type and wrong
    // range share one message. Both 0 and 180 are accepted.
    if (std::isfinite(degrees) && degrees >= 0.0 && degrees <= 180.0) {
      out.fix_silhouette_threshold = static_cast<float>(degrees);
    } else {
      add_invalid(diags, "fix_silhouette.threshold",
                  "\"threshold\" must be degrees in [0, 180] (got " + diag_value_text(*threshold) + ")",
                  "15 = Godot's default: a bone more than 15 degrees off the profile's T-pose direction is turned "
                  "onto it");
    }
  }
  if (const auto filter = block.find("filter"); filter != block.end()) read_filter(*filter, out, diags);
}

}  // namespace

// Value-initialising the array would give 0, which is a real bone index, so unresolved entries
// need an explicit -1.
BoneMap3D::BoneMap3D() { bone_indices.fill(-1); }

std::string bone_map_path(std::string_view model_path) {
  const size_t separator = model_path.find_last_of("/\\");
  const size_t dot = model_path.rfind('.');
  std::string_view stem = model_path;
  // A dot inside a directory name is not an extension. "models/hero.glb" gives
  // "models/hero.bonemap.json", while "v1.2/hero" has its last dot before the separator and
  // becomes "v1.2/hero.bonemap.json".
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
    stem = model_path.substr(0, dot);
  }
  return std::string(stem) + ".bonemap.json";
}

bool read_bone_map(std::string_view text, const std::string& path, BoneMap3D& out,
                   std::vector<Scene3DDiag>& diags) {
  out = BoneMap3D();
  out.path = path;
  // The caller's list may already hold diagnostics from elsewhere; comparing sizes at the end
  // makes the result depend only on those added here.
  const size_t before = diags.size();
  Json root;
  try {
    // A parse failure throws a Json exception, which becomes a diagnostic with an empty key, since
    // no single key is at fault.
    root = parse_project_json<Json>(text);
  } catch (const Json::exception& e) {
    add_invalid(diags, "", std::string("not JSON: ") + e.what(), kSchemaHint);
    return false;
  }
  if (!root.is_object()) {
    add_invalid(diags, "", "the file is not a JSON object", kSchemaHint);
    return false;
  }
  // The object keeps its members sorted, so unknown keys are reported in
  // byte order whatever order the file wrote them in.
  for (const auto& [name, value] : root.items()) {
    if (name == "$schema" || name == "profile" || name == "bones" || name == "fix_silhouette") continue;
    add_invalid(diags, name, "'" + name + "' is not a bone map key",
                "a bone map has \"profile\", \"bones\" and \"fix_silhouette\"");
  }
  // All three run whatever the others found, so one read reports the problems of every section.
  // After a false return `out` may therefore be partly filled.
  read_profile(root, diags);
  read_bones(root, out, diags);
  read_fix_silhouette(root, out, diags);
  return diags.size() == before;
}

// The checks go from the most specific to the general. "LeftThumbIntermediate" is answered with
// LeftThumbProximal, "leftupperarm" matches LeftUpperArm when case is ignored, and any other name
// gets the general pointer to the profile's list.
std::string profile_bone_hint(std::string_view name) {
  for (const char* side : {"Left", "Right"}) {
    const std::string s = side;
    if (name == s + "ThumbIntermediate") {
      return "Godot's profile names the thumb " + s + "ThumbMetacarpal / " + s + "ThumbProximal / " + s +
             "ThumbDistal (Unity's Proximal / Intermediate / Distal, one joint further up): " + std::string(name) +
             " is " + s + "ThumbProximal";
    }
  }
  for (const HumanoidBone3D& bone : humanoid_profile()) {
    if (equal_ignoring_ascii_case(name, bone.name)) {
      return std::string("did you mean '") + bone.name + "'? (case matters)";
    }
  }
  return "the keys are the humanoid profile's bone names (Hips, Spine, LeftUpperArm, ...; "
         "`tavric --dump-humanoid-profile` lists all 56), the values your file's node names";
}

}  // namespace game
