#pragma once
// Material files (*.material3d.json) and "$extends": a scene's `material`
// value may be an inline block, the path of a material file, or an object
// naming a base file in "$extends" with keys that change it. Resolution turns
// any of them into the effective inline block before a block reader sees it.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

// Reads a material file for the resolver: takes the path as written and
// returns true with the normalised project-relative path and the file's text;
// false with `error` set (or left empty) when the file cannot be read. An
// empty callback counts as a failed read.
using MaterialReadCallback =
    std::function<bool(const std::string& path, std::string& normalized, std::string& text, std::string& error)>;

inline constexpr const char* kMaterialFileSuffix = ".material3d.json";

// True for a string (a file path) or an object holding "$extends"; every other
// value is a block reader's as it is.
bool material_json_needs_resolve(const nlohmann::json& value);

// Replaces a material value by its effective inline block: a string loads
// the file, an object merges its "$extends" chain, anything else is copied
// unchanged (the block reader refuses it). `label` is the key the value was
// read under ("material"): every diagnostic is keyed by it. `files`, when
// given, receives the normalised path of every file loaded, in load order.
// False with `diag` filled; `out` is then not to be used.
bool resolve_material_json(const nlohmann::json& value, const std::string& label, const MaterialReadCallback& read,
                           nlohmann::json& out, std::vector<std::string>* files, Scene3DDiag& diag);

// One file of a chain: checks the suffix, reads it, refuses a path already in
// `chain` (the files being expanded, outermost first), parses it and merges
// its own "$extends".
bool load_material_file(const std::string& path, const std::string& label, const MaterialReadCallback& read,
                        std::vector<std::string>& chain, nlohmann::json& out, std::vector<std::string>* files,
                        Scene3DDiag& diag);

// Applies `object` over the block its "$extends" names (JSON Merge Patch,
// RFC 7396: the nearer block wins, objects merge, arrays replace, null
// removes). A block read from a file drops its "$schema".
bool merge_material_extends(const nlohmann::json& object, bool from_file, const std::string& label,
                            const MaterialReadCallback& read, std::vector<std::string>& chain, nlohmann::json& out,
                            std::vector<std::string>* files, Scene3DDiag& diag);

// When `diag` is about `label` (its key is the label or below it), names the
// files the block was built from at the end of its detail.
void append_material_provenance(const std::vector<std::string>& files, const std::string& label, Scene3DDiag& diag);

}  // namespace game
