#pragma once
// A catalogue message in its parsed form: literal text, plain and number
// arguments, plural and select arguments whose branches are messages again,
// and "#" for the enclosing plural's number. Parsed once when the catalogues
// load; formatting never looks at the source text again.
#include <string>
#include <string_view>
#include <vector>

namespace game::l10n {

enum class MessageNodeKind {
  Text,      // literal characters
  Argument,  // {name}: the argument's text as supplied
  Number,    // {name, number}: digit grouping of the language
  Plural,    // {name, plural, ...}: branch by exact value or plural category
  Select,    // {name, select, ...}: branch by the argument's string
  Pound,     // "#" inside a plural branch: the plural's number
};

struct MessageBranch;

struct MessageNode {
  MessageNodeKind kind = MessageNodeKind::Text;
  // The literal text of a text node; the argument name otherwise (empty for pound).
  std::string text;
  // Plural and select only, in source order.
  std::vector<MessageBranch> branches;
};

struct MessageBranch {
  // "=" and digits, a plural category name, or a select keyword.
  std::string key;
  std::vector<MessageNode> message;
};

using Message = std::vector<MessageNode>;

// Deepest plural or select nesting a message may have.
inline constexpr int kMaxMessageNesting = 16;

// True with `out` filled; false with `out` empty and `error` saying what is
// wrong and what to write instead. Adjacent literal text is always one node.
bool parse_message(std::string_view text, Message& out, std::string& error);

}  // namespace game::l10n
