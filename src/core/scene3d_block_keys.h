#pragma once
// The shared voice of the 3D block readers: the invalid-value diagnostic of
// a key inside a block, the first key of an object that a list does not
// take, and the block key check with its foreign-vocabulary hint. Keys are
// walked in the object's own order (ascending bytes), so of several wrong
// keys the same one is reported whatever order the file wrote them in.
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

// Replaces `target` with: key prefix + key as the key, code `code_override`
// (or "scene3d.<key>.invalid" from the bare key when it is empty), detail
// "'<full key>' must be <expected>, got <value>" and fix "fix <full key>
// (<expected>)". Always false, so a reader can return it.
bool make_prefixed_invalid_diag(Scene3DDiag& target, const nlohmann::json& block, std::string_view prefix,
                                std::string_view code_override, std::string_view key, std::string_view expected);

// The first key of `object` that equals no name of `allowed` (exact
// bytes); empty when every key is listed or `object` is not an object.
std::string find_unknown_key(const nlohmann::json& object, std::span<const std::string_view> allowed);

// True when every key of `block` is listed. Otherwise fills `target` for the
// first unlisted key (code "scene3d.<block>.invalid", key "<block>.<key>",
// the vocabulary hint in parentheses when there is one, a fix that names
// every allowed key) and gives false.
bool check_block_keys(const nlohmann::json& block, std::span<const std::string_view> allowed,
                      std::string_view block_name, Scene3DDiag& target);

}  // namespace game
