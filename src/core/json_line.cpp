#include "core/json_line.h"

#include <charconv>
#include <cmath>

namespace game {

void append_json_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : text) {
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
  if (!std::isfinite(value)) return "null";
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

JsonLine& JsonLine::str(std::string_view key, std::string_view value) {
  members_.insert_or_assign(std::string(key), json_quote(value));
  return *this;
}

JsonLine& JsonLine::num(std::string_view key, double value) {
  members_.insert_or_assign(std::string(key), json_number(value));
  return *this;
}

JsonLine& JsonLine::integer(std::string_view key, int64_t value) {
  members_.insert_or_assign(std::string(key), std::to_string(value));
  return *this;
}

JsonLine& JsonLine::boolean(std::string_view key, bool value) {
  members_.insert_or_assign(std::string(key), value ? "true" : "false");
  return *this;
}

JsonLine& JsonLine::raw(std::string_view key, std::string json) {
  members_.insert_or_assign(std::string(key), std::move(json));
  return *this;
}

bool JsonLine::has(std::string_view key) const { return members_.find(key) != members_.end(); }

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
