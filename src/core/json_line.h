#pragma once
// The one builder of the engine's one-line JSON diagnostics: compact, members
// in ascending byte order of their names, strings escaped by the rules below.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace game {

// Appends `text` JSON-escaped (without quotes): \" \\ \b \f \n \r \t, other
// bytes below 0x20 as \u00xx (lower-case hex), well-formed UTF-8 copied
// unchanged, and each byte that starts no well-formed UTF-8 sequence as
// U+FFFD (so a quoted file fragment never makes the line invalid JSON).
void append_json_escaped(std::string& out, std::string_view text);
std::string json_quote(std::string_view text);

// A flat JSON object whose members serialise in byte order of their names.
class JsonLine {
 public:
  JsonLine& str(std::string_view key, std::string_view value);
  JsonLine& num(std::string_view key, double value);
  JsonLine& integer(std::string_view key, int64_t value);
  JsonLine& boolean(std::string_view key, bool value);
  // `json` must already be valid compact JSON (an array or object built elsewhere).
  JsonLine& raw(std::string_view key, std::string json);
  // Adds the other line's members, replacing those of equal names.
  JsonLine& merge(const JsonLine& other);
  bool has(std::string_view key) const;
  std::string build() const;

 private:
  std::map<std::string, std::string, std::less<>> members_;
};

// Shortest text that reads back as the same double (integral values without
// a fraction), as JSON writers print numbers; NaN and infinities print null.
std::string json_number(double value);

}  // namespace game
