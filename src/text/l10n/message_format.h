#pragma once
// Turning a parsed message into the text to show: arguments from a caller's
// lookup, digit grouping by language, plural branches by exact value or
// plural category, select branches by string, "⟦name⟧" for an argument that
// is missing or of the wrong kind, and the qps-ploc pseudo-locale. Never fails.
#include <functional>
#include <string>
#include <string_view>

#include "text/l10n/message.h"

namespace game::l10n {

// One argument as its supplier gives it.
struct ArgValue {
  bool is_number = false;
  // The string; for a number its decimal text as the supplier writes it.
  std::string text;
  double number = 0;  // when is_number
};

// Fills the value and returns true when it supplies the named argument.
using ArgLookup = std::function<bool(const std::string& name, ArgValue& out)>;

// What formatting carries down the node tree.
struct FormatContext {
  std::string_view language;            // lower-case language subtag
  const ArgLookup* lookup = nullptr;    // null or empty: every argument is missing
  std::string* missing = nullptr;       // receives the first missing argument's name
  const std::string* pound_text = nullptr;  // the innermost plural's formatted number
  bool pseudo = false;
};

// The formatted message; with `pseudo`, letters replaced and the whole text
// lengthened by 30 per cent in tildes between "⟦" and "⟧".
std::string format_message(const Message& message, std::string_view language, const ArgLookup* lookup,
                           std::string* missing, bool pseudo);

// Appends the formatted nodes to `out`.
void format_nodes(const Message& nodes, const FormatContext& context, std::string& out);

// Appends "⟦name⟧" and records the name when it is the first missing one.
void format_missing_arg(const std::string& name, const FormatContext& context, std::string& out);

// The number text with the language's group and decimal separators; texts
// with an exponent, infinity or not-a-number come back unchanged.
std::string group_digits(std::string_view text, std::string_view language);

}  // namespace game::l10n
