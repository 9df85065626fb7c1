#pragma once
// Hints for the findings of the Luau type checker: parsers that take the
// pieces out of an analyser message, scanners of the offending source line
// and the advice sentences. The validate command's lints decide which one
// applies; everything here is pure text work.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/host/error_hint.h"

namespace game {

// Two texts taken out of a message; `found` false when it had another shape.
struct HintPair {
  std::string first;
  std::string second;
  bool found = false;
};

// "Key '<key>' not found in external type '<type>'" -> (key, type).
HintPair hint_external_type_key(std::string_view message);
// "Key '<key>' not found in table '...'" -> key, or "".
std::string hint_table_key_not_found(std::string_view message);
// "Expected this to be '<A>' from '@tavric', but got '<A>' from '<B>'" -> (A, B).
HintPair hint_expected_engine_type(std::string_view message);
// "Property '<P>' of '<C>' is read-only" -> (P, C).
HintPair hint_read_only_property(std::string_view message);
// "Cannot call a value of type <T>" -> T trimmed, or "".
std::string hint_cannot_call(std::string_view message);
// The name between `prefix` and the next apostrophe, or "".
std::string extract_quoted_name(std::string_view message, std::string_view prefix);

// 0: the line has no `self.<name>` / `self:<name>` at the 1-based column;
// 1: a field read or write; 2: a method use.
int is_self_token_at(std::string_view line, int column, std::string_view name);
// The receiver expression written from the column up to `.<name>` or
// `:<name>`; "" when name does not follow there.
std::string hint_identifier_at(std::string_view line, int column, std::string_view name);

// `pair` is hint_expected_engine_type's result; `inside` is true when the
// finding lies in the module file itself.
std::string hint_module_table_self(const HintPair& pair, std::string_view module_path, bool inside);
std::string hint_read_only_property_detail(std::string_view property, std::string_view owner);
// `owners`: the engine node classes declaring `member`; kind 2 a method use.
std::string hint_layer_self(std::string_view script_class, std::string_view member,
                            const std::vector<std::string>& owners, int kind);
std::string lookup_luau_type_hint(std::string_view name);

// The call written from the column on: receiver, "." or ":", a member name
// and "(" (the call finder of the run-time hints).
inline std::optional<MemberCall> suggest_similar_name(std::string_view line, int column) {
  return find_member_call_at(line, column);
}

}  // namespace game
