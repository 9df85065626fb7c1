#pragma once
// The state of one parse of the message syntax: a single forward pass over
// the bytes, recursing only into plural and select branches. parse_message
// is the way in; the steps are public so each can be reasoned about alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/l10n/message.h"

namespace game::l10n {

// How an argument has been used: plural and number need a number, select a string.
enum class ArgUse { Number, String };

struct MessageParser {
  struct Use {
    std::string name;
    ArgUse kind;
  };

  std::string_view source;  // not owned
  size_t pos = 0;
  std::string error;
  std::vector<Use> uses;  // over the whole message, branches included

  explicit MessageParser(std::string_view text) : source(text) {}

  // Literal text up to the end (or, in a branch, up to its "}", left unread).
  bool parse_text(Message& out, bool in_branch, bool in_plural, int depth);
  // From "{" past the argument's closing "}".
  bool parse_argument(Message& out, bool in_plural, int depth);
  // The branches of `node` after its comma, past the closing "}".
  bool parse_plural_select(MessageNode& node, bool in_plural, int depth);
  // Records the use; false when the name was used with the other kind.
  bool check_arg_type(const std::string& name, ArgUse kind);

  bool fail(std::string text);
  static void flush_text(std::string& pending, Message& out);
  void skip_space();

 private:
  bool at_end() const { return pos >= source.size(); }
  char peek() const { return source[pos]; }
  bool read_quoted(std::string& pending);
  std::string read_name();
};

}  // namespace game::l10n
