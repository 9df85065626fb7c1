#pragma once
// Foreign-vocabulary hints. Authors often write another engine's name for a
// concept (three.js's `metalness`, Godot's `light_energy`, Roblox's
// `Destroy`). A table compiled into the program maps such names, by the
// context they were written in, to the Tavric name and how the value
// converts; every diagnostic about an unrecognised key, value, node type or
// script member appends the sentence when one exists.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// One row of the table. A member missing from the JSON row is empty.
struct VocabHint {
  std::string context;  // where the foreign name was written ("material", "luau", ...)
  std::string owner;    // "luau" rows only: the class the member belongs to (empty = any receiver)
  std::string name;     // the foreign spelling, matched ASCII-case-insensitively
  std::string source;   // whose vocabulary it is ("three.js", "Unity HDRP", ...)
  std::string tavric;   // the Tavric spelling, or empty when Tavric has no such thing
  std::string convert;  // how the value maps, or what to write instead
};

// The embedded table in file order. Built on first use (thread-safe) and
// kept until exit.
const std::vector<VocabHint>& vocab_hint_table();

// Reads table JSON text: an object with a "hints" array of row objects. Rows
// lacking a context, name or convert and elements that are not objects are
// skipped; text that is not such an object gives an empty table. Never throws.
std::vector<VocabHint> parse_vocab_hint_table(std::string_view json_text);

// The first unowned row of `context` (exact) whose name equals `name`
// ignoring ASCII case; null when there is none.
const VocabHint* find_vocab_hint(std::string_view context, std::string_view name);

// "<source>'s '<name>' is '<tavric>' in Tavric (<convert>)", or, when Tavric
// has no such thing, "<source>'s '<name>' is not in Tavric: <convert>".
std::string format_vocab_hint(const VocabHint& row);

// The sentence for find_vocab_hint's row; empty means no hint.
std::string vocab_hint(std::string_view context, std::string_view name);

// Member hint for a script receiver. `class_chain` is the receiver's class
// first, then its bases in order. The first class that owns a "luau" row for
// `member` wins; otherwise the unowned "luau" row; otherwise empty.
std::string vocab_hint_for_member(std::span<const std::string> class_chain, std::string_view member);
std::string vocab_hint_for_member(std::initializer_list<std::string_view> class_chain,
                                  std::string_view member);

}  // namespace game
