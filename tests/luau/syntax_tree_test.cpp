// What the syntax tree keeps for the analyser: the first-token position of
// expressions, statements and types, every type annotation, and the column
// of a syntax error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "luau/parser.h"

namespace game::luau {
namespace {

// Parses short Luau sources and checks what the tree records: types, first-token positions, syntax
// error columns and declarations. Type nodes are compared as text: spell turns a node into a
// compact string and calls itself, spell_list and spell_generics for the nodes below it, while
// positions become "line:column" strings, both counted from 1. The tests then walk from the parse
// result through the main body to the node they want. Other tests cover a corpus of invalid
// programs and the two parse options for compiler limits and definitions.
std::string pos(int line, int col) { return std::to_string(line) + ":" + std::to_string(col); }

// A compact spelling of a type node, to compare whole annotations at once.
std::string spell(const Type* t);
// Walks the siblings linked through next and puts the separator only between them; a null list
// gives an empty string.
std::string spell_list(const Type* t, const char* sep) {
  std::string s;
  for (; t; t = t->next) s += spell(t) + (t->next ? sep : "");
  return s;
}
// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ with a
// short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string spell_generics(const Type* g) {
  if (!g) return "";
  std::string s = "<";
  // The flag marks a generic pack and adds "...", and a holds the default if there is one, so K, V
  // = number becomes "K,V=number".
  for (; g; g = g->next) s += std::string(g->name) + (g->flag ? "..." : "") + (g->a ? "=" + spell(g->a) : "") + (g->next ? "," : "");
  return s + ">";
}
#pragma GCC diagnostic pop
std::string spell(const Type* t) {
  // A null type spells as "-", so a missing annotation shows up as a mismatch instead of a crash.
  if (!t) return "-";
  switch (t->kind) {
    case TypeKind::Reference:
      return (t->prefix.empty() ? "" : std::string(t->prefix) + ".") + std::string(t->name) +
             (t->has_params ? "<" + spell_list(t->list, ",") + ">" : "");
    case TypeKind::Nil: return "nil";
    case TypeKind::Boolean: return t->flag ? "true" : "false";
    case TypeKind::String: return "'" + std::string(t->name) + "'";
    // Only the kind of the inner expression is spelled, as its enum number; the expected text has
    // to be built from ExprKind in the same way.
    case TypeKind::Typeof: return "typeof(" + std::to_string(int(t->expr->kind)) + ")";
    case TypeKind::Table: {
      std::string s = "{";
      for (const Type* p = t->list; p; p = p->next) s += spell(p) + ";";
      // With a key type in a, b is the value type of an indexer; b alone is the element type of an
      // array, so { Item } gives "{array Item}".
      if (t->a) s += "[" + spell(t->a) + "]:" + spell(t->b);
      else if (t->b) s += "array " + spell(t->b);
      return s + "}";
    }
    case TypeKind::Function:
      return spell_generics(t->generics) + "(" + spell_list(t->list, ",") + (t->list && t->tail ? "," : "") +
             (t->tail ? spell(t->tail) : "") + ")->" + spell(t->results);
    case TypeKind::Union: return spell_list(t->list, "|");
    // The question mark is a member of a union's list, so string? spells as "string|?".
    case TypeKind::Optional: return "?";
    case TypeKind::Intersection: return spell_list(t->list, "&");
    // One kind serves two uses: without a name it is a parenthesised type, with a name it is a
    // named parameter such as "x:T".
    case TypeKind::Group: return t->name.empty() ? "(" + spell(t->a) + ")" : std::string(t->name) + ":" + spell(t->a);
    case TypeKind::Pack:
      return "(" + spell_list(t->list, ",") + (t->list && t->tail ? "," : "") + (t->tail ? spell(t->tail) : "") + ")";
    case TypeKind::Variadic: return "..." + spell(t->a);
    case TypeKind::GenericPack: return std::string(t->name) + "...";
    case TypeKind::Prop: return std::string(t->flag == 1 ? "read " : t->flag == 2 ? "write " : "") + std::string(t->name) + ":" + spell(t->a);
    case TypeKind::Generic: return std::string(t->name);
    case TypeKind::Alias: return std::string(t->name) + spell_generics(t->generics) + "=" + spell(t->a);
  }
  return "?";
}

TEST(LuauSyntaxTree, AnnotationsAreKeptWithTheirPositions) {
  struct Case {
    const char* source;
    std::string local_type;  // the first statement's first local's annotation
    std::string at;
  };
  // "local a: " is nine characters long, so the type starts at column 10. A tab counts as one
  // column: in the last case the two tabs after the colon are columns 9 and 10, which puts Vec at
  // 11.
  const Case cases[] = {
      {"local a: number = 1", "number", "1:10"},
      {"local a: string? = nil", "string|?", "1:10"},
      {"local a: M.Thing<number, string> = x", "M.Thing<number,string>", "1:10"},
      {"local a: { x: number, read y: string, [\"z w\"]: boolean }", "{x:number;read y:string;z w:boolean;}", "1:10"},
      {"local a: { [string]: number }", "{[string]:number}", "1:10"},
      {"local a: { Item }", "{array Item}", "1:10"},
      {"local a: (number, string) -> (boolean, ...any)", "(number,string)->(boolean,...any)", "1:10"},
      {"local a: <T, U...>(x: T, U...) -> T", "<T,U...>(x:T,U...)->T", "1:10"},
      {"local a: A & B", "A&B", "1:10"},
      {"local a: (A | B)?", "(A|B)|?", "1:10"},
      {"local a: \"on\" | true | nil", "'on'|true|nil", "1:10"},
      {"local a: typeof(x)", "typeof(" + std::to_string(int(ExprKind::Global)) + ")", "1:10"},
      {"local\ta:\t\tVec", "Vec", "1:11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ParseResult r = parse(c.source);
    ASSERT_TRUE(r.ok) << r.message;
    const Stat* s = r.ast->main->body->body[0];
    const Type* t = s->locals[0]->annotation;
    EXPECT_EQ(spell(t), c.local_type);
    EXPECT_EQ(pos(t->pos.line, t->pos.col), c.at);
  }
}

TEST(LuauSyntaxTree, FunctionsAliasesAndCastsKeepTheirTypes) {
  ParseResult r = parse(
      "type Pair<K, V = number> = { key: K, value: V }\n"
      "export type Fn<T...> = (T...) -> ()\n"
      "local function f<T>(a: T, ...: string): (T, number)\n"
      "  return a, (a :: any) :: number\n"
      "end\n");
  ASSERT_TRUE(r.ok) << r.message;
  const auto& body = r.ast->main->body->body;
  EXPECT_EQ(spell(body[0]->type), "Pair<K,V=number>={key:K;value:V;}");
  EXPECT_EQ(spell(body[1]->type), "Fn<T...>=(T...)->()");
  EXPECT_TRUE(body[1]->exported);
  const Function* f = body[2]->fn;
  EXPECT_EQ(spell_generics(f->generics), "<T>");
  EXPECT_EQ(spell(f->params[0]->annotation), "T");
  EXPECT_EQ(spell(f->vararg_type), "string");
  EXPECT_EQ(spell(f->return_type), "(T,number)");
  // The second returned value is the outer cast, to number; the cast to any lies inside the
  // parentheses. Its position is that of its first token, the "(" at column 13.
  const Expr* cast = f->body->body[0]->values[1];
  ASSERT_EQ(cast->kind, ExprKind::Cast);
  EXPECT_EQ(spell(cast->type), "number");
  EXPECT_EQ(pos(cast->line, cast->col), "4:13");
}

TEST(LuauSyntaxTree, ExpressionsAndStatementsKeepTheirFirstToken) {
  ParseResult r = parse("local x = 1\n\tif x then\n\t\tfoo.bar:baz(x + 2)\n\tend\n");
  ASSERT_TRUE(r.ok) << r.message;
  const Stat* s = r.ast->main->body->body[1];
  EXPECT_EQ(pos(s->line, s->col), "2:2");
  EXPECT_EQ(pos(s->expr->line, s->expr->col), "2:5");
  const Stat* call = s->body->body[0];
  EXPECT_EQ(pos(call->line, call->col), "3:3");
  const Expr* arg = call->expr->list[0];
  // A binary expression starts at its left operand, so x + 2 is at column 15 and not at the
  // operator's 17; its right operand, in b, is at 19.
  EXPECT_EQ(pos(arg->line, arg->col), "3:15");
  EXPECT_EQ(pos(arg->b->line, arg->b->col), "3:19");
}

TEST(LuauSyntaxTree, SyntaxErrorsCarryTheColumnOfTheOffendingToken) {
  struct Case {
    const char* source;
    std::string at;
    const char* message;
  };
  // The position is not always where parsing stopped. For "f(1, 2" it is one past the last
  // character, but for the unfinished string it is the opening quote, and for the mixed union and
  // intersection it is the start of the whole type.
  const Case cases[] = {
      {"local x = = 2", "1:11", "Expected identifier when parsing expression, got '='"},
      {"local t = {\n\ta = 1\n\tb = 2 }", "3:2", "Expected ',' after table constructor element"},
      {"f(1, 2", "1:7", "Expected ')' (to close '(' at column 2), got <eof>"},
      {"x = 0x1G", "1:5", "Malformed number"},
      {"local s = \"abc", "1:11", "Malformed string; did you forget to finish it?"},
      {"  (a) = 1", "1:3", "Assigned expression must be a variable or a field"},
      {"local a: number | string & boolean", "1:10",
       "Mixing union and intersection types is not allowed; consider wrapping in parentheses."},
      {"while true do\n  break\nend\nbreak", "4:1", "break statement must be inside a loop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ParseResult r = parse(c.source);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(pos(r.line, r.column), c.at);
    EXPECT_EQ(r.message, c.message);
  }
}

// Every invalid program of the corpus: the error's column lies on its line.
TEST(LuauSyntaxTree, EveryCorpusSyntaxErrorHasAColumnOnItsLine) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(TAVRIC_SOURCE_DIR) / "tests/luau/corpus/invalid")) {
    if (e.path().extension() != ".luau") continue;
    // Binary mode keeps the line endings as they are in the file, so the offsets below match the
    // text that was parsed.
    std::ifstream in(e.path(), std::ios::binary);
    std::string src((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParseResult r = parse(src);
    if (r.ok) continue;  // a translation limit, not a syntax error
    SCOPED_TRACE(e.path().filename().string());
    ++seen;
    size_t start = 0;
    for (int l = 1; l < r.line && start != std::string::npos; ++l) {
      start = src.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    ASSERT_NE(start, std::string::npos);
    size_t end = src.find('\n', start);
    size_t length = (end == std::string::npos ? src.size() : end) - start;
    EXPECT_GE(r.column, 1);
    // One past the end is allowed, since an error at the end of input has no character of its own:
    // "f(1, 2" has six and reports column 7.
    EXPECT_LE(size_t(r.column), length + 1);
  }
  // Without a minimum count the test would pass on a folder with no matching files.
  EXPECT_GT(seen, 20);
}

TEST(LuauSyntaxTree, CompilerLimitsAreLeftOutWhenAsked) {
  std::string src = "local function f()\n";
  // Luau allows 200 local variables in a function, so 201 is the smallest count that fails the
  // check; the same source must parse once the check is off.
  for (int i = 0; i < 201; ++i) src += "local v" + std::to_string(i) + "\n";
  src += "end\n";
  EXPECT_FALSE(parse(src).ok);
  ParseOptions options;
  options.compiler_checks = false;
  EXPECT_TRUE(parse(src, options).ok);
}

TEST(LuauSyntaxTree, DefinitionsModeReadsDeclarations) {
  const char* defs =
      "declare class Node2D extends Node\n"
      "\tposition: Vec2\n"
      "\tread is_alive: boolean\n"
      "\tfunction look_at(self, target: Vec2): ()\n"
      "\t[\"odd key\"]: number\n"
      "end\n"
      "declare Engine: { time_scale: number }\n"
      "declare function print(...: any): ()\n"
      "declare function select<T...>(i: number, ...: T...): ...any\n"
      "type Vec2 = { x: number, y: number }\n";
  ParseOptions options;
  options.definitions = true;
  ParseResult r = parse(defs, options);
  ASSERT_TRUE(r.ok) << r.line << ":" << r.column << ": " << r.message;
  const auto& d = r.ast->declarations;
  // The source has five top-level items, but the type alias is not a declaration: it goes into the
  // main body, which is checked further down.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].kind, Declaration::Class);
  EXPECT_EQ(d[0].name, "Node2D");
  EXPECT_EQ(d[0].parent, "Node");
  // A method becomes a property with a function type, and its untyped self takes the type of the
  // class.
  EXPECT_EQ(spell_list(d[0].props, ";"), "position:Vec2;read is_alive:boolean;look_at:(self:Node2D,target:Vec2)->();odd key:number");
  EXPECT_EQ(d[1].kind, Declaration::Value);
  EXPECT_EQ(spell(d[1].type), "{time_scale:number;}");
  EXPECT_EQ(d[2].kind, Declaration::Func);
  EXPECT_EQ(spell(d[2].type), "(...any)->()");
  EXPECT_EQ(spell(d[2].type->tail), "...any");
  EXPECT_EQ(spell(d[3].type), "<T...>(i:number,T...)->...any");
  // The position is that of the name, after "declare function " with its 17 characters.
  EXPECT_EQ(pos(d[3].name_pos.line, d[3].name_pos.col), "9:18");
  ASSERT_EQ(r.ast->main->body->body.size(), 1u);
  EXPECT_EQ(r.ast->main->body->body[0]->kind, StatKind::TypeAlias);

  // Outside definitions mode `declare` is an ordinary name.
  EXPECT_FALSE(parse("declare x: number").ok);
  EXPECT_TRUE(parse("declare(1)").ok);
}

}  // namespace
}  // namespace game::luau
