/*
 * Keeps two process-wide values: the script factory, null until one is installed, and a user count
 * clamped at zero, so a count of 1 with delta -3 becomes 0.
 */
#include "scene/script_instance.h"

#include <algorithm>

namespace game {
namespace {
ScriptInstanceFactory g_factory = nullptr;
int32_t g_script_physics_users = 0;
}  // namespace

void set_script_instance_factory(ScriptInstanceFactory factory) { g_factory = factory; }
ScriptInstanceFactory script_instance_factory() { return g_factory; }

int32_t script_physics_users() { return g_script_physics_users; }
void script_physics_users_add(int32_t delta) {
  g_script_physics_users = std::max<int32_t>(0, g_script_physics_users + delta);
}

}  // namespace game
