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

}  // namespace game
