#pragma once
// The two log lines of a 3D diagnostic: one for a node that failed to build,
// one for the scene file itself. Each is one compact JSON object with its
// members in ascending order of their names.
#include <string>

#include "core/scene3d_diag.h"
#include "platform/log.h"

namespace game {

// {"code","detail","fix","key","node","path"} at error priority; `path` is
// the scene file.
void print_node3d_diag(const Scene3DDiag& diag, const std::string& scene_path, const std::string& node_name);
// {"code","detail","file","fix","key"} at `priority`: error for a file that
// cannot be used, warning for a setting without effect.
void print_scene3d_diag(platform::LogPriority priority, const Scene3DDiag& diag, const std::string& scene_path);

}  // namespace game
