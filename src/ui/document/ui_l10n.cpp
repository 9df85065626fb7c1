/*
 * Gives UI nodes that carry a message key the text their locale registry resolves, and resets
 * layout overrides down a UI subtree. UINode::apply_l10n does nothing until a registry is
 * published and enabled; after that one walk visits each node under the given root and hands the
 * UI nodes to localise. The registry is a borrowed pointer shared through this file, so whoever
 * publishes it has to keep it alive until another, or null, replaces it.
 */
#include "ui/document/ui_l10n.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "platform/log.h"
#include "text/l10n/locale_registry.h"
#include "ui/ui_node.h"

namespace game {
namespace {

LocaleRegistry* g_registry = nullptr;

void localise(UINode& node, LocaleRegistry& registry) {
  const std::string* key = node.find_attribute("data-l10n-id");
  if (key == nullptr || key->empty()) return;
  const std::string& id = *key;
  const std::string* args = node.find_attribute("data-l10n-args");
  std::string text;
  if (args != nullptr && !args->empty()) {
    const nlohmann::json parsed = parse_project_json<nlohmann::json>(*args, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
      // The lookup holds parsed by reference, so it must not outlive this block.
      const l10n::ArgLookup lookup = [&parsed](const std::string& name, l10n::ArgValue& out) {
        return l10n_arg_lookup(parsed, name, out);
      };
      text = registry.resolve_with(id, lookup);
    } else {
      // Arguments such as [1,2] or broken JSON are logged, and the message is still shown without
      // them.
      platform::log_error("[l10n] data-l10n-id=%s: data-l10n-args is not a JSON object: %s", id.c_str(),
                          args->c_str());
      text = registry.resolve_plain(id);
    }
  } else {
    text = registry.resolve_plain(id);
  }
  node.set_text(text);
}

}  // namespace

void set_ui_locale_registry(LocaleRegistry* registry) { g_registry = registry; }
LocaleRegistry* ui_locale_registry() { return g_registry; }

bool l10n_arg_lookup(const nlohmann::json& arguments, const std::string& name, l10n::ArgValue& out) {
  const auto it = arguments.find(name);
  if (it == arguments.end()) return false;
  if (it->is_string()) {
    out.is_number = false;
    out.text = it->get<std::string>();
    return true;
  }
  if (it->is_number()) {
    out.is_number = true;
    out.number = it->get<double>();
    // The text keeps the JSON spelling: 3 gives "3", while 3.0 gives "3.0".
    out.text = it->dump();
    return true;
  }
  return false;
}

void apply_l10n_to_node(Node& node, LocaleRegistry& registry) {
  // Explicit stack: the walk may start at the scene root of a large scene.
  std::vector<Node*> stack{&node};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* ui = dynamic_cast<UINode*>(n)) localise(*ui, registry);
    const auto& kids = n->children();
    // Pushed last to first, so the first child is popped next and the walk follows document order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
  }
}

void UINode::apply_l10n(Node& root) {
  if (g_registry == nullptr || !g_registry->enabled()) return;
  apply_l10n_to_node(root, *g_registry);
}

void UINode::invalidate_layout_overrides(bool force) {
  if (force) {
    layout_override = {0, 0, 0, 0};
    has_layout_override = 1;
  }
  // Once forced, the whole chain of UI nodes below is forced too; a child that is no UINode ends
  // the descent.
  const bool force_children = force || inline_layout_active != 0 || grid_layout_active != 0;
  for (const auto& c : children())
    if (auto* child = dynamic_cast<UINode*>(c.get())) child->invalidate_layout_overrides(force_children);
}

}  // namespace game
