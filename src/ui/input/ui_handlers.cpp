// data-on-* handlers: a handler text names a function of a project script
// ("menu.luau:open" calls the field open of the table scripts/menu.luau
// returns) or, as ":open", a method of the enclosing component's script. Each root caches what its texts resolve to, failures included,
// so a faulty text is reported once per document.
#include <string>
#include <string_view>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "platform/log.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/input/ui_input.h"
#include "ui/ui_node.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// The cache entry of a module-form text, resolved on first use. `report_load`
// says whether a script that does not load is reported.
const UIRoot::HandlerEntry& resolve_entry(UIRoot& root, const std::string& text, bool report_load) {
  // An entry without a script counts as a hit too, which is what keeps a failed text from being
  // loaded again.
  auto it = root.handler_cache.find(text);
  if (it != root.handler_cache.end()) return it->second;
  UIRoot::HandlerEntry entry;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    platform::log_error("UI handler '%s' missing ':function'", text.c_str());
    // A text without a colon is logged whatever `report_load` says, and its entry is stored
    // without a script, which callers take as "nothing to call".
    return root.handler_cache.emplace(text, entry).first->second;
  }
  // Only the first colon splits the text. In "menu.luau:open" it is at index 9, so the module is
  // "menu.luau", the path is resolved from "scripts/menu.luau" and the function is "open"; "a:b:c"
  // would give the function "b:c".
  const std::string module = text.substr(0, colon);
  const std::string resolved = resolve_project_path("scripts/" + module);
  // A module outside the project is not loaded and falls into the failure branch below. The host
  // is dereferenced unchecked here, so callers must have passed host_ready first.
  if (handler_module_in_project(module)) entry.script = root.loader_context.script_host->load_handler_script(resolved);
  if (!entry.script) {
    if (report_load)
      platform::log_error("UI handler '%s': failed to register script '%s'", text.c_str(), resolved.c_str());
  } else {
    entry.function = text.substr(colon + 1);
  }
  return root.handler_cache.emplace(text, entry).first->second;
}

// Asked before resolve_entry, which needs the host. It also keeps a text from being cached as a
// failure merely because the host was not ready yet.
bool host_ready(const UIRoot& root) {
  return root.loader_context.script_host && root.loader_context.script_host->ready();
}

// The concrete widget type picks the value's kind: text for an input, a number for a slider, the
// Checked state flag for a checkbox. Other nodes leave the event's value fields at their defaults.
void fill_change_value(UiHandlerEvent& ev, UINode& node) {
  if (auto* in = dynamic_cast<UIInput*>(&node)) {
    ev.value_kind = UiHandlerEvent::Value::Text;
    ev.text_value = in->value;
  } else if (auto* slider = dynamic_cast<UISlider*>(&node)) {
    ev.value_kind = UiHandlerEvent::Value::Number;
    ev.number_value = slider->value;
  } else if (dynamic_cast<UICheckbox*>(&node)) {
    ev.value_kind = UiHandlerEvent::Value::Checked;
    ev.checked = (node.state_flags & ui_state::Checked) != 0;
  }
}

}  // namespace

// Only the verdict matters, so the normalized path is dropped. The prefix must stay the same as in
// resolve_entry, or the path checked would not be the path loaded.
bool handler_module_in_project(const std::string& module) {
  std::string inside;
  return normalize_relative_path("scripts/" + module, inside);
}

// The walk starts at the node itself, so a component root finds its own component. A parent that
// is not a UINode is stepped over, and so is a scripted node without the "1" mark; null means no
// component encloses the node.
UINode* find_enclosing_component(UINode* node) {
  for (Node* n = node; n; n = n->parent()) {
    auto* ui = dynamic_cast<UINode*>(n);
    if (!ui || !ui->script()) continue;
    const std::string* is_root = ui->find_attribute("__component_root");
    if (is_root && *is_root == "1") return ui;
  }
  return nullptr;
}

// Returns true once a script function has been called, even if it raised an error, and false when
// nothing ran. `text` is still used for messages after the call, so callers pass a copy rather
// than the attribute's own string.
bool resolve_ui_handler(UIRoot& root, const std::string& text, UINode* node, const char* event, float x, float y,
                        int64_t button) {
  if (!host_ready(root)) return false;
  UiHandlerEvent ev;
  ev.type = event;
  ev.x = x;
  ev.y = y;
  ev.button = button;
  ev.node = node;
  std::string error;
  if (!text.empty() && text.front() == ':') {
    // The method form: never cached, since the component is the node's own.
    UINode* component = find_enclosing_component(node);
    if (!component) {
      platform::log_error(
          "UI handler '%s': :method form requires an enclosing component with a sibling .luau script", text.c_str());
      return false;
    }
    const std::string method = text.substr(1);
    switch (root.loader_context.script_host->call_component_method(*component, method, ev, error)) {
      case UiHandlerCall::NotFunction:
        platform::log_error("UI handler '%s': method '%s' not found on component", text.c_str(), method.c_str());
        return false;
      case UiHandlerCall::Raised:
        platform::log_error("UI handler '%s' error: %s", text.c_str(), error.c_str());
        return true;
      case UiHandlerCall::Called:
        return true;
    }
    return true;
  }
  // Copied, not referenced: the entry's names are read again after the call, and the script may
  // cause changes to the cache meanwhile.
  const UIRoot::HandlerEntry entry = resolve_entry(root, text, true);
  if (!entry.script) return false;
  switch (root.loader_context.script_host->call_handler(entry.script, entry.function, ev, error)) {
    case UiHandlerCall::NotFunction:
      platform::log_error("UI handler '%s': '%s' is not a function in module", text.c_str(), entry.function.c_str());
      return false;
    case UiHandlerCall::Raised:
      platform::log_error("UI handler '%s' error: %s", text.c_str(), error.c_str());
      return true;
    case UiHandlerCall::Called:
      break;
  }
  return true;
}

// Walks from the innermost node outwards. The result of a handler is ignored, so it does not stop
// outer nodes from getting the event; only a dismissal that the hook accepts, or the end of the
// root, cuts the walk short.
void UIRoot::dispatch_pointer_event(const std::vector<UINode*>& chain, const char* attribute, const char* event,
                                    float x, float y, int64_t button) {
  const bool click = std::string_view(event) == "click";
  // This copy keeps the flag readable after a handler has destroyed the root. It must be taken
  // before the first handler runs, and once it reads false no member may be touched.
  const std::shared_ptr<bool> life = alive;
  for (size_t i = 0; i < chain.size(); ++i) {
    UINode* node = chain[i];
    // An earlier handler of this event removed the node.
    if (departed_during_input(node)) continue;
    if (const std::string* text = node->find_attribute(attribute)) {
      const std::string copy = *text;  // the handler may change the attribute
      resolve_ui_handler(*this, copy, node, event, x, y, button);
      if (!*life) return;
    }
    // Dismissal belongs to clicks only. The second check is needed because the node's own handler,
    // just run, may have removed it.
    if (!click || departed_during_input(node)) continue;
    ModalDismissHook hook = modal_dismiss_hook();
    // The modal root is first in the chain only when no node inside it was hit, so this is a click
    // beside the modal's content. It comes after the root's own handler.
    if (i == 0 && node->is_ui_root() && node->kind == static_cast<uint8_t>(UILayerKind::Modal) && hook &&
        hook(node, "outside"))
      return;
    // The hook may have ended the root even when it returned false.
    if (!*life) return;
    // data-dismiss="modal" or an empty value gives the reason "dismissed", and "cancel" gives
    // "cancel". A data-dismiss-reason that is not empty overrides both. Without a hook the
    // attribute does nothing.
    if (const std::string* dismiss = node->find_attribute("data-dismiss")) {
      std::string reason = "dismissed";
      if (!dismiss->empty() && *dismiss != "modal") reason = *dismiss;
      if (const std::string* r = node->find_attribute("data-dismiss-reason"); r && !r->empty()) reason = *r;
      if (hook && hook(node, reason.c_str())) return;
      if (!*life) return;
    }
  }
}

// Does not go through resolve_ui_handler, because the event carries the widget's value and uses
// the Change table. A load failure and a missing function are silent here; only a raised error is
// logged.
void UIRoot::dispatch_change(UINode* node, const char* event) {
  if (!node || !host_ready(*this)) return;
  const std::string* attr = node->find_attribute(std::string("data-on-") + event);
  if (!attr) return;
  const std::string text = *attr;
  const UIRoot::HandlerEntry entry = resolve_entry(*this, text, false);
  if (!entry.script) return;
  UiHandlerEvent ev;
  ev.table = UiHandlerEvent::Table::Change;
  ev.type = event;
  ev.node = node;
  fill_change_value(ev, *node);
  std::string error;
  if (loader_context.script_host->call_handler(entry.script, entry.function, ev, error) == UiHandlerCall::Raised)
    platform::log_error("UI handler '%s' error: %s", text.c_str(), error.c_str());
}

namespace {

// Animation and transition handlers: the node's own attribute, module form,
// silent load failures, and messages of their own.
void dispatch_css_event(UIRoot& root, UINode& node, const char* kind, std::string_view event, UiHandlerEvent& ev) {
  if (!host_ready(root)) return;
  // `ev.type` will point into this string, as a string_view need not end in a null. The name
  // therefore has to live until the call and its messages are done.
  const std::string name(event);
  const std::string* attr = node.find_attribute("data-on-" + name);
  if (!attr) return;
  const std::string text = *attr;
  const UIRoot::HandlerEntry entry = resolve_entry(root, text, false);
  if (!entry.script) return;
  ev.type = name.c_str();
  ev.node = &node;
  std::string error;
  switch (root.loader_context.script_host->call_handler(entry.script, entry.function, ev, error)) {
    case UiHandlerCall::NotFunction:
      platform::log_error("UI %s handler '%s': '%s' is not a function", kind, text.c_str(), entry.function.c_str());
      break;
    case UiHandlerCall::Raised:
      platform::log_error("UI %s handler '%s' (%s) failed: %s", kind, text.c_str(), name.c_str(), error.c_str());
      break;
    case UiHandlerCall::Called: break;
  }
}

}  // namespace

// Each callback fills only the fields of its own table; dispatch_css_event adds the type and the
// node before the call.
void install_ui_css_event_handlers() {
  set_ui_animation_event_handler(
      [](UIRoot& root, UINode& node, std::string_view event, std::string_view name, int32_t iteration) {
        UiHandlerEvent ev;
        ev.table = UiHandlerEvent::Table::Animation;
        ev.name = std::string(name);
        ev.iteration = iteration;
        dispatch_css_event(root, node, "animation", event, ev);
      });
  set_ui_transition_event_handler(
      [](UIRoot& root, UINode& node, std::string_view event, std::string_view property, float elapsed) {
        UiHandlerEvent ev;
        ev.table = UiHandlerEvent::Table::Transition;
        // Scripts get "?" rather than an empty property name.
        ev.name = property.empty() ? std::string("?") : std::string(property);
        ev.elapsed = elapsed;
        dispatch_css_event(root, node, "transition", event, ev);
      });
}

// Goes through resolve_ui_handler, so unlike change events the ":method" form works here. Position
// and button are sent as zero.
void UIRoot::dispatch_focus_handler(UINode* node, const char* event) {
  if (!node) return;
  const std::string* attr = node->find_attribute(std::string("data-on-") + event);
  if (!attr) return;
  const std::string text = *attr;
  resolve_ui_handler(*this, text, node, event, 0, 0, 0);
}

// Tells the caller whether a handler ran, including one that raised an error. A root outside a
// tree, or one with a missing or empty attribute, gives false.
bool UIRoot::dispatch_escape() {
  if (!tree()) return false;
  const std::string* attr = find_attribute("data-on-escape");
  if (!attr || attr->empty()) return false;
  const std::string text = *attr;
  return resolve_ui_handler(*this, text, this, "escape", 0, 0, 0);
}

}  // namespace game
