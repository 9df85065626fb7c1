// Type annotations: parsed so that every valid annotation is accepted and a
// malformed one is reported as Luau reports it; nothing of them is kept.
#include "luau/parser_impl.h"

namespace game::luau::detail {

bool Parser::should_parse_type_pack() const {
  return is(Tok::Dot3) || (is(Tok::Name) && ahead().type == Tok::Dot3);
}

void Parser::parse_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  if (is(Tok::Pipe) || is(Tok::Amp)) next();  // a leading separator of a multi-line union
  parse_simple_type(false);
  recursion_ = saved;
  parse_type_suffix();
}

void Parser::parse_type_suffix() {
  int start_line = prev().line;
  bool is_union = false, is_intersection = false;
  int saved = recursion_;
  recursion_enter("type annotation");
  for (;;) {
    if (is(Tok::Pipe)) {
      next();
      parse_simple_type(false);
      is_union = true;
    } else if (is(Tok::Question)) {
      next();
      is_union = true;
    } else if (is(Tok::Amp)) {
      next();
      parse_simple_type(false);
      is_intersection = true;
    } else if (is(Tok::Dot3)) {
      fail(cur().line, "Unexpected '...' after type annotation");
    } else {
      break;
    }
  }
  recursion_ = saved;
  if (is_union && is_intersection)
    fail(start_line, "Mixing union and intersection types is not allowed; consider wrapping in parentheses.");
}

bool Parser::parse_simple_type(bool allow_pack) {
  int saved = recursion_;
  recursion_enter("type annotation");
  const Token& t = cur();
  bool pack = false;
  switch (t.type) {
    case Tok::Nil:
    case Tok::True:
    case Tok::False: next(); break;
    case Tok::String:
      if (t.long_sep < 0) decode_quoted(t, "String literal contains malformed escape sequence");
      next();
      break;
    case Tok::InterpBegin:
    case Tok::InterpSimple: fail(t.line, "Interpolated string literals cannot be used as types");
    case Tok::BrokenString: fail(t.line, "Malformed string; did you forget to finish it?");
    case Tok::Name: {
      std::string_view name = parse_name("type name");
      if (is(Tok::Dot)) {
        next();
        parse_name("field name");
      } else if (is(Tok::Dot3)) {
        fail(cur().line, "Unexpected '...' after type name; type pack is not allowed in this context");
      } else if (name == "typeof") {
        Match m = match_here();
        expect(Tok::LParen, "typeof type");
        parse_expr();
        expect_match(Tok::RParen, m);
        break;
      }
      if (is(Tok::Lt)) parse_type_params();
      break;
    }
    case Tok::LBrace: parse_table_type(); break;
    case Tok::LParen:
    case Tok::Lt: pack = parse_function_type(allow_pack); break;
    case Tok::Function:
      fail(t.line,
           "Using 'function' as a type annotation is not supported, consider replacing with a function type annotation "
           "e.g. '(...any) -> ...any'");
    default: fail(t.line, "Expected type, got " + token_text(t));
  }
  recursion_ = saved;
  return pack;
}

void Parser::parse_type_or_pack() {
  if (parse_simple_type(true)) return;
  parse_type_suffix();
}

bool Parser::parse_function_type(bool allow_pack) {
  int saved = recursion_;
  recursion_enter("type annotation");
  bool force = is(Tok::Lt);
  bool had_generics = is(Tok::Lt);
  parse_generic_list(false);
  Match paren = match_here();
  expect(Tok::LParen, "function parameters");
  size_t count = 0;
  bool named = false, vararg = false;
  if (!is(Tok::RParen)) count = parse_type_list(named, vararg);
  expect_match(Tok::RParen, paren);
  if (named) force = true;
  bool introducer = is(Tok::Arrow) || is(Tok::Colon);
  if (count == 1 && !vararg && !force && !introducer) {
    recursion_ = saved;
    return allow_pack;
  }
  if (!force && !introducer && allow_pack) {
    recursion_ = saved;
    return true;
  }
  // The tail stays counted: `() -> () -> ...` nests without any other level.
  parse_function_type_tail(had_generics, count + (vararg ? 1 : 0));
  recursion_ = saved;
  return false;
}

void Parser::parse_function_type_tail(bool had_generics, size_t param_count) {
  if (is(Tok::Colon)) fail(cur().line, "Return types in function type annotations are written after '->' instead of ':'");
  if (!is(Tok::Arrow) && !had_generics && param_count == 0)
    fail(prev().line, "Expected '->' after '()' when parsing function type; did you mean 'nil'?");
  expect(Tok::Arrow, "function type");
  parse_return_type();
}

size_t Parser::parse_type_list(bool& named, bool& pack) {
  size_t count = 0;
  for (;;) {
    if (should_parse_type_pack()) {
      parse_type_pack();
      pack = true;
      return count;
    }
    if (is(Tok::Name) && ahead().type == Tok::Colon) {
      named = true;
      next();
      next();
    }
    parse_type();
    ++count;
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::RParen)) fail(cur().line, "Expected type after ',' but got ')' instead");
  }
  return count;
}

void Parser::parse_type_pack() {
  if (is(Tok::Dot3)) {
    next();
    parse_type();
    return;
  }
  next();  // the generic pack's name
  next();  // '...'
}

void Parser::parse_return_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  if (!is(Tok::LParen)) {
    if (should_parse_type_pack()) parse_type_pack();
    else parse_type();
    recursion_ = saved;
    return;
  }
  Match paren = match_here();
  next();
  size_t count = 0;
  bool named = false, vararg = false;
  if (!is(Tok::RParen)) count = parse_type_list(named, vararg);
  expect_match(Tok::RParen, paren);
  if (!is(Tok::Arrow) && !named) {
    recursion_ = saved;
    if (count == 1) parse_type_suffix();
    return;
  }
  parse_function_type_tail(false, count + (vararg ? 1 : 0));
  recursion_ = saved;
}

void Parser::parse_optional_return_type() {
  if (!is(Tok::Colon) && !is(Tok::Arrow)) return;
  if (is(Tok::Arrow)) fail(cur().line, "Function return type annotations are written after ':' instead of '->'");
  next();
  int saved = recursion_;
  parse_return_type();
  if (is(Tok::Comma))
    fail(cur().line, "Expected a statement, got ','; did you forget to wrap the list of return types in parentheses?");
  recursion_ = saved;
}

void Parser::parse_table_type() {
  int saved = recursion_;
  recursion_enter("type annotation");
  Match brace = match_here();
  expect(Tok::LBrace, "table type");
  bool any_prop = false, indexer = false;
  while (!is(Tok::RBrace)) {
    // access modifiers: `read name: T`, `write [K]: V`
    if (is(Tok::Name) && (cur().text == "read" || cur().text == "write") &&
        (ahead().type == Tok::Name || ahead().type == Tok::LBracket))
      next();
    if (is(Tok::LBracket) && ahead().type == Tok::String) {
      Match b = match_here();
      next();
      if (cur().long_sep < 0) decode_quoted(cur(), "String literal contains malformed escape sequence");
      next();
      expect_match(Tok::RBracket, b);
      expect(Tok::Colon, "table field");
      parse_type();
      any_prop = true;
    } else if (is(Tok::LBracket)) {
      if (indexer) fail(cur().line, "Cannot have more than one table indexer");
      Match b = match_here();
      next();
      parse_type();
      expect_match(Tok::RBracket, b);
      expect(Tok::Colon, "table field");
      parse_type();
      indexer = true;
    } else if (!any_prop && !indexer && !(is(Tok::Name) && ahead().type == Tok::Colon)) {
      parse_type();  // {T}: an array
      break;
    } else {
      parse_name("table field");
      expect(Tok::Colon, "table field");
      parse_type();
      any_prop = true;
    }
    if (is(Tok::Comma) || is(Tok::Semicolon)) next();
    else if (!is(Tok::RBrace)) break;
  }
  expect_match(Tok::RBrace, brace);
  recursion_ = saved;
}

void Parser::parse_generic_list(bool with_defaults) {
  if (!is(Tok::Lt)) return;
  Match open = match_here();
  next();
  bool seen_pack = false, seen_default = false;
  for (;;) {
    parse_name(nullptr);
    if (is(Tok::Dot3) || seen_pack) {
      seen_pack = true;
      if (!is(Tok::Dot3)) fail(cur().line, "Generic types come before generic type packs");
      next();
      if (with_defaults && is(Tok::Assign)) {
        seen_default = true;
        next();
        if (should_parse_type_pack()) {
          parse_type_pack();
        } else {
          int line = cur().line;
          if (!parse_simple_type(true)) {
            parse_type_suffix();
            fail(line, "Expected type pack after '=', got type");
          }
        }
      } else if (seen_default) {
        fail(cur().line, "Expected default type pack after type pack name");
      }
    } else if (with_defaults && is(Tok::Assign)) {
      seen_default = true;
      next();
      parse_type();
    } else if (seen_default) {
      fail(cur().line, "Expected default type after type name");
    }
    if (!is(Tok::Comma)) break;
    next();
    if (is(Tok::Gt)) fail(cur().line, "Expected type after ',' but got '>' instead");
  }
  expect_match(Tok::Gt, open);
}

void Parser::parse_type_params() {
  Match open = match_here();
  next();
  bool any = false;
  for (;;) {
    if (should_parse_type_pack()) parse_type_pack();
    else if (is(Tok::LParen)) parse_type_or_pack();
    else if (is(Tok::Gt) && !any) break;
    else parse_type();
    any = true;
    if (!is(Tok::Comma)) break;
    next();
  }
  expect_match(Tok::Gt, open);
}

}  // namespace game::luau::detail
