// The script members of UI elements: text and state, classes, attributes,
// custom properties, tree edits, scrolling, focus and the effect transform
// on every UINode; the value members of inputs and sliders; image shader
// parameters; and WorldUI:find.
#include <cctype>
#include <cmath>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/scene_tree.h"
#include "script/api/members/node_members.h"
#include "script/api/modules/ui_node_lookup.h"
#include "script/bind/node_class_bind.h"
#include "script/nodes/node_handle.h"
#include "ui/input/ui_scroll.h"
#include "ui/layout/ui_text_leaf.h"
#include "ui/ui_effect_script_flags.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace game {

using namespace game::luau;

namespace {

void* ui_of(const NodeView& v) { return v.casts.as_ui_node; }

// Raw methods take a self or handle of a live UI node.
UINode* ui_receiver(lua_State* L, const char* method) {
  // dynamic_cast passes a null through, so a null lookup and a node of another class end in the
  // same error. Callers can use the result without testing it.
  auto* ui = dynamic_cast<UINode*>(live_node_at(L, 1));
  if (!ui) raise_script_error(L, "%s: not a UI node", method);
  return ui;
}

// Copies by length, so zero bytes inside the string survive. luaL_checklstring also accepts a
// number and gives its text.
std::string check_text(lua_State* L, int index) {
  size_t n = 0;
  const char* s = luau::luaL_checklstring(L, index, &n);
  return {s, n};
}

// Keeps the "class" attribute in step with the classes list: {"a", "b"} becomes "a b". An empty
// list leaves the attribute present but empty, so get_attr then returns "" and not nil.
void rebuild_class_attribute(UINode* ui) {
  std::string joined;
  for (const std::string& c : ui->classes) {
    if (!joined.empty()) joined += ' ';
    joined += c;
  }
  ui->attributes["class"] = joined;
}

int ui_add_class(lua_State* L) {
  UINode* ui = ui_receiver(L, "add_class");
  const std::string name = check_text(L, 2);
  // A class already present ends the call here, with no attribute rebuild and no class update.
  for (const std::string& c : ui->classes) {
    if (c == name) return 0;
  }
  ui->classes.push_back(name);
  // The list and the attribute both hold the new state before update_classes is told which name
  // changed.
  rebuild_class_attribute(ui);
  ui->update_classes(name);
  return 0;
}

int ui_remove_class(lua_State* L) {
  UINode* ui = ui_receiver(L, "remove_class");
  const std::string name = check_text(L, 2);
  for (auto it = ui->classes.begin(); it != ui->classes.end(); ++it) {
    if (*it != name) continue;
    // Erasing invalidates the iterator, so the function finishes its updates and returns without
    // going round the loop again.
    ui->classes.erase(it);
    rebuild_class_attribute(ui);
    ui->update_classes(name);
    return 0;
  }
  return 0;
}

int ui_has_class(lua_State* L) {
  UINode* ui = ui_receiver(L, "has_class");
  const std::string name = check_text(L, 2);
  bool found = false;
  for (const std::string& c : ui->classes) found = found || c == name;
  lua_pushboolean(L, found);
  return 1;
}

int ui_get_attr(lua_State* L) {
  UINode* ui = ui_receiver(L, "get_attr");
  const std::string name = check_text(L, 2);
  // A missing attribute gives nil, while one that exists but is empty gives "".
  const std::string* v = ui->find_attribute(name);
  if (v) {
    lua_pushlstring(L, v->data(), v->size());
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// Splits on runs of whitespace without producing empty names: "  a  b " gives "a" and "b".
// Repeated names are kept. The unsigned char casts are needed because isspace is undefined for
// negative char values.
std::vector<std::string> split_classes(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // After trailing whitespace i equals start, and this test keeps that empty piece out.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list) {
    if (s == name) return true;
  }
  return false;
}

// Stores the attribute and also updates whatever mirrors it: the class list for "class", the id
// lookup for "id", the texture for an image's "src". Styling is refreshed last, when all of these
// agree.
int ui_set_attr(lua_State* L) {
  UINode* ui = ui_receiver(L, "set_attr");
  const std::string name = check_text(L, 2);
  const std::string value = check_text(L, 3);
  const std::string* old = ui->find_attribute(name);
  // Writing the same value again costs nothing: no texture lookup and no restyle.
  if (old && *old == value) return 0;
  std::vector<std::string> changed;
  if (name == "class") {
    std::vector<std::string> next = split_classes(value);
    // The two loops collect the names found on one side only. Going from {a, b} to "b c" gives a
    // and c, since b stays. Testing against changed as well keeps repeated names from being listed
    // twice.
    for (const std::string& c : ui->classes) {
      if (!contains(next, c) && !contains(changed, c)) changed.push_back(c);
    }
    for (const std::string& c : next) {
      if (!contains(ui->classes, c) && !contains(changed, c)) changed.push_back(c);
    }
    // Must follow both loops, which still compare against the old list.
    ui->classes = std::move(next);
  }
  // Must run before the attribute is overwritten, because old points at the stored string. It is
  // null when the node had no id yet.
  if (name == "id" && ui->tree()) forget_find_ui_ids(*ui->tree(), old, value);
  ui->attributes[name] = value;
  if (name == "src") {
    if (auto* image = dynamic_cast<UIImage*>(ui)) {
      image->src = value;
      // An empty src or an image without a resolver clears the texture, so the previous picture
      // does not remain.
      image->texture = !value.empty() && image->texture_resolver ? image->texture_resolver(value) : nullptr;
      UINode::mark_root_dirty(image);
    }
  }
  // Any attribute other than "class" lands here, and so does a mere reordering such as "a b" to "b
  // a", where no name was gained or lost.
  if (changed.empty()) {
    ui->restyle();
  } else {
    // The views point into the strings of changed, which must stay alive and unmodified until the
    // call returns.
    std::vector<std::string_view> views(changed.begin(), changed.end());
    ui->set_attr(views.data(), views.size());
  }
  return 0;
}

int ui_set_property(lua_State* L) {
  UINode* ui = ui_receiver(L, "set_property");
  const std::string name = check_text(L, 2);
  // rfind with position 0 can match only at the very start, so this is a prefix test: "--gap"
  // passes and "gap" is refused.
  if (name.rfind("--", 0) != 0) {
    raise_script_error(L, "set_property: name must start with '--' (CSS custom property), got '%s'", name.c_str());
  }
  // LUA_TNONE is -1 and LUA_TNIL is 0, so a left-out value and an explicit nil both remove the
  // property.
  if (lua_type(L, 3) <= LUA_TNIL) {
    // Removing a property that script never set changes nothing, so the restyle is skipped.
    if (ui->script_custom_properties.erase(name) == 0) return 0;
  } else {
    const std::string value = check_text(L, 3);
    auto it = ui->script_custom_properties.find(name);
    if (it != ui->script_custom_properties.end() && it->second == value) return 0;
    ui->script_custom_properties[name] = value;
  }
  // Custom properties inherit in CSS, so descendants may depend on the value as well.
  ui->restyle_subtree();
  return 0;
}

int ui_get_property(lua_State* L) {
  UINode* ui = ui_receiver(L, "get_property");
  const std::string name = check_text(L, 2);
  // Reads custom_properties, whereas set_property writes script_custom_properties, so a script's
  // value shows up here only once it has reached the former.
  auto it = ui->custom_properties.find(name);
  if (it == ui->custom_properties.end()) {
    lua_pushnil(L);
  } else {
    lua_pushlstring(L, it->second.data(), it->second.size());
  }
  return 1;
}

int ui_find(lua_State* L) {
  UINode* ui = ui_receiver(L, "find");
  const std::string id = check_text(L, 2);
  push_node_or_nil(L, find_ui_node_by_id(ui, id));
  return 1;
}

// In a tree the node goes at the end of the update; outside one at once.
void free_node(Node* node) {
  // A node with neither a tree nor a parent is left alone.
  if (SceneTree* tree = node->tree()) {
    tree->queue_free(node);
  } else if (Node* parent = node->parent()) {
    parent->remove_child(node);
  }
}

int ui_clear_children(lua_State* L) {
  UINode* ui = ui_receiver(L, "clear_children");
  // The pointers are copied first because remove_child alters the list that would otherwise be
  // iterated.
  std::vector<Node*> children;
  for (const auto& c : ui->children()) children.push_back(c.get());
  for (Node* c : children) {
    if (ui->tree()) {
      // Queued children are freed at the end of the update, so they can still be found under the
      // element until then.
      ui->tree()->queue_free(c);
    } else if (c->parent() == ui) {
      ui->remove_child(c);
    }
  }
  UINode::mark_root_dirty(ui);
  return 0;
}

int ui_remove(lua_State* L) {
  UINode* ui = ui_receiver(L, "remove");
  if (!ui->parent()) raise_script_error(L, "remove: UI node has no parent");
  // Comes before free_node, since outside a tree the node is detached at once and its parent could
  // no longer be asked for.
  UINode::mark_root_dirty(ui->parent());
  free_node(ui);
  return 0;
}

int image_set_shader_params(lua_State* L) {
  auto* image = dynamic_cast<UIImage*>(live_node_at(L, 1));
  if (!image || image->shader.empty()) raise_script_error(L, "UIImage:set_shader_params requires an img with shader");
  // All four numbers are read and tested before any is stored, so a bad last argument leaves the
  // image's parameters unchanged.
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(luau::luaL_checknumber(L, 2 + i));
  for (float f : v) {
    if (!std::isfinite(f)) raise_script_error(L, "shader parameters must be finite");
  }
  for (int i = 0; i < 4; ++i) image->shader_params[static_cast<size_t>(i)] = v[i];
  UINode::mark_root_dirty(image);
  return 0;
}

int world_ui_find(lua_State* L) {
  auto* panel = dynamic_cast<WorldUI*>(live_node_at(L, 1));
  if (!panel) raise_script_error(L, "find: not a WorldUI");
  // A panel without a root answers nil before the id is looked at, so a wrong id argument raises
  // no error in that case.
  if (!panel->root()) {
    lua_pushnil(L);
    return 1;
  }
  const std::string id = check_text(L, 2);
  push_node_or_nil(L, find_ui_node_by_id(panel->root(), id));
  return 1;
}

// The offset clamped to the scroll extent on each axis.
void set_scroll(UINode* ui, Vec2 offset) {
  // With an extent of 200, an offset of 250 becomes 200 and -10 becomes 0. An axis with no extent
  // stays at 0.
  const Vec2 extent = scroll_extent(*ui);
  ui->scroll_offset = {std::fmax(0.0f, std::fmin(offset.x, extent.x)), std::fmax(0.0f, std::fmin(offset.y, extent.y))};
  UINode::mark_root_dirty(ui);
}

bool scroll_to(UINode* ui, double x, double y) {
  // Bad numbers give false instead of a script error, and leave both offset and velocity as they
  // were.
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  ui->scroll_velocity = {0, 0};
  set_scroll(ui, {static_cast<float>(x), static_cast<float>(y)});
  return true;
}

// The delta on one axis that brings [lo, hi] into [vlo, vhi].
float view_delta(float lo, float hi, float vlo, float vhi, float margin, const std::string& align) {
  // The margin widens the target on both sides. With a view of 0 to 100, a target of 120 to 140
  // and a margin of 10, the span is 110 to 150 and "nearest" returns 150 - 100 = 50.
  lo -= margin;
  hi += margin;
  // Lines up the midpoints: a target of 120 to 140 in a view of 0 to 100 gives 130 - 50 = 80.
  if (align == "center") return (lo + hi) / 2 - (vlo + vhi) / 2;
  // A span longer than the view cannot fit, so its leading edge is shown. The same delta serves a
  // target that begins before the view, where it is negative.
  if (align == "start" || hi - lo > vhi - vlo || vlo > lo) return lo - vlo;
  if (vhi < hi) return hi - vhi;
  return 0;
}

bool scroll_into_view(UINode* ui, std::optional<double> margin_arg, std::optional<std::string> align_arg) {
  const double margin_d = margin_arg.value_or(0.0);
  if (!std::isfinite(margin_d)) return false;
  const float margin = static_cast<float>(margin_d);
  const std::string align = align_arg.value_or("nearest");
  // An unknown align word gives false before any ancestor has been scrolled.
  if (align != "nearest" && align != "start" && align != "center") return false;
  UiRect r = ui->canvas_rect();
  // Refuses only when both sides are empty; a rectangle with no width but some height is still
  // scrolled to.
  if (r.width <= 0 && r.height <= 0) return false;
  // Works from the nearest ancestor outwards, because each inner scroll moves the target within
  // the outer ones.
  for (UINode* a = ui->parent_ui_node(); a; a = a->parent_ui_node()) {
    if (!a->flex_node) continue;
    const Vec2 extent = scroll_extent(*a);
    if (extent.x <= 0 && extent.y <= 0) continue;
    const UiRect box = a->canvas_rect();
    const flex::Layout& l = a->flex_node->layout();
    // The view is the ancestor's box without its borders, so a target hidden behind a border
    // counts as out of view.
    const float vx0 = box.x + l.border_at(flex::Edge::Left);
    const float vy0 = box.y + l.border_at(flex::Edge::Top);
    const float vx1 = box.x + box.width - l.border_at(flex::Edge::Right);
    const float vy1 = box.y + box.height - l.border_at(flex::Edge::Bottom);
    // An axis that cannot scroll asks for no movement, whatever the alignment.
    const float dx = extent.x > 0 ? view_delta(r.x, r.x + r.width, vx0, vx1, margin, align) : 0;
    const float dy = extent.y > 0 ? view_delta(r.y, r.y + r.height, vy0, vy1, margin, align) : 0;
    if (dx == 0 && dy == 0) continue;
    // set_scroll may clamp, so the target is shifted by the distance really moved and not by dx.
    // With an offset of 0, an extent of 30 and dx of 50, r.x drops by 30 and outer ancestors deal
    // with the remaining 20.
    const Vec2 before = a->scroll_offset;
    a->scroll_velocity = {0, 0};
    set_scroll(a, {before.x + dx, before.y + dy});
    r.x -= a->scroll_offset.x - before.x;
    r.y -= a->scroll_offset.y - before.y;
  }
  // True means the request was valid; it is also returned when nothing had to move or clamping
  // fell short.
  return true;
}

bool focus(UINode* ui) {
  if (!ui->passes_visibility_chain()) return false;
  UIRoot* root = find_ui_root(ui);
  if (!root) return false;
  root->set_focus(ui);
  // Reports what the root holds after the request, so the script gets false if the focus did not
  // end up on this element.
  return root->focused == ui;
}

// The order x, y, width, height is what scripts index by position.
std::vector<float> canvas_rect_of(UINode* ui) {
  const UiRect r = ui->canvas_rect();
  return {r.x, r.y, r.width, r.height};
}

// Touches only the given bit: flags 0101 with bit 0100 turned off become 0001. The casts are
// needed because | and & on uint8_t produce an int.
void set_state_bit(UINode* ui, uint8_t bit, bool on) {
  const uint8_t before = ui->state_flags;
  ui->state_flags = on ? static_cast<uint8_t>(before | bit) : static_cast<uint8_t>(before & ~bit);
  ui->restyle();
}

// Returns a copy, so the result does not depend on the attribute staying in place. An empty
// attribute is returned as "" and only a missing one as nil.
std::optional<std::string> attribute_or_nil(UINode* ui, std::string_view name) {
  const std::string* v = ui->find_attribute(name);
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace

void register_ui_node_members() {
  // The widget records come around UINode's in the registry's fixed order.
  NodeClassBind input("UIInput", "UINode", [](const NodeView& v) -> void* { return dynamic_cast<UIInput*>(v.node); });
  input.typed_prop<UIInput, std::string>(
      "value", +[](UIInput* n) { return n->value; },
      +[](UIInput* n, std::string s) {
        n->value = std::move(s);
        n->set_value(false);
      });
  input.typed_method<UIInput, bool>(
      "select_all", {}, +[](UIInput* n) {
        // Selects from the start to the end by placing the anchor and the caret at opposite ends.
        // The result is false for an empty value, where there is nothing to select.
        n->anchor = 0;
        n->caret = n->value.size();
        UINode::mark_root_dirty(n);
        return !n->value.empty();
      });

  NodeClassBind slider("UISlider", "UINode",
                       [](const NodeView& v) -> void* { return dynamic_cast<UISlider*>(v.node); });
  // Every number is clamped into [min, max]: an infinity reaches an end,
  // and a NaN takes the minimum (fmax drops it).
  slider.typed_prop<UISlider, float>(
      "value", +[](UISlider* n) { return n->value; },
      +[](UISlider* n, float v) {
        // The nesting matters: with fmin inside and fmax outside, a NaN would come out as the
        // maximum instead.
        n->value = std::fmin(n->max, std::fmax(n->min, v));
        n->sync_value_text();
      });

  NodeClassBind b("UINode", "Node", ui_of);
  b.typed_prop<UINode, std::string>(
      "text", +[](UINode* n) { return n->get_text(); },
      +[](UINode* n, std::string s) {
        // An input shows its value: its text follows the value, not the reverse.
        if (auto* input = dynamic_cast<UIInput*>(n)) {
          // Takes the same steps as the UIInput "value" setter and returns early, so set_text is
          // never called on an input.
          input->value = std::move(s);
          input->set_value(false);
          return;
        }
        n->set_text(s);
      });
  b.typed_prop<UINode, bool>(
      "checked", +[](UINode* n) { return (n->state_flags & ui_state::Checked) != 0; },
      +[](UINode* n, bool on) { set_state_bit(n, ui_state::Checked, on); });
  b.typed_prop<UINode, bool>(
      "disabled", +[](UINode* n) { return (n->state_flags & ui_state::Disabled) != 0; },
      +[](UINode* n, bool on) { set_state_bit(n, ui_state::Disabled, on); });
  b.typed_prop_read_only<UINode, bool>(
      "text_truncated", +[](UINode* n) { return ui_text_truncated(*n); }, "UINode.text_truncated is read-only");
  b.typed_prop_read_only<UINode, std::optional<std::string>>(
      "tag", +[](UINode* n) { return attribute_or_nil(n, "__tag"); });
  b.typed_prop_read_only<UINode, std::optional<std::string>>(
      "id", +[](UINode* n) { return attribute_or_nil(n, "id"); });
  b.typed_prop<UINode, Vec2>(
      "effect_translate", +[](UINode* n) { return n->effect_translate; },
      +[](UINode* n, Vec2 v) {
        n->effect_translate = v;
        // Each effect property sets its own bit, so writing one does not mark the other two as set
        // by script.
        n->effect_script_flags |= kEffectScriptTranslate;
        UINode::mark_root_dirty(n);
      });
  b.typed_prop<UINode, Vec2>(
      "effect_scale", +[](UINode* n) { return n->effect_scale; },
      +[](UINode* n, Vec2 v) {
        n->effect_scale = v;
        n->effect_script_flags |= kEffectScriptScale;
        UINode::mark_root_dirty(n);
      });
  b.typed_prop<UINode, float>(
      "effect_rotation", +[](UINode* n) { return n->effect_rotation; },
      +[](UINode* n, float r) {
        n->effect_rotation = r;
        n->effect_script_flags |= kEffectScriptRotation;
        UINode::mark_root_dirty(n);
      });
  // One loose signature serves all the raw methods below, so the argument checks rest with the
  // functions themselves, through ui_receiver and check_text.
  const char* raw = "(self, ...: any): ...any";
  b.raw_method("add_class", ui_add_class, raw);
  b.raw_method("remove_class", ui_remove_class, raw);
  b.raw_method("has_class", ui_has_class, raw);
  b.raw_method("get_attr", ui_get_attr, raw);
  b.raw_method("set_attr", ui_set_attr, raw);
  b.raw_method("set_property", ui_set_property, raw);
  b.raw_method("get_property", ui_get_property, raw);
  b.raw_method("find", ui_find, raw);
  b.raw_method("clear_children", ui_clear_children, raw);
  b.raw_method("remove", ui_remove, raw);
  b.typed_method<UINode, std::vector<float>>("get_canvas_rect", {}, canvas_rect_of);
  b.typed_method<UINode, bool, double, double>("scroll_to", {"x", "y"}, scroll_to);
  // Both arguments may be left out; the function then uses a margin of 0 and "nearest".
  b.typed_method<UINode, bool, std::optional<double>, std::optional<std::string>>("scroll_into_view",
                                                                                 {"margin", "align"}, scroll_into_view);
  b.typed_method<UINode, bool>("focus", {}, focus);

  NodeClassBind image("UIImage", "UINode", [](const NodeView& v) -> void* { return dynamic_cast<UIImage*>(v.node); });
  image.raw_method("set_shader_params", image_set_shader_params, "(self, x: number, y: number, z: number, w: number): ()");
}

void register_world_ui_members() {
  NodeClassBind b("WorldUI", "Node2D", [](const NodeView& v) -> void* { return v.casts.as_world_ui; });
  b.raw_method("find", world_ui_find, "(self, id: string): UINode?");
}

}  // namespace game
