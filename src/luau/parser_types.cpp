// Type annotations: every valid annotation is accepted and kept as a type
// node for the analyser; a malformed one is reported as Luau reports it.
#include "luau/parser_impl.h"

namespace game::luau::detail {

bool Parser::should_parse_type_pack() const {
  return is(Tok::Dot3) || (is(Tok::Name) && ahead().type == Tok::Dot3);
}

Type* Parser::parse_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  if (is(Tok::Pipe) || is(Tok::Amp)) next();  // a leading separator of a multi-line union
  Type* first = parse_simple_type(false);
  recursion_ = saved;
  return parse_type_suffix(first);
}

Type* Parser::parse_type_suffix(Type* first) {
  int start_line = prev().line;
  Type* uni = nullptr;
  Type* inter = nullptr;
  int saved = recursion_;
  recursion_enter("type annotation");
  for (;;) {
    if (is(Tok::Pipe)) {
      next();
      if (!uni) uni = ast_.type(TypeKind::Union, first->pos);
      uni->params.push_back(parse_simple_type(false));
    } else if (is(Tok::Question)) {
      if (!uni) uni = ast_.type(TypeKind::Union, first->pos);
      uni->params.push_back(ast_.type(TypeKind::Optional, here()));
      next();
    } else if (is(Tok::Amp)) {
      next();
      if (!inter) inter = ast_.type(TypeKind::Intersection, first->pos);
      inter->params.push_back(parse_simple_type(false));
    } else if (is(Tok::Dot3)) {
      fail(here(), "Unexpected '...' after type annotation");
    } else {
      break;
    }
  }
  recursion_ = saved;
  if (uni && inter)
    fail(Pos{start_line, first->pos.col},
         "Mixing union and intersection types is not allowed; consider wrapping in parentheses.");
  Type* whole = uni ? uni : inter;
  if (!whole) return first;
  whole->params.insert(whole->params.begin(), first);
  return whole;
}

Type* Parser::parse_simple_type(bool allow_pack) {
  int saved = recursion_;
  recursion_enter("type annotation");
  const Token& t = cur();
  Type* result = nullptr;
  switch (t.type) {
    case Tok::Nil:
      result = ast_.type(TypeKind::Nil, pos_of(t));
      next();
      break;
    case Tok::True:
    case Tok::False:
      result = ast_.type(TypeKind::Boolean, pos_of(t));
      result->flag = t.type == Tok::True;
      next();
      break;
    case Tok::String:
      result = ast_.type(TypeKind::String, pos_of(t));
      if (t.long_sep < 0) result->name = decode_quoted(t, "String literal contains malformed escape sequence");
      else result->name = std::string(t.text);
      next();
      break;
    case Tok::InterpBegin:
    case Tok::InterpSimple: fail(pos_of(t), "Interpolated string literals cannot be used as types");
    case Tok::BrokenString: fail(pos_of(t), "Malformed string; did you forget to finish it?");
    case Tok::Name: {
      Pos p = pos_of(t);
      std::string_view name = parse_name("type name");
      result = ast_.type(TypeKind::Reference, p);
      if (is(Tok::Dot)) {
        next();
        result->prefix = std::string(name);
        result->name = std::string(parse_name("field name"));
      } else if (is(Tok::Dot3)) {
        fail(here(), "Unexpected '...' after type name; type pack is not allowed in this context");
      } else if (name == "typeof") {
        result->kind = TypeKind::Typeof;
        Match m = match_here();
        expect(Tok::LParen, "typeof type");
        result->expr = parse_expr();
        expect_match(Tok::RParen, m);
        break;
      } else {
        result->name = std::string(name);
      }
      if (is(Tok::Lt)) parse_type_params(result);
      break;
    }
    case Tok::LBrace: result = parse_table_type(); break;
    case Tok::LParen:
    case Tok::Lt: result = parse_function_type(allow_pack); break;
    case Tok::Function:
      fail(pos_of(t),
           "Using 'function' as a type annotation is not supported, consider replacing with a function type annotation "
           "e.g. '(...any) -> ...any'");
    default: fail(pos_of(t), "Expected type, got " + token_text(t));
  }
  recursion_ = saved;
  return result;
}

Type* Parser::parse_type_or_pack() {
  Type* t = parse_simple_type(true);
  if (t->kind == TypeKind::Pack) return t;
  return parse_type_suffix(t);
}

Type* Parser::parse_function_type(bool allow_pack) {
  int saved = recursion_;
  recursion_enter("type annotation");
  Type* fn = ast_.type(TypeKind::Function, here());
  bool force = is(Tok::Lt);
  bool had_generics = is(Tok::Lt);
  parse_generic_list(false, &fn->generics);
  Match paren = match_here();
  Pos paren_pos = here();
  expect(Tok::LParen, "function parameters");
  size_t count = 0;
  bool named = false, vararg = false;
  if (!is(Tok::RParen)) count = parse_type_list(fn, named, vararg);
  expect_match(Tok::RParen, paren);
  if (named) force = true;
  bool introducer = is(Tok::Arrow) || is(Tok::Colon);
  if (count == 1 && !vararg && !force && !introducer) {
    recursion_ = saved;
    if (allow_pack) {
      fn->kind = TypeKind::Pack;
      return fn;
    }
    // (T): a parenthesised type
    Type* g = ast_.type(TypeKind::Group, paren_pos);
    g->a = fn->params[0];
    return g;
  }
  if (!force && !introducer && allow_pack) {
    recursion_ = saved;
    fn->kind = TypeKind::Pack;
    return fn;
  }
  // The tail stays counted: `() -> () -> ...` nests without any other level.
  parse_function_type_tail(fn, had_generics, count + (vararg ? 1 : 0));
  recursion_ = saved;
  return fn;
}

Type* Parser::parse_function_type_tail(Type* fn, bool had_generics, size_t param_count) {
  if (is(Tok::Colon)) fail(here(), "Return types in function type annotations are written after '->' instead of ':'");
  if (!is(Tok::Arrow) && !had_generics && param_count == 0)
    fail(pos_of(prev()), "Expected '->' after '()' when parsing function type; did you mean 'nil'?");
  expect(Tok::Arrow, "function type");
  fn->results = parse_return_type();
  return fn;
}

size_t Parser::parse_type_list(Type* list, bool& named, bool& pack) {
  size_t count = 0;
  for (;;) {
    if (should_parse_type_pack()) {
      list->tail = parse_type_pack();
      pack = true;
      return count;
    }
    std::string name;
    if (is(Tok::Name) && ahead().type == Tok::Colon) {
      named = true;
      name = std::string(cur().text);
      next();
      next();
    }
    list->params.push_back(parse_type());
    list->param_names.push_back(std::move(name));
    ++count;
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::RParen)) fail(here(), "Expected type after ',' but got ')' instead");
  }
  return count;
}

Type* Parser::parse_type_pack() {
  if (is(Tok::Dot3)) {
    Type* v = ast_.type(TypeKind::Variadic, here());
    next();
    v->a = parse_type();
    return v;
  }
  Type* g = ast_.type(TypeKind::GenericPack, here());
  g->name = std::string(cur().text);
  next();  // the generic pack's name
  next();  // '...'
  return g;
}

Type* Parser::parse_return_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  if (!is(Tok::LParen)) {
    Type* t = should_parse_type_pack() ? parse_type_pack() : parse_type();
    recursion_ = saved;
    return t;
  }
  Match paren = match_here();
  Type* list = ast_.type(TypeKind::Pack, here());
  next();
  size_t count = 0;
  bool named = false, vararg = false;
  if (!is(Tok::RParen)) count = parse_type_list(list, named, vararg);
  expect_match(Tok::RParen, paren);
  if (!is(Tok::Arrow) && !named) {
    recursion_ = saved;
    if (count == 1) {
      // (T) followed by a union or intersection: a type, not a list
      Type* g = ast_.type(TypeKind::Group, list->pos);
      g->a = list->params[0];
      Type* t = parse_type_suffix(g);
      if (t == g) return list;
      return t;
    }
    return list;
  }
  list->kind = TypeKind::Function;
  parse_function_type_tail(list, false, count + (vararg ? 1 : 0));
  recursion_ = saved;
  return list;
}

Type* Parser::parse_optional_return_type() {
  if (!is(Tok::Colon) && !is(Tok::Arrow)) return nullptr;
  if (is(Tok::Arrow)) fail(here(), "Function return type annotations are written after ':' instead of '->'");
  next();
  int saved = recursion_;
  Type* t = parse_return_type();
  if (is(Tok::Comma))
    fail(here(), "Expected a statement, got ','; did you forget to wrap the list of return types in parentheses?");
  recursion_ = saved;
  return t;
}

Type* Parser::parse_table_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  Type* table = ast_.type(TypeKind::Table, here());
  Match brace = match_here();
  expect(Tok::LBrace, "table type");
  bool any_prop = false, indexer = false;
  while (!is(Tok::RBrace)) {
    // access modifiers: `read name: T`, `write [K]: V`
    int access = 0;
    if (is(Tok::Name) && (cur().text == "read" || cur().text == "write") &&
        (ahead().type == Tok::Name || ahead().type == Tok::LBracket)) {
      access = cur().text == "read" ? 1 : 2;
      next();
    }
    if (is(Tok::LBracket) && ahead().type == Tok::String) {
      Match b = match_here();
      next();
      TypeProp prop;
      prop.pos = here();
      prop.access = access;
      if (cur().long_sep < 0) prop.name = decode_quoted(cur(), "String literal contains malformed escape sequence");
      else prop.name = std::string(cur().text);
      next();
      expect_match(Tok::RBracket, b);
      expect(Tok::Colon, "table field");
      prop.type = parse_type();
      table->props.push_back(std::move(prop));
      any_prop = true;
    } else if (is(Tok::LBracket)) {
      if (indexer) fail(here(), "Cannot have more than one table indexer");
      Match b = match_here();
      next();
      table->a = parse_type();
      expect_match(Tok::RBracket, b);
      expect(Tok::Colon, "table field");
      table->b = parse_type();
      indexer = true;
    } else if (!any_prop && !indexer && !(is(Tok::Name) && ahead().type == Tok::Colon)) {
      table->b = parse_type();  // {T}: an array
      break;
    } else {
      TypeProp prop;
      prop.pos = here();
      prop.access = access;
      prop.name = std::string(parse_name("table field"));
      expect(Tok::Colon, "table field");
      prop.type = parse_type();
      table->props.push_back(std::move(prop));
      any_prop = true;
    }
    if (is(Tok::Comma) || is(Tok::Semicolon)) next();
    else if (!is(Tok::RBrace)) break;
  }
  expect_match(Tok::RBrace, brace);
  recursion_ = saved;
  return table;
}

void Parser::parse_generic_list(bool with_defaults, std::vector<GenericName>* out) {
  if (!is(Tok::Lt)) return;
  Match open = match_here();
  next();
  bool seen_pack = false, seen_default = false;
  for (;;) {
    GenericName g;
    g.pos = here();
    g.name = std::string(parse_name(nullptr));
    if (is(Tok::Dot3) || seen_pack) {
      seen_pack = true;
      g.pack = true;
      if (!is(Tok::Dot3)) fail(here(), "Generic types come before generic type packs");
      next();
      if (with_defaults && is(Tok::Assign)) {
        seen_default = true;
        next();
        if (should_parse_type_pack()) {
          g.default_type = parse_type_pack();
        } else {
          int line = cur().line;
          int col = cur().column;
          Type* t = parse_simple_type(true);
          if (t->kind != TypeKind::Pack) {
            parse_type_suffix(t);
            fail(Pos{line, col}, "Expected type pack after '=', got type");
          }
          g.default_type = t;
        }
      } else if (seen_default) {
        fail(here(), "Expected default type pack after type pack name");
      }
    } else if (with_defaults && is(Tok::Assign)) {
      seen_default = true;
      next();
      g.default_type = parse_type();
    } else if (seen_default) {
      fail(here(), "Expected default type after type name");
    }
    out->push_back(std::move(g));
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::Gt)) fail(here(), "Expected type after ',' but got '>' instead");
  }
  expect_match(Tok::Gt, open);
}

void Parser::parse_type_params(Type* ref) {
  Match open = match_here();
  next();
  ref->has_params = true;
  bool any = false;
  for (;;) {
    if (should_parse_type_pack()) ref->params.push_back(parse_type_pack());
    else if (is(Tok::LParen)) ref->params.push_back(parse_type_or_pack());
    else if (is(Tok::Gt) && !any) break;
    else ref->params.push_back(parse_type());
    any = true;
    if (!is(Tok::Comma)) break;
    next();
  }
  expect_match(Tok::Gt, open);
}

}  // namespace game::luau::detail
