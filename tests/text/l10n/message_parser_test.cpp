// The message syntax: quoting, arguments, plural and select branches, "#",
// the nesting limit, the argument-use check, and every refusal's text.
#include <gtest/gtest.h>

#include <string>

#include "text/l10n/message.h"

namespace {

using game::l10n::Message;
using game::l10n::MessageNodeKind;

// A compact picture of a node list: text in quotes, {a} argument, {n#} number,
// # pound, P(n)[key:...|key:...] plural, S(n)[...] select.
std::string dump(const Message& nodes) {
  // Nodes are joined with nothing between them, so two neighbouring Text nodes would come out as
  // "a""b" while one merged node gives "ab". The expected strings therefore also check how the
  // text was split into nodes.
  std::string out;
  for (const auto& node : nodes) {
    switch (node.kind) {
      case MessageNodeKind::Text: out += "\"" + node.text + "\""; break;
      case MessageNodeKind::Argument: out += "{" + node.text + "}"; break;
      case MessageNodeKind::Number: out += "{" + node.text + "#}"; break;
      case MessageNodeKind::Pound: out += "#"; break;
      case MessageNodeKind::Plural:
      case MessageNodeKind::Select: {
        out += node.kind == MessageNodeKind::Plural ? "P(" : "S(";
        out += node.text + ")[";
        // Branches are printed in the order they are stored, and each branch's message goes
        // through dump again, so nested arguments appear in place. "{n,plural,=0{none}other{'#'
        // {n}}}" becomes P(n)[=0:"none"|other:"# "{n}].
        for (size_t k = 0; k < node.branches.size(); ++k) {
          if (k) out += "|";
          out += node.branches[k].key + ":" + dump(node.branches[k].message);
        }
        out += "]";
        break;
      }
    }
  }
  return out;
}

std::string parse_dump(const std::string& text) {
  // Success and failure are folded into one string. When a message that should parse is refused,
  // the failed comparison then shows the refusal's text instead of an empty dump.
  Message nodes;
  std::string error;
  if (!game::l10n::parse_message(text, nodes, error)) return "ERROR: " + error;
  return dump(nodes);
}

TEST(MessageParser, AcceptedSyntaxParsesToItsNodes) {
  struct Case {
    const char* text;
    const char* nodes;
  };
  // The rows pin where a character changes meaning. A single quote opens a literal before a brace,
  // but in "don't" it stays as it is. "#" is special inside a plural, also through a select nested
  // in it. Outside a plural it is plain text, and "'#'" even keeps its quotes. Exact keys are
  // compared as written, so =01 and =1 may stand side by side.
  const Case cases[] = {
      {"", ""},
      {"It''s", "\"It's\""},
      {"don't", "\"don't\""},
      {"'{name}'", "\"{name}\""},
      {"a '{' b '}' c", "\"a { b } c\""},
      {"'{It''s}'", "\"{It's}\""},
      {"'#'", "\"'#'\""},
      {"trailing'", "\"trailing'\""},
      {"#1 in {x}!", "\"#1 in \"{x}\"!\""},
      {"{ count }", "{count}"},
      {"{count,number}", "{count#}"},
      {"{ count , number }", "{count#}"},
      {"{_a1}", "{_a1}"},
      {"{n, plural, one {# item} other {# items}}", "P(n)[one:#\" item\"|other:#\" items\"]"},
      {"{n,plural,=0{none}other{'#' {n}}}", "P(n)[=0:\"none\"|other:\"# \"{n}]"},
      {"{n, plural, =01 {a} =1 {b} other {c}}", "P(n)[=01:\"a\"|=1:\"b\"|other:\"c\"]"},
      {"{n, plural, other {{g, select, f {# she} other {# they}}}}",
       "P(n)[other:S(g)[f:#\" she\"|other:#\" they\"]]"},
      {"{g, select, f {# she} other {#}}", "S(g)[f:\"# she\"|other:\"#\"]"},
      {"{n} and {n, select, a {x} other {y}}", "{n}\" and \"S(n)[a:\"x\"|other:\"y\"]"},
      {"{n, number} {n, plural, other {#}}", "{n#}\" \"P(n)[other:#]"},
      {"\n{n,\tplural,\r\n one {1}\n other {2} }", "\"\n\"P(n)[one:\"1\"|other:\"2\"]"},
      // Bytes outside ASCII pass through, also quoted and in branches.
      {"Grüße '{Ä}' {n, plural, other {# Äpfel}}", "\"Grüße {Ä} \"P(n)[other:#\" Äpfel\"]"},
      {"日本語", "\"日本語\""},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_dump(c.text), c.nodes) << c.text;
}

TEST(MessageParser, EveryRefusalSaysWhatToWriteInstead) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Some rows hold more than one fault, and the expected text settles which is reported. In "{n,
  // plural, other {'#}}" the quote opens a literal that swallows both closing braces, so the quote
  // is named and not the open branch. "{n, plural, one x}" also lacks an 'other' branch, but the
  // missing '{' is met first. The number/string conflict on 'n' is found between neighbours as
  // well as between an outer and an inner argument.
  const Case cases[] = {
      {"a '{ b", "unterminated quoted literal — a quote opened before '{', '}' or '#' needs a closing '"},
      {"{n, plural, other {'#}}", "unterminated quoted literal — a quote opened before '{', '}' or '#' needs a closing '"},
      {"a } b", "unmatched '}' — write '}' (quoted) for a literal brace"},
      {"{n, plural, other {abc", "unterminated branch — expected '}'"},
      {"{ }", "expected an argument name after '{' — write '{' (quoted) for a literal brace"},
      {"{1}", "expected an argument name after '{' — write '{' (quoted) for a literal brace"},
      {"{", "expected an argument name after '{' — write '{' (quoted) for a literal brace"},
      {"{name x}", "expected '}' or ',' after argument name 'name'"},
      {"{name", "expected '}' or ',' after argument name 'name'"},
      {"{count, number, integer}",
       "'{count, number, ...}' styles / skeletons are not supported — the subset formats plain digit grouping only "
       "(write '{count, number}')"},
      {"{count, number x}", "expected '}' after '{count, number'"},
      {"{count, number", "expected '}' after '{count, number'"},
      {"{n, date}",
       "'{n, date, ...}' is not supported — the subset allows only number / plural / select (plan §3.2 is fail-loud, "
       "no silent fallback)"},
      {"{n, Plural, other {x}}",
       "'{n, , ...}' is not supported — the subset allows only number / plural / select (plan §3.2 is fail-loud, no "
       "silent fallback)"},
      {"{n, plural other {x}}", "expected ',' before the branches of '{n, plural, ...}'"},
      {"{n, select", "expected ',' before the branches of '{n, select, ...}'"},
      {"{n, select, other {x}} {n, number}",
       "argument 'n' is used both as a number (plural / number) and as a string (select) in the same message"},
      {"{n, plural, other {{n, select, other {x}}}}",
       "argument 'n' is used both as a number (plural / number) and as a string (select) in the same message"},
      {"{n, plural, one {x}", "unterminated '{n, plural, ...}' — expected a branch or '}'"},
      {"{g, select, ", "unterminated '{g, select, ...}' — expected a branch or '}'"},
      {"{n, plural, one {x}}", "'{n, plural, ...}' must contain an 'other' branch"},
      {"{g, select, a {x}}", "'{g, select, ...}' must contain an 'other' branch"},
      {"{n, plural, = {x} other {y}}", "expected digits after '=' in a plural branch key (e.g. '=1')"},
      {"{n, plural, =1.5 {x} other {y}}", "plural exact matches take integers only ('=1', not '=1.5')"},
      {"{n, plural, -1 {x} other {y}}", "expected a branch key in '{n, plural, ...}' — got '-'"},
      {"{g, select, =1 {x} other {y}}", "expected a branch key in '{g, select, ...}' — got '='"},
      {"{n, plural, offset:1 one {x} other {y}}", "'offset:' is not supported by the plural subset (plan §3.2)"},
      {"{n, plural, =x {a} other {b}}", "expected digits after '=' in a plural branch key (e.g. '=1')"},
      {"{n, plural, x {a} other {b}}",
       "'x' is not a plural category — use zero / one / two / few / many / other or '=<digits>'"},
      {"{n, plural, one {a} one {b} other {c}}", "duplicate branch 'one' in '{n, plural, ...}'"},
      {"{g, select, a {x} a {y} other {z}}", "duplicate branch 'a' in '{g, select, ...}'"},
      {"{n, plural, one x}", "expected '{' after branch key 'one'"},
      {"{n, plural, one", "expected '{' after branch key 'one'"},
  };
  for (const Case& c : cases) {
    // Both outputs are new for each row, so an error text or nodes from the row before cannot
    // satisfy the checks.
    game::l10n::Message nodes;
    std::string error;
    EXPECT_FALSE(game::l10n::parse_message(c.text, nodes, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // The list must be empty even when the fault comes late. In "{n, select, other {x}} {n,
    // number}" a complete argument stands before the conflict.
    EXPECT_TRUE(nodes.empty()) << c.text;
  }
}

// n nested plurals, each a single "other" branch holding the next.
std::string nested_plurals(int levels) {
  // Two levels give "{n0, plural, other {{n1, plural, other {#}}}}". Each level opens two braces,
  // one for the argument and one for its branch, which is why the second loop writes "}}" per
  // level.
  std::string text;
  for (int k = 0; k < levels; ++k) text += "{n" + std::to_string(k) + ", plural, other {";
  text += "#";
  for (int k = 0; k < levels; ++k) text += "}}";
  return text;
}

TEST(MessageParser, SixteenNestedArgumentsParseAndTheSeventeenthFails) {
  Message nodes;
  std::string error;
  // The pair of calls fixes the limit from both sides: 16 levels are accepted, and one more is
  // refused with its own message.
  EXPECT_TRUE(game::l10n::parse_message(nested_plurals(16), nodes, error)) << error;
  EXPECT_FALSE(game::l10n::parse_message(nested_plurals(17), nodes, error));
  EXPECT_EQ(error, "message nesting is too deep (max 16 levels)");
  // Selects count towards the same limit.
  std::string mixed = nested_plurals(15);
  // The text holds a single '#', in the innermost branch, so the selects land below all 15
  // plurals: g is level 16 and h is level 17. Their names differ from n0 to n14, so the check on
  // number and string use cannot be what refuses the message.
  mixed.insert(mixed.find('#'), "{g, select, other {{h, select, other {x}}}}");
  EXPECT_FALSE(game::l10n::parse_message(mixed, nodes, error));
  EXPECT_EQ(error, "message nesting is too deep (max 16 levels)");
}

TEST(MessageParser, AdjacentLiteralPiecesAreOneNodeAndAFailureLeavesNoNodes) {
  Message nodes;
  std::string error;
  // Read from the left: '' gives one quote, '{c}' gives the braces as plain text, and the quote
  // before e opens nothing and stays. The result is a'b{c}d'e in a single node, although it comes
  // from several pieces.
  ASSERT_TRUE(game::l10n::parse_message("a''b'{c}'d'e", nodes, error));
  // This is an ASSERT because the next check reads nodes[0], which must exist.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].text, "a'b{c}d'e");
  // A good argument before the fault is not left behind.
  EXPECT_FALSE(game::l10n::parse_message("{a} {b, date}", nodes, error));
  // The list still held the node of the successful parse above when this call began, so the check
  // covers old contents as well as the {a} read before the fault.
  EXPECT_TRUE(nodes.empty());
}

}  // namespace
