// Type annotations: every valid annotation is accepted and kept as a type
// node for the analyser; a malformed one is reported as Luau reports it.
#include "luau/parser_impl.h"

namespace game::luau::detail {

// Looks at most one token ahead and consumes nothing. `...A` and `A...` start a pack, a plain `A`
// does not. parse_type_pack depends on this test having passed.
bool Parser::should_parse_type_pack() const {
  return is(Tok::Dot3) || (is(Tok::Name) && ahead().type == Tok::Dot3);
}

Type* Parser::parse_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  // The separator is skipped without a trace: `| A` gives the node for A itself, not a union of
  // one.
  if (is(Tok::Pipe) || is(Tok::Amp)) next();  // a leading separator of a multi-line union
  Type* first = parse_simple_type(false);
  // Put back before the suffix is read, because parse_type_suffix counts a level of its own and
  // would otherwise start one too deep.
  recursion_ = saved;
  return parse_type_suffix(first);
}

// Extends an already parsed type with `|`, `&` and `?`. The parts list stays empty until the first
// such token, so a type with no suffix comes back as the same pointer, which parse_return_type
// tests for. `A | B?` becomes one Union listing A, B and an Optional node.
Type* Parser::parse_type_suffix(Type* first) {
  int start_line = prev().line;
  bool is_union = false, is_intersection = false;
  TypeList parts;
  int saved = recursion_;
  recursion_enter("type annotation");
  for (;;) {
    if (is(Tok::Pipe)) {
      next();
      if (!parts.first) parts.add(first);
      // Reads a simple type, not a full one, so that `A | B | C` stays one flat list; parse_type
      // here would swallow `B | C` as a nested union.
      parts.add(parse_simple_type(false));
      is_union = true;
    } else if (is(Tok::Question)) {
      if (!parts.first) parts.add(first);
      parts.add(ast_.type(TypeKind::Optional, here()));
      next();
      // An optional counts as a union, so `A & B?` sets both flags and is rejected below, while
      // `(A & B)?` passes.
      is_union = true;
    } else if (is(Tok::Amp)) {
      next();
      if (!parts.first) parts.add(first);
      parts.add(parse_simple_type(false));
      is_intersection = true;
    } else if (is(Tok::Dot3)) {
      // Reached by types such as `nil...` or `A.B...`; a bare name before the dots is caught
      // earlier, in parse_simple_type.
      fail(here(), "Unexpected '...' after type annotation");
    } else {
      break;
    }
  }
  recursion_ = saved;
  // Tested after the loop, so a syntax error inside a later member is reported ahead of the mixing
  // error.
  if (is_union && is_intersection)
    fail(Pos{start_line, first->pos.col},
         "Mixing union and intersection types is not allowed; consider wrapping in parentheses.");
  if (!parts.first) return first;
  Type* whole = ast_.type(is_union ? TypeKind::Union : TypeKind::Intersection, first->pos);
  whole->list = parts.first;
  return whole;
}

// Reads one type without its `|`, `&` or `?` suffix. allow_pack matters just for input starting
// with `(` or `<`, where it lets a bracketed list without an arrow come back as a Pack.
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
      // Called for its error alone: the decoded text is dropped and the node keeps the token's own
      // text.
      if (t.long_sep < 0) decode_quoted(t, "String literal contains malformed escape sequence");
      result->name = t.text;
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
        result->prefix = name;
        result->name = parse_name("field name");
      } else if (is(Tok::Dot3)) {
        fail(here(), "Unexpected '...' after type name; type pack is not allowed in this context");
      } else if (name == "typeof") {
        // The node was created as a Reference and changes kind here. Its operand is an ordinary
        // expression, so type parsing re-enters expression parsing at this point.
        result->kind = TypeKind::Typeof;
        Match m = match_here();
        expect(Tok::LParen, "typeof type");
        result->expr = parse_expr();
        expect_match(Tok::RParen, m);
        // Leaves the switch early, so a `<` after `typeof(x)` is not taken as the start of type
        // parameters.
        break;
      } else {
        result->name = name;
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
  // A Pack is a list, not a type, so no union suffix is read after it and the next token is left
  // to the caller.
  if (t->kind == TypeKind::Pack) return t;
  return parse_type_suffix(t);
}

// What `(` opens is known only after its `)`, so the node starts as a Function and is settled
// then. `(A) -> B` stays a function, `(A)` becomes a Group or, with allow_pack, a Pack, and `(A,
// B)` is a Pack or, without allow_pack, fails for want of an arrow.
Type* Parser::parse_function_type(bool allow_pack) {
  int saved = recursion_;
  recursion_enter("type annotation");
  Type* fn = ast_.type(TypeKind::Function, here());
  // Generics, like parameter names further down, belong to function types alone, so either one
  // makes the arrow compulsory.
  bool force = is(Tok::Lt);
  bool had_generics = is(Tok::Lt);
  fn->generics = parse_generic_list(false);
  Match paren = match_here();
  Pos paren_pos = here();
  expect(Tok::LParen, "function parameters");
  size_t count = 0;
  bool named = false, vararg = false;
  if (!is(Tok::RParen)) count = parse_type_list(fn, named, vararg);
  expect_match(Tok::RParen, paren);
  if (named) force = true;
  // The colon counts too, so that `(A): B` reaches the tail and its message about '->' instead of
  // ending as a parenthesised type.
  bool introducer = is(Tok::Arrow) || is(Tok::Colon);
  if (count == 1 && !vararg && !force && !introducer) {
    recursion_ = saved;
    if (allow_pack) {
      fn->kind = TypeKind::Pack;
      return fn;
    }
    // (T): a parenthesised type
    Type* g = ast_.type(TypeKind::Group, paren_pos);
    g->a = fn->list;
    g->a->next = nullptr;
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

// had_generics and param_count just choose the error when the arrow is missing: `()` gets the hint
// about 'nil', while `<T>()` and `(A, B)` get the general one from expect.
Type* Parser::parse_function_type_tail(Type* fn, bool had_generics, size_t param_count) {
  if (is(Tok::Colon)) fail(here(), "Return types in function type annotations are written after '->' instead of ':'");
  if (!is(Tok::Arrow) && !had_generics && param_count == 0)
    fail(pos_of(prev()), "Expected '->' after '()' when parsing function type; did you mean 'nil'?");
  expect(Tok::Arrow, "function type");
  fn->results = parse_return_type();
  return fn;
}

// Needs at least one entry, so callers test for `)` first. The flags are set but not cleared here
// and must start false. For `a: A, B, ...C` it returns 2 with both flags true: the pack goes to
// list->tail and is not counted.
size_t Parser::parse_type_list(Type* list, bool& named, bool& pack) {
  size_t count = 0;
  TypeList items;
  for (;;) {
    if (should_parse_type_pack()) {
      list->tail = parse_type_pack();
      pack = true;
      // A pack ends the list; a comma after it is left for the caller's expect_match to report.
      break;
    }
    std::string_view name;
    if (is(Tok::Name) && ahead().type == Tok::Colon) {
      named = true;
      name = cur().text;
      next();
      next();
    }
    Type* t = parse_type();
    // a parameter's name travels on a Group around its type
    if (!name.empty()) {
      Type* g = ast_.type(TypeKind::Group, t->pos);
      g->name = name;
      g->a = t;
      t = g;
    }
    items.add(t);
    ++count;
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::RParen)) fail(here(), "Expected type after ',' but got ')' instead");
  }
  list->list = items.first;
  return count;
}

// Call only after should_parse_type_pack returned true: the generic branch takes the name and the
// dots without checking either.
Type* Parser::parse_type_pack() {
  if (is(Tok::Dot3)) {
    Type* v = ast_.type(TypeKind::Variadic, here());
    next();
    // A full type, so `...A | B` is a variadic of the whole union.
    v->a = parse_type();
    return v;
  }
  Type* g = ast_.type(TypeKind::GenericPack, here());
  g->name = cur().text;
  next();  // the generic pack's name
  next();  // '...'
  return g;
}

// Without a parenthesis the type or pack is returned unwrapped. With one, the result is a Pack
// unless an arrow follows, as in `(A) -> B`, which turns the same node into a Function.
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
  // A named list such as `(a: A)` makes sense only as parameters, so it goes on to the tail, which
  // reports the missing arrow.
  if (!is(Tok::Arrow) && !named) {
    recursion_ = saved;
    if (count == 1) {
      // (T) followed by a union or intersection: a type, not a list
      Type* g = ast_.type(TypeKind::Group, list->pos);
      g->a = list->list;
      Type* t = parse_type_suffix(g);
      // The same pointer means no suffix followed, so `(A)` stays a one-entry Pack, while `(A)?`
      // gives a Union of the Group and an Optional.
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

// Returns null and consumes nothing when there is no annotation, so callers must allow for null.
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
  TypeList props;
  Match brace = match_here();
  expect(Tok::LBrace, "table type");
  bool any_prop = false, indexer = false;
  while (!is(Tok::RBrace)) {
    // access modifiers: `read name: T`, `write [K]: V`
    int access = 0;
    // `read` and `write` are ordinary names unless a name or `[` follows: `{read: A}` declares a
    // property called read, `{read x: A}` a property x with flag 1.
    if (is(Tok::Name) && (cur().text == "read" || cur().text == "write") &&
        (ahead().type == Tok::Name || ahead().type == Tok::LBracket)) {
      access = cur().text == "read" ? 1 : 2;
      next();
    }
    // A string in brackets is a property name, as in `["key"]: A`; other bracketed keys form the
    // indexer, kept in table->a and table->b.
    if (is(Tok::LBracket) && ahead().type == Tok::String) {
      Match b = match_here();
      next();
      Type* prop = ast_.type(TypeKind::Prop, here());
      prop->flag = uint8_t(access);
      if (cur().long_sep < 0) decode_quoted(cur(), "String literal contains malformed escape sequence");
      prop->name = cur().text;
      next();
      expect_match(Tok::RBracket, b);
      expect(Tok::Colon, "table field");
      prop->a = parse_type();
      props.add(prop);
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
      // Accepted as the first entry only. Setting b without a is what tells an array from an
      // indexer, and leaving the loop means `{A, B}` fails at the closing brace.
      table->b = parse_type();  // {T}: an array
      break;
    } else {
      Type* prop = ast_.type(TypeKind::Prop, here());
      prop->flag = uint8_t(access);
      prop->name = parse_name("table field");
      expect(Tok::Colon, "table field");
      prop->a = parse_type();
      props.add(prop);
      any_prop = true;
    }
    // The loop condition permits a trailing separator. With neither separator nor brace, the loop
    // ends and expect_match reports the error.
    if (is(Tok::Comma) || is(Tok::Semicolon)) next();
    else if (!is(Tok::RBrace)) break;
  }
  expect_match(Tok::RBrace, brace);
  table->list = props.first;
  recursion_ = saved;
  return table;
}

// Returns the head of a chain of Generic nodes, or null without `<`. Types must precede packs, and
// once one entry has a default the later ones need one too, so `<T = A, U>` fails.
Type* Parser::parse_generic_list(bool with_defaults) {
  if (!is(Tok::Lt)) return nullptr;
  Match open = match_here();
  next();
  bool seen_pack = false, seen_default = false;
  TypeList out;
  for (;;) {
    Type* g = ast_.type(TypeKind::Generic, here());
    g->name = parse_name(nullptr);
    out.add(g);
    // After the first pack, later entries also take this branch, which is how `<T..., U>` gets its
    // ordering error.
    if (is(Tok::Dot3) || seen_pack) {
      seen_pack = true;
      g->flag = 1;
      if (!is(Tok::Dot3)) fail(here(), "Generic types come before generic type packs");
      next();
      if (with_defaults && is(Tok::Assign)) {
        seen_default = true;
        next();
        if (should_parse_type_pack()) {
          g->a = parse_type_pack();
        } else {
          int line = cur().line;
          int col = cur().column;
          Type* t = parse_simple_type(true);
          if (t->kind != TypeKind::Pack) {
            // Reads the rest of the type so that an error inside it is reported first; the result
            // is dropped. The position was saved earlier because the cursor has moved on by now.
            parse_type_suffix(t);
            fail(Pos{line, col}, "Expected type pack after '=', got type");
          }
          g->a = t;
        }
      } else if (seen_default) {
        fail(here(), "Expected default type pack after type pack name");
      }
    } else if (with_defaults && is(Tok::Assign)) {
      seen_default = true;
      next();
      g->a = parse_type();
    } else if (seen_default) {
      fail(here(), "Expected default type after type name");
    }
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::Gt)) fail(here(), "Expected type after ',' but got '>' instead");
  }
  expect_match(Tok::Gt, open);
  return out.first;
}

void Parser::parse_type_params(Type* ref) {
  Match open = match_here();
  next();
  // Distinguishes `A<>`, which leaves an empty list, from a plain `A`.
  ref->has_params = true;
  bool any = false;
  TypeList params;
  for (;;) {
    if (should_parse_type_pack()) params.add(parse_type_pack());
    else if (is(Tok::LParen)) params.add(parse_type_or_pack());
    else if (is(Tok::Gt) && !any) break;
    else params.add(parse_type());
    any = true;
    if (!is(Tok::Comma)) break;
    next();
  }
  ref->list = params.first;
  expect_match(Tok::Gt, open);
}

}  // namespace game::luau::detail
