/*
 * Turns a JSON layout document into a tree of nodes, runs the layout on it and prints the
 * resulting boxes as JSON lines. Parsing walks the node specs depth-first and builds one entry per
 * spec, which owns its node and holds the numbers that the measure and baseline callbacks read
 * back through the node's context pointer. The order of the entries is the state everything else
 * shares: the first is the root, lookups scan from the front and output follows it. The helpers
 * report a bad value by throwing, and parsing turns that into a false return with an empty tree. A
 * successful parse has to come before the calculation, and the calculation before the lines are
 * read.
 */
#include "ui/flex/layout_document.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/json_depth.h"
#include "core/json_line.h"

namespace game::flex {

using nlohmann::json;

// One node with its callback data. The node's context points back here, so an entry must keep its
// address as long as its node lives; holding entries by unique_ptr ensures that when the vector
// grows.
struct LayoutDocument::Entry {
  // The id as JSON for output, and below it as plain text for lookup: the string a gives "a" with
  // its quotes here and a bare a there, while the number 7 gives 7 in both.
  std::string id_json;
  std::string id_text;
  std::unique_ptr<Node> node;
  enum class Measure { None, Fixed, Text } measure = Measure::None;
  float width = 0, height = 0;             // Fixed
  float glyphs = 0, glyph = 0, line = 0;   // Text
  float baseline = 0;
};

namespace {

using Entry = LayoutDocument::Entry;

// Not derived from std::exception, so it needs its own handler in parse.
struct BadDocument {
  std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw BadDocument{message}; }

float number(const json& v, const std::string& what) {
  if (!v.is_number()) fail(what + " must be a number");
  return v.get<float>();
}

// A length: a number (points), "N%", "auto", or null (undefined).
Value length(const json& v, const std::string& what) {
  // Null passes through as undefined; what that does to the style is decided by the caller.
  if (v.is_null()) return kUndefinedValue;
  if (v.is_number()) return {v.get<float>(), Unit::Point};
  if (v.is_string()) {
    std::string s = v.get<std::string>();
    if (s == "auto") return kAutoValue;
    if (!s.empty() && s.back() == '%') {
      char* end = nullptr;
      std::string digits = s.substr(0, s.size() - 1);
      float f = std::strtof(digits.c_str(), &end);
      // The number must fill everything before the sign: "50%" gives 50 percent, while "5x%" stops
      // at the x and a lone "%" has no digits, so both fall through to the error.
      if (!digits.empty() && end && *end == '\0') return {f, Unit::Percent};
    }
  }
  fail(what + " must be a number, \"N%\", \"auto\" or null");
}

// Calls exactly one of the three setters, by unit. An undefined length goes to the point setter as
// NaN.
template <class Setter, class PercentSetter, class AutoSetter>
void apply_length(const Value& v, Setter point, PercentSetter percent, AutoSetter automatic) {
  switch (v.unit) {
    case Unit::Point: point(v.value); break;
    case Unit::Percent: percent(v.value); break;
    case Unit::Auto: automatic(); break;
    default: point(NAN); break;
  }
}

// Returns its argument, so a check and a binding fit in one expression; the reference lives only
// as long as the JSON it came from.
const json& four(const json& v, const std::string& what, size_t n = 4) {
  if (!v.is_array() || v.size() != n) fail(what + " must be an array of " + std::to_string(n));
  return v;
}

// Callers cast the result straight to an enum, and the cast checks nothing, so this range test is
// the only guard. The maximum is inclusive.
int code(const json& v, const std::string& what, int max) {
  if (!v.is_number_integer() || v.get<int>() < 0 || v.get<int>() > max)
    fail(what + " must be a code from 0 to " + std::to_string(max));
  return v.get<int>();
}

// Applies keys in the JSON object's iteration order. A failure can leave the node half styled,
// which is harmless because parse then drops the whole tree.
void apply_style(Node& n, const json& style) {
  if (!style.is_object()) fail("\"style\" must be an object");
  for (auto it = style.begin(); it != style.end(); ++it) {
    const std::string& k = it.key();
    const json& v = it.value();
    const std::string what = "style \"" + k + "\"";
    // The length is read only when a branch calls this, since keys such as "margin" hold arrays
    // that length() would reject.
    auto size_setter = [&](auto point, auto percent, auto automatic) {
      apply_length(length(v, what), point, percent, automatic);
    };
    // Stands in for the auto setter where there is none; it throws, so nothing is set.
    auto no_auto = [&]() { fail(what + " takes no \"auto\""); };
    if (k == "width") {
      size_setter([&](float f) { n.set_width(f); }, [&](float f) { n.set_width_percent(f); },
                  [&] { n.set_width_auto(); });
    } else if (k == "height") {
      size_setter([&](float f) { n.set_height(f); }, [&](float f) { n.set_height_percent(f); },
                  [&] { n.set_height_auto(); });
    } else if (k == "flex_basis") {
      size_setter([&](float f) { n.set_flex_basis(f); }, [&](float f) { n.set_flex_basis_percent(f); },
                  [&] { n.set_flex_basis_auto(); });
    } else if (k == "min_width") {
      size_setter([&](float f) { n.set_min_width(f); }, [&](float f) { n.set_min_width_percent(f); }, no_auto);
    } else if (k == "max_width") {
      size_setter([&](float f) { n.set_max_width(f); }, [&](float f) { n.set_max_width_percent(f); }, no_auto);
    } else if (k == "min_height") {
      size_setter([&](float f) { n.set_min_height(f); }, [&](float f) { n.set_min_height_percent(f); }, no_auto);
    } else if (k == "max_height") {
      size_setter([&](float f) { n.set_max_height(f); }, [&](float f) { n.set_max_height_percent(f); }, no_auto);
    } else if (k == "margin" || k == "padding" || k == "position") {
      four(v, what);
      for (int e = 0; e < 4; ++e) {
        Edge edge = static_cast<Edge>(e);
        Value val = length(v[e], what);
        if (k == "margin") {
          // A null side is skipped, keeping the new node's default. Position below has no such
          // skip: there null reaches the setter as NaN.
          if (val.unit == Unit::Undefined) continue;
          apply_length(val, [&](float f) { n.set_margin(edge, f); },
                       [&](float f) { n.set_margin_percent(edge, f); }, [&] { n.set_margin_auto(edge); });
        } else if (k == "padding") {
          if (val.unit == Unit::Undefined) continue;
          apply_length(val, [&](float f) { n.set_padding(edge, f); },
                       [&](float f) { n.set_padding_percent(edge, f); }, no_auto);
        } else {
          apply_length(val, [&](float f) { n.set_position(edge, f); },
                       [&](float f) { n.set_position_percent(edge, f); }, no_auto);
        }
      }
    } else if (k == "border") {
      four(v, what);
      // Borders go through number(), so percentages, "auto" and null are all refused.
      for (int e = 0; e < 4; ++e) n.set_border(static_cast<Edge>(e), number(v[e], what));
    } else if (k == "gap") {
      four(v, what, 2);
      for (int g = 0; g < 2; ++g) {
        Gutter gutter = static_cast<Gutter>(g);
        apply_length(length(v[g], what), [&](float f) { n.set_gap(gutter, f); },
                     [&](float f) { n.set_gap_percent(gutter, f); }, no_auto);
      }
    } else if (k == "display") {
      n.set_display(static_cast<Display>(code(v, what, 1)));
    } else if (k == "flex_direction") {
      n.set_flex_direction(static_cast<FlexDirection>(code(v, what, 3)));
    } else if (k == "justify_content") {
      n.set_justify_content(static_cast<Justify>(code(v, what, 5)));
    } else if (k == "align_items") {
      n.set_align_items(static_cast<Align>(code(v, what, 8)));
    } else if (k == "align_content") {
      n.set_align_content(static_cast<Align>(code(v, what, 8)));
    } else if (k == "align_self") {
      n.set_align_self(static_cast<Align>(code(v, what, 8)));
    } else if (k == "flex_wrap") {
      n.set_flex_wrap(static_cast<Wrap>(code(v, what, 2)));
    } else if (k == "position_type") {
      n.set_position_type(static_cast<PositionType>(code(v, what, 2)));
    } else if (k == "overflow") {
      n.set_overflow(static_cast<Overflow>(code(v, what, 2)));
    } else if (k == "flex_grow") {
      n.set_flex_grow(number(v, what));
    } else if (k == "flex_shrink") {
      n.set_flex_shrink(number(v, what));
    } else if (k == "aspect_ratio") {
      n.set_aspect_ratio(number(v, what));
    } else {
      // Unknown keys are errors, so a misspelt property can't silently drop out of a test.
      fail("unknown " + what);
    }
  }
}

Size measure_entry(Node* node, float width, MeasureMode wm, float height, MeasureMode hm) {
  const Entry& e = *static_cast<const Entry*>(node->context());
  // With content 40 and 30 given, Exactly and AtMost yield 30 and Undefined yields 40.
  auto pick = [](float given, MeasureMode mode, float content) {
    if (mode == MeasureMode::Exactly) return given;
    if (mode == MeasureMode::AtMost) return std::min(given, content);
    return content;
  };
  if (e.measure == Entry::Measure::Fixed)
    return {pick(width, wm, e.width), pick(height, hm, e.height)};
  // n glyphs of width c, breaking anywhere: k a line.
  float k = e.glyphs;
  // For 10 glyphs of width 8 in at most 50, k is floor(50 / 8) = 6, the width 6 * 8 = 48 and the
  // height ceil(10 / 6) = 2 lines. Below one glyph's width, a line still takes one.
  if (wm != MeasureMode::Undefined) k = std::max(1.0f, std::floor(width / e.glyph));
  // With no glyphs and an undefined width k would be 0, and the division below 0 / 0; with 1 the
  // height comes out as zero lines.
  if (!(k >= 1)) k = 1;
  float w = wm == MeasureMode::Exactly ? width : std::min(e.glyphs, k) * e.glyph;
  float h = hm == MeasureMode::Exactly ? height : std::ceil(e.glyphs / k) * e.line;
  return {w, h};
}

float baseline_entry(Node* node, float, float) {
  return static_cast<const Entry*>(node->context())->baseline;
}

}  // namespace

// NaN leaves an axis without a definite size until a document gives one.
LayoutDocument::LayoutDocument() : available_{NAN, NAN} {}
// Defined here, where Entry is complete, because destroying the unique_ptrs needs its full type.
LayoutDocument::~LayoutDocument() = default;

bool LayoutDocument::parse(std::string_view text, std::string& error) {
  // Frees the previous tree, so node pointers handed out earlier by root() or find() dangle from
  // here on.
  entries_.clear();
  try {
    json doc = parse_project_json<json>(text);
    if (!doc.is_object()) fail("the document must be an object");
    // Tested first because operator[] on a non-const object would insert a null for a missing key.
    if (doc.contains("available")) {
      const json& a = four(doc["available"], "\"available\"", 2);
      for (int i = 0; i < 2; ++i) available_[i] = a[i].is_null() ? NAN : number(a[i], "\"available\"");
    }
    if (!doc.contains("root")) fail("the document has no \"root\"");
    // Depth-first with an explicit stack, so a deep chain reads too.
    struct Pending {
      const json* spec;
      Node* parent;
    };
    // The stack holds pointers into doc, which stays unmodified until the loop ends.
    std::vector<Pending> stack{{&doc["root"], nullptr}};
    while (!stack.empty()) {
      Pending p = stack.back();
      stack.pop_back();
      const json& s = *p.spec;
      if (!s.is_object()) fail("a node must be an object");
      auto e = std::make_unique<Entry>();
      e->node = std::make_unique<Node>(config_);
      // The callbacks cast this pointer back to Entry, so it must be set on every node that gets
      // one.
      e->node->set_context(e.get());
      for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string& k = it.key();
        const json& v = it.value();
        if (k == "id") {
          e->id_json = v.dump();
          e->id_text = v.is_string() ? v.get<std::string>() : v.dump();
        } else if (k == "style") {
          apply_style(*e->node, v);
        } else if (k == "children") {
          if (!v.is_array()) fail("\"children\" must be an array");
        } else if (k == "measure") {
          if (!v.is_object()) fail("\"measure\" must be an object");
          if (v.contains("text")) {
            e->measure = Entry::Measure::Text;
            e->glyphs = number(v["text"], "measure \"text\"");
            // A missing key becomes null, which number() rejects with a message naming the field.
            e->glyph = number(v.value("char", json()), "measure \"char\"");
            e->line = number(v.value("line", json()), "measure \"line\"");
            if (e->glyphs < 0 || !(e->glyph > 0) || e->line < 0)
              fail("measure needs text >= 0, char > 0, line >= 0");
          } else {
            e->measure = Entry::Measure::Fixed;
            e->width = number(v.value("width", json()), "measure \"width\"");
            e->height = number(v.value("height", json()), "measure \"height\"");
          }
          e->node->set_measure_func(measure_entry);
        } else if (k == "baseline") {
          e->baseline = number(v, "\"baseline\"");
          e->node->set_baseline_func(baseline_entry);
        } else {
          fail("unknown node key \"" + k + "\"");
        }
      }
      // A dumped value is never empty, so empty means the node has no "id".
      if (e->id_json.empty()) e->id_json = "null";
      // Checked after the loop, once both keys have been seen whatever their order; "children" is
      // then known to be an array. An empty one is allowed beside "measure".
      if (s.contains("children") && !s["children"].empty() && e->measure != Entry::Measure::None)
        fail("a node with \"measure\" takes no children");
      if (p.parent) p.parent->insert_child(e->node.get(), p.parent->child_count());
      // Taken before the move below empties e.
      Node* self = e->node.get();
      entries_.push_back(std::move(e));
      if (s.contains("children")) {
        const json& kids = s["children"];
        // Pushed in reverse so that the first child is popped first, with its whole subtree before
        // its sibling. For A with children B and C, and D under B, the entries come out as A, B,
        // D, C, and siblings are appended to their parent in document order.
        for (size_t i = kids.size(); i-- > 0;) stack.push_back({&kids[i], self});
      }
    }
  } catch (const json::exception& ex) {
    // Drops the partly built tree, so after a failure root() is null and calculate() does nothing.
    entries_.clear();
    error = ex.what();
    return false;
  } catch (const BadDocument& bad) {
    entries_.clear();
    error = bad.message;
    return false;
  }
  return true;
}

Node* LayoutDocument::root() const { return entries_.empty() ? nullptr : entries_.front()->node.get(); }

// A linear scan where the first match in pre-order wins, so a later node with the same id text is
// not reachable here; the number 7 and the string "7" count as equal.
Node* LayoutDocument::find(std::string_view id) const {
  for (const auto& e : entries_)
    if (e->id_text == id) return e->node.get();
  return nullptr;
}

void LayoutDocument::calculate() {
  if (Node* r = root()) r->calculate_layout(available_[0], available_[1]);
}

std::vector<std::string> LayoutDocument::lines() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  // Entries were made in pre-order.
  for (const auto& e : entries_) {
    const Layout& l = e->node->layout();
    // The id is already JSON, so it goes in raw.
    out.push_back(JsonLine()
                      .raw("id", e->id_json)
                      .num("left", l.left)
                      .num("top", l.top)
                      .num("width", l.width)
                      .num("height", l.height)
                      .build());
  }
  return out;
}

}  // namespace game::flex
