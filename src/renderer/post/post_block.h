#pragma once
// The reader of a "post" block (project.json rendering.post, a scene's
// top-level "post"): one PostOverrides layer, taken whole or not at all, and
// one ConfigDiagnostic per problem with a fix that shows the JSON to write.
// Two checks run after layering, as their conditions span layers: an enabled
// depth of field must have what its mode needs, and knee / white only matter
// under the "knee" operator (warnings).
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"
#include "renderer/post/post_settings.h"

namespace game {

struct PostBlockContext {
  std::string code_prefix;  // "project.rendering" or "scene.post"
  std::string key_prefix;   // "rendering.post" or "post"
  ConfigDiagnostics* list = nullptr;

  std::string code(const std::string& name) const { return code_prefix + "." + name; }
  // The key prefix alone for the block itself, else prefix "." sub-key.
  std::string key(const std::string& sub) const { return sub.empty() ? key_prefix : key_prefix + "." + sub; }
  // `tail` is the message from the key's closing apostrophe on.
  void add(const std::string& name, const std::string& sub, const std::string& tail, const std::string& fix) const;
};

inline PostBlockContext project_post_context(ConfigDiagnostics& list) {
  return PostBlockContext{"project.rendering", "rendering.post", &list};
}
inline PostBlockContext scene_post_context(ConfigDiagnostics& list) {
  return PostBlockContext{"scene.post", "post", &list};
}

// Resets `layer`, reads the block into it; true when the block added no
// finding. Any finding leaves the layer empty.
bool parse_post_block(const nlohmann::json& block, const PostBlockContext& context, PostOverrides& layer);
// On layered settings: true, or one "incomplete" finding and false.
bool check_dof_complete(const PostSettings& settings, const PostBlockContext& context);
// Zero, one or two "unused" findings for knee and white.
void check_tonemap_unused(const PostOverrides& layer, const PostSettings& settings, const PostBlockContext& context);

}  // namespace game
