#include "save/json_bytes.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/json_depth.h"

namespace game::save {
namespace {

// Deepest bracket nesting of JSON text, strings skipped; stops early once the
// limit is passed. Malformed text is left for the parser to refuse.
int text_depth(const uint8_t* data, size_t size, int limit) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::string too_deep(const char* where) {
  return std::string(where) + ": nesting deeper than " + std::to_string(kMaxSaveDataDepth) +
         " levels";
}

}  // namespace

int json_depth(const nlohmann::json& value) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> stack{{&value, 0}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (!v->is_structured()) continue;
    const int inner = d + 1;
    if (inner > deepest) deepest = inner;
    if (deepest > kMaxSaveDataDepth) return deepest;
    for (const auto& child : *v) stack.emplace_back(&child, inner);
  }
  return deepest;
}

void serialize_json_to_bytes(const nlohmann::json& value, std::vector<uint8_t>& out) {
  if (json_depth(value) > kMaxSaveDataDepth) {
    throw std::invalid_argument(too_deep("save::serialize_json_to_bytes"));
  }
  // Invalid UTF-8 in a string raises (the library's type error): replacing
  // the bytes would store text the game never wrote and call it a success.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  out.assign(text.begin(), text.end());
}

void deserialize_bytes_to_json(const uint8_t* data, size_t size, nlohmann::json& out) {
  if (data == nullptr || size == 0) {
    throw std::invalid_argument("save::deserialize_bytes_to_json: empty bytes");
  }
  if (text_depth(data, size, kMaxSaveDataDepth) > kMaxSaveDataDepth) {
    throw std::invalid_argument(too_deep("save::deserialize_bytes_to_json"));
  }
  out = parse_project_json<nlohmann::json>(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace game::save
