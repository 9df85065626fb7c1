#pragma once
// game::UINode, the scene node of every element of a UI document, and
// game::UIRoot, the document's top node that owns the sheets, the theme, the
// media context and the dirty flags. This is the style side of both: what
// the cascade, inheritance, restyling and layout sync read and write.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "scene/node.h"
#include "ui/css/cascade/css_media.h"
#include "ui/css/cascade/css_selector.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/ui_style.h"
#include "ui/flex/config.h"
#include "ui/flex/node.h"
#include "ui/layout/inline_layout.h"
#include "ui/ui_attributes.h"
#include "ui/ui_child_list.h"
#include "ui/ui_services.h"

namespace game {

class UIRoot;
class UIInput;
struct Texture;
struct AutoHeightContext;
struct MinContentCache;

// Layer kinds of a document root.
enum class UILayerKind : uint8_t { Hud = 0, Screen = 1, Modal = 2, Toast = 3 };

// Image source text (a path or inline SVG markup) to a texture, or null.
using UiTextureResolver = std::function<const Texture*(const std::string& source)>;

// The box of a node in canvas space and the space its children live in.
struct UiDrawFrame {
  Transform2D node{};
  Transform2D content{};
  float width = 0;
  float height = 0;
  float mean_scale = 1;  // the mean length of the node transform's axes
};

struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// What a grid container keeps for one layout: the results of its measure
// calls (the flex layout asks again with the same constraints) and its
// min-content width.
// The sizes a grid item came to in its private root, by the constraints it
// was measured under, kept while its flex subtree's stamp and the measuring
// renderer stay the same; `laid_out` is the entry whose layout the subtree
// holds now, while the item's flex box is still `laid_out_box` (a flex
// parent the item was moved to since lays it out elsewhere).
struct UiGridItemCache {
  struct Entry {
    float width;
    float height;
    uint8_t width_defined;
    uint8_t height_defined;
    uint8_t area;  // the grid pass's record of the item's style (0: none)
    int32_t cross;
    int32_t main;
    float result_width;
    float result_height;
  };
  static constexpr size_t kEntries = 8;
  // Made with the header alone: the entries are written as they are kept
  // (a zeroed array would write every line of the cache for each item).
  UiGridItemCache() {}
  Entry entries[kEntries];  // `count` of them from the end, oldest last
  uint8_t count = 0;
  uint8_t usable = 0;  // the subtree's results depend on nothing outside it
  int32_t laid_out = -1;
  uint64_t stamp = 0;
  const void* renderer = nullptr;
  // The layout (the id of its min-content cache; 0: none) that last found
  // the flex box at `laid_out_box`: within one layout only the grid pass
  // lays the item out, and it notes each box, so the box holds for the rest
  // of that layout without reading it.
  uint64_t box_layout = 0;
  // After the header, in its line.
  float laid_out_box[4] = {0, 0, 0, 0};  // left, top, width, height
};

struct UiGridTracks;

struct UiGridState {
  struct Entry {
    float width;
    uint8_t width_defined;
    float height;
    uint8_t height_defined;
    float result_width;
    float result_height;
    uint32_t tracks_id;  // `tracks` came from this measure when equal (0: none)
  };
  std::vector<Entry> cache;  // oldest first, at most 8
  float min_content_width = 0;
  uint8_t min_content_valid = 0;
  // The items and column sizes of a measure at a definite width, for the
  // final pass of the same layout (valid while `cache` holds its entry).
  std::shared_ptr<UiGridTracks> tracks;
  uint32_t tracks_next_id = 0;
};

// The one layout configuration every UI flex node is made with.
const flex::Config& ui_flex_config();

// A compound selector of the sheets that uses :first-child, :last-child or
// :nth-child(); `affects_descendants` when it is not its selector's subject.
struct StructuralSelector {
  CssCompoundSelector compound;
  bool affects_descendants = false;
};

// The flags a text leaf's set-up leaves in its key line.
namespace ui_text_setup {
constexpr uint8_t NoWrap = 1;
constexpr uint8_t BreakAnywhere = 2;
constexpr uint8_t Input = 4;  // the leaf is a UIInput
}  // namespace ui_text_setup

// The classes the layout walks tell apart, as bits.
namespace ui_layout_class {
constexpr uint8_t Known = 1;
constexpr uint8_t Image = 2;  // UIImage
constexpr uint8_t Input = 4;  // UIInput
}  // namespace ui_layout_class

class UINode : public Node {
 public:
  UINode();
  ~UINode() override;

  // Nodes come from pools of large pages (ui_node_memory.cpp): a document's
  // nodes, made one after another, then lie together, and the layout walks
  // over them do not need a page lookup for each.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void operator delete(void* p, std::size_t size, std::align_val_t) noexcept;

  virtual bool is_ui_root() const { return false; }
  // The class name scripts and diagnostics see ("UIPanel", "UIText", ...).
  virtual const char* class_name() const { return "UINode"; }

  // Slots the scene tree calls.
  void exit_tree() override;
  void process(float dt) override;
  void subtree_attached() override;
  void children_changed() override;
  void parent_changed() override;

  // The UI children in order, kept from one change of the children to the
  // next: the layout walks visit them many times per frame.
  const UiChildList& ui_children() const { return ui_children_valid_ ? ui_children_ : rebuild_ui_children(); }

  // The data members are ordered by the layout walks that read them: each
  // first layout visits every node several times (fonts and flex styles,
  // set-up, minimum sizes, read-back) and a document is far larger than a
  // core's cache, so each walk pays for every cache line of a node it
  // touches. The fields those walks read per node come first, in 64-byte
  // groups, each group what one walk reads together; the node is aligned to
  // a line so that the groups are lines. A field a layout walk reads on every
  // node belongs in the group of that walk (or a new line at the end of the
  // hot groups, before `style`); anything else after `style`.

  // Line 2, every walk: the flex node, the UI children and the flags every
  // walk tests before it goes on.
  // Its context is this node; null when none could be made.
  alignas(64) std::unique_ptr<flex::Node> flex_node;
  mutable UiChildList ui_children_;
  mutable uint8_t ui_children_valid_ = 1;  // a new node has no children
  uint8_t skip_layout = 0;  // whitespace-only anonymous run
  uint8_t grid_hidden = 0;
  // The computed display was none when the set-up walk last passed the node
  // (the read-back tests this instead of the style, far from these lines).
  uint8_t laid_out_display_none = 0;
  uint8_t inline_layout_active = 0;  // the node lays out inline runs itself
  uint8_t layout_reusable = 0;  // no grid, inline context, image or percent height at or below
  uint8_t layout_recorded = 0;  // `read_back_box` and `laid_out_flex_stamp` hold
  uint8_t has_layout_override = 0;
  const UiChildList& rebuild_ui_children() const;
  // After a change of the scene children: a child added at the end, which
  // is how documents are built, extends a valid list there and then, while
  // the node is in the cache, instead of the first layout building every
  // list anew. False for any other change.
  bool extend_ui_children();
  // The node's ui_layout_class bits: found from its class once, and noted
  // when it joins a parent's list of UI children (its class is read there
  // anyway), so that the layout walks need not read the node's first line.
  uint8_t layout_class_bits() const { return layout_class ? layout_class : note_layout_class(); }
  uint8_t note_layout_class() const;

  // Line 3, the fonts walk's reuse test, its results and the style copy's
  // record, read again by the set-up walk (four bytes free at the end). The
  // walks that test `grid_layout_active` read this line anyway; the
  // read-back does not.
  // A layout input of the node changed (style, text, children, attributes,
  // texture): the node is marked, so its children are looked at again, and
  // so are its UI ancestors, so the layout walks reach it.
  void note_layout_change();
  uint8_t layout_self_dirty = 1;
  uint8_t layout_subtree_dirty = 1;
  uint8_t min_height_recorded = 0;
  uint8_t min_height_apply = 0;
  uint8_t line_height_inherited = 0;
  // The loader made this text element a wrapping row with baseline alignment.
  uint8_t text_row = 0;
  uint8_t inline_content_allowed = 0;
  uint8_t grid_layout_active = 0;
  // What the last layout that processed the node saw, to tell whether the
  // next one may reuse its subtree as it is: the inputs from above, and the
  // boxes the minimum-height pass and the read-back worked from (the flex
  // subtree stamp after the layout is in the read-back's line).
  uint64_t layout_reused_pass = 0;
  float laid_out_parent_size = 0;
  float laid_out_parent_line_height = 0;
  // The engine writes `style` only through edit_style(): it moves
  // `style_revision` and marks the node for the next layout, which passes
  // over unmarked subtrees (ui_layout.cpp).
  uint32_t style_revision = 0;
  float font_size = 16;
  float line_height = -1;  // -1: normal
  // The renderer face of the node's font settings, chosen by the last layout.
  int32_t font_face = 0;
  uint8_t state_flags = 0;  // ui_state bits
  // The bits of ui_layout_class for the node's class; 0 until found.
  mutable uint8_t layout_class = 0;
  // Part of the copy's record below (valid while its revision holds), bits
  // of kStyleCopyPlain...: the style sets none of a text leaf's text
  // settings (no-wrap, white space, line clamp, transform, letter spacing,
  // word breaking), or no font family, weight or slant, so the leaf's set-up
  // need not read them from the style; or no grid span, justify-self or
  // align-self, so a grid item's placement need not.
  uint8_t flex_copy_plain = 0;
  // `attributes` holds "__inline_anonymous" (the map keeps this byte), so
  // the set-up walk's white-space test of each child need not look it up.
  uint8_t inline_anonymous = 0;
  // What the last copy of the style into the flex node depended on, so that
  // a layout skips a copy that would change nothing (ui_fonts.cpp): the
  // style revision, the context floats it read (bit i: element i of
  // `length_context`; their values in `flex_copy_context`), the loader's
  // shape inputs, and which font-size and line-height fields the style of
  // that revision sets.
  uint32_t flex_copy_revision = 0;
  uint8_t flex_copy_repeatable = 0;  // 0: the next layout copies
  uint8_t flex_copy_reads = 0;
  uint8_t flex_copy_shape = 0;
  uint8_t flex_copy_fonts = 0;  // 0: not recorded
  // The record describes the style as it is: a copy was made (it leaves
  // `flex_copy_fonts` non-zero) of this style revision. The record's bits
  // (here, in `flex_copy_shape` and in `flex_copy_plain`) then answer for
  // the style's fields from this line.
  bool style_copy_record_holds() const { return flex_copy_fonts != 0 && flex_copy_revision == style_revision; }
  // The flex node has the UI baseline function (else none): only the set-up
  // walk gives it one, and it tests this instead of the flex node's line of
  // the callback, which nothing else of that walk reads.
  uint8_t flex_baseline_set = 0;
  // The node may hold text lines or a text key: the set-up walk made it a
  // text leaf or a grid container (which the read-back measures as one)
  // since it last cleared them, so the walk reads their line only then.
  uint8_t text_state_held = 0;
  // The content-height pass may have left an automatic minimum height in a
  // flex node at or below (through the UI children): set where it sets one,
  // on a grid container (its items take theirs in their own roots) and on
  // the new ancestors of a moved node that has it. clear_auto_min_heights
  // walks the subtree only then, which a grid's first layout never needs.
  uint8_t auto_min_heights_below = 0;
  // The flex minimum width may be set: a style copy gave the style's, or the
  // set-up walk the automatic one. The walk resets a child's minimum only
  // then, without the flex style's line.
  uint8_t min_width_held = 0;

  // Line 4, the fonts walk's contexts.
  alignas(64) std::array<float, 8> laid_out_context{};
  // Viewport width and height, safe-area insets (top, right, bottom, left),
  // em base, rem base.
  std::array<float, 8> length_context{0, 0, 0, 0, 0, 0, 16, 16};

  // Line 5 and the start of line 6, the text as the set-up walk, the text
  // measure and the white-space test read it (display_text). Whether there
  // is a source text and the shown text's size and first bytes share line 5,
  // so that the white-space test of a node without source text reads one
  // line. Then, to byte 487, the lines (their count and tail in line 7).
  std::optional<std::string> source_text;  // as written
  std::string text;  // white space collapsed
  std::string source_text_normalized;
  // Text leaf state (ui_text_leaf.cpp).
  TextLineList text_lines;

  // The rest of line 7, the text leaf measure's answer (read on each measure
  // of a leaf, from `text_lines_valid`, and by the read-back's measure) and
  // the sizes a break of the lines writes (1 byte free).
  float text_lines_max_width = -1;
  // No line of the text leaf broke for width and no piece measured negative:
  // the lines hold for any maximum width from this one (the widest line
  // before a clamp) up, and unbounded. NaN when they hold only for
  // `text_lines_max_width`. With `text_lines_fit_below` finite (lines the
  // width shaped), they hold from this one up to below that, not unbounded.
  float text_lines_fit_width = NAN;
  float text_lines_fit_below = INFINITY;
  // The text measure's sizes; valid lines answer a measure with the width
  // and the lines' count times the line height.
  float text_width = 0;
  float text_line_height = 0;
  uint8_t text_lines_nowrap = 0;  // the no-wrap flag the lines were made with
  uint8_t text_truncated = 0;
  // The lines answer measures (the first thing each measure reads).
  uint8_t text_lines_valid = 0;

  // Line 8, what the set-up walk writes on every node: the text leaf's font,
  // the parts of its key that only the set-up compares (reset on other
  // nodes), and where the node sits (3 bytes free).
  alignas(64) std::array<float, 8> font_metrics{};
  uint64_t measure_style_key = ~uint64_t{0};
  float measure_line_height = -1;
  // A text leaf's set-up wrote the key or the record since the last reset,
  // so the reset the set-up walk makes of every other node has something to
  // clear; both read it from this line, which they write anyway.
  uint8_t text_key_held = 0;
  UINode* inline_root = nullptr;
  Vec2 layout_offset{0, 0};

  // Line 9, the read-back walk's record (8 bytes free).
  alignas(64) std::array<float, 10> read_back_box{};
  Vec2 scroll_offset{0, 0};  // the read-back clamps it
  // The flex subtree stamp the last layout left (the fonts walk's reuse
  // test reads it last, once every other input matched).
  uint64_t laid_out_flex_stamp = 0;

  // Line 10, the content-height pass: what it saw and gave, and the style
  // height it resolved, in one line (7 bytes free).
  alignas(64) std::array<float, 10> min_height_box{};
  // The style height of the last content-height pass that asked for it.
  uint64_t definite_height_pass = 0;
  float min_height_result = 0;
  float definite_height_value = 0;
  uint8_t definite_height_defined = 0;

  // Line 11, the read-back walk's fixed boxes, the min-content widths and
  // the grid and inline state (12 bytes free).
  alignas(64) std::array<float, 4> layout_override{0, 0, 0, 0};  // x, y, width, height
  // The private flex root of a grid item; freed with the node.
  std::unique_ptr<flex::Node> wrapper_flex_node;
  // The min-content width the layout's MinContentCache of that id found.
  uint64_t min_content_cache_id = 0;
  float min_content_cache_width = 0;
  std::unique_ptr<UiGridState> grid_state;
  std::unique_ptr<InlineLayoutCache> inline_layout;

  // Line 12, the text leaf's key as a line break reads it: what the lines
  // were made from, and the settings the set-up walk of a layout leaves
  // beside it for the breaks of that layout (`text_setup_layout` is the
  // layout's min-content cache id), so that the set-up and the break each
  // read this one line of it rather than the style.
  alignas(64) std::string measure_key_text;  // the shown text the lines were made from
  uint64_t text_setup_layout = 0;
  float measure_font_size = NAN;  // NaN: no key (never equal)
  int32_t measure_font_face = 0;
  float measure_letter_spacing = 0;
  float text_setup_line_height = 0;  // resolved from the face's metrics
  int32_t text_setup_clamp = 0;
  // Bytes, so that the record fits the line: white space and transform are
  // small codes, the flags bits of ui_text_setup.
  uint8_t text_setup_white_space = 0;
  uint8_t text_setup_transform = 0;
  uint8_t text_setup_flags = 0;
  // Lines were made since the key last changed, so `text_lines_valid` may be
  // set: the set-up drops them only then, without touching the measure's
  // line otherwise.
  uint8_t text_lines_made = 0;
  std::vector<float> grid_column_sizes;
  // The element's attributes as written plus the loader's internal keys
  // ("__tag", "__inline_anonymous", "__linebreak").
  UiAttributes attributes{inline_anonymous};

  alignas(64) UIStyle style;
  UIStyle& edit_style();

  // Not read per node by the layout walks.
  // In the node: a grid's first layout made an allocation per item for it.
  std::optional<UiGridItemCache> grid_item_cache;
  std::vector<float> grid_row_sizes;
  uint8_t kind = 0;  // UILayerKind of a document root
  bool pass_through_scene_input = false;
  uint8_t input_consumed = 0;
  uint8_t pointer_over_ui = 0;
  int32_t z_index = 0;
  std::vector<std::string> classes;
  // Custom properties in effect after the cascade, and those set by scripts.
  std::unordered_map<std::string, std::string> custom_properties;
  std::unordered_map<std::string, std::string> script_custom_properties;
  std::string document_path;
  uint8_t has_unresolved_classes = 0;
  // The node or a UI node below has had a class with a variant prefix
  // ("md:flex"); never cleared. A document root without it has no
  // breakpoint utility to restyle for.
  uint8_t variant_classes_below = 0;
  // Sets `variant_classes_below` from the classes and, where set, on the UI
  // ancestors. The classes of a node change before it joins its parent (the
  // loaders) or are followed by a restyle of it (scripts, layers): its
  // cascade and each change of its parent take this step.
  void note_variant_classes();
  uint8_t grid_limit_reported = 0;
  uint8_t bloom_budget_reported = 0;
  uint8_t paint_order_dirty = 1;
  uint8_t clip_path_active = 0;
  uint8_t effect_matrix_set = 0;
  uint8_t effect_script_flags = 0;
  std::vector<UiRect> line_rects;
  // An inline formatting context: its participants in pre-order, their
  // runs, the layout its measure last used and the cache of layouts.
  std::vector<UINode*> inline_nodes;
  std::vector<InlineRun> inline_runs;
  InlineLayout inline_layout_result;
  std::vector<std::pair<UINode*, int32_t>> paint_order_keys;
  std::vector<UINode*> paint_order;
  UiTextureResolver texture_resolver;
  std::string background_image_key;
  std::string border_image_key;
  std::string mask_image_key;
  const Texture* background_texture = nullptr;
  const Texture* border_image_texture = nullptr;
  const Texture* mask_texture = nullptr;
  std::array<float, 8> corner_radii{};
  std::array<float, 12> clip_path_shape{};
  Vec2 sticky_offset{0, 0};
  Vec2 effect_translate{0, 0};
  Vec2 effect_scale{1, 1};
  float effect_rotation = 0;
  Vec2 effect_translate_percent{0, 0};
  Transform2D effect_matrix{};
  Vec2 scroll_velocity{0, 0};
  // The context values the last style copy read (see `flex_copy_reads`).
  std::array<float, 8> flex_copy_context{};
  // The scene children the UI children were last made from: their count
  // and the last one (compared by address, never read).
  mutable uint32_t ui_children_scene_count_ = 0;
  mutable const Node* ui_children_last_scene_ = nullptr;

  // The value of an attribute, or null.
  const std::string* find_attribute(std::string_view name) const;
  // The nearest ancestor that is a UI node, skipping other scene nodes.
  UINode* parent_ui_node() const;
  // The nearest UIRoot at or above the node.
  UIRoot* ui_root();

  // Sets the needs-update flag of the nearest UIRoot at or above `node`; a
  // UI node is marked changed (note_layout_change), so the layout can stay
  // local to it.
  static void mark_root_dirty(Node* node);
  // Starts the items of the live `animations` list of this node and of its
  // UI descendants, depth first (ui_animation.cpp).
  void start_css_animations();
  // Copies the computed style into the flex node (zero viewport, 16 px em/rem).
  void sync_flex_style();
  // Copies the computed style into the flex node under `context`, then the
  // loader's flex shape, and records what the copy depended on (ui_fonts.cpp).
  void copy_style_to_flex(const CssLengthContext& context, bool keep_automatic_minimums);
  // Whether a copy under the node's `length_context` would change nothing.
  bool flex_copy_holds() const;
  // The loader's flex shape of line breaks and text rows, again after a
  // style copy, for each property the style leaves unset (ui_fonts.cpp).
  void apply_loader_flex_settings();
  // Font size, line height and length context of the node and its subtree,
  // each node's style copied into its flex node under its context; the first
  // node takes the rem base as its size when `use_rem_base`.
  void resolve_fonts_and_sync_flex(const std::array<float, 8>& context, float parent_size, bool use_rem_base);
  // The same without the flex copies (world-space panels).
  void resolve_font_metrics(const std::array<float, 8>& context, float parent_size, bool use_rem_base);
  // Pixels, or -1 for normal.
  float line_height_for(float size, const std::array<float, 8>& context) const;
  // Whether the node flows its children as inline text runs: a text-level
  // element whose children are all inline elements (ui_inline_context.cpp).
  bool is_inline_formatting_context() const;
  bool has_only_inline_children() const;
  // False when the node or a UI ancestor is skipped, grid-hidden, display
  // none or disabled, or the node's visibility hides it.
  bool passes_visibility_chain() const;
  // Fills the child's unset inherited properties from the parent's style.
  static void inherit_style_from_parent(const UINode& parent, UINode& child);
  // Reacts to a new computed style: animations are synced and sampled,
  // transitions start as tweens from the old values (ui_restyle.cpp).
  virtual void apply_style_change(const UIStyle& previous);
  // The cascade again for this node (children only when inherited values
  // changed), or for the node and all its descendants.
  void restyle();
  void restyle_subtree();
  // After class or attribute names changed on the node: the subtree when a
  // name occurs in a non-subject position of some selector, else the node.
  void update_classes(std::string_view changed_class);
  void set_attr(const std::string_view* changed_names, size_t count);
  // The node and its UI descendants in pre-order, each with its style.
  void collect_styles(std::vector<std::pair<UINode*, UIStyle>>& out);
  // The computed transform reaches the effect fields through tweens.
  void start_transform_transition();
  // Text as scripts see it (ui_text_leaf.cpp): the anonymous text child's
  // when there is one; setting marks the document for layout.
  void set_text(const std::string& new_text);
  std::string get_text() const;
  UINode* find_text_child() const;
  // The raw source text while white space may still matter, else `text`.
  const std::string& display_text() const;
  float letter_spacing_px() const;
  // An anonymous text run of white space only: it takes no part in layout.
  bool is_collapsible_whitespace() const;

  // Localised texts of every UI node at or below `root`, through nodes of
  // any kind; nothing without an enabled locale registry (ui_l10n.cpp).
  static void apply_l10n(Node& root);
  // With `force`, the node's fixed box becomes (0, 0, 0, 0); its UI children
  // are forced too when it is, or when it is a grid container or lays out
  // inline runs, so nothing inside such a container keeps a box of its own.
  void invalidate_layout_overrides(bool force);
  // After the flex calculation: boxes that the grid pass owns (grids lay
  // out as flex containers until that pass exists).
  void layout_grids();
  // Content-based minimum sizes (ui_min_size.cpp). Before the flex
  // calculation each in-flow item of a row gets its min-content width as
  // its minimum width; `cache` memoises the widths for one layout.
  void apply_auto_min_width(MinContentCache& cache);
  float min_content_width(MinContentCache& cache);
  // After it: the node's content height; with `apply`, an item whose style
  // sets no minimum height gets its automatic minimum (and the context is
  // marked changed).
  float apply_auto_min_height(AutoHeightContext& context, bool apply);
  float auto_min_height(AutoHeightContext& context, bool apply);
  // Clears the flex minimum heights that no style sets, through the
  // subtree (inline formatting contexts keep their children's).
  void clear_auto_min_heights();
  // Padding plus border of the laid-out box on two edges.
  float padding_border_sum(flex::Edge a, flex::Edge b) const;

  // The effective scroll axes of the computed overflow: a visible axis
  // beside a non-visible one scrolls.
  bool scrolls_x() const;
  bool scrolls_y() const;
  // The text colour the node inherits; (0.95, 0.95, 0.95, 1) when none is set.
  Color inherited_color() const;
  // UI children by z-index, equal ones in document order.
  const std::vector<UINode*>& children_in_paint_order();
  UiDrawFrame draw_frame(const Transform2D& parent) const;
  UiDrawFrame compose_draw_frame(const Transform2D& parent, const UiRect& box) const;
  // The box in the parent's content space (override, else the layout result).
  UiRect layout_box() const;
  // Axis-aligned bounds in canvas pixels; zero when hidden on the chain.
  UiRect canvas_rect() const;
  // The transform's components into the effect fields.
  void apply_transform_effects(const CssTransform& transform);
  void apply_transform_effects_subtree();

  // Input (ui_hit_test.cpp, ui_input.cpp). Appends the hit nodes to `chain`,
  // innermost first; true when the node or its subtree was hit. The walk
  // starts at a root.
  bool hit_test(float x, float y, const Transform2D& parent, const UiRect* clip, std::vector<UINode*>& chain,
                int depth);
  // The computed overflow-x or overflow-y is not visible.
  bool clips_content() const;
  // The filter functions of the node and its UI ancestors fit the renderer's
  // colour-filter chain (16).
  bool filter_chain_within_limit() const;
  bool is_focusable() const;
  void collect_focusables(std::vector<UINode*>& out);
  // The node's input slot and script Input hook, then every UI child's.
  // Subtrees where nothing takes the event (no script instance, no nested
  // root) are passed over.
  void deliver_input_to_subtree(const SDL_Event& event);
  // Whether the node or a UI descendant has a script instance or is a
  // root; cached until any tree edit (Node::tree_edit_count).
  bool subtree_takes_input();
  uint64_t input_walk_stamp = 0;
  bool input_walk_takes = true;
};

class UIRoot : public UINode {
 public:
  UIRoot();
  ~UIRoot() override;
  bool is_ui_root() const override { return true; }
  const char* class_name() const override { return "UIRoot"; }

  std::vector<std::string> source_files;
  int32_t canvas_layer = 0;
  std::vector<CssStylesheet> stylesheets;
  TailwindTheme theme;
  CssMediaContext media_context;
  std::vector<StructuralSelector> structural_selectors;
  std::unordered_set<std::string> subtree_selector_names;
  uint8_t needs_update = 1;
  // The layout is due only to changes marked in the nodes (mark_root_dirty
  // of a UI node), so it may reuse unmarked subtrees; any other way of
  // setting `needs_update` lays out every node again.
  uint8_t layout_marked_only = 0;
  void request_marked_layout();
  // The renderer of the last layout: another one measures text anew.
  const void* laid_out_renderer = nullptr;
  uint8_t children_dirty = 0;
  uint8_t children_changed_all = 0;
  std::vector<uint64_t> children_changed_ids;
  Vec2 viewport_size{0, 0};
  std::array<float, 4> safe_area_insets{0, 0, 0, 0};  // top, right, bottom, left
  // One bit per rule of the sheets in order: it has no media condition or
  // its condition held for the last media check.
  std::vector<bool> media_match_bits;
  // One bit per theme screen (in name order) for the same check: whether the
  // viewport is at least that wide, which decides breakpoint utilities.
  std::vector<bool> media_screen_bits;
  uint8_t first_frame_logged = 0;
  UiLoaderContext loader_context;
  // Pointer state of input routing; none of it owns.
  std::vector<UINode*> hover_chain;
  UINode* press_target = nullptr;
  std::vector<UINode*> pressed_nodes;
  UINode* drag_target = nullptr;
  std::vector<UINode*> scroll_chain;
  UINode* focused = nullptr;
  Vec2 press_position{0, 0};
  Vec2 last_drag_position{0, 0};
  Vec2 fling_velocity{0, 0};
  uint64_t last_drag_time = 0;  // event time in nanoseconds; 0 = none
  bool dragging = false;
  // The IME candidate area last handed to the window, in window points.
  std::array<int32_t, 4> text_input_area{0, 0, 0, 0};
  bool text_input_area_set = false;
  // Handlers run inside delivery and may remove nodes that a local hit chain
  // still names: while `delivering`, nodes leaving the tree are listed here
  // and skipped (compared by address, never read).
  uint32_t delivering = 0;
  std::vector<const UINode*> departed;
  // False once the root is destroyed. A handler may free the whole document
  // while it is delivering; the delivery holds a copy and stops there
  // without reading the root again.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  struct HandlerEntry {
    const void* script = nullptr;  // null: the text did not resolve
    std::string function;
  };
  // By exact handler text; failures are kept so each is reported once.
  std::unordered_map<std::string, HandlerEntry> handler_cache;
  uint8_t media_evaluated = 0;  // media_context holds the last media check's inputs
  uint8_t primed = 0;

  // The sheets as the cascade takes them, in document order.
  std::vector<CssStylesheet*> sheet_list();
  // Takes the document's sheets and theme; rebuilds the selector lists.
  void set_stylesheets(std::vector<CssStylesheet> sheets, TailwindTheme theme);
  void attach_loader_context(UiScriptHost* script_host, Renderer* renderer, UiWindowServices* window);
  // Restyles the children of nodes whose children changed, when the sheets
  // have structural selectors.
  void apply_pending_changes();
  // The per-frame layout (ui_layout.cpp): pending changes, the canvas
  // layer's viewport, then a flex layout when something changed. Returns the
  // viewport; a non-positive size laid out nothing.
  Vec2 update_layout(Renderer& renderer);
  void layout(Renderer& renderer, float width, float height);
  // The draw hook (ui_draw.cpp): the canvas layer and the layout, once per
  // root the first-frame line with the tree dump, then the document in paint
  // order.
  void draw_2d(Renderer& renderer) override;
  // Those first steps alone (ui_root_draw.cpp); returns the viewport of the
  // layout.
  Vec2 prepare_draw(Renderer& renderer);
  // One node and its subtree. `parent_transform` is the parent's content
  // transform, `length_context` the parent's (see ui_draw.h).
  void draw_node(Renderer& renderer, UINode& node, const Transform2D& parent_transform, float parent_opacity,
                 const std::array<float, 8>& length_context);
  // Hands the focused input's caret rectangle to the text-input service so
  // the IME candidate window follows the caret.
  void update_text_input_area(bool force);

  // Input (ui_input.cpp, ui_handlers.cpp).
  void input(const SDL_Event& event) override;
  void set_focus(UINode* node);
  // Bubbles `attribute` through the chain, innermost first.
  void dispatch_pointer_event(const std::vector<UINode*>& chain, const char* attribute, const char* event, float x,
                              float y, int64_t button);
  void dispatch_change(UINode* node, const char* event);
  void dispatch_focus_handler(UINode* node, const char* event);
  // The root's own "data-on-escape" handler, for the Escape and Back keys;
  // true when it ran.
  bool dispatch_escape();
  void dispatch_hover(const std::vector<UINode*>& chain, float x, float y);
  // True for a node that left the tree during the current delivery.
  bool departed_during_input(const UINode* node) const;
  // Drops departed nodes from a chain.
  void prune_departed(std::vector<UINode*>& chain) const;
  // Editing of the focused text field (ui_text_input.cpp): keys after the
  // widget keys, committed text, and IME compositions.
  void edit_input_key(UIInput& input, const SDL_Event& event);
  void edit_input_text(UIInput& input, const SDL_Event& event);
};

// The function that closes a modal with a reason; unset until the UI script
// bindings install it. Callers check for null.
using ModalDismissHook = bool (*)(UINode* node, const char* reason);
void set_modal_dismiss_hook(ModalDismissHook hook);
ModalDismissHook modal_dismiss_hook();

// One bit per rule of the sheets in order: the rule has no media condition or
// its condition holds in `context`.
std::vector<bool> match_media_rules(const std::vector<CssStylesheet>& sheets, const CssMediaContext& context);
// Records `context` as the one every style of the root's document was last
// cascaded with, so the first media check restyles only if it differs.
void record_media_cascade(UIRoot& root, const CssMediaContext& context);

// The nearest UIRoot at or above `node` (null when none).
UIRoot* find_ui_root(Node* node);

}  // namespace game
