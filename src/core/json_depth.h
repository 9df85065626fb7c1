#pragma once
// Every reader of project JSON (project.json, scenes, prefabs) parses through
// parse_project_json: a value nested deeper than kMaxJsonNesting levels is
// that file's parse error. Printing or copying a value recurses once per
// level, so an unbounded depth would overflow the C++ stack.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr int kMaxJsonNesting = 256;

// The byte offset of the first '[' or '{' that opens level kMaxJsonNesting + 1
// (outside strings); npos when the text stays within the limit.
size_t json_nesting_overflow(std::string_view text);

// The parse error's own text for that offset.
std::string json_nesting_message(size_t offset);

// A parse error's text repeats the token it stopped at, which can be as long
// as the file (an unclosed string). When `what` is longer than the message
// limit: true, with its position (line 0 when it gives a byte instead) and its
// explanation cut to the limit.
bool shorten_parse_error(const char* what, size_t& line, size_t& column, std::string& detail);
// The same for another exception of the parser: its text after the "[json.exception.<name>.<id>] " prefix.
bool shorten_exception_text(const char* what, std::string& detail);

// Where a SAX parse stopped: a number too large for any type is an error the
// reader finds only after the parse, so its place is taken from a second pass.
struct JsonStopFinder {
  size_t byte = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(int64_t) { return true; }
  bool number_unsigned(uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(std::vector<uint8_t>&) { return true; }
  bool start_object(size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(size_t) { return true; }
  bool end_array() { return true; }
  template <typename E>
  bool parse_error(size_t at, const std::string&, const E&) {
    byte = at;
    return false;
  }
};

// Line and column (both as the parser counts them: lines read, characters
// into the line) of byte `at` of `text`.
nlohmann::detail::position_t json_position_of(std::string_view text, size_t at);

// J::parse(text, nullptr, allow_exceptions, false) with the nesting limit: too
// deep throws J's parse_error (id 101) or, without exceptions, gives a
// discarded value, as any other syntax error does. A number too large for any
// type is a parse error too (id 406, at the number), so a reader that handles
// parse errors needs no other case. A parse error's text is cut to a few
// hundred characters; its id, byte and position stay.
template <typename J>
J parse_project_json(std::string_view text, bool allow_exceptions = true) {
  const size_t deep = json_nesting_overflow(text);
  if (deep != std::string_view::npos) {
    if (!allow_exceptions) return J(J::value_t::discarded);
    throw J::parse_error::create(101, deep + 1, json_nesting_message(deep), static_cast<const J*>(nullptr));
  }
  try {
    return J::parse(text, nullptr, allow_exceptions, false);
  } catch (const typename J::parse_error& e) {
    size_t line = 0, column = 0;
    std::string detail;
    if (!shorten_parse_error(e.what(), line, column, detail)) throw;
    if (line == 0) throw J::parse_error::create(e.id, e.byte, detail, static_cast<const J*>(nullptr));
    throw J::parse_error::create(e.id, nlohmann::detail::position_t{e.byte, column, line - 1}, detail,
                                 static_cast<const J*>(nullptr));
  } catch (const typename J::out_of_range& e) {
    std::string detail = e.what();
    const size_t prefix = detail.find("] ");
    if (!shorten_exception_text(e.what(), detail) && prefix != std::string::npos) detail.erase(0, prefix + 2);
    JsonStopFinder finder;
    J::sax_parse(text, &finder, J::input_format_t::json, true, false);
    throw J::parse_error::create(e.id, json_position_of(text, finder.byte), detail, static_cast<const J*>(nullptr));
  }
}

}  // namespace game
