/*
 * Walks a parsed message and appends its text to one output string, calling itself for the chosen
 * branch of a plural or select. A FormatContext travels down with the walk and carries the
 * language, the argument lookup and the number that "#" stands for. Problems with arguments do not
 * stop the walk: a marker goes into the text and the first such name is handed back to the caller.
 * The pseudo-locale acts in two places, on literal text during the walk and on the finished body
 * afterwards.
 */
#include "text/l10n/message_format.h"

#include <array>
#include <initializer_list>

#include "text/l10n/plural_rules.h"

namespace game::l10n {

namespace {

struct SeparatorRow {
  std::array<const char*, 10> languages;  // unused entries are null
  const char* group;
  const char* decimal;
};

constexpr SeparatorRow kSeparatorRows[] = {
#include "text/l10n/digit_separators.inc"
};

constexpr const char* kPseudoLetters[52] = {
#include "text/l10n/pseudo_letters.inc"
};

constexpr const char* kOpen = "\u27E6";   // ⟦
constexpr const char* kClose = "\u27E7";  // ⟧

// The defaults serve a language that no row lists, including one whose code is not two letters
// long.
struct Separators {
  const char* group = ",";
  const char* decimal = ".";
};

// Every listed language has two letters; comparing them directly keeps
// strlen and memcmp out of a lookup made for every number formatted.
Separators separators_for(std::string_view language) {
  if (language.size() != 2) return {};
  for (const SeparatorRow& row : kSeparatorRows) {
    for (const char* l : row.languages) {
      if (l != nullptr && l[0] == language[0] && l[1] == language[1] && l[2] == '\0') return {row.group, row.decimal};
    }
  }
  return {};
}

// `kPseudoLetters` holds the capitals at 0 to 25 and the small letters at 26 to 51, so 'b' reads
// index 27. Other bytes are copied as they are, which keeps multi-byte UTF-8 characters whole.
void append_pseudo(std::string_view text, std::string& out) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += kPseudoLetters[c - 'A'];
    } else if (c >= 'a' && c <= 'z') {
      out += kPseudoLetters[26 + (c - 'a')];
    } else {
      out += c;
    }
  }
}

// The lookup's value for `name`, or false when there is no lookup or it
// does not supply the argument.
bool look_up(const FormatContext& context, const std::string& name, ArgValue& value) {
  // Callers reuse one ArgValue for several nodes, so values left from the previous argument are
  // cleared first.
  value.is_number = false;
  value.text.clear();
  value.number = 0;
  // Both tests before the call matter: the pointer may be null, and calling an empty std::function
  // throws.
  return context.lookup != nullptr && *context.lookup && (*context.lookup)(name, value);
}

// The digits after "=" of an exact plural key, as a decimal value.
double exact_value(const std::string& key) {
  double value = 0;
  // For "=12" this runs 0, 1, 12. Accumulating in a double means a long digit string loses
  // precision instead of overflowing an integer.
  for (size_t k = 1; k < key.size(); ++k) value = value * 10 + (key[k] - '0');
  return value;
}

const MessageBranch* find_branch(const MessageNode& node, std::string_view key) {
  for (const MessageBranch& branch : node.branches) {
    if (branch.key == key) return &branch;
  }
  return nullptr;
}

const MessageBranch* choose_plural_branch(const MessageNode& node, const ArgValue& value, std::string_view language) {
  // Exact keys are tried first wherever they stand in the message, so "=1" wins over a category
  // branch that also covers 1.
  for (const MessageBranch& branch : node.branches) {
    if (!branch.key.empty() && branch.key[0] == '=' && exact_value(branch.key) == value.number) return &branch;
  }
  const PluralCategory category = plural_category(language, plural_operands(value));
  if (const MessageBranch* branch = find_branch(node, plural_category_name(category))) return branch;
  // Null when the message has no "other" branch either. The caller then appends nothing for the
  // plural.
  return find_branch(node, "other");
}

}  // namespace

std::string group_digits(std::string_view text, std::string_view language) {
  // Any of these letters marks an exponent, "inf" or "nan", where grouping by position would
  // garble the text.
  if (text.empty() || text.find_first_of("EINein") != std::string_view::npos) return std::string(text);
  const Separators seps = separators_for(language);
  std::string out;
  out.reserve(text.size() + text.size() / 3 * 2 + 2);
  size_t k = 0;
  if (text[0] == '+' || text[0] == '-') out += text[k++];
  const size_t point = text.find('.', k);
  const size_t end = point == std::string_view::npos ? text.size() : point;
  for (size_t j = k; j < end; ++j) {
    // Groups are counted from the right end of the integer part. In "-1234567.5" the digits run
    // from 1 to 8, so separators go in at 2 and 5, giving "-1,234,567.5" with the default
    // separators. `j > k` keeps a separator from leading the number, as it otherwise would in
    // "123456".
    if (j > k && (end - j) % 3 == 0) out += seps.group;
    out += text[j];
  }
  if (point != std::string_view::npos) {
    out += seps.decimal;
    // Fraction digits are copied without grouping.
    out.append(text.substr(point + 1));
  }
  return out;
}

void format_missing_arg(const std::string& name, const FormatContext& context, std::string& out) {
  out += kOpen;
  out += name;
  out += kClose;
  // The string doubles as the "already recorded" flag, so the caller must pass it in empty.
  if (context.missing != nullptr && context.missing->empty()) *context.missing = name;
}

void format_nodes(const Message& nodes, const FormatContext& context, std::string& out) {
  ArgValue value;
  for (const MessageNode& node : nodes) {
    switch (node.kind) {
      case MessageNodeKind::Text:
        if (context.pseudo) {
          append_pseudo(node.text, out);
        } else {
          out += node.text;
        }
        break;
      case MessageNodeKind::Argument:
        if (look_up(context, node.text, value)) {
          out += value.text;
        } else {
          format_missing_arg(node.text, context, out);
        }
        break;
      case MessageNodeKind::Number:
        // A string is not converted, even if it looks like "5": it gives the same marker as a
        // missing argument.
        if (look_up(context, node.text, value) && value.is_number) {
          out += group_digits(value.text, context.language);
        } else {
          format_missing_arg(node.text, context, out);
        }
        break;
      case MessageNodeKind::Plural:
        if (look_up(context, node.text, value) && value.is_number) {
          const MessageBranch* branch = choose_plural_branch(node, value, context.language);
          if (branch != nullptr) {
            const std::string pound = group_digits(value.text, context.language);
            // The context is copied so that the new number applies to this branch only, and nodes
            // after the plural see the outer one again. `pound` lives until the recursive call
            // returns, which keeps the pointer valid.
            FormatContext inner = context;
            inner.pound_text = &pound;
            format_nodes(branch->message, inner, out);
          }
        } else {
          format_missing_arg(node.text, context, out);
        }
        break;
      case MessageNodeKind::Select:
        // The reverse of the plural case: a numeric argument is refused here and shown as missing.
        if (look_up(context, node.text, value) && !value.is_number) {
          const MessageBranch* branch = find_branch(node, value.text);
          if (branch == nullptr) branch = find_branch(node, "other");
          // The context is passed on unchanged, so a "#" in a select nested in a plural still
          // shows that plural's number.
          if (branch != nullptr) format_nodes(branch->message, context, out);
        } else {
          format_missing_arg(node.text, context, out);
        }
        break;
      case MessageNodeKind::Pound:
        if (context.pound_text != nullptr) {
          out += *context.pound_text;
        } else {
          out += '#';
        }
        break;
    }
  }
}

std::string format_message(const Message& message, std::string_view language, const ArgLookup* lookup,
                           std::string* missing, bool pseudo) {
  FormatContext context;
  context.language = language;
  context.lookup = lookup;
  context.missing = missing;
  context.pseudo = pseudo;
  std::string body;
  body.reserve(64);  // most messages fit: one allocation instead of several
  format_nodes(message, context, body);
  if (!pseudo) return body;
  size_t code_points = 0;
  for (unsigned char c : body) {
    // Counts UTF-8 code points by skipping continuation bytes, 0x80 to 0xBF. Otherwise the
    // multi-byte pseudo letters would inflate the padding.
    if (c < 0x80 || c > 0xBF) ++code_points;
  }
  // 30 per cent rounded up: 12 code points give (36 + 9) / 10 = 4 tildes, and an empty body gives
  // none.
  const size_t tildes = (3 * code_points + 9) / 10;
  std::string out;
  // The 6 is for the two brackets, three bytes each in UTF-8.
  out.reserve(body.size() + tildes + 6);
  out += kOpen;
  out += body;
  out.append(tildes, '~');
  out += kClose;
  return out;
}

}  // namespace game::l10n
