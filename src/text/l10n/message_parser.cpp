/*
 * Turns a message string into a list of nodes and stops at the first problem with an error text.
 * parse_message starts parse_text, which gathers literal text and hands each unquoted '{' to
 * parse_argument; for plural and select that runs parse_plural_select, which calls parse_text
 * again for each branch body. All steps share the cursor `pos`, the error and the recorded
 * argument uses. A step that returns false has already stored its reason through fail(), so
 * callers just pass the false upwards.
 */
#include "text/l10n/message_parser.h"

#include <utility>

namespace game::l10n {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_name(char c) { return is_letter(c) || c == '_'; }
bool continues_name(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The bytes at which a run of plain text must stop so that parse_text can decide what they mean.
// '#' is listed whatever the context, because this helper does not know whether a plural encloses
// it.
bool is_special(char c) { return c == '\'' || c == '{' || c == '}' || c == '#'; }

// The parser is not told the language, so each of the six names is accepted, whether or not a
// given language uses it.
bool is_plural_category(const std::string& key) {
  return key == "zero" || key == "one" || key == "two" || key == "few" || key == "many" || key == "other";
}

const char* kind_word(MessageNodeKind kind) { return kind == MessageNodeKind::Plural ? "plural" : "select"; }

}  // namespace

// On failure `out` is emptied again, since nodes before the bad spot may already have been
// appended.
bool parse_message(std::string_view text, Message& out, std::string& error) {
  out.clear();
  error.clear();
  MessageParser parser(text);
  if (!parser.parse_text(out, false, false, 0)) {
    out.clear();
    error = std::move(parser.error);
    return false;
  }
  return true;
}

bool MessageParser::fail(std::string text) {
  error = std::move(text);
  return false;
}

// Empty text makes no node, so "{a}{b}" gives two argument nodes with nothing between them. The
// final clear() matters because a moved-from string has unspecified content and parse_text keeps
// appending to it.
void MessageParser::flush_text(std::string& pending, Message& out) {
  if (pending.empty()) return;
  MessageNode node;
  node.kind = MessageNodeKind::Text;
  node.text = std::move(pending);
  out.push_back(std::move(node));
  pending.clear();
}

void MessageParser::skip_space() {
  while (!at_end() && is_space(peek())) ++pos;
}

std::string MessageParser::read_name() {
  const size_t start = pos;
  while (!at_end() && continues_name(peek())) ++pos;
  return std::string(source.substr(start, pos - start));
}

// `pos` on the opening apostrophe; copies the section into `pending`.
bool MessageParser::read_quoted(std::string& pending) {
  ++pos;
  while (!at_end()) {
    const char c = peek();
    if (c == '\'') {
      // A doubled apostrophe inside the section stands for one and does not close it: '{''}'
      // yields the text {'}.
      if (pos + 1 < source.size() && source[pos + 1] == '\'') {
        pending += '\'';
        pos += 2;
        continue;
      }
      ++pos;
      return true;
    }
    pending += c;
    ++pos;
  }
  return fail("unterminated quoted literal — a quote opened before '{', '}' or '#' needs a closing '");
}

bool MessageParser::parse_text(Message& out, bool in_branch, bool in_plural, int depth) {
  std::string pending;
  while (!at_end()) {
    const char c = peek();
    if (c == '\'') {
      // An apostrophe as the very last byte has nothing to quote and stays literal; testing this
      // first keeps the read of pos + 1 in bounds.
      if (pos + 1 >= source.size()) {
        pending += '\'';
        ++pos;
        continue;
      }
      const char next = source[pos + 1];
      if (next == '\'') {
        pending += '\'';
        pos += 2;
      } else if (next == '{' || next == '}' || (next == '#' && in_plural)) {
        // Only an apostrophe directly before a brace, or before '#' within a plural, opens a
        // quoted section. So "it's" keeps its apostrophe, while "'{x}'" becomes the plain text
        // {x}.
        if (!read_quoted(pending)) return false;
      } else {
        pending += '\'';
        ++pos;
      }
    } else if (c == '}') {
      if (!in_branch) return fail("unmatched '}' — write '}' (quoted) for a literal brace");
      flush_text(pending, out);
      return true;
    } else if (c == '#' && in_plural) {
      // Text gathered so far has to go out before the new node, or the nodes would lose the order
      // of the message.
      flush_text(pending, out);
      MessageNode pound;
      pound.kind = MessageNodeKind::Pound;
      out.push_back(std::move(pound));
      ++pos;
    } else if (c == '{') {
      flush_text(pending, out);
      if (!parse_argument(out, in_plural, depth)) return false;
    } else {
      // A run of ordinary bytes at once (a literal "#" outside plurals ends
      // a run and is the whole of the next one).
      size_t end = pos + 1;
      while (end < source.size() && !is_special(source[end])) ++end;
      pending.append(source.substr(pos, end - pos));
      pos = end;
    }
  }
  if (in_branch) return fail("unterminated branch — expected '}'");
  flush_text(pending, out);
  return true;
}

bool MessageParser::parse_argument(Message& out, bool in_plural, int depth) {
  ++pos;  // "{"
  skip_space();
  if (at_end() || !starts_name(peek())) {
    return fail("expected an argument name after '{' — write '{' (quoted) for a literal brace");
  }
  const std::string name = read_name();
  skip_space();
  // A plain "{name}" records no use, so the same name may also appear as a number or as a select
  // elsewhere in the message.
  if (!at_end() && peek() == '}') {
    ++pos;
    MessageNode node;
    node.kind = MessageNodeKind::Argument;
    node.text = name;
    out.push_back(std::move(node));
    return true;
  }
  if (at_end() || peek() != ',') return fail("expected '}' or ',' after argument name '" + name + "'");
  ++pos;
  skip_space();
  // The keyword is read as lower-case letters only; "{n, Plural, ...}" therefore yields an empty
  // word and ends in the unsupported-type error below.
  const size_t word_start = pos;
  while (!at_end() && peek() >= 'a' && peek() <= 'z') ++pos;
  const std::string word(source.substr(word_start, pos - word_start));

  if (word == "number") {
    skip_space();
    if (!at_end() && peek() == ',') {
      return fail("'{" + name + ", number, ...}' styles / skeletons are not supported — the subset formats plain digit " +
                  "grouping only (write '{" + name + ", number}')");
    }
    if (at_end() || peek() != '}') return fail("expected '}' after '{" + name + ", number'");
    ++pos;
    if (!check_arg_type(name, ArgUse::Number)) return false;
    MessageNode node;
    node.kind = MessageNodeKind::Number;
    node.text = name;
    out.push_back(std::move(node));
    return true;
  }
  if (word != "plural" && word != "select") {
    return fail("'{" + name + ", " + word +
                ", ...}' is not supported — the subset allows only number / plural / select (plan §3.2 is fail-loud, no "
                "silent fallback)");
  }
  // Checked before descending, this bounds the mutual recursion with parse_text. The top level has
  // depth 0, so a plural inside a plural's branch is tested as 2.
  if (depth + 1 > kMaxMessageNesting) return fail("message nesting is too deep (max 16 levels)");
  skip_space();
  if (at_end() || peek() != ',') {
    return fail("expected ',' before the branches of '{" + name + ", " + word + ", ...}'");
  }
  ++pos;
  const bool plural = word == "plural";
  // A plural counts as a number use: "{n, number}" and "{n, plural, ...}" can share a name, but
  // adding "{n, select, ...}" fails.
  if (!check_arg_type(name, plural ? ArgUse::Number : ArgUse::String)) return false;
  MessageNode node;
  node.kind = plural ? MessageNodeKind::Plural : MessageNodeKind::Select;
  node.text = name;
  if (!parse_plural_select(node, in_plural, depth + 1)) return false;
  out.push_back(std::move(node));
  return true;
}

bool MessageParser::parse_plural_select(MessageNode& node, bool in_plural, int depth) {
  const bool plural = node.kind == MessageNodeKind::Plural;
  const std::string label = "'{" + node.text + ", " + kind_word(node.kind) + ", ...}'";
  bool has_other = false;
  for (;;) {
    skip_space();
    if (at_end()) return fail("unterminated " + label + " — expected a branch or '}'");
    if (peek() == '}') {
      ++pos;
      // The test waits for the closing brace because 'other' may stand anywhere among the
      // branches.
      if (has_other) return true;
      return fail(label + " must contain an 'other' branch");
    }
    std::string key;
    // Exact matches keep their '=' in the stored key, so "=1" cannot be confused with a category
    // name. In a select, '=' falls through to the name check and is rejected.
    if (plural && peek() == '=') {
      ++pos;
      const size_t digits = pos;
      while (!at_end() && is_digit(peek())) ++pos;
      if (pos == digits) return fail("expected digits after '=' in a plural branch key (e.g. '=1')");
      if (!at_end() && peek() == '.') return fail("plural exact matches take integers only ('=1', not '=1.5')");
      // Built piecewise: g++ 12 at -O3 misreads `"=" + std::string(...)` as an overlapping copy.
      key.assign(1, '=');
      key.append(source.substr(digits, pos - digits));
    } else {
      if (!starts_name(peek())) {
        return fail("expected a branch key in " + label + " — got '" + std::string(1, peek()) + "'");
      }
      key = read_name();
      if (plural) {
        // This must come before the category check, which would otherwise reject "offset" with a
        // less helpful message.
        if (key == "offset" && !at_end() && peek() == ':') {
          return fail("'offset:' is not supported by the plural subset (plan §3.2)");
        }
        if (!is_plural_category(key)) {
          return fail("'" + key + "' is not a plural category — use zero / one / two / few / many / other or '=<digits>'");
        }
      }
    }
    for (const MessageBranch& branch : node.branches) {
      if (branch.key == key) return fail("duplicate branch '" + key + "' in " + label);
    }
    skip_space();
    if (at_end() || peek() != '{') return fail("expected '{' after branch key '" + key + "'");
    ++pos;
    MessageBranch branch;
    branch.key = std::move(key);
    // '#' stays live in a select nested in a plural: in "{n, plural, other {{g, select, other
    // {#}}}}" the inner '#' becomes a Pound node, because in_plural is carried down.
    if (!parse_text(branch.message, true, plural || in_plural, depth)) return false;
    ++pos;  // the branch's "}", where parse_text stopped
    if (branch.key == "other") has_other = true;
    node.branches.push_back(std::move(branch));
  }
}

// The first use of a name fixes its kind for the rest of the message; later uses are compared with
// that record and add no new one.
bool MessageParser::check_arg_type(const std::string& name, ArgUse kind) {
  for (const Use& use : uses) {
    if (use.name != name) continue;
    if (use.kind == kind) return true;
    return fail("argument '" + name +
                "' is used both as a number (plural / number) and as a string (select) in the same message");
  }
  uses.push_back({name, kind});
  return true;
}

}  // namespace game::l10n
