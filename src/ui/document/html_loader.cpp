/*
 * Turns an HTML string into a styled widget tree. HtmlLoader::load expands components, parses the
 * result with gumbo, builds nodes recursively from the body, then gathers the sheets and theme,
 * cascades them over the finished tree and hands them to the root. A DocumentContext carries the
 * document path through the build and collects links and style blocks on the way, so the build
 * must end before the styles are gathered. Inline SVG takes a side path: it is written back to
 * markup and stored in an image node.
 */
#include "ui/document/html_loader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include <gumbo.h>

#include "assets/asset_read.h"
#include "platform/log.h"
#include "ui/css/cascade/css_declarations.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/reports/ui_diagnostics.h"
#include "ui/document/document_styles.h"
#include "ui/document/gumbo_body.h"
#include "ui/document/gumbo_parse.h"
#include "ui/style/ui_cascade.h"
#include "ui/ui_widgets.h"
#include "ui/reports/ui_utility_report.h"

namespace game {

namespace {

// Selects the class that make_widget creates; LineBreak shares UIText with Text. ScrollView,
// Checkbox and Slider are not in the tag table: build_node derives them from the class or style
// attribute and from the type of an input.
enum class WidgetKind : uint8_t { Root, Panel, ScrollView, Text, LineBreak, Button, Input, Checkbox, Slider, Image };

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trim_html_space(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_html_space(s[b])) ++b;
  while (e > b && is_html_space(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

const GumboAttribute* attr(const GumboNode* n, const char* name) {
  return gumbo_get_attribute(&n->v.element.attributes, name);
}

// Built on first use and never freed, so it stays valid while other statics are destroyed at exit.
// The keys are views of string literals, which live as long as the program; a key made from a
// temporary string would dangle.
const std::unordered_map<std::string_view, WidgetKind>& tag_table() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, WidgetKind>();
    (*t)["body"] = WidgetKind::Root;
    for (const char* s : {"h1", "h2", "h3", "h4", "h5", "h6", "p", "em", "strong", "small", "code", "i", "b", "u",
                          "span", "label"})
      (*t)[s] = WidgetKind::Text;
    (*t)["br"] = WidgetKind::LineBreak;
    (*t)["img"] = WidgetKind::Image;
    (*t)["svg"] = WidgetKind::Image;
    (*t)["input"] = WidgetKind::Input;
    (*t)["textarea"] = WidgetKind::Input;
    (*t)["button"] = WidgetKind::Button;
    for (const char* s : {"article", "section", "nav", "aside", "hgroup", "header", "footer", "address", "pre",
                          "blockquote", "ol", "ul", "li", "dl", "dt", "dd", "figure", "figcaption", "main", "div",
                          "a", "form", "fieldset", "menu"})
      (*t)[s] = WidgetKind::Panel;
    return t;
  }();
  return *table;
}

// The tag as written (lowercased), for tags the parser does not know.
std::string written_tag_name(const GumboNode* n) {
  // A copy of the piece, because gumbo_tag_from_original_text shrinks it in place from the whole
  // source tag to the bare name. It is empty for elements that the parser inserted itself, and the
  // normalized name is used then.
  GumboStringPiece written = n->v.element.original_tag;
  if (written.data && written.length > 0) {
    gumbo_tag_from_original_text(&written);
    if (written.data && written.length > 0) return ascii_lower(std::string_view(written.data, written.length));
  }
  return gumbo_normalized_tagname(n->v.element.tag);
}

// The source letter case of an element's name (SVG children keep theirs).
std::string source_case_tag_name(const GumboNode* n) {
  // Names such as linearGradient are case-sensitive in SVG, so the markup takes them from the
  // source text and not from gumbo's normalized name.
  GumboStringPiece written = n->v.element.original_tag;
  if (written.data && written.length > 0) {
    gumbo_tag_from_original_text(&written);
    if (written.data && written.length > 0) return std::string(written.data, written.length);
  }
  return gumbo_normalized_tagname(n->v.element.tag);
}

// Looks for a digit in the part that strtof consumed. This turns down the words `inf` and `nan`,
// which strtof accepts as numbers.
bool has_digit(const char* b, const char* e) {
  for (const char* p = b; p < e; ++p)
    if (*p >= '0' && *p <= '9') return true;
  return false;
}

// Standard string-to-float: leading white space, trailing text ignored. No
// digits or out of range: nothing.
bool read_float(const char* text, float& out) {
  // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || !has_digit(text, end) || errno == ERANGE) return false;
  // Written on success only, so callers can pass a field that already holds its default and ignore
  // the result.
  out = v;
  return true;
}

// Reads through long long so that 3000000000 arrives intact and fails the range test instead of
// wrapping. Trailing text is ignored, `12px` gives 12, and `out` is untouched on failure.
bool read_int32(const char* text, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The scroll test of a panel: the class tokens, else the style attribute.
bool asks_for_scrolling(const GumboNode* n) {
  if (const GumboAttribute* cls = attr(n, "class")) {
    std::string_view v = cls->value;
    size_t i = 0;
    while (i < v.size()) {
      while (i < v.size() && is_html_space(v[i])) ++i;
      size_t j = i;
      while (j < v.size() && !is_html_space(v[j])) ++j;
      const std::string_view token = v.substr(i, j - i);
      // The whole token has to match, so a variant such as `md:overflow-auto` does not make a
      // scroll view.
      if (token == "overflow-scroll" || token == "overflow-auto") return true;
      i = j;
    }
  }
  const GumboAttribute* st = attr(n, "style");
  if (!st) return false;
  const UIStyle declared = parse_css_declarations(st->value);
  // An axis that is not declared reads as 0, the same as a declared value whose number is 0.
  auto axis = [](const std::optional<CssOverflow>& v) { return v ? static_cast<uint8_t>(*v) : uint8_t{0}; };
  uint8_t x = axis(declared.overflow_x), y = axis(declared.overflow_y);
  // When one axis is 0 and the other is not, the 0 becomes 2. So x = 0 with y = 1 ends as 2 and 1
  // and scrolls, while 1 and 1 does not, nor does 0 and 0.
  if (x == 0 && y != 0) x = 2;
  if (y == 0 && x != 0) y = 2;
  return x == 2 || y == 2;
}

std::unique_ptr<UINode> make_widget(WidgetKind kind) {
  switch (kind) {
    // HtmlLoader::load casts the node built for the body to UIRoot without a check, so this kind
    // must keep producing one.
    case WidgetKind::Root: return std::make_unique<UIRoot>();
    case WidgetKind::Panel: return std::make_unique<UIPanel>();
    case WidgetKind::ScrollView: return std::make_unique<UIScrollView>();
    case WidgetKind::Text:
    case WidgetKind::LineBreak: return std::make_unique<UIText>();
    case WidgetKind::Button: return std::make_unique<UIButton>();
    case WidgetKind::Input: return std::make_unique<UIInput>();
    case WidgetKind::Checkbox: return std::make_unique<UICheckbox>();
    case WidgetKind::Slider: return std::make_unique<UISlider>();
    case WidgetKind::Image: return std::make_unique<UIImage>();
  }
  return std::make_unique<UIPanel>();
}

bool is_text_child(const GumboNode* c) {
  return c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA || c->type == GUMBO_NODE_WHITESPACE;
}

// The raw text is kept only where collapsing changed it: display_text then
// shows `text` from the line it reads first, without comparing against the
// normalized copy in the next one.
void set_loaded_text(UINode& node, const std::string& raw, const std::string& normalized) {
  node.text = normalized;
  if (raw == normalized) return;
  node.source_text = raw;
  node.source_text_normalized = normalized;
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::unique_ptr<UIText> make_anonymous_text(const std::string& raw, const std::string& normalized,
                                            const std::string& document_path) {
  auto t = std::make_unique<UIText>();
  t->set_name("span");
  t->attributes["__tag"] = "span";
  // Tells this node from a span written in the document, which gets the same name and `__tag`.
  t->attributes["__inline_anonymous"] = "1";
  set_loaded_text(*t, raw, normalized);
  t->document_path = document_path;
  return t;
}
#pragma GCC diagnostic pop

// Reports only; the value is not changed. An unknown property is noted with the tag as its source,
// and known or not, each declaration then goes to check_css_declaration.
void check_style_attribute(const std::string& value, const std::string& tag, const std::string& document_path) {
  const UiDiagnosticSourceScope scope(document_path);
  const std::string source = "inline <" + tag + ">";
  for (const CssDeclaration& d : split_css_declarations(value)) {
    if (!css_property_lookup(d.name)) note_css_issue(d.name, source);
    check_css_declaration(d.name, d.value);
  }
}

void write_svg_attributes(std::string& out, const GumboNode* n, bool skip_size) {
  const GumboVector& attrs = n->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    const std::string_view name = a->name;
    // read_inline_svg writes its own width and height on the outer element; copying these as well
    // would give the attributes twice.
    if (skip_size && (name == "width" || name == "height")) continue;
    out += ' ';
    out += name;
    out += "=\"";
    // Gumbo hands over decoded values, so quotes, ampersands and angle brackets need escaping
    // again before they go back into markup.
    out += escape_html_attribute(a->value);
    out += '"';
  }
}

// Writes the content of an SVG element back as markup, with an end tag for each element, even an
// empty one. Whitespace-only nodes and comments are left out. At kMaxDocumentDepth child elements
// are dropped with all they contain, which bounds the recursion, while text at that level is still
// written.
void write_svg_children(std::string& out, const GumboNode* n, int depth) {
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(kids.data[i]);
    if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA) {
      out += escape_html_text(c->v.text.text);
    } else if ((c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_TEMPLATE) && depth < kMaxDocumentDepth) {
      const std::string name = source_case_tag_name(c);
      out += '<';
      out += name;
      write_svg_attributes(out, c, false);
      out += '>';
      write_svg_children(out, c, depth + 1);
      out += "</";
      out += name;
      out += '>';
    }
  }
}

// width/height of an <svg>: a number, optional spaces and "px"; else 0.
float svg_length(const GumboAttribute* a) {
  if (!a) return 0;
  const char* text = a->value;
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // A result of 0 means no usable size, and read_inline_svg then looks at the viewBox. So `24`,
  // `24px` and `24 px` give 24, but `50%` and `2em` give 0 because text is left over.
  if (end == text || !has_digit(text, end) || errno == ERANGE) return 0;
  const char* p = end;
  while (*p == ' ') ++p;
  if ((p[0] == 'p' || p[0] == 'P') && (p[1] == 'x' || p[1] == 'X')) p += 2;
  return *p == '\0' ? v : 0;
}

// Flushes the document's UI diagnostics however the load ends.
struct DiagnosticsFlush {
  std::string path;
  ~DiagnosticsFlush() { flush_ui_diagnostics(path); }
};

}  // namespace

// Expects plain text: input that is already escaped would have its ampersands escaped a second
// time.
std::string escape_html_attribute(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Quotes stay as they are, which suits element content but not an attribute value;
// escape_html_attribute is for those.
std::string escape_html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Collapses each run of white space to one space. The space is written only when another character
// follows and something precedes it, so both ends come out trimmed: two spaces, `a`, a newline and
// `b` give `a b`. Text of white space alone gives an empty string, which build_node uses as its
// test for blank text.
std::string normalize_html_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_space = false;
  for (char c : text) {
    if (is_html_space(c)) {
      in_space = true;
      continue;
    }
    if (in_space && !out.empty()) out += ' ';
    in_space = false;
    out += c;
  }
  return out;
}

// Each side is settled on its own: the attribute first, then the viewBox, then 24. With width 64,
// no height and the viewBox `0 0 32 16` the result is 64 by 16; the aspect ratio is not carried
// over.
InlineSvg read_inline_svg(const GumboNode* svg) {
  InlineSvg out;
  float width = svg_length(attr(svg, "width"));
  float height = svg_length(attr(svg, "height"));
  const GumboAttribute* vb = attr(svg, "viewBox");
  if (!vb) vb = attr(svg, "viewbox");
  if (vb) {
    float nums[4] = {0, 0, 0, 0};
    int count = 0;
    const char* p = vb->value;
    while (count < 4) {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == ',') ++p;
      if (!*p) break;
      char* end = nullptr;
      const float v = std::strtof(p, &end);
      // Text that is not a number ends the loop with fewer than four values, and the viewBox is
      // then ignored as a whole.
      if (end == p) break;
      nums[count++] = v;
      p = end;
    }
    if (count == 4 && nums[2] > 0 && nums[3] > 0) {
      // Written as a negated test so that NaN also counts as missing.
      if (!(width > 0)) width = nums[2];
      if (!(height > 0)) height = nums[3];
    }
  }
  out.width = width > 0 ? width : 24;
  out.height = height > 0 ? height : 24;
  char size[96];
  std::snprintf(size, sizeof size, " width=\"%f\" height=\"%f\"", static_cast<double>(out.width),
                static_cast<double>(out.height));
  out.markup = "<svg";
  write_svg_attributes(out.markup, svg, true);
  out.markup += size;
  out.markup += '>';
  // The depth starts again at 1 here, so the limit inside an SVG does not depend on how deep the
  // element sits in the document.
  write_svg_children(out.markup, svg, 1);
  out.markup += "</svg>";
  return out;
}

// Later assignments win. With both `hud` and `modal` present the kind is 2, and a `kind` attribute
// with one of the four known words overrides the bare attributes. An unknown word changes nothing.
void read_layer_attributes(UIRoot& root) {
  if (root.find_attribute("hud")) root.kind = 0;
  if (root.find_attribute("screen")) root.kind = 1;
  if (root.find_attribute("modal")) root.kind = 2;
  if (root.find_attribute("toast")) root.kind = 3;
  if (const std::string* k = root.find_attribute("kind")) {
    const std::string v = ascii_lower(trim_html_space(*k));
    if (v == "hud") root.kind = 0;
    else if (v == "screen") root.kind = 1;
    else if (v == "modal") root.kind = 2;
    else if (v == "toast") root.kind = 3;
  }
  // The hyphen spelling is consulted only when the underscore one is absent. A value that is not
  // an integer leaves z_index as it was.
  const std::string* z = root.find_attribute("z_index");
  if (!z) z = root.find_attribute("z-index");
  if (z) read_int32(z->c_str(), root.z_index);
  const std::string* pass = root.find_attribute("pass_through_scene_input");
  if (!pass) pass = root.find_attribute("pass-through-scene-input");
  if (pass) {
    const std::string v = ascii_lower(trim_html_space(*pass));
    // Presence is enough to switch this on: an empty value or any word outside these four counts
    // as true. Without the attribute the root keeps its default.
    root.pass_through_scene_input = !(v == "false" || v == "0" || v == "no" || v == "off");
  }
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::unique_ptr<UINode> HtmlLoader::build_node(const GumboNode* n, DocumentContext& ctx, int depth) {
  // Null means that the node contributes no widget, which is not an error; the recursive call
  // below just adds no child.
  if (!n || (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE)) return nullptr;
  // Bounds the recursion. The element is dropped with its whole subtree, and the flag in the
  // context limits the warning to one per document.
  if (depth > kMaxDocumentDepth) {
    if (!ctx.depth_warned) {
      ctx.depth_warned = true;
      platform::log_warning("HtmlLoader: elements nested deeper than %d levels are not built in %s",
                            kMaxDocumentDepth, ctx.document_path.c_str());
    }
    return nullptr;
  }
  const GumboElement& el = n->v.element;
  switch (el.tag) {
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_META:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_NOSCRIPT: return nullptr;
    case GUMBO_TAG_LINK: {
      const GumboAttribute* rel = attr(n, "rel");
      const GumboAttribute* href = attr(n, "href");
      // Links inside the body land after those of the head, because load runs
      // collect_linked_stylesheets first on the same context.
      if (rel && href && std::string_view(rel->value) == "stylesheet") ctx.stylesheet_hrefs.emplace_back(href->value);
      return nullptr;
    }
    case GUMBO_TAG_STYLE: {
      std::string text;
      for (unsigned i = 0; i < el.children.length; ++i) {
        const auto* c = static_cast<const GumboNode*>(el.children.data[i]);
        if (is_text_child(c)) text += c->v.text.text;
      }
      ctx.style_texts.push_back(std::move(text));
      return nullptr;
    }
    default: break;
  }

  const std::string known = gumbo_normalized_tagname(el.tag);  // empty for unknown tags
  WidgetKind kind = WidgetKind::Panel;
  const auto& table = tag_table();
  // An unknown tag, base and template skip the lookup. Like any other tag that is absent from the
  // table they are reported and become a plain panel, so their children are still built.
  if (auto it = known.empty() || el.tag == GUMBO_TAG_BASE || el.tag == GUMBO_TAG_TEMPLATE ? table.end()
                                                                                        : table.find(known);
      it != table.end()) {
    kind = it->second;
  } else {
    note_html_tag_issue(written_tag_name(n));
  }
  // Must come after the table lookup, because only panels can turn into scroll views; a button
  // with `overflow-auto` stays a button.
  if (kind == WidgetKind::Panel && asks_for_scrolling(n)) kind = WidgetKind::ScrollView;
  // Radio buttons share the checkbox widget, and input types not named here keep the text input
  // from the table.
  if (el.tag == GUMBO_TAG_INPUT) {
    if (const GumboAttribute* type = attr(n, "type")) {
      const std::string_view t = type->value;
      if (t == "checkbox" || t == "radio") kind = WidgetKind::Checkbox;
      else if (t == "range") kind = WidgetKind::Slider;
    }
  }

  std::unique_ptr<UINode> node = make_widget(kind);
  // A basis of 100 percent fills a line of the wrapping row that holds the break, so the next item
  // starts on a new line, while the zero height adds no space of its own.
  if (kind == WidgetKind::LineBreak && node->flex_node) {
    node->flex_node->set_flex_basis_percent(100);
    node->flex_node->set_width(0);
    node->flex_node->set_height(0);
    node->attributes["__linebreak"] = "1";
  }
  if (!known.empty()) {
    node->set_name(known);
    node->attributes["__tag"] = known;
  }
  node->document_path = ctx.document_path;

  for (unsigned i = 0; i < el.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    // Attributes without a name are skipped; one without a value is stored as an empty string, so
    // a lookup can still tell it is present.
    if (!a->name || !*a->name) continue;
    const std::string name = a->name;
    std::string value = a->value ? a->value : "";
    if (name == "class") {
      size_t p = 0;
      while (p < value.size()) {
        while (p < value.size() && is_html_space(value[p])) ++p;
        size_t q = p;
        while (q < value.size() && !is_html_space(value[q])) ++q;
        if (q > p) node->classes.push_back(value.substr(p, q - p));
        p = q;
      }
    } else if (name == "style") {
      // Rewritten before the check and the store, so that both see the same text.
      value = resolve_css_url(value, ctx.document_path);
      check_style_attribute(value, known.empty() ? written_tag_name(n) : known, ctx.document_path);
    } else if (name == "disabled") {
      // Presence decides, as HTML defines for boolean attributes: `disabled="false"` still
      // disables.
      node->state_flags |= ui_state::Disabled;
    } else if (name == "checked") {
      node->state_flags |= ui_state::Checked;
    }
    // Kept for all names, also those handled above, so `class` ends up both split into `classes`
    // and whole in `attributes`. The move must stay last because the branches read the value.
    node->attributes[name] = std::move(value);
  }

  // Tested on the created object, so one branch serves each widget class whatever tag led to it.
  // These reads go through the attribute map and therefore need the loop above to be finished.
  if (auto* image = dynamic_cast<UIImage*>(node.get())) {
    if (el.tag == GUMBO_TAG_SVG) {
      InlineSvg svg = read_inline_svg(n);
      image->svg_source = std::move(svg.markup);
      image->svg_width = svg.width;
      image->svg_height = svg.height;
    } else {
      if (const std::string* v = image->find_attribute("src")) image->src = *v;
      if (const std::string* v = image->find_attribute("alt")) image->alt = *v;
      if (const std::string* v = image->find_attribute("shader")) image->shader = *v;
    }
  } else if (auto* input = dynamic_cast<UIInput*>(node.get())) {
    if (const std::string* v = input->find_attribute("value")) input->value = *v;
    if (const std::string* v = input->find_attribute("placeholder")) input->placeholder = *v;
    input->set_value(false);
  } else if (auto* slider = dynamic_cast<UISlider*>(node.get())) {
    // read_float leaves a field alone when its text is not a number, so a bad `min` keeps the
    // widget's default. The text sync follows once all four are read.
    if (const std::string* v = slider->find_attribute("min")) read_float(v->c_str(), slider->min);
    if (const std::string* v = slider->find_attribute("max")) read_float(v->c_str(), slider->max);
    if (const std::string* v = slider->find_attribute("step")) read_float(v->c_str(), slider->step);
    if (const std::string* v = slider->find_attribute("value")) read_float(v->c_str(), slider->value);
    slider->sync_value_text();
  }

  if (el.tag == GUMBO_TAG_SVG) return node;  // its content went into the markup

  // Content is built in one of two ways. With an element among the children, text and elements
  // become separate child nodes in source order; without one, the text is joined into a single
  // piece.
  const bool is_text_kind = kind == WidgetKind::Text;
  bool has_element_child = false;
  bool has_text = false;  // a text or CDATA child with non-empty normalised text
  for (unsigned i = 0; i < el.children.length; ++i) {
    const auto* c = static_cast<const GumboNode*>(el.children.data[i]);
    if (c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_TEMPLATE) has_element_child = true;
    if ((c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA) && !normalize_html_text(c->v.text.text).empty())
      has_text = true;
  }
  if (has_element_child) {
    for (unsigned i = 0; i < el.children.length; ++i) {
      const auto* c = static_cast<const GumboNode*>(el.children.data[i]);
      if (c->type == GUMBO_NODE_ELEMENT || c->type == GUMBO_NODE_TEMPLATE) {
        // Nothing is added for scripts, links, style blocks or elements past the depth limit. They
        // still counted as element children above, so text beside them is kept as separate nodes.
        if (std::unique_ptr<UINode> child = build_node(c, ctx, depth + 1)) node->add_child(std::move(child));
      } else if (is_text_child(c)) {
        const std::string raw = c->v.text.text;
        const std::string norm = normalize_html_text(raw);
        // Blank text matters only beside inline content: the space between two bold words in a
        // paragraph is kept, while the line breaks between the child panels of a plain div are
        // dropped.
        if (!norm.empty() || is_text_kind || has_text)
          node->add_child(make_anonymous_text(raw, norm, ctx.document_path));
      }
    }
    node->inline_content_allowed = (has_text || is_text_kind) ? 1 : 0;
    // A text element with child elements turns into a wrapping row, so in a paragraph with a bold
    // word the pieces sit side by side on one baseline and continue on the next line.
    if (is_text_kind && node->flex_node) {
      node->flex_node->set_flex_direction(flex::FlexDirection::Row);
      node->flex_node->set_align_items(flex::Align::Baseline);
      node->flex_node->set_flex_wrap(flex::Wrap::Wrap);
      node->text_row = 1;
    }
  } else {
    std::string joined, raw;
    for (unsigned i = 0; i < el.children.length; ++i) {
      const auto* c = static_cast<const GumboNode*>(el.children.data[i]);
      if (!is_text_child(c)) continue;
      raw += c->v.text.text;
      const std::string norm = normalize_html_text(c->v.text.text);
      // Blank pieces add no separator, so `joined` never holds two spaces in a row, though `raw`
      // keeps all the text.
      if (norm.empty()) continue;
      if (!joined.empty()) joined += ' ';
      joined += norm;
    }
    if (!joined.empty()) {
      // These kinds carry the text themselves. The others, such as a panel or a button, get it as
      // an anonymous text child.
      const bool own = kind == WidgetKind::Text || kind == WidgetKind::Input || kind == WidgetKind::Checkbox ||
                       kind == WidgetKind::Slider || kind == WidgetKind::Image;
      if (own) {
        set_loaded_text(*node, raw, joined);
      } else {
        node->add_child(make_anonymous_text(raw, joined, ctx.document_path));
      }
    }
  }
  return node;
}
#pragma GCC diagnostic pop

std::unique_ptr<UIRoot> HtmlLoader::load(const std::string& html, const std::string& path, bool quiet) {
  // Being the first local it is destroyed last, so the flush comes after the other locals are
  // gone, on the early returns too.
  const DiagnosticsFlush flush{path};
  std::string expanded;
  std::vector<std::string> component_files;
  // Expansion works on the source text and so has to precede the parse. The component files it
  // reports are added to source_files further down.
  if (!expand_components_in(html, path, expanded, &component_files)) {
    platform::log_error("HtmlLoader: component expansion failed for %s", path.c_str());
    return nullptr;
  }
  GumboDocument output = parse_gumbo_document(expanded);
  if (!output) {
    platform::log_error("HtmlLoader: gumbo_parse returned null for %s", path.c_str());
    return nullptr;
  }
  DocumentContext ctx;
  ctx.document_path = path;
  // A path without a slash leaves base_dir empty; hrefs are then used as written and no theme
  // config is looked for.
  if (const size_t slash = path.rfind('/'); slash != std::string::npos) ctx.base_dir = path.substr(0, slash);
  collect_linked_stylesheets(output->document, ctx);

  std::unique_ptr<UIRoot> root;
  if (const GumboNode* body = find_gumbo_body(output->document)) {
    std::unique_ptr<UINode> built = build_node(body, ctx);
    // The cast holds because the node found is a body element, which the tag table maps to Root. A
    // null result passes through and is replaced by an empty root below.
    root.reset(static_cast<UIRoot*>(built.release()));
  }
  if (!root) root = std::make_unique<UIRoot>();
  // The nodes own copies of their strings, so the parse tree can be released before the styling
  // work begins.
  output.reset();

  read_layer_attributes(*root);
  DocumentStyles styles = gather_document_styles(ctx);
  if (!styles.theme_path.empty()) root->source_files.push_back(styles.theme_path);
  const CssMediaContext media{};  // width and height 0, no reduced motion
  {
    std::vector<CssStylesheet*> list;
    // These pointers refer to elements of styles.sheets, so that vector must not grow or be moved
    // while the list is in use; the block ends the list's life before the move below.
    for (CssStylesheet& s : styles.sheets) list.push_back(&s);
    apply_stylesheet_to_node(list, &styles.theme, *root, media);
  }
  if (!quiet && !ui_diagnostics_keep_paths()) resolve_utility_classes(styles.sheets, &styles.theme, *root);
  root->apply_transform_effects_subtree();
  for (const CssStylesheet& s : styles.sheets)
    if (!s.source.empty()) root->source_files.push_back(s.source);
  // Compared with everything listed so far, including components added in this loop, so a file
  // used twice appears once.
  for (const std::string& f : component_files) {
    bool seen = false;
    for (const std::string& s : root->source_files) seen = seen || s == f;
    if (!seen) root->source_files.push_back(f);
  }
  // Empties `styles`, so the loops that read its sheets and theme must all come earlier.
  root->set_stylesheets(std::move(styles.sheets), std::move(styles.theme));
  // The styles were cascaded for `media`: the first media check restyles the
  // document only when the real viewport matches other rules or breakpoints.
  record_media_cascade(*root, media);
  // The cascade above saw the finished tree, so the child changes recorded
  // while it was built need no restyle of their own at the first layout.
  root->children_dirty = 0;
  root->children_changed_all = 0;
  root->children_changed_ids.clear();
  UINode::apply_l10n(*root);
  return root;
}

// Returns null when the file cannot be read, as load does when the component expansion or the
// parse fails.
std::unique_ptr<UIRoot> HtmlLoader::load_file(const std::string& path) {
  std::string text;
  if (!read_asset_text(path, text)) {
    platform::log_error("HtmlLoader: failed to read %s", path.c_str());
    return nullptr;
  }
  return load(text, path, false);
}

}  // namespace game
