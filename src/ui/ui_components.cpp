/*
 * Replaces custom elements in HTML text with the markup of their component files, by parsing the
 * text with Gumbo and writing the tree back out as text. HtmlLoader::expand_components_in opens
 * self-closing tags, returns early when no custom tag is found, and otherwise runs one Expander
 * from the document node. The Expander alternates between write, which walks a tree, and
 * expand_component, which loads, fills in and parses a component file and walks that in turn. One
 * ExpandContext is shared through the run: its stack reveals cycles and its manifests are loaded
 * once per name. take_component_root instead works on a parsed document, detaching its single
 * root.
 */
#include "ui/ui_components.h"

#include <utility>

#include <gumbo.h>
#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "platform/log.h"
#include "ui/document/gumbo_body.h"
#include "ui/document/gumbo_parse.h"
#include "ui/document/html_loader.h"
#include "ui/ui_node.h"

namespace game {

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Elements nested deeper than the loader builds are not written either: the
// writer recurses once per level.
constexpr int kMaxWriteLevel = kMaxDocumentDepth + 8;
// Slots copy a component's children once per slot, so nesting can double
// the text at every level: an expansion that grows past this fails.
constexpr size_t kMaxExpandedBytes = size_t{16} << 20;

// Vertical tab is not in the set, so it is not trimmed from a placeholder key.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Both element_name and tag_name_at stop at the first character outside this set, so the text scan
// and the tree walk read the same name from a tag.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
         c == '_';
}

// Bytes outside A-Z, those of UTF-8 sequences included, pass through unchanged whatever the
// locale.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The comparison is case-sensitive, so it relies on the lowercasing done by element_name.
bool is_void_element(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                               "input", "link", "meta", "param", "source", "track", "wbr"};
  for (std::string_view v : kVoid)
    if (v == name) return true;
  return false;
}

// One run of HtmlLoader::expand_components_in.
struct ExpandContext {
  std::string components_dir;
  std::vector<std::string> stack;  // component files being expanded, outermost first
  std::vector<std::string> files;  // every component file met, first-met order, no repeats
  // Keyed by component name. A component without a manifest file gets an empty entry, so the file
  // is looked for once per run.
  std::map<std::string, ComponentManifest> manifests;
  std::string document_path;

  void add_file(const std::string& f) {
    for (const std::string& s : files)
      if (s == f) return;
    files.push_back(f);
  }
};

// Gumbo gives <template> a node type of its own but fills v.element for both types, so callers may
// read that member for either.
bool is_element(const GumboNode* n) { return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE; }

// The tag as the source writes it; the parser's name for elements it made.
// Elements of an inline SVG keep their letter case (the rasteriser needs
// linearGradient, clipPath); every other name is lowercased.
std::string element_name(const GumboNode* n) {
  // original_tag points into the text that was parsed, so that string must stay alive and
  // unchanged while the tree is walked. It is empty for elements the parser added itself.
  const GumboStringPiece& written = n->v.element.original_tag;
  std::string name;
  if (written.data && written.length > 0) {
    size_t i = 0;
    // Steps over the "<" to the start of the name: "<Health-Bar hp='3'>" yields "Health-Bar",
    // which is lowercased at the end.
    while (i < written.length && (is_html_space(written.data[i]) || written.data[i] == '/' || written.data[i] == '<'))
      ++i;
    size_t j = i;
    while (j < written.length && is_name_char(written.data[j])) ++j;
    name.assign(written.data + i, j - i);
  }
  if (name.empty()) name = gumbo_normalized_tagname(n->v.element.tag);
  if (name.empty()) return "unknown";
  const bool keep_case = n->v.element.tag_namespace == GUMBO_NAMESPACE_SVG && n->v.element.tag != GUMBO_TAG_SVG;
  return keep_case ? name : ascii_lower(name);
}

// Only the value is escaped; the name goes out as given. The leading space lets calls follow the
// tag name or one another directly.
void write_attribute(std::string& out, std::string_view name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += escape_html_attribute(value);
  out += '"';
}

// Appends the text of a parsed tree to `out`. `depth` counts components nested through their
// markup, `level` counts nested elements across component borders. A false return ends the whole
// run and leaves `out` half written, so callers must discard it.
class Expander {
 public:
  explicit Expander(ExpandContext& ctx) : ctx_(ctx) {}

  // `slot` is the component children text a <slot> takes, or null.
  bool write(const GumboNode* n, const std::string* slot, int depth, int level, std::string& out);
  bool write_root(const GumboNode* n, const std::string* slot, int depth, int level, const std::string& component,
                  const Attributes& attrs, std::string& out);

 private:
  // `component` and `attrs` are both set for a component's root and both null otherwise; `attrs`
  // is dereferenced whenever `component` is set.
  bool write_element(const GumboNode* n, const std::string& name, const std::string* slot, int depth, int level,
                     const std::string* component, const Attributes* attrs, std::string& out);
  bool expand_component(const std::string& name, const Attributes& attrs, const std::string& children, int depth,
                        int level, std::string& out);
  const ComponentManifest& manifest(const std::string& name);
  bool within_limit(const std::string& text) const;

  // Borrowed: the context must outlive the expander, and its file list is read after the run.
  ExpandContext& ctx_;
};

bool Expander::write(const GumboNode* n, const std::string* slot, int depth, int level, std::string& out) {
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT: {
      const GumboVector& kids = n->v.document.children;
      for (unsigned i = 0; i < kids.length; ++i)
        if (!write(static_cast<const GumboNode*>(kids.data[i]), slot, depth, level, out)) return false;
      return true;
    }
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      // An element past the limit is left out with its whole subtree, and the run still succeeds.
      // Level carries on into component markup, so this also bounds the recursion through nested
      // components.
      if (level > kMaxWriteLevel) return true;
      const std::string name = element_name(n);
      // The slot text was expanded and escaped when it was built, so it is copied raw; escaping it
      // again would turn its tags into visible text. What the <slot> itself contains is dropped.
      // With no slot text to give, <slot> is written like an ordinary element.
      if (slot && name == "slot") {
        out += *slot;
        return true;
      }
      if (is_custom_element_name(ascii_lower(name))) {
        Attributes attrs;
        const GumboVector& list = n->v.element.attributes;
        for (unsigned i = 0; i < list.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(list.data[i]);
          // A null name or value becomes an empty string, since a std::string must not be built
          // from null.
          attrs.emplace_back(a->name ? a->name : "", a->value ? a->value : "");
        }
        // Children are expanded first, into their own buffer and at the same depth, so that the
        // finished text can be copied into each slot. This happens before the component's file
        // goes on the stack, so a document may nest a component inside itself without that
        // counting as a cycle.
        std::string children;
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = 0; i < kids.length; ++i)
          if (!write(static_cast<const GumboNode*>(kids.data[i]), nullptr, depth, level + 1, children)) return false;
        return expand_component(ascii_lower(name), attrs, children, depth, level, out) && within_limit(out);
      }
      return write_element(n, name, slot, depth, level, nullptr, nullptr, out);
    }
    // Gumbo has decoded the entities, so text must be escaped again: "&lt;" arrives here as "<"
    // and would otherwise open a tag in the next parse.
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA: out += escape_html_text(n->v.text.text); return true;
    case GUMBO_NODE_WHITESPACE: out += n->v.text.text; return true;
    default: return true;  // comments
  }
}

bool Expander::write_root(const GumboNode* n, const std::string* slot, int depth, int level,
                          const std::string& component, const Attributes& attrs, std::string& out) {
  // Text, comments and elements that are too deep cannot carry markers, so write handles them or
  // leaves them out.
  if (!is_element(n) || level > kMaxWriteLevel) return write(n, slot, depth, level, out);
  const std::string name = element_name(n);
  // A root that is itself a component gets the inner component's markers.
  if (is_custom_element_name(ascii_lower(name))) return write(n, slot, depth, level, out);
  return write_element(n, name, slot, depth, level, &component, &attrs, out);
}

bool Expander::write_element(const GumboNode* n, const std::string& name, const std::string* slot, int depth,
                             int level, const std::string* component, const Attributes* attrs, std::string& out) {
  out += '<';
  out += name;
  const GumboVector& list = n->v.element.attributes;
  for (unsigned i = 0; i < list.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(list.data[i]);
    write_attribute(out, a->name ? a->name : "", a->value ? a->value : "");
  }
  // The markers follow the element's own attributes. <health-bar hp="3"> puts
  // __component="health-bar", __component_root="1" and __prop_hp="3" on the root. Manifest
  // defaults are not among `attrs`, so they get no __prop_ attribute.
  if (component) {
    write_attribute(out, "__component", *component);
    write_attribute(out, "__component_root", "1");
    for (const auto& [key, value] : *attrs) write_attribute(out, "__prop_" + key, value);
  }
  out += '>';
  if (is_void_element(name)) return true;
  const GumboVector& kids = n->v.element.children;
  // The parser does not decode entities inside style and script, so their text goes out as it is;
  // an escaped "&" would be read back as "&amp;" and change the code.
  if (name == "style" || name == "script") {
    for (unsigned i = 0; i < kids.length; ++i) {
      const auto* c = static_cast<const GumboNode*>(kids.data[i]);
      if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_CDATA || c->type == GUMBO_NODE_WHITESPACE)
        out += c->v.text.text;
    }
  } else {
    for (unsigned i = 0; i < kids.length; ++i)
      if (!write(static_cast<const GumboNode*>(kids.data[i]), slot, depth, level + 1, out)) return false;
  }
  out += "</";
  out += name;
  out += '>';
  return true;
}

// Exactly 16 MiB still passes. The depth limit does not bound this growth, because slotted
// children keep their parent's depth: 1 KiB of text inside 15 nested elements whose components
// each have two slots would double 15 times, to 32 MiB.
bool Expander::within_limit(const std::string& text) const {
  if (text.size() <= kMaxExpandedBytes) return true;
  platform::log_error("HtmlLoader: component expansion of %s grew past %zu bytes", ctx_.document_path.c_str(),
                      kMaxExpandedBytes);
  return false;
}

// Problems with a manifest are warnings and do not fail the expansion. Whatever was gathered, even
// nothing, is cached, so a broken file is reported once per run. The returned reference stays
// valid as further manifests are added, because std::map does not move its entries.
const ComponentManifest& Expander::manifest(const std::string& name) {
  if (auto it = ctx_.manifests.find(name); it != ctx_.manifests.end()) return it->second;
  ComponentManifest m;
  const std::string file = ctx_.components_dir + "/" + name + ".component.json";
  if (asset_exists(file)) {
    // Recorded before the read, so a manifest that turns out unreadable or malformed is still
    // listed among the files.
    ctx_.add_file(file);
    std::string text;
    if (!read_asset_text(file, text)) {
      platform::log_warning("HtmlLoader: failed to read component manifest '%s'", file.c_str());
    } else {
      nlohmann::json doc;
      std::string error;
      try {
        doc = parse_project_json<nlohmann::json>(text);
      } catch (const nlohmann::json::exception& e) {
        error = e.what();
      }
      if (!error.empty()) {
        platform::log_warning("HtmlLoader: component manifest parse failed in '%s': %s", file.c_str(), error.c_str());
      } else if (!doc.is_object()) {
        // Valid JSON that declares nothing: said, as a broken file is, rather than dropped.
        platform::log_warning("HtmlLoader: component manifest '%s': must be a JSON object (got %s) — ignored",
                              file.c_str(), doc.type_name());
      } else {
        // Props and events share one set of names, so an attribute named after an event is
        // accepted too. An empty "props" object still sets `declared`, and then each attribute not
        // listed under "events" draws the unknown prop warning.
        for (const char* section : {"props", "events"}) {
          auto it = doc.find(section);
          if (it == doc.end() || !it->is_object()) continue;
          m.declared = true;
          for (auto member = it->begin(); member != it->end(); ++member) m.names.insert(member.key());
        }
        auto props = doc.find("props");
        if (props != doc.end() && props->is_object()) {
          for (auto member = props->begin(); member != props->end(); ++member) {
            if (!member->is_object()) continue;
            auto def = member->find("default");
            if (def == member->end()) continue;
            // A string is taken by value because dump would keep its JSON quotes. For the other
            // accepted types dump gives the text wanted: 5 becomes "5" and true becomes "true".
            if (def->is_string()) {
              m.defaults[member.key()] = def->get<std::string>();
            } else if (def->is_number_integer() || def->is_boolean()) {
              m.defaults[member.key()] = def->dump();
            } else {
              platform::log_warning(
                  "HtmlLoader: component manifest '%s': prop '%s' default must be string/integer/bool (got %s; "
                  "write decimals as a string) — ignored",
                  file.c_str(), member.key().c_str(), def->type_name());
            }
          }
        }
      }
    }
  }
  return ctx_.manifests.emplace(name, std::move(m)).first->second;
}

// Appends the expansion of one component element to `out`; `children` is the finished text for its
// slots. Depth, cycle and file checks come before the markup is touched, and each failure is
// logged here, so callers just pass the false on.
bool Expander::expand_component(const std::string& name, const Attributes& attrs, const std::string& children,
                                 int depth, int level, std::string& out) {
  // Depths 0 to 15 expand; a component met at depth 16 fails.
  if (depth >= kMaxComponentDepth) {
    platform::log_error("HtmlLoader: component expansion exceeded depth limit %d at <%s>", kMaxComponentDepth,
                        name.c_str());
    return false;
  }
  const std::string file = ctx_.components_dir + "/" + name + ".html";
  // A file that is already being expanded would include itself without end. If a-x uses b-x and
  // b-x uses a-x, the log shows the chain a-x, b-x, a-x by file path.
  for (const std::string& s : ctx_.stack) {
    if (s != file) continue;
    std::string chain;
    for (const std::string& f : ctx_.stack) chain += f + " -> ";
    chain += file;
    platform::log_error("HtmlLoader: cyclic component reference detected: %s", chain.c_str());
    return false;
  }
  if (!asset_exists(file)) {
    platform::log_error("HtmlLoader: unknown component <%s>; expected '%s'", name.c_str(), file.c_str());
    return false;
  }
  std::string markup;
  if (!read_asset_text(file, markup)) {
    platform::log_error("HtmlLoader: failed to read component <%s> from '%s'", name.c_str(), file.c_str());
    return false;
  }
  ctx_.add_file(file);
  const std::string script = ctx_.components_dir + "/" + name + ".luau";
  // The script is only listed, not read, and a component without one is no error.
  if (asset_exists(script)) ctx_.add_file(script);

  const ComponentManifest& m = manifest(name);
  // emplace keeps the entry already present, so the attributes must go in before the defaults. An
  // unknown prop is warned about but still passed on, and its placeholder is filled.
  std::map<std::string, std::string> props;
  for (const auto& [key, value] : attrs) {
    if (m.declared && m.names.count(key) == 0)
      platform::log_warning("HtmlLoader: component '%s' received unknown prop '%s'", name.c_str(), key.c_str());
    props.emplace(key, value);
  }
  for (const auto& [key, value] : m.defaults) props.emplace(key, value);  // the element's own win
  // Props go in before the parse, so placeholders work in attribute values as well as in text.
  // `text` must outlive `parsed`, whose tag names point into it.
  const std::string text = expand_self_closing_tags(substitute_props(markup, props), true);

  // Each return from here on has to pop this entry, or a later use of the same component would be
  // taken for a cycle.
  ctx_.stack.push_back(file);
  const GumboDocument parsed = parse_gumbo_document(text);
  if (!parsed) {
    ctx_.stack.pop_back();
    platform::log_error("HtmlLoader: gumbo_parse returned null for component <%s>", name.c_str());
    return false;
  }
  bool ok = true;
  // Only the children of the body are written. Without a body nothing is added and the expansion
  // still counts as a success.
  if (const GumboNode* body = find_gumbo_body(parsed->document)) {
    const GumboVector& kids = body->v.element.children;
    bool root_written = false;
    for (unsigned i = 0; i < kids.length && ok; ++i) {
      const auto* c = static_cast<const GumboNode*>(kids.data[i]);
      // The first element among the body's children becomes the marked root; text before it and
      // elements after it are written without markers. The root keeps the level of the element it
      // replaces, while depth grows by one.
      if (!root_written && is_element(c)) {
        root_written = true;
        ok = write_root(c, &children, depth + 1, level, name, attrs, out);
      } else {
        ok = write(c, &children, depth + 1, level, out);
      }
    }
  }
  ctx_.stack.pop_back();
  return ok;
}

}  // namespace

// "health-bar" passes; "slot" lacks the dash, and "Health-Bar" and "my_x-bar" hold characters that
// are refused. Callers therefore lowercase first.
bool is_custom_element_name(std::string_view lowered) {
  bool dash = false;
  if (lowered.empty()) return false;
  for (char c : lowered) {
    if (c == '-') {
      dash = true;
    } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return dash;
}

// "game/ui/menus/main.html" gives "game/ui/components", and "menus/main.html" gives
// "menus/components". A bare "main.html", or "/main.html" whose only slash comes first, falls back
// to "ui/components".
std::string components_dir_for(const std::string& document_path) {
  if (const size_t ui = document_path.rfind("/ui/"); ui != std::string::npos)
    return document_path.substr(0, ui) + "/ui/components";
  const size_t slash = document_path.rfind('/');
  if (slash != std::string::npos && slash > 0) return document_path.substr(0, slash) + "/components";
  return "ui/components";
}

namespace {

// Steps shared by the rewrite and the quick test: at `i` (a "<"), the tag
// name run after it, or an empty view when this "<" opens no tag name.
std::string_view tag_name_at(const std::string& text, size_t i) {
  // The returned view points into `text` and must not outlive it. End tags, comments and doctypes
  // yield an empty view, as does a "<" followed by a space.
  const size_t start = i + 1;
  if (start >= text.size()) return {};
  const char next = text[start];
  if (is_html_space(next) || next == '!' || next == '/' || next == '?') return {};
  size_t end = start;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return std::string_view(text).substr(start, end - start);
}

bool qualifies(std::string_view name, bool slots) {
  const std::string lowered = ascii_lower(name);
  return is_custom_element_name(lowered) || (slots && lowered == "slot");
}

}  // namespace

// HTML parsers ignore the slash on elements that are not void, so an unexpanded <x-a/> would
// swallow the siblings after it as its children. `slots` is set for component markup and not for
// documents.
std::string expand_self_closing_tags(const std::string& text, bool slots) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < text.size()) {
    const size_t lt = text.find('<', i);
    if (lt == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, lt - i);
    const std::string_view name = tag_name_at(text, lt);
    // Copies just the "<" and resumes after it, so a real tag further along is still found.
    if (name.empty()) {
      out += '<';
      i = lt + 1;
      continue;
    }
    // The closing ">" of the tag, quotes skipped.
    size_t gt = lt + 1 + name.size();
    // Holds the quote character that is open, or 0. In <x-a t="a>b"/> the first ">" lies inside
    // quotes and does not end the tag.
    char quote = 0;
    for (; gt < text.size(); ++gt) {
      const char c = text[gt];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    // The tag is never closed, so the rest is copied unchanged.
    if (gt >= text.size()) {
      out.append(text, lt, std::string::npos);
      break;
    }
    // Ends one past the last character before ">" that is not white space, so "/ >" counts as
    // self-closing too.
    size_t last = gt;
    while (last > lt && is_html_space(text[last - 1])) --last;
    // For "<x-a/>" at 0, the name has 3 characters and `last` is 5, past the name's end at 4, with
    // the slash at 4. "<x-a" is copied and "></x-a>" added. The end tag is lowercased even if the
    // opening one is not; the parser matches them regardless of case.
    if (qualifies(name, slots) && last > lt + 1 + name.size() && text[last - 1] == '/') {
      out.append(text, lt, last - 1 - lt);
      out += "></";
      out += ascii_lower(name);
      out += '>';
    } else {
      out.append(text, lt, gt + 1 - lt);
    }
    i = gt + 1;
  }
  return out;
}

// Looks at each "<", even inside quotes or comments. A hit there merely sends the document through
// the full rewrite, where the parser decides what is an element.
bool has_custom_element_tag(const std::string& text) {
  for (size_t i = text.find('<'); i != std::string::npos; i = text.find('<', i + 1)) {
    const std::string_view name = tag_name_at(text, i);
    if (!name.empty() && qualifies(name, false)) return true;
  }
  return false;
}

// One pass from left to right: inserted values are not scanned again, so a value that contains
// "{{x}}" stays as it is.
std::string substitute_props(const std::string& text, const std::map<std::string, std::string>& props) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find("{{", i);
    if (open == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    out.append(text, i, open - i);
    const size_t close = text.find("}}", open + 2);
    if (close == std::string::npos) {
      out.append(text, open, std::string::npos);
      break;
    }
    size_t b = open + 2, e = close;
    while (b < e && is_html_space(text[b])) ++b;
    while (e > b && is_html_space(text[e - 1])) --e;
    // The lookup is case-sensitive, and Gumbo reports HTML attribute names in lower case, so a
    // placeholder meant for an attribute must be lowercase as well.
    if (auto it = props.find(text.substr(b, e - b)); it != props.end()) out += escape_html_attribute(it->second);
    i = close + 2;
  }
  return out;
}

bool HtmlLoader::expand_components_in(const std::string& html, const std::string& path, std::string& expanded,
                                      std::vector<std::string>* files) {
  // `expanded` stays empty on failure. It is cleared before `html` is read, so the two must not be
  // the same string.
  expanded.clear();
  std::string text = expand_self_closing_tags(html, false);
  // With no custom tag the step above changed nothing, so the text is handed over without a parse.
  // `files` is left untouched here, as it is on failure.
  if (!has_custom_element_tag(text)) {
    expanded = std::move(text);
    return true;
  }
  ExpandContext ctx;
  ctx.components_dir = components_dir_for(path);
  ctx.document_path = path;
  const GumboDocument parsed = parse_gumbo_document(text);
  if (!parsed) {
    platform::log_error("HtmlLoader: gumbo_parse returned null while expanding components in %s", path.c_str());
    return false;
  }
  Expander expander(ctx);
  std::string out;
  if (!expander.write(parsed->document, nullptr, 0, 0, out)) return false;
  expanded = std::move(out);
  if (files) *files = std::move(ctx.files);
  return true;
}

bool HtmlLoader::expand_components(const std::string& html, const std::string& path, std::string& expanded) {
  return expand_components_in(html, path, expanded, nullptr);
}

// The document is owned by this function and destroyed on return, so the root has to be detached
// first to survive.
std::unique_ptr<UINode> take_component_root(std::unique_ptr<UIRoot> document, const std::string& name,
                                            std::string& error) {
  if (!document) {
    error = "parse returned null";
    return nullptr;
  }
  if (document->child_count() == 0) {
    error = "component has no root UI node";
    return nullptr;
  }
  if (document->child_count() > 1) {
    error = "component '" + name + "' must expand to exactly one root UI node";
    return nullptr;
  }
  std::unique_ptr<Node> child = document->remove_child(document->children().front().get());
  auto* ui = dynamic_cast<UINode*>(child.get());
  // Loose text in the markup becomes an anonymous text node: no element.
  const std::string* anonymous = ui ? ui->find_attribute("__inline_anonymous") : nullptr;
  if (ui && !(anonymous && *anonymous == "1")) {
    // `ui` and `child` point to the same node, so ownership is released before it is wrapped
    // again. On the failure path `child` keeps it and destroys it on return.
    child.release();
    return std::unique_ptr<UINode>(ui);
  }
  error = "component root is not a UI node";
  return nullptr;
}

}  // namespace game
