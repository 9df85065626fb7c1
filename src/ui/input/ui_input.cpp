// What one SDL event does to a UI document: routing hooks for the scene
// tree, pointer presses, clicks and releases, Tab focus walks and the keys
// of focused buttons, checkboxes and sliders.
#include "ui/input/ui_input.h"

#include <SDL2/SDL_events.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "scene/scene_tree.h"
#include "scene/script_instance.h"
#include "ui/ui_node.h"
#include "ui/input/ui_scroll.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

const UINode* as_ui(const Node& node) { return dynamic_cast<const UINode*>(&node); }

bool disabled(const UINode* n) { return n && (n->state_flags & ui_state::Disabled); }

bool has_handler_attribute(const UINode& n) {
  for (const auto& [name, value] : n.attributes)
    if (name.rfind("data-on-", 0) == 0) return true;
  return false;
}

// The tabindex as a decimal integer: leading blanks and a sign allowed,
// trailing text ignored; no digits or out of 32-bit range gives nothing.
bool parse_tabindex(const std::string& text, long& out) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  if (*digits < '0' || *digits > '9') return false;
  // errno is cleared first because strtoll sets it on overflow but does not reset it. "12px" gives
  // 12, "-1" gives -1, and "4000000000" fits a long long but fails the 32-bit check.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(p, &end, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<long>(v);
  return true;
}

void set_active(UINode& n, bool on) {
  const uint8_t before = n.state_flags;
  n.state_flags = on ? (n.state_flags | ui_state::Active) : (n.state_flags & ~ui_state::Active);
  if (n.state_flags != before) n.restyle();
}

void toggle_checked(UINode& n) {
  n.state_flags ^= ui_state::Checked;
  n.restyle();
}

// SDL2 stamps events in 32-bit milliseconds.
uint64_t event_time_ns(uint32_t ms) { return static_cast<uint64_t>(ms) * 1000000ull; }

// Innermost node first and the root last, as in the hit test's chain, so a click made by a key
// bubbles the same way as one made by the pointer.
std::vector<UINode*> ancestry_chain(UINode* node) {
  std::vector<UINode*> chain;
  for (UINode* n = node; n; n = n->parent_ui_node()) chain.push_back(n);
  return chain;
}

}  // namespace

bool is_ui_root_hook(const Node& node) {
  const UINode* ui = as_ui(node);
  return ui && ui->is_ui_root();
}

int32_t ui_layer_z_index_hook(const Node& node) {
  const UINode* ui = as_ui(node);
  return ui ? ui->z_index : 0;
}

bool ui_blocks_scene_input_hook(const Node& node) {
  const UINode* ui = as_ui(node);
  if (!ui) return false;
  switch (static_cast<UILayerKind>(ui->kind)) {
    case UILayerKind::Screen: return !ui->pass_through_scene_input;
    case UILayerKind::Modal: return true;
    default: return false;
  }
}

uint16_t dispatch_ui_input_hook(Node& node, const SDL_Event& event) {
  UINode* ui = dynamic_cast<UINode*>(&node);
  if (!ui) return 0;
  ui->input_consumed = 0;
  ui->pointer_over_ui = 0;
  // Both flags are already cleared here, so a toast reports an untouched document and this hook
  // passes nothing on to its subtree.
  if (ui->kind == static_cast<uint8_t>(UILayerKind::Toast)) return 0;
  // A handler that frees the document ends the delivery: the event was taken.
  auto* as_root = dynamic_cast<UIRoot*>(ui);
  // A root's own token turns false when the root is destroyed. Other nodes get a fresh one that
  // stays true, so the checks below do nothing for them.
  const std::shared_ptr<bool> life = as_root ? as_root->alive : std::make_shared<bool>(true);
  ui->input(event);
  if (!*life) return 1;
  if (ui->script()) ui->script()->call_input(event);
  if (!*life) return 1;
  for (size_t i = 0; i < ui->child_count(); ++i) {
    if (auto* child = dynamic_cast<UINode*>(ui->child(i))) child->deliver_input_to_subtree(event);
    if (!*life) return 1;
  }
  // Packs the two flags into one value: both set gives 0x0101, the pointer over the document alone
  // gives 0x0100.
  uint16_t result = static_cast<uint16_t>(ui->input_consumed | (ui->pointer_over_ui << 8));
  if (ui->kind == static_cast<uint8_t>(UILayerKind::Modal)) {
    // A button released where the pointer hits nothing of the modal goes to the dismiss hook, and
    // `ui` is not read after that call. The low byte is then set for every event, so a modal
    // reports even those it ignored as taken.
    if ((result >> 8) == 0 && event.type == SDL_MOUSEBUTTONUP) {
      if (ModalDismissHook hook = modal_dismiss_hook()) hook(ui, "outside");
    }
    result = static_cast<uint16_t>(result | 1);
  }
  return result;
}

namespace {
bool deliver_hook(Node& node, const SDL_Event& event) { return (dispatch_ui_input_hook(node, event) & 0xff) != 0; }
}  // namespace

void register_ui_input_hooks() {
  SceneTree::set_ui_input_hooks(is_ui_root_hook, ui_layer_z_index_hook, ui_blocks_scene_input_hook, deliver_hook);
  install_ui_css_event_handlers();
}

// The answer is cached against the tree's edit count: while nothing is edited a call costs one
// comparison, and any counted edit makes every cached answer outdated.
bool UINode::subtree_takes_input() {
  const uint64_t edits = Node::tree_edit_count();
  if (input_walk_stamp == edits) return input_walk_takes;
  // Only roots have an input slot of their own; other nodes take events
  // through their root's hit test, or through a script's Input hook.
  bool takes = script() != nullptr || is_ui_root();
  // Every child is visited so that the whole subtree is stamped at once.
  for (size_t i = 0; i < child_count(); ++i)
    if (auto* c = dynamic_cast<UINode*>(child(i)))
      if (c->subtree_takes_input()) takes = true;
  input_walk_stamp = edits;
  input_walk_takes = takes;
  return takes;
}

void UINode::deliver_input_to_subtree(const SDL_Event& event) {
  // A handler earlier in this walk may have attached a script or added a
  // child: the edit count changed, so the check looks again.
  if (!subtree_takes_input()) return;
  input(event);
  if (script()) script()->call_input(event);
  for (size_t i = 0; i < child_count(); ++i)
    if (auto* child = dynamic_cast<UINode*>(this->child(i))) child->deliver_input_to_subtree(event);
}

// Hidden and disabled nodes are refused first. The four widget classes then need no attribute; any
// other node needs a tabindex of 0 or more, so "-1" or text without a number leaves it out.
bool UINode::is_focusable() const {
  if (!passes_visibility_chain() || !filter_chain_within_limit()) return false;
  if (style.visible && !*style.visible) return false;
  if (state_flags & ui_state::Disabled) return false;
  if (dynamic_cast<const UIButton*>(this) || dynamic_cast<const UIInput*>(this) ||
      dynamic_cast<const UICheckbox*>(this) || dynamic_cast<const UISlider*>(this))
    return true;
  const std::string* tab = find_attribute("tabindex");
  long v = 0;
  return tab && parse_tabindex(*tab, v) && v >= 0;
}

// Gathers nodes in tree order, parents before children, and this becomes the Tab order; the
// tabindex value does not sort. A node that is not laid out or is disabled ends the descent, while
// one that merely cannot take focus is skipped and its children are still visited.
void UINode::collect_focusables(std::vector<UINode*>& out) {
  const bool none = style.display_none && *style.display_none == yoga_code::DisplayNone;
  if (skip_layout || grid_hidden || none || (state_flags & ui_state::Disabled)) return;
  if (is_focusable()) out.push_back(this);
  for (size_t i = 0; i < child_count(); ++i)
    if (auto* c = dynamic_cast<UINode*>(child(i))) c->collect_focusables(out);
}

// The old node loses its flag and gets "blur", then the new one gains the flag and gets "focus",
// then text input is switched on or off. `focused` changes before the blur handler runs, so a
// handler can redirect the focus. A refused target leaves the focus where it was; only null clears
// it.
void UIRoot::set_focus(UINode* node) {
  if (node == focused) return;
  if (node && ((node->state_flags & ui_state::Disabled) || !node->passes_visibility_chain())) return;
  UINode* old = focused;
  focused = node;
  const std::shared_ptr<bool> life = alive;
  // Counted as a delivery so that nodes removed by the two handlers stay on the departed list
  // until the check below has used it. The early returns skip the decrement because the root no
  // longer exists then.
  ++delivering;
  if (old) {
    if (auto* in = dynamic_cast<UIInput*>(old)) {
      in->composition.clear();
      in->composition_start = 0;
      in->composition_length = 0;
    }
    old->state_flags &= ~ui_state::Focus;
    old->restyle();
    dispatch_focus_handler(old, "blur");
    if (!*life) return;
  }
  // The blur handler may have removed the node or moved the focus itself.
  if (node && focused == node && !departed_during_input(node)) {
    node->state_flags |= ui_state::Focus;
    node->restyle();
    dispatch_focus_handler(node, "focus");
    if (!*life) return;
  }
  if (--delivering == 0) departed.clear();
  if (loader_context.window) {
    // Reads `focused` again instead of `node`, since a handler may have moved the focus in the
    // meantime.
    if (auto* input = dynamic_cast<UIInput*>(focused)) {
      loader_context.window->start_text_input(read_input_attributes(*input));
      update_text_input_area(true);
    } else {
      loader_context.window->stop_text_input();
    }
  }
}

// Compares addresses without reading the node, so it can be asked about a pointer whose node is
// gone. Ask it before using a node kept across a handler call.
bool UIRoot::departed_during_input(const UINode* node) const {
  return std::find(departed.begin(), departed.end(), node) != departed.end();
}

void UIRoot::prune_departed(std::vector<UINode*>& chain) const {
  if (departed.empty()) return;
  chain.erase(std::remove_if(chain.begin(), chain.end(), [this](UINode* n) { return departed_during_input(n); }),
              chain.end());
}

// With an old chain of label, button, root and a new one of icon, root, the label and then the
// button lose hover, the root keeps it without a handler call, and the icon gains it.
void UIRoot::dispatch_hover(const std::vector<UINode*>& chain, float x, float y) {
  // Nodes that left the chain lose hover (innermost first), then new ones gain it.
  // Both lists are copies: a handler that removes a node edits hover_chain.
  const std::vector<UINode*> old = hover_chain;
  const std::shared_ptr<bool> life = alive;
  for (UINode* n : old) {
    if (departed_during_input(n) || std::find(chain.begin(), chain.end(), n) != chain.end()) continue;
    n->state_flags &= ~ui_state::Hover;
    n->restyle();
    if (const std::string* h = n->find_attribute("data-on-leave")) {
      // Copied because `h` points into the node's attributes, which the handler can change or
      // destroy while the text is still in use.
      const std::string text = *h;
      resolve_ui_handler(*this, text, n, "leave", x, y, 0);
      if (!*life) return;
    }
  }
  // New hovers from the outermost in.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    UINode* n = *it;
    if (departed_during_input(n) || std::find(old.begin(), old.end(), n) != old.end()) continue;
    n->state_flags |= ui_state::Hover;
    n->restyle();
    if (const std::string* h = n->find_attribute("data-on-hover")) {
      const std::string text = *h;
      resolve_ui_handler(*this, text, n, "hover", x, y, 0);
      if (!*life) return;
    }
  }
  hover_chain = chain;
  prune_departed(hover_chain);
}

namespace {
// Counts a delivery in progress; the outermost one forgets the departed list.
// A root freed by a handler meanwhile is left alone.
struct DeliveryGuard {
  explicit DeliveryGuard(UIRoot& r) : root(r), life(r.alive) { ++root.delivering; }
  ~DeliveryGuard() {
    // The token is tested before the root is touched. `life` shares ownership of it, so it can
    // still be read after the root is destroyed.
    if (*life && --root.delivering == 0) root.departed.clear();
  }
  bool root_gone() const { return !*life; }
  UIRoot& root;
  const std::shared_ptr<bool> life;
};
}  // namespace

// Keys go to the focused node, text events to a focused text field, and pointer events through the
// hit test. The guard comes first so that removed nodes stay listed until the event is finished.
// Wherever work follows a handler call, the root is checked first, and new code after such a call
// needs the same check.
void UIRoot::input(const SDL_Event& event) {
  const DeliveryGuard guard(*this);
  apply_pending_changes();
  input_consumed = 0;
  pointer_over_ui = 0;
  // The focused node can become hidden between two events; dropping the focus here keeps keys from
  // reaching it. This can run a blur handler, hence the check that follows.
  if (focused && !focused->passes_visibility_chain()) set_focus(nullptr);
  if (guard.root_gone()) return;

  if (event.type == SDL_KEYDOWN) {
    const SDL_Keycode key = event.key.keysym.sym;
    const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
    if (key == SDLK_TAB) {
      input_consumed = pointer_over_ui = 1;
      std::vector<UINode*> list;
      collect_focusables(list);
      const int n = static_cast<int>(list.size());
      if (n == 0) {
        set_focus(nullptr);
        return;
      }
      int i = -1;
      for (int k = 0; k < n; ++k)
        if (list[k] == focused) i = k;
      // With 3 entries, Tab on entry 2 wraps to 0 and Shift+Tab on entry 0 wraps to 2. When no
      // entry has the focus, i is -1: Tab takes the first and Shift+Tab the last.
      const int next = shift ? (i < 1 ? n - 1 : i - 1) : (i + 1) % n;
      set_focus(list[next]);
      return;
    }
    // Without a focus the key stays unconsumed and is left to others. With one, every key counts
    // as consumed, even if no branch below acts on it.
    if (!focused) return;
    input_consumed = pointer_over_ui = 1;
    UINode* f = focused;
    // While a composition is open its keys belong to the IME and must not edit the value as well.
    if (auto* in = dynamic_cast<UIInput*>(f); in && !in->composition.empty()) return;
    if (auto* slider = dynamic_cast<UISlider*>(f)) {
      float delta = 0;
      if (key == SDLK_LEFT || key == SDLK_DOWN) delta = -slider->step;
      if (key == SDLK_RIGHT || key == SDLK_UP) delta = slider->step;
      if (delta != 0) {
        // Clamped into the slider's range: 9.5 with step 1 and max 10 gives 10. The next press
        // finds no difference and sends no change.
        const float next = std::min(std::max(slider->value + delta, slider->min), slider->max);
        if (next == slider->value) return;
        slider->value = next;
        slider->sync_value_text();
        dispatch_change(slider, "change");
      }
      return;
    }
    const bool space = key == SDLK_SPACE, enter = key == SDLK_RETURN;
    if ((space || enter) && dynamic_cast<UICheckbox*>(f)) {
      toggle_checked(*f);
      dispatch_change(f, "change");
      return;
    }
    const std::string* tag = f->find_attribute("__tag");
    if ((enter && tag && *tag == "a") || ((space || enter) && dynamic_cast<UIButton*>(f))) {
      // A key has no pointer position, so the handler gets 0, 0 and button 1, SDL's number for the
      // left button.
      dispatch_pointer_event(ancestry_chain(f), "data-on-click", "click", 0, 0, 1);
      return;
    }
    if (auto* in = dynamic_cast<UIInput*>(f)) edit_input_key(*in, event);
    return;
  }

  if (event.type == SDL_TEXTEDITING || event.type == SDL_TEXTEDITING_EXT || event.type == SDL_TEXTINPUT) {
    if (auto* in = dynamic_cast<UIInput*>(focused)) {
      input_consumed = pointer_over_ui = 1;
      edit_input_text(*in, event);
    }
    return;
  }

  if (event.type != SDL_MOUSEMOTION && event.type != SDL_MOUSEBUTTONDOWN && event.type != SDL_MOUSEBUTTONUP &&
      event.type != SDL_MOUSEWHEEL)
    return;

  float x = 0, y = 0;
  int64_t button = 0;
  uint64_t time_ns = 0;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      x = static_cast<float>(event.motion.x);
      y = static_cast<float>(event.motion.y);
      time_ns = event_time_ns(event.motion.timestamp);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      x = static_cast<float>(event.button.x);
      y = static_cast<float>(event.button.y);
      button = event.button.button;
      time_ns = event_time_ns(event.button.timestamp);
      break;
    default:
      x = static_cast<float>(event.wheel.mouseX);
      y = static_cast<float>(event.wheel.mouseY);
      break;
  }
  // Event positions are window points; the document lives in its canvas
  // layer's logical pixels, which differ once the canvas is stretched.
  if (loader_context.window && loader_context.renderer) {
    Vec2 p{x, y};
    if (loader_context.window->window_to_canvas(canvas_layer, p)) {
      x = p.x;
      y = p.y;
    }
  }

  std::vector<UINode*> chain;
  hit_test(x, y, Transform2D{}, nullptr, chain, 0);
  pointer_over_ui = chain.empty() ? 0 : 1;
  bool takes = false;
  for (UINode* n : chain)
    if (n->is_focusable() || has_handler_attribute(*n)) takes = true;
  // A hit on any node below the root consumes the event. A hit on the root alone does so only if
  // the root can take focus or has a handler attribute, so a bare background lets the event
  // through.
  input_consumed = takes || (!chain.empty() && chain.front() != this) ? 1 : 0;

  if (event.type == SDL_MOUSEWHEEL) {
    std::vector<UINode*> containers;
    for (UINode* n : chain)
      if (is_scroll_container(*n)) containers.push_back(n);
    const float wx = std::isfinite(event.wheel.preciseX) ? event.wheel.preciseX : 0.0f;
    const float wy = std::isfinite(event.wheel.preciseY) ? event.wheel.preciseY : 0.0f;
    // One unit of wheel travel is 40 pixels. A preciseY of 1, a turn away from the user, lowers
    // the vertical offset by 40, towards the top.
    const Vec2 delta{-wx * 40.0f, -wy * 40.0f};
    const ScrollChainResult r = scroll_chain_by(containers, delta, true);
    // What scrolled nothing goes on to lower layers and the scene.
    if (std::fabs(r.total.x) > 0.001f || std::fabs(r.total.y) > 0.001f)
      input_consumed = pointer_over_ui = 1;
    else
      input_consumed = 0;
    return;
  }
  if (event.type == SDL_MOUSEMOTION) {
    const float dx = x - press_position.x, dy = y - press_position.y;
    // A press becomes a drag 6 pixels from its start, compared as squares: a move of (4, 5) gives
    // 41 and reaches 36, (3, 5) gives 34 and can still be a click.
    if (drag_target && (dragging || dx * dx + dy * dy >= 36.0f)) {
      if (!dragging) {
        // The press becomes a drag: nothing stays active, nothing scrolls yet.
        dragging = true;
        for (UINode* n : pressed_nodes) set_active(*n, false);
        pressed_nodes.clear();
      } else {
        const Vec2 delta{last_drag_position.x - x, last_drag_position.y - y};
        const ScrollChainResult r = scroll_chain_by(scroll_chain, delta, false);
        float dt = 1.0f / 60.0f;
        // A missing, equal or backward timestamp, as when the 32-bit clock wraps, leaves 1/60 s.
        // Gaps under 4 ms also fall back to it, since they would inflate the speed.
        if (last_drag_time != 0 && time_ns > last_drag_time) dt = static_cast<float>((time_ns - last_drag_time) / 1e9);
        if (dt < 0.004f) dt = 1.0f / 60.0f;
        dt = std::min(dt, 0.25f);
        auto fling = [](float moved, float seconds) {
          // 10 pixels in 16 ms give 625 px/s; half a pixel in that time gives 31.25, which is
          // below 40 and counts as standing still.
          const float v = std::clamp(moved / seconds, -6000.0f, 6000.0f);
          return std::fabs(v) < 40.0f ? 0.0f : v;
        };
        fling_velocity = Vec2{fling(r.last_moved.x, dt), fling(r.last_moved.y, dt)};
        // The release hands its velocity to this node, so a drag that was passed on to an outer
        // container flings that one.
        if (r.last_container) drag_target = r.last_container;
      }
      last_drag_position = Vec2{x, y};
      last_drag_time = time_ns;
      input_consumed = pointer_over_ui = 1;
      return;
    }
    dispatch_hover(chain, x, y);
    return;
  }
  if (event.type == SDL_MOUSEBUTTONDOWN) {
    for (UINode* n : pressed_nodes) set_active(*n, false);
    pressed_nodes.clear();
    press_target = chain.empty() ? nullptr : chain.front();
    scroll_chain.clear();
    for (UINode* n : chain)
      if (n->scrolls_x() || n->scrolls_y()) scroll_chain.push_back(n);
    drag_target = scroll_chain.empty() ? nullptr : scroll_chain.front();
    press_position = last_drag_position = Vec2{x, y};
    fling_velocity = Vec2{0, 0};
    last_drag_time = time_ns;
    dragging = false;
    for (UINode* n : scroll_chain) n->scroll_velocity = Vec2{0, 0};
    if (drag_target) input_consumed = 1;
    // A disabled innermost node swallows the press: its ancestors become neither active nor get
    // their press handlers called.
    if (press_target && !disabled(press_target)) {
      for (UINode* n : chain)
        if (!disabled(n)) {
          pressed_nodes.push_back(n);
          set_active(*n, true);
        }
      for (UINode* n : chain) {
        if (departed_during_input(n)) continue;
        if (const std::string* h = n->find_attribute("data-on-press")) {
          const std::string text = *h;
          resolve_ui_handler(*this, text, n, "press", x, y, button);
          if (guard.root_gone()) return;
        }
      }
      prune_departed(chain);
    }
    UINode* focus_to = nullptr;
    for (UINode* n : chain)
      if (n->is_focusable()) {
        focus_to = n;
        break;
      }
    set_focus(focus_to);
    if (guard.root_gone()) return;
    if (auto* in = dynamic_cast<UIInput*>(focus_to); in && focused == in) {
      in->pending_click = Vec2{x, y};
      in->pending_click_set = 1;
    }
    return;
  }
  // Button up.
  for (UINode* n : pressed_nodes) set_active(*n, false);
  if (!dragging) {
    if (press_target && !disabled(press_target)) {
      size_t found = chain.size();
      // Finds the nearest node under the release that is the pressed node or one of its ancestors.
      // Pressing inside one button and releasing on its sibling therefore clicks their shared
      // parent and neither button.
      for (size_t i = 0; i < chain.size() && found == chain.size(); ++i)
        for (UINode* a = press_target; a; a = a->parent_ui_node())
          if (a == chain[i]) {
            found = i;
            break;
          }
      if (found < chain.size() && !disabled(chain[found])) {
        UINode* target = chain[found];
        if (dynamic_cast<UICheckbox*>(target)) {
          toggle_checked(*target);
          dispatch_change(target, "change");
          if (guard.root_gone()) return;
          prune_departed(chain);
        }
        // A change handler that removed the target leaves nothing to click.
        const auto at = std::find(chain.begin(), chain.end(), target);
        if (at != chain.end()) {
          const std::vector<UINode*> bubble(at, chain.end());
          dispatch_pointer_event(bubble, "data-on-click", "click", x, y, button);
          if (guard.root_gone()) return;
          prune_departed(chain);
        }
      }
    }
    dispatch_pointer_event(chain, "data-on-release", "release", x, y, button);
    if (guard.root_gone()) return;
  } else {
    if (drag_target) {
      // More than 100 ms between the last movement and the release means the pointer had come to
      // rest, so no fling follows.
      const bool stale = last_drag_time != 0 && last_drag_time < time_ns && time_ns - last_drag_time > 100000000ull;
      drag_target->scroll_velocity = stale ? Vec2{0, 0} : fling_velocity;
    }
    input_consumed = 1;
  }
  press_target = nullptr;
  pressed_nodes.clear();
  scroll_chain.clear();
  drag_target = nullptr;
  dragging = false;
}

}  // namespace game
