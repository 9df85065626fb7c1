/*
 * Parses selector text into compounds joined by combinators, tests them against a node and its
 * ancestors, and computes their specificity. Parsing goes from list to selector to compound, and
 * back into compounds for the arguments of :not(). Text that cannot be handled yields a compound
 * flagged never_matches, which the matcher rejects first, so one bad selector leaves the others of
 * its list usable. Matching starts at the last compound, which stands for the node itself, and
 * walks outward.
 */
#include "ui/css/cascade/css_selector.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

// The cast matters because isalpha is undefined for negative char values.
bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

std::string read_ident(CssCursor& c) {
  size_t start = c.pos;
  while (!c.at_end() && css_is_ident_char(c.peek())) ++c.pos;
  return std::string(c.slice(start, c.pos));
}

// A decimal integer over the whole text, within +-1000000.
bool read_nth_int(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be used, so "3x" fails; ERANGE catches numbers that long cannot hold.
  if (end != text.c_str() + text.size() || errno == ERANGE) return false;
  if (v < -1000000 || v > 1000000) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Turns an argument into the a and b of an+b, ignoring spaces: "2n + 1" gives {2, 1}, "-n+3" gives
// {-1, 3} and a plain "5" gives {0, 5}. The keywords go first, since "even" contains an n.
bool parse_nth(std::string_view arg, std::pair<int32_t, int32_t>& out) {
  std::string t;
  for (char c : arg)
    if (!css_is_space(c)) t.push_back(c);
  if (t == "odd") {
    out = {2, 1};
    return true;
  }
  if (t == "even") {
    out = {2, 0};
    return true;
  }
  size_t n = t.find('n');
  if (n == std::string::npos) {
    int32_t b;
    if (!read_nth_int(t, b)) return false;
    out = {0, b};
    return true;
  }
  std::string a_text = t.substr(0, n), b_text = t.substr(n + 1);
  int32_t a = 0, b = 0;
  if (a_text.empty() || a_text == "+") {
    a = 1;
  } else if (a_text == "-") {
    a = -1;
  } else if (!read_nth_int(a_text, a)) {
    return false;
  }
  if (!b_text.empty() && !read_nth_int(b_text, b)) return false;
  out = {a, b};
  return true;
}

// Adds the arguments to not_args and the specificity of the strongest one to the nested counts:
// :not(.a, #b) adds one id and no class. Arguments are single compounds, so "a b" fails at the b.
// After a failure the compound may hold part of the list, and the caller flags it as never
// matching.
bool parse_not_args(std::string_view arg, CssCompoundSelector& compound, int depth) {
  if (arg.empty()) return false;
  CssCursor c(arg);
  bool failed = false;
  bool have_best = false;
  CssSpecificity best;
  while (true) {
    skip_ws_and_comments(c);
    CssCompoundSelector inner;
    if (!parse_compound_selector(c, inner, depth + 1) || inner.never_matches) {
      failed = true;
      break;
    }
    CssSpecificity s = compound_specificity(inner);
    if (!have_best || best < s) {
      best = s;
      have_best = true;
    }
    compound.not_args.push_back(std::move(inner));
    skip_ws_and_comments(c);
    if (c.at_end()) break;
    char ch = c.next();
    if (ch != ',') {
      failed = true;
      break;
    }
    skip_ws_and_comments(c);
    if (c.at_end()) {
      failed = true;
      break;
    }
  }
  compound.nested_ids = static_cast<uint16_t>(compound.nested_ids + best.ids);
  compound.nested_classes = static_cast<uint16_t>(compound.nested_classes + best.classes);
  compound.nested_types = static_cast<uint16_t>(compound.nested_types + best.types);
  return !failed;
}

}  // namespace

std::vector<CssSelector> parse_selector_list(CssCursor& c) {
  std::vector<CssSelector> out;
  while (!c.at_end()) {
    CssSelector s;
    parse_complex_selector(c, s);
    out.push_back(std::move(s));
    skip_ws_and_comments(c);
    if (c.peek() == ',' && !c.at_end()) {
      c.next();
      continue;
    }
    break;
  }
  return out;
}

// Moves on to the next "," or "{" so that parsing can resume there. Flagging the first compound is
// enough, since a selector matches only when all its compounds do. The note holds the text from
// start, where the selector began.
void mark_selector_unsupported(CssCursor& c, CssSelector& s, size_t start) {
  while (!c.at_end() && c.peek() != ',' && c.peek() != '{') ++c.pos;
  if (s.compounds.empty()) s.compounds.emplace_back();
  s.compounds.front().never_matches = true;
  if (c.pos > start) note_selector_issue(c.slice(start, c.pos));
}

// Returns true even for unsupported text, which is reported through never_matches on the first
// compound. Each further compound stores one combinator, so combinators[i] joins compounds[i] and
// compounds[i + 1].
bool parse_complex_selector(CssCursor& c, CssSelector& s) {
  s = CssSelector{};
  skip_ws_and_comments(c);
  size_t start = c.pos;
  CssCompoundSelector first;
  if (!parse_compound_selector(c, first, 0)) {
    mark_selector_unsupported(c, s, start);
    return true;
  }
  s.compounds.push_back(std::move(first));
  while (true) {
    size_t after = c.pos;
    skip_ws_and_comments(c);
    if (c.at_end()) return true;
    char ch = c.peek();
    if (ch == ',' || ch == '{') {
      c.pos = after;
      return true;
    }
    uint8_t comb = 0;
    if (ch == '>') {
      c.next();
      skip_ws_and_comments(c);
      comb = 1;
    } else if (c.pos == after) {
      // No space and no ">" came before this character, so it is something like the "+" in "a+b".
      mark_selector_unsupported(c, s, start);
      return true;
    }
    CssCompoundSelector next;
    if (!parse_compound_selector(c, next, 0)) {
      c.pos = after;
      mark_selector_unsupported(c, s, start);
      return true;
    }
    s.compounds.push_back(std::move(next));
    s.combinators.push_back(comb);
    if (c.at_end()) return true;
  }
}

// Returns false only when nothing was read, and the cursor has then not moved. An unknown
// pseudo-class still counts as read and sets never_matches. depth counts the enclosing :not()
// levels.
bool parse_compound_selector(CssCursor& c, CssCompoundSelector& k, int depth) {
  if (c.at_end()) return false;
  bool read = false;
  char first = c.peek();
  if (first == '*') {
    c.next();
    read = true;
  } else if (first == ',' || first == '>' || first == '{') {
    return false;
  } else if (ident_start(first)) {
    k.tag = read_ident(c);
    read = true;
  }
  while (!c.at_end()) {
    char ch = c.peek();
    if (ch == '.') {
      c.next();
      std::string name = read_ident(c);
      if (!name.empty()) k.classes.push_back(std::move(name));
    } else if (ch == '#') {
      c.next();
      std::string name = read_ident(c);
      if (!name.empty()) k.id = std::move(name);
    } else if (ch == ':') {
      size_t part_start = c.pos;
      c.next();
      bool element = false;
      if (c.peek() == ':' && !c.at_end()) {
        c.next();
        element = true;
      }
      std::string name = read_ident(c);
      bool has_arg = false;
      std::string_view arg;
      if (c.peek() == '(' && !c.at_end()) {
        has_arg = true;
        c.next();
        size_t arg_start = c.pos;
        // Counts parentheses so that the inner pair of ":not(:nth-child(2))" does not end the
        // argument. If the text ends first, the argument runs to the end.
        int d = 1;
        size_t arg_end = c.size;
        while (!c.at_end()) {
          char a = c.peek();
          if (a == '\0') {
            arg_end = c.pos;
            break;
          }
          if (a == '(') ++d;
          if (a == ')' && --d == 0) {
            arg_end = c.pos;
            c.next();
            break;
          }
          c.next();
        }
        if (c.at_end() && d > 0) arg_end = c.size;
        arg = c.slice(arg_start, arg_end);
      }
      if (element) {
        k.never_matches = true;
      } else if (name == "root" && !has_arg) {
        k.root = true;
      } else if (name == "hover" && !has_arg) {
        k.state |= ui_state::Hover;
      } else if (name == "focus" && !has_arg) {
        k.state |= ui_state::Focus;
      } else if (name == "active" && !has_arg) {
        k.state |= ui_state::Active;
      } else if (name == "disabled" && !has_arg) {
        k.state |= ui_state::Disabled;
      } else if (name == "checked" && !has_arg) {
        k.state |= ui_state::Checked;
      } else if (name == "first-child" && !has_arg) {
        k.first_child = true;
        ++k.positional_count;
      } else if (name == "last-child" && !has_arg) {
        k.last_child = true;
        ++k.positional_count;
      } else if (name == "nth-child" && has_arg) {
        std::pair<int32_t, int32_t> ab;
        if (parse_nth(arg, ab)) {
          k.nth_child.push_back(ab);
          ++k.positional_count;
        } else {
          k.never_matches = true;
        }
      } else if (name == "not" && has_arg && depth < 16) {
        // This recurses through parse_compound_selector; the depth limit bounds stack use, and
        // deeper nesting ends in never_matches.
        if (!parse_not_args(arg, k, depth)) k.never_matches = true;
      } else {
        k.never_matches = true;
      }
      if (k.never_matches) {
        std::string text = element ? "::" : ":";
        text += name;
        if (has_arg) {
          text += "(";
          text += arg;
          text += ")";
        }
        note_selector_issue(text);
      }
      (void)part_start;
    } else {
      break;
    }
    read = true;
  }
  return read;
}

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool tag_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// With structure false, positional tests are skipped, and so is a :not() argument that depends on
// them, because negating an untested condition could wrongly reject the node. That result is
// therefore true whenever the full one is.
bool compound_matches_impl(const CssCompoundSelector& k, const CssMatchEntry& e, bool structure) {
  if (k.never_matches) return false;
  if (structure) {
    if (k.first_child && e.position != 1) return false;
    // Position 0 means the node is not an element child; without the lower bound it would equal a
    // sibling_count of 0.
    if (k.last_child && (e.position < 1 || e.position != e.sibling_count)) return false;
    for (const auto& [a, b] : k.nth_child) {
      if (e.position < 1) return false;
      // Solves position = a*n + b for a whole n >= 0. For 2n+1, position 3 gives d = 2 and n = 1.
      // For -n+3, position 5 gives d = 2 and n = -2, so it fails. The wider type keeps the
      // subtraction from overflowing.
      int64_t d = static_cast<int64_t>(e.position) - b;
      if (a != 0) {
        if (d % a != 0 || d / a < 0) return false;
      } else if (e.position != b) {
        return false;
      }
    }
  }
  for (const CssCompoundSelector& n : k.not_args) {
    if (!structure && compound_uses_structure(n)) continue;
    if (compound_matches_impl(n, e, structure)) return false;
  }
  if (k.root && !e.is_root) return false;
  if ((k.state & e.state) != k.state) return false;
  if (!k.tag.empty() && !tag_equal(k.tag, e.tag)) return false;
  if (!k.id.empty() && k.id != e.id) return false;
  for (const std::string& cls : k.classes) {
    bool found = false;
    for (const std::string& have : e.classes) {
      if (have == cls) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

bool compound_matches(const CssCompoundSelector& k, const CssMatchEntry& e) { return compound_matches_impl(k, e, true); }

bool compound_matches_ignoring_structure(const CssCompoundSelector& k, const CssMatchEntry& e) {
  return compound_matches_impl(k, e, false);
}

// Looks inside :not() as well, so ":not(:first-child)" counts as structural.
bool compound_uses_structure(const CssCompoundSelector& k) {
  if (k.first_child || k.last_child || !k.nth_child.empty()) return true;
  for (const auto& n : k.not_args)
    if (compound_uses_structure(n)) return true;
  return false;
}

// ctx must run from the outermost ancestor to the node. k and e are the compound and the entry
// matched last; each step moves k one to the left, and e outward by one for a child step or by one
// or more for a descendant step.
bool selector_matches(const CssSelector& s, const std::vector<CssMatchEntry>& ctx) {
  if (s.compounds.empty() || ctx.empty() || s.combinators.size() + 1 != s.compounds.size()) return false;
  size_t k = s.compounds.size() - 1;
  size_t e = ctx.size() - 1;
  if (!compound_matches(s.compounds[k], ctx[e])) return false;
  // Right to left, greedily: a descendant step takes the nearest matching
  // ancestor and no later step revisits that choice.
  while (k > 0) {
    if (s.combinators[k - 1] == 1) {
      if (e == 0 || !compound_matches(s.compounds[k - 1], ctx[e - 1])) return false;
      --e;
    } else {
      // ctx[a - 1] is the entry under test, so a == 0 means that no ancestor matched.
      size_t a = e;
      while (a > 0 && !compound_matches(s.compounds[k - 1], ctx[a - 1])) --a;
      if (a == 0) return false;
      e = a - 1;
    }
    --k;
  }
  return true;
}

// "a.b:hover:first-child" gives ids 0, classes 3 and types 1: the class, the state bit and the
// positional count each add one to classes. "*" leaves tag empty and adds nothing.
CssSpecificity compound_specificity(const CssCompoundSelector& k) {
  CssSpecificity s;
  s.ids = static_cast<uint16_t>((k.id.empty() ? 0 : 1) + k.nested_ids);
  int bits = 0;
  for (int b = 0; b < 8; ++b)
    if (k.state & (1u << b)) ++bits;
  s.classes = static_cast<uint16_t>(k.classes.size() + (k.root ? 1 : 0) + static_cast<size_t>(k.positional_count) +
                                    static_cast<size_t>(bits) + k.nested_classes);
  s.types = static_cast<uint16_t>((k.tag.empty() ? 0 : 1) + k.nested_types);
  return s;
}

// Sums over the compounds: "#x p.a" gives ids 1, classes 1 and types 1.
CssSpecificity selector_specificity(const CssSelector& sel) {
  CssSpecificity total;
  for (const auto& k : sel.compounds) {
    CssSpecificity s = compound_specificity(k);
    total.ids = static_cast<uint16_t>(total.ids + s.ids);
    total.classes = static_cast<uint16_t>(total.classes + s.classes);
    total.types = static_cast<uint16_t>(total.types + s.types);
  }
  return total;
}

}  // namespace game
