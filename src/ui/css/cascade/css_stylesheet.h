#pragma once
// A parsed style sheet: its rules in source order (selectors, declarations
// kept as text, media conditions), its @keyframes by name and its @import
// paths. The parser only cuts and classifies; the cascade applies.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/cascade/css_media.h"
#include "ui/css/cascade/css_selector.h"
#include "ui/css/ui_style.h"

namespace game {

class RuleIndex;
struct CssDeclMemo;

struct CssRule {
  std::vector<CssSelector> selectors;
  UIStyle style;  // the @apply block; all unset from the parser
  std::vector<CssDeclaration> at_declarations;
  std::vector<CssDeclaration> custom_properties;
  std::vector<CssDeclaration> declarations;
  CssMediaQuery media;  // empty outside @media
  std::shared_ptr<CssDeclMemo> decl_memo;

  CssRule() = default;
  CssRule(CssRule&&) = default;
  CssRule& operator=(CssRule&&) = default;
  CssRule(const CssRule&) = delete;
  CssRule& operator=(const CssRule&) = delete;
};

struct CssKeyframe {
  float offset = 0;  // percent, 0 to 100
  UIStyle style;     // unset while the block uses var()
  std::vector<CssDeclaration> declarations;  // the text, only when the block uses var()
};

struct CssKeyframes {
  std::string name;
  std::vector<CssKeyframe> frames;  // by offset, ties in source order
};

struct CssStylesheet {
  std::string source;
  std::vector<CssRule> rules;
  std::shared_ptr<RuleIndex> rule_index;
  std::vector<std::string> imports;
  std::unordered_map<std::string, CssKeyframes> keyframes;

  CssStylesheet() = default;
  CssStylesheet(CssStylesheet&&) = default;
  CssStylesheet& operator=(CssStylesheet&&) = default;
  CssStylesheet(const CssStylesheet&) = delete;
  CssStylesheet& operator=(const CssStylesheet&) = delete;
};

CssStylesheet parse_stylesheet(std::string_view text, const std::string& path);
// url() references rewritten to project paths relative to the sheet's folder.
std::string resolve_css_url(std::string_view value, const std::string& path);
// A rule block's declarations; ";" inside quotes or parentheses does not cut.
std::vector<CssDeclaration> parse_declaration_block(std::string_view body);
void fill_rule_declarations(CssRule& rule, std::vector<CssDeclaration>&& declarations, const std::string& path);
void parse_keyframes(CssKeyframes& keyframes, std::string_view body, const std::string& path);
std::optional<float> parse_keyframe_offset(std::string_view selector);
UIStyle keyframe_style_from_declarations(const std::vector<CssDeclaration>& declarations);

// A `style` attribute's declarations: cut at ";" outside parentheses.
std::vector<CssDeclaration> split_style_attribute(std::string_view text);

}  // namespace game
