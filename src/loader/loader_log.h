#pragma once
// How the loader prints: diagnostics are one compact JSON line each (built
// with JsonLine), plain messages one line each, all at error level unless a
// caller says warning.
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_line.h"

namespace game {

void log_json_error(const JsonLine& line);
void log_json_warning(const JsonLine& line);
// Compact JSON text of a value; invalid UTF-8 is replaced, never thrown on.
std::string compact_json(const nlohmann::json& value);

}  // namespace game
