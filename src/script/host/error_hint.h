#pragma once
// Hints for failing script code: "" or "\n  hint: <one sentence>", built from
// the error text alone (and the offending source line of a project script).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

std::string script_error_hint(const char* message);

struct ErrorLocation {
  std::string path;
  int line = 0;
  std::string message;
};
struct MemberChain {
  std::string prefix;
  std::string ident;
};
struct MemberCall {
  std::string receiver;
  std::string method;
  char separator = '.';
};

using PropertyTypeLookup = std::string (*)(std::string_view name);

std::string build_runtime_hint(std::string_view message, std::string_view source_line,
                               PropertyTypeLookup property_type);
ErrorLocation parse_error_location(std::string_view text);
// The line of a project script (scripts/..., project-relative or under the
// project root), read afresh each time; "" otherwise.
std::string read_source_line(const ErrorLocation& location);
std::string engine_property_type(std::string_view name);
std::string lookup_luau_global_hint(std::string_view name);
std::string hint_property_not_method(const MemberCall& call, std::string_view type_text);

bool is_identifier_char(char c);
std::vector<std::string> free_call_names(std::string_view line);
std::string receiver_before_member(std::string_view line, std::string_view key);
std::optional<MemberChain> find_member_chain(std::string_view line, std::string_view key);
std::vector<MemberCall> member_calls_in_line(std::string_view line);
std::optional<MemberCall> find_member_call_at(std::string_view line, int column);
std::string dotted_chain_before(std::string_view line, size_t position);
std::string trim_spaces(std::string_view text);

}  // namespace game
