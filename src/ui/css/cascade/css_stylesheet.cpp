/*
 * Turns style sheet text into rules, keyframes and import paths, and splits declaration text for
 * rules and style attributes. The top-level loop looks at the next character and hands the cursor
 * to the code for a rule or an at-rule. A rule's block passes through parse_declaration_block and
 * then fill_rule_declarations, which resolves URLs against the sheet's path and sorts the entries
 * by kind. Rules are appended in source order. Imports are only recorded here, not loaded.
 */
#include "ui/css/cascade/css_stylesheet.h"

#include <algorithm>
#include <cctype>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"
#include "ui/css/values/css_vars.h"
#include "ui/css/reports/ui_diagnostics.h"

namespace game {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

std::string read_at_keyword(CssCursor& c) {
  size_t start = c.pos;
  while (!c.at_end() && css_is_ident_char(c.peek())) ++c.pos;
  return std::string(c.slice(start, c.pos));
}

// Skips "/*...*/" at the cursor; false when the comment is unclosed (the
// cursor is then at the end).
bool skip_comment(CssCursor& c) {
  // Passes the two opening characters first, so that their star cannot also count as the closing
  // one.
  c.pos += 2;
  while (!c.at_end() && !(c.peek() == '*' && c.peek_at(1) == '/')) ++c.pos;
  if (c.at_end()) return false;
  c.pos += 2;
  return true;
}

// Folds "." and ".." segments; "/" separators.
std::string fold_path(std::string_view path) {
  // Empty segments vanish, which also drops a leading slash. "ui/css/../img/a.png" gives
  // "ui/img/a.png"; a ".." with nothing left to remove is kept, so "../a" stays.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else parts.push_back(seg);
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out;
}

// Falls back to the path as given when normalizing yields nothing. Until the resolver is
// configured, empty root lists are used.
std::string project_form(const std::string& path) {
  AssetResolver& resolver = AssetResolver::instance();
  static const std::vector<std::string> none;
  const bool configured = resolver.configured();
  std::string rel = normalize_asset_path(path, configured ? resolver.override_roots() : none,
                                         configured ? resolver.loose_roots() : none);
  return rel.empty() ? path : rel;
}

std::string base_directory(const std::string& path) {
  std::string p = project_form(path);
  size_t slash = p.find_last_of("/\\");
  if (slash == std::string::npos) return {};
  std::string dir = p.substr(0, slash);
  while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}


// Reads one rule at the cursor and appends it to the sheet. The selector parser stops at "{" or at
// the end of the text, which is where read_css_block takes over. media is null for a rule outside
// @media.
void parse_rule_at(CssStylesheet& sheet, CssCursor& c, const CssMediaQuery* media) {
  CssRule rule;
  rule.selectors = parse_selector_list(c);
  std::string body = read_css_block(c);
  if (rule.selectors.empty()) {
    // Nothing of a selector was there (the text ended): keep the guarantee
    // that a parsed rule has a selector, one that never matches.
    rule.selectors.emplace_back();
    rule.selectors.back().compounds.emplace_back().never_matches = true;
  }
  if (media) rule.media = *media;
  fill_rule_declarations(rule, parse_declaration_block(body), sheet.source);
  sheet.rules.push_back(std::move(rule));
}

// Ends at whichever comes first: a ";" closes a statement, while a "{" opens a block that is read
// and discarded, so its contents are not taken for rules.
void skip_unknown_at_rule(CssCursor& c) {
  read_until(c, ";{");
  if (c.peek() == ';' && !c.at_end()) {
    c.next();
  } else if (c.peek() == '{' && !c.at_end()) {
    read_css_block(c);
  }
}

}  // namespace

CssStylesheet parse_stylesheet(std::string_view text, const std::string& path) {
  CssStylesheet sheet;
  sheet.source = path;
  UiDiagnosticSourceScope scope(path);
  CssCursor c(text);
  while (!c.at_end()) {
    char ch = c.peek();
    if (css_is_space(ch)) {
      ++c.pos;
      continue;
    }
    if (ch == '/' && c.peek_at(1) == '*') {
      // An unclosed comment ends the parse, and what was read before it is kept.
      if (!skip_comment(c)) break;
      continue;
    }
    if (ch == '@') {
      c.next();
      std::string keyword = read_at_keyword(c);
      skip_ws_and_comments(c);
      if (keyword == "media") {
        size_t start = c.pos;
        int depth = 0;
        while (!c.at_end()) {
          char m = c.peek();
          if (m == '(') ++depth;
          else if (m == ')') --depth;
          else if (m == '{' && depth == 0) break;
          ++c.pos;
        }
        std::string_view prelude = c.slice(start, c.pos);
        std::string body = read_css_block(c);
        // The body is parsed once per valid query, so "@media A, B" appends its rules twice, one
        // set under each query; that is how the comma acts as an "or". With no valid query nothing
        // is added, but the block has already been consumed.
        for (const CssMediaQuery& q : parse_media_query_list(prelude)) parse_media_block(sheet, body, q);
      } else if (keyword == "keyframes") {
        skip_ws_and_comments(c);
        std::string name = read_at_keyword(c);
        skip_ws_and_comments(c);
        std::string body = read_css_block(c);
        if (!name.empty()) {
          CssKeyframes kf;
          kf.name = name;
          parse_keyframes(kf, body, path);
          // A later block of the same name replaces the earlier one, but a block without usable
          // frames does not.
          if (!kf.frames.empty()) sheet.keyframes[name] = std::move(kf);
        }
      } else if (keyword == "import") {
        std::string prelude = read_until(c, ";{");
        if (c.peek() == ';' && !c.at_end()) c.next();
        std::string import_path;
        size_t q1 = prelude.find('"');
        size_t q2 = q1 == std::string::npos ? std::string::npos : prelude.find('"', q1 + 1);
        if (q2 != std::string::npos) {
          import_path = prelude.substr(q1 + 1, q2 - q1 - 1);
        } else {
          size_t b = prelude.find_first_not_of(" \t\n\r\f");
          if (b != std::string::npos) {
            size_t e = prelude.size();
            while (e > b && css_is_space(prelude[e - 1])) --e;
            import_path = prelude.substr(b, e - b);
          }
        }
        if (!import_path.empty()) {
          size_t slash = path.rfind('/');
          // Relative to this sheet: "base.css" in "ui/css/main.css" becomes "ui/css/base.css". A
          // path with a leading slash is kept as it is.
          if (import_path[0] != '/' && slash != std::string::npos) import_path = path.substr(0, slash + 1) + import_path;
          sheet.imports.push_back(std::move(import_path));
        }
      } else {
        note_at_rule_issue(keyword, "");
        skip_unknown_at_rule(c);
      }
      continue;
    }
    parse_rule_at(sheet, c, nullptr);
  }
  return sheet;
}

// Runs the same loop as the top level, but at-rules in here are noted and skipped rather than
// parsed.
void parse_media_block(CssStylesheet& sheet, std::string_view body, const CssMediaQuery& query) {
  CssCursor c(body);
  while (!c.at_end()) {
    char ch = c.peek();
    if (css_is_space(ch)) {
      ++c.pos;
      continue;
    }
    if (ch == '/' && c.peek_at(1) == '*') {
      if (!skip_comment(c)) break;
      continue;
    }
    if (ch == '@') {
      c.next();
      std::string keyword = read_at_keyword(c);
      note_at_rule_issue(keyword + " (nested in @media)", "");
      skip_unknown_at_rule(c);
      continue;
    }
    parse_rule_at(sheet, c, &query);
  }
}

// A block is cut at ";" only outside quotes and parentheses: cutting at every
// ";" would split url(data:image/png;base64,...) and a quoted "a;b" into
// pieces that are wrong declarations, so a data-URL background or an icon
// font name would silently not apply.
std::vector<CssDeclaration> parse_declaration_block(std::string_view body) {
  std::vector<CssDeclaration> out;
  for_each_css_declaration_piece(body, [&](std::string_view piece) {
    piece = css_trim(piece);
    if (piece.empty()) return;
    // This goes before the search for a colon, since the text after an at-name may hold one:
    // "@apply a:b" gives the name "@apply" and the value "a:b".
    if (piece.size() >= 2 && piece[0] == '@') {
      size_t ws = 0;
      while (ws < piece.size() && !css_is_space(piece[ws])) ++ws;
      CssDeclaration d;
      d.name = std::string(piece.substr(0, ws));
      d.value = ws < piece.size() ? std::string(css_trim(piece.substr(ws))) : std::string();
      out.push_back(std::move(d));
      return;
    }
    // Only the first colon splits, so those inside url(data:...) stay in the value.
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = css_trim(piece.substr(0, colon));
    std::string_view value = css_trim(piece.substr(colon + 1));
    if (name.empty() || value.empty()) return;
    out.push_back(CssDeclaration{std::string(name), std::string(value)});
  });
  return out;
}

// Moves each named declaration into one of three lists: at-entries, custom properties or plain
// properties. An unknown property or at-name is noted but still stored.
void fill_rule_declarations(CssRule& rule, std::vector<CssDeclaration>&& declarations, const std::string& path) {
  for (CssDeclaration& d : declarations) {
    if (d.name.empty()) continue;
    // Done for custom properties too, so a URL is tied to the sheet that declares it, not to one
    // that uses the variable.
    d.value = resolve_css_url(d.value, path);
    if (d.name[0] == '@') {
      if (d.name != "@apply") note_at_rule_issue(d.name.substr(1) + " (inside a rule block)", "");
      rule.at_declarations.push_back(std::move(d));
    } else if (d.name.size() >= 2 && starts_with(d.name, "--")) {
      rule.custom_properties.push_back(std::move(d));
    } else {
      if (!css_property_lookup(d.name)) note_css_issue(d.name, "");
      check_css_declaration(d.name, d.value);
      rule.declarations.push_back(std::move(d));
    }
  }
}

// Gives a percentage from 0 to 100, or nothing for a selector that is not "from", "to" or a number
// with "%". "37.5%" gives 37.5, and "130%" is clamped to 100.
std::optional<float> parse_keyframe_offset(std::string_view selector) {
  std::string_view t = css_trim(selector);
  if (css_ident_equals(t, "from")) return 0.0f;
  if (css_ident_equals(t, "to")) return 100.0f;
  if (t.empty() || t.back() != '%') return std::nullopt;
  size_t consumed = 0;
  float v = css_strtof(t.substr(0, t.size() - 1), &consumed);
  if (consumed == 0) return std::nullopt;
  if (!(v >= 0)) v = 0;  // NaN and negatives
  if (v > 100) v = 100;
  return v;
}

// Joins the declarations back into text so that parse_css_declarations can build the style;
// at-entries are left out.
UIStyle keyframe_style_from_declarations(const std::vector<CssDeclaration>& declarations) {
  std::string text;
  for (const CssDeclaration& d : declarations) {
    if (!d.name.empty() && d.name[0] == '@') continue;
    text += d.name;
    text += ':';
    text += d.value;
    text += ';';
  }
  return parse_css_declarations(text);
}

// Fills kf.frames in ascending offset order. A selector such as "0%, 100%" makes one frame per
// offset, each with its own copy of the block's content; an unreadable offset is dropped without
// affecting the others.
void parse_keyframes(CssKeyframes& kf, std::string_view body, const std::string& path) {
  CssCursor c(body);
  while (true) {
    skip_ws_and_comments(c);
    if (c.at_end()) break;
    std::string selector_text = read_until(c, "{");
    std::string block = read_css_block(c);
    std::vector<CssDeclaration> decls = parse_declaration_block(block);
    bool uses_var = false;
    for (CssDeclaration& d : decls) {
      d.value = resolve_css_url(d.value, path);
      if (!css_property_lookup(d.name)) note_css_issue(d.name, "");
      check_css_declaration(d.name, d.value);
      if (contains_css_var(d.value)) uses_var = true;
    }
    CssKeyframe proto;
    // A block with var() keeps its raw declarations, because the variables have no values yet at
    // parse time; any other block is turned into a style now. A frame is thus filled in one of two
    // ways.
    if (uses_var) proto.declarations = decls;
    else proto.style = keyframe_style_from_declarations(decls);
    size_t start = 0;
    // With <= the loop ends only once start has passed the size, which happens after the piece
    // behind the last comma.
    while (start <= selector_text.size()) {
      size_t comma = selector_text.find(',', start);
      if (comma == std::string::npos) comma = selector_text.size();
      if (auto off = parse_keyframe_offset(std::string_view(selector_text).substr(start, comma - start))) {
        CssKeyframe k;
        k.offset = *off;
        k.style = proto.style;
        k.declarations = proto.declarations;
        kf.frames.push_back(std::move(k));
      }
      start = comma + 1;
    }
    // A block that reads nothing would loop forever: the selector text ran
    // to the end of the body.
    if (c.at_end()) break;
  }
  // The stable sort keeps source order among frames with the same offset.
  std::stable_sort(kf.frames.begin(), kf.frames.end(),
                   [](const CssKeyframe& a, const CssKeyframe& b) { return a.offset < b.offset; });
}

// Rewrites url() references that are relative to the sheet at path; the rest of the value is
// copied unchanged. With the base directory "ui/css", url(../img/a.png) becomes
// url("ui/img/a.png"). Apply it once per value: the result is again a relative path, and a second
// pass would prefix the directory once more.
std::string resolve_css_url(std::string_view value, const std::string& path) {
  // Fast path: no "url(" anywhere, any case.
  bool any = false;
  for (size_t i = 0; i + 3 < value.size(); ++i) {
    if ((value[i] == 'u' || value[i] == 'U') && starts_with_ci(value.substr(i), "url(")) {
      any = true;
      break;
    }
  }
  if (!any) return std::string(value);
  std::string dir;
  bool have_dir = false;
  std::string out;
  size_t i = 0;
  const size_t n = value.size();
  while (i < n) {
    const char ch = value[i];
    // Quoted text is copied whole, so a "url(" inside it is left alone; comments get the same
    // treatment below.
    if (ch == '"' || ch == '\'') {
      size_t j = i + 1;
      while (j < n && value[j] != ch) j += (value[j] == '\\' && j + 1 < n) ? 2 : 1;
      j = std::min(n, j + 1);
      out.append(value.substr(i, j - i));
      i = j;
      continue;
    }
    if (ch == '/' && i + 1 < n && value[i + 1] == '*') {
      size_t end = value.find("*/", i + 2);
      size_t j = end == std::string_view::npos ? n : end + 2;
      out.append(value.substr(i, j - i));
      i = j;
      continue;
    }
    // The check on the preceding character keeps a longer name such as "myurl(" from matching.
    if ((ch == 'u' || ch == 'U') && starts_with_ci(value.substr(i), "url(") &&
        (i == 0 || !css_is_ident_char(value[i - 1]))) {
      size_t j = i + 4;
      char quote = 0;
      size_t close = std::string_view::npos;
      while (j < n) {
        char d = value[j];
        if (d == '\\') {
          j += 2;
          continue;
        }
        if (quote) {
          if (d == quote) quote = 0;
        } else if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == ')') {
          close = j;
          break;
        }
        ++j;
      }
      // Without a closing parenthesis only this letter is copied, and the scan goes on after it.
      if (close == std::string_view::npos) {
        out.push_back(ch);
        ++i;
        continue;
      }
      std::string_view ref = value.substr(i, close + 1 - i);
      std::optional<std::string> url = parse_css_url(ref);
      // Left as written: empty or unreadable references, ones with a colon such as data: URLs, and
      // fragments like #a.
      if (!url || url->empty() || url->find(':') != std::string::npos || (*url)[0] == '#') {
        out.append(ref);
      } else {
        std::string target;
        // A leading slash means the root, not the sheet's directory: "/ui/a.png" gives "ui/a.png".
        if ((*url)[0] == '/') {
          target = url->substr(1);
        } else {
          if (!have_dir) {
            dir = base_directory(path);
            have_dir = true;
          }
          target = dir.empty() ? *url : dir + "/" + *url;
        }
        std::string folded = fold_path(target);
        out += "url(\"";
        // The path is written inside double quotes, so a quote in it must be escaped.
        for (char p : folded) {
          if (p == '\\' || p == '"') out.push_back('\\');
          out.push_back(p);
        }
        out += "\")";
      }
      i = close + 1;
      continue;
    }
    out.push_back(ch);
    ++i;
  }
  return out;
}

// Splits at each ";" outside parentheses. Unlike parse_declaration_block, it keeps a declaration
// with an empty value and gives "@" no special treatment. URLs are left as written.
std::vector<CssDeclaration> split_style_attribute(std::string_view text) {
  std::vector<CssDeclaration> out;
  size_t start = 0;
  int depth = 0;
  auto take = [&](std::string_view piece) {
    piece = css_trim(piece);
    size_t colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = css_trim(piece.substr(0, colon));
    if (name.empty()) return;
    out.push_back(CssDeclaration{std::string(name), std::string(css_trim(piece.substr(colon + 1)))});
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ';' && depth == 0) {
      take(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) take(text.substr(start));
  return out;
}

}  // namespace game
