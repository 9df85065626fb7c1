#include "luau/declarations.h"

#include "luau/parser.h"

namespace game::luau {

TopLevelDeclarations scan_top_level_declarations(std::string_view source) {
  TopLevelDeclarations d;
  ParseResult p = parse(source);
  d.parsed = p.ok;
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

}  // namespace game::luau
