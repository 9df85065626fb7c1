#pragma once
// The one-line diagnostics of dropped 3D nodes, as the process tests expect
// them parsed.
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

inline nlohmann::json node_line(const std::string& scene, const std::string& node, const std::string& code,
                                const std::string& key, const std::string& detail, const std::string& fix) {
  return nlohmann::json{{"code", code}, {"detail", detail}, {"fix", fix}, {"key", key}, {"node", node}, {"path", scene}};
}

// A ".invalid" line: "'<key>' must be <expected>, got <got>".
inline nlohmann::json invalid(const std::string& scene, const std::string& node, const std::string& key,
                              const std::string& expected, const std::string& got) {
  return node_line(scene, node, "scene3d." + key + ".invalid", key, "'" + key + "' must be " + expected + ", got " + got,
                   "write '" + key + "' as " + expected);
}

}  // namespace cli
