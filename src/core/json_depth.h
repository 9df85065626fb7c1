#pragma once
// Every reader of project JSON (project.json, scenes, prefabs) parses through
// parse_project_json: a value nested deeper than kMaxJsonNesting levels is
// that file's parse error. Printing or copying a value recurses once per
// level, so an unbounded depth would overflow the C++ stack.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace game {

inline constexpr int kMaxJsonNesting = 256;

// The byte offset of the first '[' or '{' that opens level kMaxJsonNesting + 1
// (outside strings); npos when the text stays within the limit.
size_t json_nesting_overflow(std::string_view text);

// The parse error's own text for that offset.
std::string json_nesting_message(size_t offset);

// J::parse(text, nullptr, allow_exceptions, false) with the nesting limit: too
// deep throws J's parse_error (id 101) or, without exceptions, gives a
// discarded value, as any other syntax error does.
template <typename J>
J parse_project_json(std::string_view text, bool allow_exceptions = true) {
  const size_t deep = json_nesting_overflow(text);
  if (deep != std::string_view::npos) {
    if (!allow_exceptions) return J(J::value_t::discarded);
    throw J::parse_error::create(101, deep + 1, json_nesting_message(deep), static_cast<const J*>(nullptr));
  }
  return J::parse(text, nullptr, allow_exceptions, false);
}

}  // namespace game
