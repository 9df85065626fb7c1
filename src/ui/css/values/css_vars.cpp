/*
 * Expands var() references in declaration values and applies the results to a UIStyle. The
 * expansion itself is one recursive function that handles referenced values and fallbacks alike,
 * with a single CssVarVisiting passed down so that cycle cutting and the budget cover the whole
 * value. Rules come in through CssDeclMemo::get, which reuses parsed declarations where it can and
 * turns to apply_var_declarations when a reference cannot be resolved. Keyframes go straight to
 * apply_var_declarations.
 */
#include "ui/css/values/css_vars.h"

#include "ui/css/cascade/css_stylesheet.h"
#include "ui/css/properties/css_text.h"

namespace game {
namespace {

bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The character before must not belong to an identifier: `calc(var(--a))` matches at index 5,
// after the parenthesis, while `my-var(` does not match.
bool var_at(std::string_view t, size_t i) {
  if (i + 4 > t.size()) return false;
  if (!starts_with_ci(t.substr(i), "var(")) return false;
  return i == 0 || !ident_char(t[i - 1]);
}

}  // namespace

bool contains_css_var(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      // Quoted text is skipped because a var( inside it is plain text. A backslash steps over two
      // characters, so an escaped quote does not end the string, and j can pass the end.
      size_t j = i + 1;
      while (j < t.size() && t[j] != c) j += (t[j] == '\\') ? 2 : 1;
      if (j >= t.size()) return false;
      i = j;
      continue;
    }
    if (var_at(t, i)) return true;
  }
  return false;
}

CssVarResult substitute_css_vars_in(std::string_view t, const CssCustomProperties& map, CssVarVisiting& v) {
  CssVarResult r;
  const size_t n = t.size();
  size_t i = 0;
  auto grow = [&](std::string_view piece) {
    r.text.append(piece);
    if (r.text.size() > kCssVarMaxText) v.over_budget = true;
  };
  while (i < n && !v.over_budget) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < n && t[j] != c) j += (t[j] == '\\') ? 2 : 1;
      // An unclosed string is copied to the end of the text. The clamp also covers a final
      // backslash, which leaves j at n + 1.
      j = j >= n ? n : j + 1;
      grow(t.substr(i, j - i));
      i = j;
      continue;
    }
    if (!var_at(t, i)) {
      r.text.push_back(c);
      ++i;
      continue;
    }
    size_t j = i + 4;
    int depth = 1;
    size_t comma = std::string_view::npos;
    // Finds the parenthesis that closes this reference. Only the first comma at depth 1 splits it:
    // `var(--a, rgb(1, 2, 3))` gives the name `--a` and the fallback `rgb(1, 2, 3)`.
    for (; j < n; ++j) {
      if (t[j] == '(') {
        ++depth;
      } else if (t[j] == ')') {
        if (--depth == 0) break;
      } else if (t[j] == ',' && depth == 1 && comma == std::string_view::npos) {
        comma = j;
      }
    }
    // Without a closing parenthesis the `v` is copied as ordinary text and the scan goes on with
    // the next character.
    if (j >= n) {
      r.text.push_back(c);
      ++i;
      continue;
    }
    if (++v.references > kCssVarMaxReferences) {
      v.over_budget = true;
      break;
    }
    std::string_view arg = t.substr(i + 4, j - (i + 4));
    std::string_view name_text = comma == std::string_view::npos ? arg : t.substr(i + 4, comma - (i + 4));
    std::string_view name = css_trim(name_text);
    std::string_view fallback;
    bool has_fallback = false;
    if (comma != std::string_view::npos) {
      fallback = css_trim(t.substr(comma + 1, j - (comma + 1)));
      has_fallback = !fallback.empty();
    }
    bool done = false;
    if (!name.empty()) {
      std::string key(name);
      auto it = map.find(key);
      // A name already on the path counts as unresolved, so with `--a: var(--b)` and `--b:
      // var(--a)` the expansion stops at the second `--a` and tries the fallback there.
      if (it != map.end() && !v.names.count(key)) {
        v.names.insert(key);
        CssVarResult inner = substitute_css_vars_in(it->second, map, v);
        // Removed again so the set holds just the current path: `var(--a) var(--a)` is a repeat,
        // not a cycle.
        v.names.erase(key);
        if (!inner.invalid && !v.over_budget) {
          grow(inner.text);
          done = true;
        }
      }
    }
    if (!done && !v.over_budget) {
      if (has_fallback) {
        // Expanded only when needed, so a broken reference in an unused fallback does no harm and
        // uses no budget.
        CssVarResult fb = substitute_css_vars_in(fallback, map, v);
        grow(fb.text);
        if (fb.invalid) r.invalid = true;
      } else {
        r.invalid = true;
      }
    }
    i = j + 1;
  }
  if (v.over_budget) {
    r.invalid = true;
    r.text.clear();
  }
  return r;
}

CssVarResult substitute_css_vars(std::string_view text, const CssCustomProperties& map) {
  CssVarVisiting v;
  return substitute_css_vars_in(text, map, v);
}

void UIStyle::apply_var_declarations(UIStyle& style, const std::vector<CssDeclaration>& decls,
                                     const CssCustomProperties& map) {
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    apply_declared_style(style, parse_css_declarations(pending));
    pending.clear();
  };
  for (const CssDeclaration& d : decls) {
    if (d.name.empty() || (d.name.size() >= 2 && d.name[0] == '-' && d.name[1] == '-')) continue;
    CssVarResult r = substitute_css_vars(d.value, map);
    if (!r.invalid) {
      pending += d.name;
      pending += ':';
      pending += r.text;
      pending += ';';
    } else {
      // The batch collected so far must be applied before the reset to keep declaration order: in
      // `color: red; color: var(--none)` the reset has to land after red.
      flush();
      UIStyle::reset_property(style, d.name);
    }
  }
  flush();
}

void CssDeclMemo::get(UIStyle& computed, CssRule& rule, const CssCustomProperties& map) {
  if (rule.declarations.empty()) return;
  if (!rule.decl_memo) rule.decl_memo = std::make_shared<CssDeclMemo>();
  CssDeclMemo& memo = *rule.decl_memo;
  // State 1 does not depend on `map`, so the style is reused without building the text. State 2
  // has to expand the values each time and saves only the parse.
  if (memo.state == 1) {
    apply_declared_style(computed, memo.style);
    return;
  }
  std::string text;
  bool uses_var = false;
  for (const CssDeclaration& d : rule.declarations) {
    if (d.name.empty() || (d.name.size() >= 2 && d.name[0] == '-' && d.name[1] == '-')) continue;
    text += d.name;
    text += ':';
    if (contains_css_var(d.value)) {
      uses_var = true;
      CssVarResult r = substitute_css_vars(d.value, map);
      if (r.invalid) {
        // Nothing has reached `computed` yet, so the whole list can be applied from the start. The
        // memo keeps what it held before.
        UIStyle::apply_var_declarations(computed, rule.declarations, map);
        return;
      }
      text += r.text;
    } else {
      text += d.value;
    }
    text += ';';
  }
  if (memo.state == 2 && memo.key == text) {
    apply_declared_style(computed, memo.style);
    return;
  }
  memo.style = parse_css_declarations(text);
  if (uses_var) {
    memo.state = 2;
    memo.key = std::move(text);
  } else {
    memo.state = 1;
    memo.key.clear();
  }
  apply_declared_style(computed, memo.style);
}

void resolve_css_var(CssKeyframe& keyframe, const CssCustomProperties& map) {
  if (keyframe.declarations.empty()) return;
  // Starting from an empty style drops whatever an earlier map had resolved.
  UIStyle style;
  UIStyle::apply_var_declarations(style, keyframe.declarations, map);
  keyframe.style = std::move(style);
}

}  // namespace game
