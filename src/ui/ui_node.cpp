#include "ui/ui_node.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "scene/scene_tree.h"
#include "ui/css/cascade/css_inherit.h"
#include "ui/style/style_to_layout.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_node_cast.h"
#include "ui/ui_seams.h"
#include "ui/ui_services.h"
#include "ui/reports/ui_utility_report.h"
#include "ui/ui_widgets.h"

namespace game {

namespace {

// The nearest root strictly above the node.
UIRoot* root_above(const Node& node) { return node.parent() ? find_ui_root(node.parent()) : nullptr; }

template <class T>
void erase_all(std::vector<T*>& list, const T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

int32_t z_of(const UINode& node) { return node.style.z_index.value_or(0); }

// The classes known to be UI nodes or not, by their type_info. A class is
// remembered as one only when its node is the UI node's own Node part, so the
// static cast below gives what dynamic_cast would.
UINode* ui_node_slow(Node* node, detail::ExactTypeAnswers& known, const std::type_info& type) {
  UINode* ui = dynamic_cast<UINode*>(node);
  if (ui == nullptr || static_cast<Node*>(ui) == node) detail::remember_type_answer(known, type, ui != nullptr);
  return ui;
}

}  // namespace

UINode* as_ui_node(Node* node) {
  if (node == nullptr) return nullptr;
  thread_local detail::ExactTypeAnswers known{};
  const std::type_info& type = typeid(*node);
  for (int i = 0; i < known.count; ++i)
    if (known.types[i] == &type) return known.answers[i] ? static_cast<UINode*>(node) : nullptr;
  return ui_node_slow(node, known, type);
}

const UINode* as_ui_node(const Node* node) { return as_ui_node(const_cast<Node*>(node)); }

namespace detail {
bool remember_type_answer(ExactTypeAnswers& answers, const std::type_info& type, bool answer) {
  const int at = answers.count < ExactTypeAnswers::kSize ? answers.count++ : answers.next++ % ExactTypeAnswers::kSize;
  answers.types[at] = &type;
  answers.answers[at] = answer;
  return answer;
}

bool exact_type_slow(ExactTypeAnswers& answers, const std::type_info& type, const std::type_info& wanted) {
  return remember_type_answer(answers, type, type == wanted);
}
}  // namespace detail

const flex::Config& ui_flex_config() {
  // A function-local static is initialised once, thread-safely. The point
  // scale stays 0: boxes are never rounded to a pixel grid.
  static const flex::Config config;
  return config;
}

UINode::UINode() : Node(std::string()) {
  flex_node = std::make_unique<flex::Node>(ui_flex_config());
  flex_node->set_context(this);
}

// The flex node detaches itself from its flex parent and its children when
// destroyed; the scene children are destroyed after it by the Node part.
UINode::~UINode() = default;

const std::string* UINode::find_attribute(std::string_view name) const {
  if (attributes.empty()) return nullptr;
  // Layout asks for internal keys of every node each frame: one reused key
  // buffer per thread instead of an allocation per lookup.
  thread_local std::string key;
  key.assign(name);
  auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}

UINode* UINode::parent_ui_node() const {
  for (Node* p = parent(); p; p = p->parent())
    if (auto* ui = as_ui_node(p)) return ui;
  return nullptr;
}

UIRoot* find_ui_root(Node* node) {
  for (Node* n = node; n; n = n->parent()) {
    if (auto* ui = as_ui_node(n); ui && ui->is_ui_root()) return static_cast<UIRoot*>(ui);
  }
  return nullptr;
}

UIRoot* UINode::ui_root() { return find_ui_root(this); }

void UINode::mark_root_dirty(Node* node) {
  UIRoot* root = find_ui_root(node);
  if (!root) return;
  if (auto* ui = as_ui_node(node)) {
    ui->note_layout_change();
    root->request_marked_layout();
  } else {
    root->needs_update = 1;
  }
}

void UIRoot::request_marked_layout() {
  if (needs_update) return;
  needs_update = 1;
  layout_marked_only = 1;
}

UIStyle& UINode::edit_style() {
  ++style_revision;
  note_layout_change();
  return style;
}

void UINode::note_layout_change() {
  layout_self_dirty = 1;
  // A marked node's ancestors are marked already.
  for (UINode* n = this; n && !n->layout_subtree_dirty; n = n->parent_ui_node()) n->layout_subtree_dirty = 1;
}

void UINode::sync_flex_style() {
  if (!flex_node) return;
  copy_style_to_flex(CssLengthContext{}, false);  // zero viewport and insets, 16 px em and rem
}

void UINode::inherit_style_from_parent(const UINode& parent, UINode& child) {
  child.line_height_inherited = 0;
  const bool anonymous = child.find_attribute("__inline_anonymous") != nullptr;
  if (inherit_ui_style(child.edit_style(), parent.style, anonymous)) child.line_height_inherited = 1;
}


// ---- slots ------------------------------------------------------------------

void UINode::exit_tree() {
  UIRoot* root = root_above(*this);
  if (!root) return;
  // The parent's children change too, which marks it.
  if (UINode* parent = parent_ui_node()) parent->note_layout_change();
  root->request_marked_layout();
  if (root->delivering) root->departed.push_back(this);
  erase_all<UINode>(root->hover_chain, this);
  erase_all<UINode>(root->pressed_nodes, this);
  erase_all<UINode>(root->scroll_chain, this);
  if (root->press_target == this) root->press_target = nullptr;
  if (root->drag_target == this) root->drag_target = nullptr;
  if (root->focused == this) {
    root->focused = nullptr;
    if (root->loader_context.window) root->loader_context.window->stop_text_input();
  }
}

void UINode::process(float dt) {
  // Scrolling follows the unscaled clock: time scale and hit-stops leave it alone.
  if (tree()) dt = tree()->unscaled_frame_time();
  const bool sx = scrolls_x();
  const bool sy = scrolls_y();
  if (!sx && !sy) {
    scroll_velocity = {0, 0};
    return;
  }
  if (!sx) scroll_velocity.x = 0;
  if (!sy) scroll_velocity.y = 0;
  ui_seam_scroll_momentum_step(*this, dt);
}

void UINode::subtree_attached() {
  UIRoot* root = ui_root();
  if (!root) return;
  apply_stylesheet_to_node(root->sheet_list(), &root->theme, *this, root->media_context);
  apply_transform_effects_subtree();
  if (has_unresolved_classes) {
    resolve_utility_classes(root->stylesheets, &root->theme, *this);
    has_unresolved_classes = 0;
  }
}

const UiChildList& UINode::rebuild_ui_children() const {
  // Room for every child: they are nearly always all UI nodes, and nearly
  // always of the class the last one found was (a node of that class is a UI
  // node without asking again).
  thread_local const std::type_info* last_ui_class = nullptr;
  ui_children_.reset(children().size());
  for (const auto& c : children()) {
    Node* child = c.get();
    if (child && &typeid(*child) == last_ui_class) {
      ui_children_.push_back(static_cast<UINode*>(child));
    } else if (UINode* ui = as_ui_node(child)) {
      last_ui_class = &typeid(*child);
      ui_children_.push_back(ui);
    }
  }
  ui_children_valid_ = 1;
  ui_children_scene_count_ = static_cast<uint32_t>(children().size());
  ui_children_last_scene_ = children().empty() ? nullptr : children().back().get();
  return ui_children_;
}

uint8_t UINode::note_layout_class() const {
  uint8_t bits = ui_layout_class::Known;
  if (is_exactly<UIImage>(*this)) bits |= ui_layout_class::Image;
  if (is_exactly<UIInput>(*this)) bits |= ui_layout_class::Input;
  layout_class = bits;
  return bits;
}

bool UINode::extend_ui_children() {
  const auto& scene = children();
  const size_t count = scene.size();
  // One child more than the list was made from, and the last one then is
  // now the one before the last: the new child went at the end.
  if (!ui_children_valid_ || count != size_t{ui_children_scene_count_} + 1) return false;
  if (count >= 2 && scene[count - 2].get() != ui_children_last_scene_) return false;
  Node* added = scene[count - 1].get();
  if (UINode* ui = as_ui_node(added)) {
    ui->note_layout_class();
    ui_children_.append(ui);
  }
  ui_children_scene_count_ = static_cast<uint32_t>(count);
  ui_children_last_scene_ = added;
  return true;
}

void UINode::children_changed() {
  if (!extend_ui_children()) ui_children_valid_ = 0;
  paint_order_dirty = 1;
  UIRoot* root = ui_root();
  if (!root) return;
  note_layout_change();
  root->request_marked_layout();
  root->children_dirty = 1;
  if (node_id() != 0) {
    auto& ids = root->children_changed_ids;
    if (std::find(ids.begin(), ids.end(), node_id()) == ids.end()) ids.push_back(node_id());
  } else {
    root->children_changed_all = 1;
  }
}

namespace {

// A mark that says "at or below": set on the UI ancestors up to the first
// that has it (those above it have it too).
void mark_ui_ancestors(UINode& node, uint8_t UINode::*mark) {
  for (UINode* n = node.parent_ui_node(); n && !(n->*mark); n = n->parent_ui_node()) n->*mark = 1;
}

}  // namespace

void UINode::note_variant_classes() {
  if (!variant_classes_below)
    for (const std::string& cls : classes)
      if (cls.find(':') != std::string::npos) {
        variant_classes_below = 1;
        break;
      }
  if (variant_classes_below) mark_ui_ancestors(*this, &UINode::variant_classes_below);
}

void UINode::parent_changed() {
  // A moved subtree carries its marks to the new ancestors.
  note_variant_classes();
  if (auto_min_heights_below) mark_ui_ancestors(*this, &UINode::auto_min_heights_below);
  if (!flex_node) return;
  if (flex::Node* old = flex_node->parent()) old->remove_child(flex_node.get());
  auto* parent_ui = as_ui_node(parent());
  if (!parent_ui || !parent_ui->flex_node) return;
  flex::Node* pf = parent_ui->flex_node.get();
  // A flex node with children measures nothing.
  if (parent_ui->inline_layout_active || parent_ui->grid_layout_active) pf->set_measure_func(nullptr);
  size_t index = 0;
  for (const auto& sibling : parent_ui->children()) {
    if (sibling.get() == this) break;
    auto* ui = as_ui_node(sibling.get());
    if (ui && ui->flex_node && ui->flex_node->parent() == pf) ++index;
  }
  pf->insert_child(flex_node.get(), index);
}

// ---- queries ----------------------------------------------------------------

namespace {
// A visible axis beside a non-visible one counts as scrolling.
uint8_t effective_axis(const std::optional<CssOverflow>& own, const std::optional<CssOverflow>& other) {
  const uint8_t a = own ? static_cast<uint8_t>(*own) : 0;
  const uint8_t b = other ? static_cast<uint8_t>(*other) : 0;
  if (a == 0 && b != 0) return 2;
  return a;
}
}  // namespace

bool UINode::scrolls_x() const { return effective_axis(style.overflow_x, style.overflow_y) == 2; }
bool UINode::scrolls_y() const { return effective_axis(style.overflow_y, style.overflow_x) == 2; }

Color UINode::inherited_color() const {
  for (const UINode* n = this; n; n = n->parent_ui_node()) {
    if (n->style.color) return *n->style.color;
  }
  return Color{0.95f, 0.95f, 0.95f, 1.0f};
}

const std::vector<UINode*>& UINode::children_in_paint_order() {
  if (!paint_order_dirty) {
    for (const auto& [child, z] : paint_order_keys) {
      if (z_of(*child) != z) {
        paint_order_dirty = 1;
        break;
      }
    }
    if (!paint_order_dirty) return paint_order;
  }
  paint_order_keys.clear();
  for (const auto& c : children()) {
    if (auto* ui = as_ui_node(c.get())) paint_order_keys.emplace_back(ui, z_of(*ui));
  }
  std::stable_sort(paint_order_keys.begin(), paint_order_keys.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  paint_order.clear();
  for (const auto& entry : paint_order_keys) paint_order.push_back(entry.first);
  paint_order_dirty = 0;
  return paint_order;
}

UiRect UINode::layout_box() const {
  if (has_layout_override) return {layout_override[0], layout_override[1], layout_override[2], layout_override[3]};
  if (!flex_node) return {};
  const flex::Layout& l = flex_node->layout();
  return {l.left + layout_offset.x, l.top + layout_offset.y, l.width, l.height};
}

UiDrawFrame UINode::draw_frame(const Transform2D& parent) const { return compose_draw_frame(parent, layout_box()); }

UiDrawFrame UINode::compose_draw_frame(const Transform2D& parent, const UiRect& box) const {
  const CssTransformOrigin o = style.transform_origin.value_or(CssTransformOrigin{});
  const Vec2 origin{o.x_fraction * box.width + o.x_px, o.y_fraction * box.height + o.y_px};
  const Vec2 percent{effect_translate_percent.x * 0.01f * box.width, effect_translate_percent.y * 0.01f * box.height};
  Transform2D back{};
  back.origin = Vec2{-origin.x, -origin.y};
  Transform2D local;
  if (effect_matrix_set) {
    Transform2D to{};
    to.origin = Vec2{box.x + sticky_offset.x + percent.x + origin.x, box.y + sticky_offset.y + percent.y + origin.y};
    // About the transform origin, like the separate components below: CSS
    // turns and scales a matrix() about `transform-origin`, so the matrix
    // goes between the two translations (after it, the box would be moved by
    // the matrix's effect on the origin).
    local = to * effect_matrix * back;
  } else {
    const Vec2 pos{box.x + sticky_offset.x + effect_translate.x + percent.x + origin.x,
                   box.y + sticky_offset.y + effect_translate.y + percent.y + origin.y};
    local = Transform2D::from_rotation_scale(pos, effect_rotation, effect_scale) * back;
  }
  UiDrawFrame frame;
  frame.node = parent * local;
  frame.content = frame.node;
  const bool clips = (style.overflow_x && *style.overflow_x != CssOverflow::Visible) ||
                     (style.overflow_y && *style.overflow_y != CssOverflow::Visible);
  if (clips && (scroll_offset.x != 0 || scroll_offset.y != 0)) {
    Transform2D scroll{};
    scroll.origin = Vec2{-scroll_offset.x, -scroll_offset.y};
    frame.content = frame.node * scroll;
  }
  frame.width = box.width;
  frame.height = box.height;
  const Vec2 ax = frame.node.x_axis, ay = frame.node.y_axis;
  frame.mean_scale = 0.5f * (std::sqrt(ax.x * ax.x + ax.y * ax.y) + std::sqrt(ay.x * ay.x + ay.y * ay.y));
  return frame;
}

UiRect UINode::canvas_rect() const {
  std::vector<const UINode*> chain;
  for (const UINode* n = this; n; n = n->parent_ui_node()) {
    const bool none = n->style.display_none && *n->style.display_none == yoga_code::DisplayNone;
    if (n->skip_layout || n->grid_hidden || none) return {};
    chain.push_back(n);
  }
  Transform2D parent{};
  UiDrawFrame frame;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    frame = (*it)->draw_frame(parent);
    parent = frame.content;
  }
  const Vec2 corners[4] = {frame.node.xform({0, 0}), frame.node.xform({frame.width, 0}),
                           frame.node.xform({frame.width, frame.height}), frame.node.xform({0, frame.height})};
  float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const Vec2& c : corners) {
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x);
    y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void UINode::apply_transform_effects(const CssTransform& t) {
  effect_translate_percent = {t.translate_x_percent, t.translate_y_percent};
  bool one_kind = true;
  for (const CssTransformOp& op : t.ops) one_kind = one_kind && op.kind == t.ops.front().kind;
  if (one_kind) {
    effect_scale = {t.scale_x, t.scale_y};
    effect_translate = {t.translate_x, t.translate_y};
    effect_rotation = t.rotation;
    effect_matrix_set = 0;
    return;
  }
  // Mixed kinds: their order matters, so they are multiplied in list order.
  Transform2D m{};
  for (const CssTransformOp& op : t.ops) {
    Transform2D f{};
    switch (op.kind) {
      case CssTransformOpKind::Scale:
        f = Transform2D::from_rotation_scale({0, 0}, 0, {op.a, op.b});
        break;
      case CssTransformOpKind::Translate:
        f.origin = Vec2{op.a_percent ? 0 : op.a, op.b_percent ? 0 : op.b};
        break;
      case CssTransformOpKind::Rotate:
        f = Transform2D::from_rotation_scale({0, 0}, op.a, {1, 1});
        break;
    }
    m = m * f;
  }
  effect_matrix = m;
  effect_matrix_set = 1;
  effect_scale = {1, 1};
  effect_translate = {0, 0};
  effect_rotation = 0;
}

void UINode::apply_transform_effects_subtree() {
  if (style.transform) apply_transform_effects(*style.transform);
  for (const auto& c : children()) {
    if (auto* ui = as_ui_node(c.get())) ui->apply_transform_effects_subtree();
  }
}

// ---- root -----------------------------------------------------------------

UIRoot::UIRoot() {
  subtree_selector_names.max_load_factor(1.0f);
  subtree_selector_names.rehash(8);
}

UIRoot::~UIRoot() { *alive = false; }

std::vector<CssStylesheet*> UIRoot::sheet_list() {
  std::vector<CssStylesheet*> out;
  out.reserve(stylesheets.size());
  for (CssStylesheet& s : stylesheets) out.push_back(&s);
  return out;
}

void UIRoot::attach_loader_context(UiScriptHost* script_host, Renderer* renderer, UiWindowServices* window) {
  loader_context = UiLoaderContext{script_host, renderer, window};
}

namespace {
ModalDismissHook g_modal_dismiss_hook = nullptr;
}

void set_modal_dismiss_hook(ModalDismissHook hook) { g_modal_dismiss_hook = hook; }
ModalDismissHook modal_dismiss_hook() { return g_modal_dismiss_hook; }

}  // namespace game
