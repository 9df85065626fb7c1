/*
 * Expands a material value into one inline block by loading files and merging each over its base.
 * resolve_material_json picks the route by type; after that load_material_file and
 * merge_material_extends call each other, one round per "$extends", until a block without one is
 * reached. Merging happens on the way back, so the deepest base is laid down first and the nearest
 * block last. `chain` holds the files being expanded at the moment, to catch loops, while `files`
 * keeps growing as a record of what was loaded. Reading goes through the caller's callback, so no
 * file is opened here.
 */
#include "scene3d/materials/material_file.h"

#include <nlohmann/json.hpp>

#include "core/json_depth.h"

namespace game {

namespace {

using Json = nlohmann::json;

constexpr const char* kNameAFileFix =
    "name a project-root-relative *.material3d.json (schemas/material3d.json), e.g. \"material\": "
    "\"assets/materials/stone.material3d.json\"";

bool ends_with(const std::string& text, const std::string& suffix) {
  // The size is compared first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Strict JSON through the project's nesting limit; a discarded value on any
// error (a file nested too deep included).
Json parse_material_text(const std::string& text) {
  try {
    return parse_project_json<Json>(text, false);
  } catch (const Json::exception&) {
    return Json(Json::value_t::discarded);
  }
}

}  // namespace

bool material_json_needs_resolve(const Json& value) {
  return value.is_string() || (value.is_object() && value.contains("$extends"));
}

bool resolve_material_json(const Json& value, const std::string& label, const MaterialReadCallback& read, Json& out,
                           std::vector<std::string>* files, Scene3DDiag& diag) {
  // Each resolution starts with an empty chain. An inline object is not a file and never enters
  // it.
  std::vector<std::string> chain;
  if (value.is_string()) return load_material_file(value.get<std::string>(), label, read, chain, out, files, diag);
  // `from_file` is false here, so an inline object keeps its "$schema", which then reaches the
  // block reader like any other key.
  if (value.is_object()) return merge_material_extends(value, false, label, read, chain, out, files, diag);
  out = value;
  return true;
}

bool load_material_file(const std::string& path, const std::string& label, const MaterialReadCallback& read,
                        std::vector<std::string>& chain, Json& out, std::vector<std::string>* files,
                        Scene3DDiag& diag) {
  // Tested on the path as written and before the callback runs, so a wrongly named file is never
  // read.
  if (!ends_with(path, kMaterialFileSuffix)) {
    make_scene3d_diag(diag, "material3d.file.invalid", label,
                      "'" + path + "' is not a material file (a material file ends in " + kMaterialFileSuffix + ")",
                      kNameAFileFix);
    return false;
  }
  std::string normalized, text, error;
  // Calling an empty std::function would throw, so it is tested first; `error` is then still empty
  // and the message falls back to "could not be read".
  if (!read || !read(path, normalized, text, error)) {
    make_scene3d_diag(diag, "material3d.file.missing", label,
                      "'" + path + "' " + (error.empty() ? std::string("could not be read") : error), kNameAFileFix);
    return false;
  }
  // The normalised path is compared, so two spellings of one file still meet. If a extends b and b
  // extends a, the chain is [a, b] when a comes round again, and the detail reads 'a' -> 'b' ->
  // 'a' extends itself.
  for (const std::string& entry : chain) {
    if (entry != normalized) continue;
    std::string detail;
    for (const std::string& e : chain) detail += "'" + e + "' -> ";
    detail += "'" + normalized + "' extends itself";
    make_scene3d_diag(diag, "material3d.extends.cycle", label, std::move(detail),
                      "break the $extends chain: a material file cannot (indirectly) extend itself");
    return false;
  }
  const Json parsed = parse_material_text(text);
  if (parsed.is_discarded()) {
    make_scene3d_diag(diag, "material3d.parse.failed", label, "'" + normalized + "' is not valid JSON",
                      "fix the JSON syntax of the material file");
    return false;
  }
  if (!parsed.is_object()) {
    make_scene3d_diag(diag, "material3d.invalid", label,
                      "'" + normalized + "' must be a JSON object (one material block)",
                      "write the material's keys as one object, e.g. {\"albedo_texture\": \"...\"}");
    return false;
  }
  // Recorded before the base is loaded, so the list runs from the outermost file to the deepest
  // base, the order append_material_provenance relies on. The entry stays even if the merge below
  // fails.
  if (files) files->push_back(normalized);
  chain.push_back(normalized);
  const bool ok = merge_material_extends(parsed, true, label, read, chain, out, files, diag);
  // Popped on failure as well, so the chain leaves this function as it came in.
  chain.pop_back();
  return ok;
}

bool merge_material_extends(const Json& object, bool from_file, const std::string& label,
                            const MaterialReadCallback& read, std::vector<std::string>& chain, Json& out,
                            std::vector<std::string>* files, Scene3DDiag& diag) {
  // Works on a copy, because the input is const and the bookkeeping keys must not reach the merged
  // block.
  Json patch = object;
  if (from_file && patch.is_object()) patch.erase("$schema");
  auto extends = patch.is_object() ? patch.find("$extends") : patch.end();
  if (!patch.is_object() || extends == patch.end()) {
    out = std::move(patch);
    return true;
  }
  if (!extends->is_string() || extends->get_ref<const std::string&>().empty()) {
    // The key stays below `label`, so append_material_provenance still recognises the diagnostic
    // as its own.
    make_scene3d_diag(diag, "material3d.invalid", label + ".$extends",
                      "'$extends' must be the path of a *.material3d.json", kNameAFileFix);
    return false;
  }
  // Copied out before the erase, which destroys the string the iterator points at.
  const std::string base_path = extends->get<std::string>();
  patch.erase(extends);
  Json base;
  if (!load_material_file(base_path, label, read, chain, base, files, diag)) return false;
  // merge_patch recurses once per level of the patch; every value here was
  // parsed under the nesting limit.
  base.merge_patch(patch);
  // With base {"metallic": 1, "roughness": 0.2} and patch {"metallic": null, "roughness": 0.5} the
  // result is {"roughness": 0.5}.
  out = std::move(base);
  return true;
}

void append_material_provenance(const std::vector<std::string>& files, const std::string& label, Scene3DDiag& diag) {
  if (files.empty()) return;
  // The dot is part of the comparison: for the label "material" the key "material.cull" matches,
  // but "material_override" does not.
  if (diag.key != label && diag.key.compare(0, label.size() + 1, label + ".") != 0) return;
  std::string list = "'" + files[0] + "'";
  // Each file has at most one base, so the list reads as a single line: 'a', which extends 'b',
  // which extends 'c'.
  for (size_t i = 1; i < files.size(); ++i) list += ", which extends '" + files[i] + "'";
  diag.detail += " (the block is built from the material file " + list + ")";
}

}  // namespace game
