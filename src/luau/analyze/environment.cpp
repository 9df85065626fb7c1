/*
 * Builds lookup tables from declaration text and answers name queries from them. Loading parses a
 * private copy of the text and stores raw pointers into the resulting tree, so texts and trees are
 * kept alongside the tables. Loads add up in call order, a later one overwriting the same name.
 */
#include "luau/analyze/environment.h"

#include <stdexcept>

#include "luau/parser.h"

#include "kBuiltinDefinitions.inc"

namespace game::luau {
namespace {

// Types that Luau itself names, with the type functions it defines; no
// declaration text can spell them. Names a Luau version may or may not
// accept (`vector`, `userdata`, `table`, `integer`) count as known: the
// analyser stays silent where it cannot be sure.
constexpr std::string_view kBuiltinTypes[] = {
    "any", "nil", "boolean", "number", "string", "thread", "unknown", "never", "buffer", "vector", "userdata",
    "table", "integer", "keyof", "rawkeyof", "index", "rawget", "setmetatable", "getmetatable",
};

}  // namespace

Environment::Environment() {
  // A null entry makes the name known to `has_type` while `class_type` and `alias_type` still give
  // null for it.
  for (std::string_view t : kBuiltinTypes) types_.emplace(std::string(t), nullptr);
  Finding error;
  // Must be the first load: `is_builtin` takes the front tree to be the builtin one.
  if (!load_definitions(kBuiltinDefinitions, &error))
    throw std::logic_error("builtin definitions: " + std::to_string(error.line) + ": " + error.message);
}

bool Environment::load_definitions(std::string_view source, Finding* error) {
  ParseOptions options;
  options.definitions = true;
  options.compiler_checks = false;
  // Each text sits in its own heap string, so growing `sources_` never moves characters that a
  // tree points at.
  sources_.push_back(std::make_unique<std::string>(source));
  ParseResult r = parse(*sources_.back(), options);
  if (!r.ok && error) {
    error->line = r.line;
    error->col = r.column;
    error->kind = "SyntaxError";
    error->message = r.message;
  }
  Ast& ast = *r.ast;
  for (const Declaration& d : ast.declarations) {
    if (d.kind == Declaration::Class) {
      types_[d.name] = &d;
      classes_[d.name] = &d;
      // Keeps a name from being both class and alias. Aliases are handled after the classes, so
      // one source declaring both ends with the alias.
      aliases_.erase(d.name);
    }
    else globals_[d.name] = &d;
  }
  if (ast.main && ast.main->body)
    for (const Stat* s : ast.main->body->body)
      if (s->kind == StatKind::TypeAlias) {
        types_[s->name] = s->type;
        aliases_[s->name] = s->type;
        classes_.erase(s->name);
      }
  asts_.push_back(std::move(r.ast));
  return r.ok;
}

const Declaration* Environment::global(std::string_view name) const {
  auto it = globals_.find(name);
  return it == globals_.end() ? nullptr : it->second;
}

bool Environment::has_global(std::string_view name) const { return globals_.find(name) != globals_.end(); }

bool Environment::has_type(std::string_view name) const { return types_.find(name) != types_.end(); }

bool Environment::is_builtin(const Declaration* d) const {
  if (asts_.empty()) return false;
  const std::vector<Declaration>& b = asts_.front()->declarations;
  // Tests by address, not by name: a builtin global redeclared by a later file has its declaration
  // in another tree and gives false.
  return !b.empty() && d >= b.data() && d < b.data() + b.size();
}

const Declaration* Environment::class_type(std::string_view name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

const Type* Environment::alias_type(std::string_view name) const {
  auto it = aliases_.find(name);
  return it == aliases_.end() ? nullptr : it->second;
}

}  // namespace game::luau
