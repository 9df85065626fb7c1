/*
 * Builds a JSON object as one line of text. The typed setters encode their value at once and hand
 * it to set, which stores it under its key, and build joins the members with commas. Keys are kept
 * unescaped until build quotes them, whereas values are written out as stored, so text given to
 * raw must already be valid JSON. Members are sorted by key bytes unless the object came from
 * in_order.
 */
#include "core/json_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace game {
namespace {

// The length of the well-formed UTF-8 sequence at text[i] (no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when it is not one.
size_t utf8_sequence_length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. Stray continuation
  // bytes and anything above F4 end in the last branch.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // The second byte decides these cases: E0 80 AF would be an overlong "/", and ED A0 would
    // begin a surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would otherwise run past the end on a truncated sequence.
  if (i + n > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A JSON text is UTF-8: a byte that starts no well-formed sequence
      // (a file's stray byte quoted in a message) becomes U+FFFD, so the
      // line still parses.
      const size_t n = utf8_sequence_length(text, i);
      if (n == 0) {
        // Replaces one byte and resumes at the next, so a sequence cut short after E2 82 yields
        // two replacement characters.
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(i, n));
        // The loop's own increment moves past the last byte of the sequence.
        i += n - 1;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  append_json_escaped(out, text);
  out += '"';
  return out;
}

std::string json_number(double value) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  // Whole values print without fraction or exponent, so 3.0 gives "3" and negative zero gives "0".
  // Below 1e15 the cast to long long cannot overflow.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[32];
  // Gives the shortest text that reads back as the same double, at most 24 characters, so the
  // buffer suffices and the error code needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

JsonLine JsonLine::in_order() {
  JsonLine line;
  line.keep_added_order_ = true;
  return line;
}

// Setting a key again replaces its value and keeps its place, so no key appears twice.
JsonLine& JsonLine::set(std::string_view key, std::string value) {
  auto at = members_.end();
  if (keep_added_order_) {
    at = std::find_if(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
  } else {
    at = std::lower_bound(members_.begin(), members_.end(), key,
                          [](const auto& m, std::string_view k) { return std::string_view(m.first) < k; });
    // lower_bound gives the first key not below the new one, so inserting there keeps the order.
    // The end position is left to the shared insertion below, which also serves the unsorted
    // branch.
    if (at != members_.end() && at->first != key) at = members_.insert(at, {std::string(key), {}});
  }
  if (at == members_.end()) at = members_.insert(at, {std::string(key), {}});
  at->second = std::move(value);
  return *this;
}

JsonLine& JsonLine::str(std::string_view key, std::string_view value) { return set(key, json_quote(value)); }

JsonLine& JsonLine::num(std::string_view key, double value) { return set(key, json_number(value)); }

JsonLine& JsonLine::integer(std::string_view key, int64_t value) { return set(key, std::to_string(value)); }

JsonLine& JsonLine::boolean(std::string_view key, bool value) { return set(key, value ? "true" : "false"); }

JsonLine& JsonLine::raw(std::string_view key, std::string json) { return set(key, std::move(json)); }

JsonLine& JsonLine::merge(const JsonLine& other) {
  // On a shared key the other object's value wins; the place of a new key follows this object's
  // ordering, not the other's.
  for (const auto& [key, value] : other.members_) set(key, value);
  return *this;
}

bool JsonLine::has(std::string_view key) const {
  // Searches linearly because members kept in added order are not sorted.
  return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
}

std::string JsonLine::build() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : members_) {
    if (!first) out += ',';
    first = false;
    out += json_quote(key);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

}  // namespace game
