#pragma once
// Declaration text: checking one declaration of a sheet or style attribute,
// cutting a declaration list into pairs, and turning a list into a style record.
#include <string>
#include <string_view>
#include <vector>

#include "ui/css/ui_style.h"

namespace game {

struct CssDeclaration {
  std::string name;  // as written: a registry name, a "--" custom property, or an at-name
  std::string value;
};

// Notes at most one issue: a no-op property, or a value that writes nothing.
// Unknown names are the caller's to note (then it still calls this).
void check_css_declaration(std::string_view name, std::string_view value);

// The pairs of a declaration list in source order; ";" inside quotes or
// parentheses does not cut, and malformed segments give nothing.
std::vector<CssDeclaration> split_css_declarations(std::string_view text);

// A fresh record that has received every declaration of the list through the
// apply chain, later declarations overwriting earlier ones. A final
// "!important" is removed first, as the check does (there is no important tier).
UIStyle parse_css_declarations(std::string_view text);

}  // namespace game
