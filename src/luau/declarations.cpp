/*
 * Reads facts about a script from its text without running it: two of the functions go through the
 * parser and look at the root block, while the layer scan works on raw lines and needs no valid
 * syntax.
 */
#include "luau/declarations.h"

#include "luau/parser.h"

namespace game::luau {

TopLevelDeclarations scan_top_level_declarations(std::string_view source) {
  TopLevelDeclarations d;
  ParseResult p = parse(source);
  d.parsed = p.ok;
  // p.ok is not tested: after a syntax error parse() still hands back its tree, with the
  // statements finished before the error.
  if (!p.ast || !p.ast->main || !p.ast->main->body) return d;
  // Only the root block: declarations nested in blocks or functions do not count.
  for (const Stat* s : p.ast->main->body->body) {
    switch (s->kind) {
      case StatKind::TypeAlias:
        d.type_aliases.push_back(s->name);
        if (s->exported) d.exported_types.push_back(s->name);
        break;
      case StatKind::Return:
        if (!s->values.empty() && s->values[0]->kind == ExprKind::Local) d.returned_local = s->values[0]->local->name;
        break;
      case StatKind::Local:
      case StatKind::LocalFunction:
        for (const Local* l : s->locals) d.locals.push_back(l->name);
        break;
      default: break;
    }
  }
  return d;
}

std::string scan_layer_annotation(std::string_view source) {
  size_t pos = 0;
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) continue;
    if (line.compare(i, 2, "--") != 0) return {};
    i += 2;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string_view rest = line.substr(i);
    // The size test leaves room for `@layer`, one blank and at least one more character; `@layers
    // x` fails on rest[6].
    if (rest.size() > 7 && rest.compare(0, 6, "@layer") == 0 && (rest[6] == ' ' || rest[6] == '\t')) {
      size_t j = 7;
      while (j < rest.size() && (rest[j] == ' ' || rest[j] == '\t')) ++j;
      size_t k = j;
      while (k < rest.size() && rest[k] != ' ' && rest[k] != '\t') ++k;
      // `--@layer ui extra` gives "ui". With nothing but blanks after the word, the search goes on
      // to the next line.
      if (k > j) return std::string(rest.substr(j, k - j));
    }
  }
  return {};
}

std::string derive_class_name(std::string_view source) {
  const TopLevelDeclarations decl = scan_top_level_declarations(source);
  if (decl.returned_local.empty()) return {};
  for (const std::string& t : decl.exported_types) {
    // Matches by spelling only: `export type Door = ...` and a `return Door` of a local give
    // "Door".
    if (t == decl.returned_local) return t;
  }
  return {};
}

}  // namespace game::luau
