/*
 * Holds the property table and answers name queries from two hash sets, each built from the table
 * once, on first use.
 */
#include "ui/css/properties/css_property_registry.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "ui/css/properties/css_text.h"

namespace game {

// The row count must match kCssPropertyCount: extra rows do not compile, and missing ones would
// leave null names that the set builders cannot read.
const CssPropertyInfo css_property_registry[kCssPropertyCount] = {
#include "ui/css/properties/css_property_registry.inc"
};

namespace {

using NameSet = std::unordered_set<std::string>;

// Names are stored as the table spells them while queries are lower-cased, so an upper-case letter
// in a row would make it unreachable.
const NameSet& known_property_names() {
  static const NameSet names = [] {
    NameSet s;
    for (const CssPropertyInfo& row : css_property_registry) s.insert(row.name);
    return s;
  }();
  return names;
}

const NameSet& noop_property_names() {
  static const NameSet names = [] {
    NameSet s;
    for (const CssPropertyInfo& row : css_property_registry) {
      if (std::strcmp(row.kind, "noop") == 0) s.insert(row.name);
    }
    return s;
  }();
  return names;
}

}  // namespace

bool css_property_lookup(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() >= 2 && name[0] == '-' && name[1] == '-') return true;
  return known_property_names().count(css_lower(name)) > 0;
}

bool css_property_is_noop(std::string_view name) { return noop_property_names().count(css_lower(name)) > 0; }

}  // namespace game
