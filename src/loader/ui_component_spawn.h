#pragma once
// One component spawned at run time (UI.spawn_component, UI.update_list and
// the layers that open a component): the component's element alone in a
// wrapper document with the props as attributes, expanded and loaded, and
// its single root taken out.
#include <map>
#include <memory>
#include <string>

namespace game {

class SceneLoader;
class UINode;

// The nominal document a spawned component is expanded and loaded under.
inline constexpr const char* kDynamicComponentDocument = "ui/__dynamic_component_spawn.html";

// Whether `name` is a component name a script may spawn: only a-z, 0-9 and
// "-", with at least one "-".
bool is_spawnable_component_name(const std::string& name);

// The component root (detached, owned), marked "__component" = name and
// "__component_root" = "1", its "__prop_" attributes exactly the props, and
// its component scripts attached through `loader` (none without one). Null
// with the reason in `error` otherwise; nothing is attached anywhere.
std::unique_ptr<UINode> spawn_ui_component(const std::string& name, const std::map<std::string, std::string>& props,
                                           std::string& error, SceneLoader* loader);

}  // namespace game
