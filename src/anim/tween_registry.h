#pragma once
// The one table of what can be tweened: per target type, the property paths
// scripts name, the id the manager dispatches on, the value kind, the
// conflict group and whether the property may be shaken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "anim/tween_types.h"

namespace game {

struct TweenPropertyRow {
  uint32_t target_type;
  const char* path;
  // conflict group << 24 | value kind << 16 | property id
  uint32_t packed;
  uint32_t shake;

  uint16_t property_id() const { return static_cast<uint16_t>(packed & 0xFFFFu); }
  TweenValueKind value_kind() const { return static_cast<TweenValueKind>((packed >> 16) & 0xFFu); }
  TweenPropertyKind conflict_group() const { return static_cast<TweenPropertyKind>(packed >> 24); }
};

struct TweenPropertyInfo {
  uint16_t property_id = 0;
  TweenValueKind value_kind = TweenValueKind::Float;
  TweenPropertyKind conflict_group = TweenPropertyKind::None;
  bool shake = false;
};

size_t tween_property_count();
// Row i, or null past the end.
const TweenPropertyRow* tween_property_at(size_t i);
// The first row of that target type whose path equals `path` exactly.
bool lookup_tween_property(TweenTargetType type, std::string_view path, TweenPropertyInfo& out);
// The row of (target type, property id), or null.
const TweenPropertyRow* find_tween_property(TweenTargetType type, uint16_t property_id);

// Name tables; "?" for ids without a name.
const char* tween_target_type_name(uint32_t type);
const char* tween_value_kind_name(uint32_t kind);
const char* tween_property_kind_name(uint32_t group);
const char* tween_kind_name(uint32_t kind);

// The registry document, keys sorted, two-space indentation, then a newline.
std::string write_tween_registry_json();
// True when `expected` is the same document (member order and spacing do not
// matter). Otherwise `error` is "expected JSON parse error: ...", "registry
// render error: ..." or the JSON Patch turning `expected` into the registry.
bool check_tween_registry(const std::string& expected, std::string& error);

}  // namespace game
