#pragma once
// The one builder of the engine's one-line JSON diagnostics: compact, strings
// escaped by the rules below, members in one of two orders (see JsonLine).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace game {

// Appends `text` JSON-escaped (without quotes): \" \\ \b \f \n \r \t, other
// bytes below 0x20 as \u00xx (lower-case hex), well-formed UTF-8 copied
// unchanged, and each byte that starts no well-formed UTF-8 sequence as
// U+FFFD (so a quoted file fragment never makes the line invalid JSON).
void append_json_escaped(std::string& out, std::string_view text);
std::string json_quote(std::string_view text);

// A flat JSON object, compact on one line. Two member orders:
// - sorted (the default): ascending byte order of the names, whatever order
//   they were set in. This is the order of the lines that stand for a JSON
//   object of the reader's kind: the configuration diagnostics, scene-load and
//   prefab-expansion findings, the validate report, the feature manifest.
// - in_order(): the order the members were first added in. This is for lines
//   with a fixed text, member by member (the renderer's, the sky's, the fog
//   volumes', the probes', the binding registry's, ...): the caller adds the
//   members in the order of that text.
// Setting a member again replaces its value and keeps its place.
class JsonLine {
 public:
  JsonLine() = default;
  static JsonLine in_order();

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
  JsonLine& set(std::string_view key, std::string value);

  std::vector<std::pair<std::string, std::string>> members_;
  bool keep_added_order_ = false;
};

// Shortest text that reads back as the same double (integral values without
// a fraction), as JSON writers print numbers; NaN and infinities print null.
std::string json_number(double value);

}  // namespace game
