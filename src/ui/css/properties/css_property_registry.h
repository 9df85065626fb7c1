#pragma once
// The CSS properties style sheets may name: the registry table, and the two
// questions asked of a property name.
#include <cstddef>
#include <string_view>

namespace game {

struct CssPropertyInfo {
  const char* name;     // lower case
  const char* kind;     // value family label; "noop": accepted, no effect
  const char* grammar;  // a summary of accepted values, or null
  const char* sample;   // a value the property accepts
};

inline constexpr size_t kCssPropertyCount = 144;
extern const CssPropertyInfo css_property_registry[kCssPropertyCount];

// The empty name, any "--" custom property, and every registry name (any case).
bool css_property_lookup(std::string_view name);
// A registry row of kind "noop" (any case).
bool css_property_is_noop(std::string_view name);

}  // namespace game
