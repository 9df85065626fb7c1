/*
 * Looks up names from other engines in an embedded JSON table and words the matching row as a
 * sentence. The table is parsed at the first lookup and only read after that, so lookups need no
 * lock. A member lookup first tries the rows owned by the classes in the chain, then falls back to
 * the plain lookup by context.
 */
#include "core/vocab/vocab_hint.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {

// The table is data, kept as JSON text in its own file.
constexpr std::string_view kTableJson =
#include "core/vocab/vocab_hint_table.inc"
    ;

// Byte-wise ASCII lower-casing: names are ASCII, and other bytes must not
// change with the process locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// A missing member and one of the wrong type both read as empty, which lets the parser test for
// them in one way.
std::string string_member(const nlohmann::json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// A template, so that chains of std::string and of std::string_view share one search.
template <typename Chain>
std::string member_hint(const Chain& class_chain, std::string_view member) {
  const std::vector<VocabHint>& table = vocab_hint_table();
  // Classes form the outer loop, so a row for the nearest class wins even if a base's row stands
  // earlier in the table.
  for (const auto& cls : class_chain) {
    const std::string_view owner(cls);
    if (owner.empty()) continue;  // an empty name would match the unowned rows
    for (const VocabHint& row : table) {
      if (row.context == "luau" && row.owner == owner && equals_ignoring_ascii_case(row.name, member)) {
        return format_vocab_hint(row);
      }
    }
  }
  return vocab_hint("luau", member);
}

}  // namespace

std::vector<VocabHint> parse_vocab_hint_table(std::string_view json_text) {
  std::vector<VocabHint> rows;
  // With exceptions off, malformed text yields a discarded value. That is not an object, so the
  // next test turns it into an empty table.
  const nlohmann::json doc = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr,
                                                   /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (!doc.is_object()) return rows;
  const auto hints = doc.find("hints");
  if (hints == doc.end() || !hints->is_array()) return rows;
  rows.reserve(hints->size());
  for (const nlohmann::json& element : *hints) {
    if (!element.is_object()) continue;
    VocabHint row{string_member(element, "context"), string_member(element, "owner"),
                  string_member(element, "name"),    string_member(element, "source"),
                  string_member(element, "tavric"),  string_member(element, "convert")};
    // Owner, source and tavric may stay empty; an empty tavric selects the other sentence in
    // format_vocab_hint.
    if (row.context.empty() || row.name.empty() || row.convert.empty()) continue;
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<VocabHint>& vocab_hint_table() {
  static const std::vector<VocabHint> table = parse_vocab_hint_table(kTableJson);
  return table;
}

// The pointer refers into the static table, so it stays valid until exit. Rows with an owner are
// passed over, because a class-specific hint must not be given for an unknown receiver.
const VocabHint* find_vocab_hint(std::string_view context, std::string_view name) {
  for (const VocabHint& row : vocab_hint_table()) {
    if (row.context == context && row.owner.empty() && equals_ignoring_ascii_case(row.name, name)) return &row;
  }
  return nullptr;
}

std::string format_vocab_hint(const VocabHint& row) {
  std::string out = row.source + "'s '" + row.name + "' ";
  if (row.tavric.empty()) {
    out += "is not in Tavric: " + row.convert;
  } else {
    out += "is '" + row.tavric + "' in Tavric (" + row.convert + ")";
  }
  return out;
}

std::string vocab_hint(std::string_view context, std::string_view name) {
  const VocabHint* row = find_vocab_hint(context, name);
  return row ? format_vocab_hint(*row) : std::string();
}

std::string vocab_hint_for_member(std::span<const std::string> class_chain, std::string_view member) {
  return member_hint(class_chain, member);
}

std::string vocab_hint_for_member(std::initializer_list<std::string_view> class_chain, std::string_view member) {
  return member_hint(class_chain, member);
}

}  // namespace game
