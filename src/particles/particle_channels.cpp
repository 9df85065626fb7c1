/*
 * Parses one JSON channel element into a path and a data flag, trying null, then string, then
 * object. The MaterialChannel overload forwards its two fields to the main reader. Success leaves
 * message untouched; failure sets it and leaves an empty path with data false.
 */
#include "particles/particle_channels.h"

namespace game {

bool read_particle_channels(const nlohmann::json& element, std::string& path, bool& data, std::string& message) {
  path.clear();
  data = false;
  if (element.is_null()) return true;
  if (element.is_string()) {
    path = element.get<std::string>();
    if (path.empty()) {
      message = "a channel path must be a non-empty string (null skips a slot)";
      return false;
    }
    return true;
  }
  if (!element.is_object()) {
    message = "a channel is a texture path string, {\"texture\": <path>, \"encoding\": \"data\"}, or null to skip a slot";
    return false;
  }
  // Stray keys are refused first, so {"textur": "a.png"} is reported as an unknown key and not as
  // a missing texture.
  for (const auto& item : element.items()) {
    if (item.key() != "texture" && item.key() != "encoding") {
      message = "unknown channel key \"" + item.key() + "\" (allowed: \"texture\", \"encoding\")";
      return false;
    }
  }
  auto tex = element.find("texture");
  // The kind test must precede get, which throws when the value is not a string.
  if (tex == element.end() || !tex->is_string() || tex->get<std::string>().empty()) {
    message = "a channel object needs \"texture\": a non-empty texture path";
    return false;
  }
  auto enc = element.find("encoding");
  if (enc == element.end() || !enc->is_string() || enc->get<std::string>() != "data") {
    message = "a channel object needs \"encoding\": \"data\" (a colour channel is written as the plain path string)";
    return false;
  }
  path = tex->get<std::string>();
  data = true;
  return true;
}

bool read_particle_channels(const nlohmann::json& element, MaterialChannel& out, std::string& message) {
  return read_particle_channels(element, out.path, out.data, message);
}

}  // namespace game
