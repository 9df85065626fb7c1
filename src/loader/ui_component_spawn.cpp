#include "loader/ui_component_spawn.h"

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "loader/scene_loader.h"
#include "platform/log.h"
#include "scene/script_instance.h"
#include "ui/document/html_loader.h"
#include "ui/ui_components.h"
#include "ui/layers/ui_layers.h"
#include "ui/ui_node.h"

namespace game {

namespace {

bool is_attribute_name(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The root's own script gets the props as given (string fields); component
// roots inside its markup get theirs as a loaded document's do.
void attach_scripts(UINode& root, const std::string& name, SceneLoader& loader) {
  SceneLoaderHooks& hooks = loader.hooks();
  if (!loader.scripts_disabled && hooks.get_script) {
    const std::string path = "ui/components/" + name + ".luau";
    if (asset_exists(path)) {
      const std::string resolved = resolve_project_path(path);
      if (const ScriptClass* cls = hooks.get_script(resolved)) {
        root.set_script(cls);
        if (ScriptInstance* instance = root.script(); instance && hooks.set_script_prop) {
          nlohmann::json props = nlohmann::json::object();
          for (const auto& [key, value] : root.attributes)
            if (key.rfind("__prop_", 0) == 0) props[key.substr(7)] = value;
          hooks.set_script_prop(*instance, "props", props.dump());
        }
      } else {
        platform::log_error("UI component '%s': failed to register script '%s'", name.c_str(), resolved.c_str());
      }
    }
  }
  for (const auto& child : root.children())
    if (auto* ui = dynamic_cast<UINode*>(child.get())) loader.attach_component_scripts(*ui);
}

}  // namespace

bool is_spawnable_component_name(const std::string& name) {
  bool dash = false;
  for (char c : name) {
    if (c == '-') dash = true;
    else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return dash;
}

std::unique_ptr<UINode> spawn_ui_component(const std::string& name, const std::map<std::string, std::string>& props,
                                           std::string& error, SceneLoader* loader) {
  if (!is_spawnable_component_name(name)) {
    error = "invalid component name '" + name + "'";
    return nullptr;
  }
  const std::string file = "ui/components/" + name + ".html";
  if (!asset_exists(file)) {
    error = "unknown component '" + name + "' (expected " + file + ")";
    return nullptr;
  }
  // Keys are checked here too, for callers that did not read them from a
  // script: no key may end the tag it is written into.
  std::string wrapper = "<body><";
  wrapper += name;
  for (const auto& [key, value] : props) {
    if (!is_attribute_name(key)) {
      error = "prop key '" + key + "' is not a valid attribute name";
      return nullptr;
    }
    wrapper += ' ';
    wrapper += key;
    wrapper += "=\"";
    // Quotes too: the value sits inside a quoted attribute.
    wrapper += UILayers::escape_html_text(value);
    wrapper += '"';
  }
  wrapper += "></";
  wrapper += name;
  wrapper += "></body>";

  std::string expanded;
  if (!HtmlLoader::expand_components(wrapper, kDynamicComponentDocument, expanded)) {
    error = "component expansion failed for '" + name + "'";
    return nullptr;
  }
  // Quiet: the component's classes are styled by the document it joins, not
  // by this temporary one.
  std::unique_ptr<UIRoot> document = HtmlLoader::load(expanded, kDynamicComponentDocument, true);
  std::unique_ptr<UINode> root = take_component_root(std::move(document), name, error);
  if (!root) return nullptr;
  root->attributes.insert_or_assign(std::string("__component"), name);
  root->attributes.insert_or_assign(std::string("__component_root"), std::string(1, '1'));
  // The parser lowercases attribute names; the props keep the script's spelling,
  // so a list item compares equal with what it was spawned with.
  for (auto it = root->attributes.begin(); it != root->attributes.end();) {
    if (it->first.rfind("__prop_", 0) == 0) it = root->attributes.erase(it);
    else ++it;
  }
  for (const auto& [key, value] : props) root->attributes["__prop_" + key] = value;
  // The quiet load reported nothing: the classes are judged against the
  // sheets of the document the component joins, once it is attached there.
  root->has_unresolved_classes = 1;
  if (loader) attach_scripts(*root, name, *loader);
  return root;
}

}  // namespace game
