/*
 * Declares a recursive-descent parser that steps through a vector of tokens and builds tree nodes
 * in an Ast it holds by reference. The type methods share one cursor, pos_: they start at the
 * current token and leave the cursor just past what they read. A syntax error goes through fail,
 * which does not return, so callers need no error checks. Nesting is counted in the shared
 * recursion_, which the nesting type methods save on entry and put back on exit.
 */
#pragma once
// Internal to the parser's .cpp files: the recursive-descent parser state.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "luau/ast.h"
#include "luau/lexer.h"
#include "luau/parser.h"

namespace game::luau::detail {

struct SyntaxError {
  Pos pos;
  std::string message;
};

// A token that a later token must close, for "(to close ... at line N)".
struct Match {
  Tok type = Tok::Eof;
  int line = 0;
  int column = 0;
};

class Parser {
 public:
  Parser(std::string_view source, Ast& ast, const ParseOptions& options);
  Block* parse_chunk();

 private:
  struct Loop {
    Stat* stat = nullptr;
    size_t* stat_index = nullptr;  // repeat loops: the body statement being parsed
  };
  struct FnState {
    Function* fn = nullptr;
    std::vector<Loop> loops;
    int active_locals = 0;
  };

  // tokens
  const Token& cur() const { return toks_[pos_]; }
  // Clamped to the last token, so looking past the end gives that token again and stays inside
  // toks_. The vector must hold at least one token, since size() - 1 wraps on an empty one.
  const Token& ahead(size_t k = 1) const { return toks_[std::min(pos_ + k, toks_.size() - 1)]; }
  const Token& prev() const { return toks_[pos_ == 0 ? 0 : pos_ - 1]; }
  // Stops on the last token, so pos_ stays a valid index and further calls at the end change
  // nothing.
  void next() {
    if (pos_ + 1 < toks_.size()) ++pos_;
  }
  bool is(Tok t) const { return cur().type == t; }

  static Pos pos_of(const Token& t) { return Pos{t.line, t.column}; }
  static Pos pos_of(const Expr* e) { return Pos{e->line, e->col}; }
  Pos here() const { return pos_of(cur()); }
  // Callers rely on this not returning: the failing cases of the switch in parse_simple_type have
  // no break after the call.
  [[noreturn]] void fail(Pos pos, std::string message);
  void expect(Tok t, const char* context);
  void expect_match(Tok t, const Match& open);
  void expect_match_end(Tok t, const Match& open);
  [[noreturn]] void fail_match(Tok t, const Match& open, const std::string& extra);
  Match match_here() const { return Match{cur().type, cur().line, cur().column}; }
  std::string_view parse_name(const char* context);
  // There is no matching leave call. The type methods copy recursion_ first and assign the copy
  // back when done, which undoes whatever was added in between.
  void recursion_enter(const char* context);

  // scopes
  Local* declare(std::string_view name, Pos pos, Type* annotation = nullptr);
  size_t save_locals() const { return local_stack_.size(); }
  void restore_locals(size_t mark);
  Expr* name_expr(std::string_view name, Pos pos);

  // statements
  Block* parse_block(Block* into = nullptr, size_t* stat_index = nullptr);
  void parse_block_no_scope(Block* b, size_t* stat_index);
  static bool block_follow(Tok t);
  Stat* parse_stat();
  Stat* parse_if();
  Stat* parse_while();
  Stat* parse_repeat();
  Stat* parse_do();
  Stat* parse_for();
  Stat* parse_function_stat();
  Stat* parse_local();
  Stat* parse_return();
  Stat* parse_attributed();
  Stat* parse_type_alias(Pos pos, bool exported);
  void parse_declare(Pos pos);
  void parse_declare_class(Declaration& d);
  void parse_declared_params(Type* fn);
  Stat* parse_assignment(Expr* first);
  Stat* parse_compound(Expr* target, BinOp op);
  Function* parse_function_body(bool method, const Match& open);
  void parse_expr_list(std::vector<Expr*>& out);
  struct Binding {
    std::string_view name;
    Pos pos;
    Type* annotation = nullptr;
  };
  Binding parse_binding();
  void check_repeat_condition(Stat* repeat);

  // expressions
  Expr* parse_expr(int limit = 0);
  Expr* parse_assertion();
  Expr* parse_simple();
  Expr* parse_prefix();
  Expr* parse_primary();
  Expr* parse_call_args(Expr* func, bool self_call);
  Expr* parse_table();
  Expr* parse_if_else();
  Expr* parse_number();
  Expr* parse_string();
  Expr* parse_interp();
  std::string decode_quoted(const Token& t, const char* error);

  // types
  Type* parse_type();
  Type* parse_type_suffix(Type* first);
  // A type, or a type pack (kind Pack, Variadic or GenericPack) where allow_pack.
  Type* parse_simple_type(bool allow_pack);
  Type* parse_type_or_pack();
  Type* parse_function_type(bool allow_pack);
  Type* parse_function_type_tail(Type* fn, bool had_generics, size_t param_count);
  Type* parse_return_type();
  Type* parse_optional_return_type();
  // Fills list->list (a named parameter as a Group carrying the name) and list->tail;
  // returns the number of types.
  size_t parse_type_list(Type* list, bool& named, bool& pack);
  Type* parse_type_pack();
  bool should_parse_type_pack() const;
  Type* parse_table_type();
  Type* parse_generic_list(bool with_defaults);
  void parse_type_params(Type* ref);
  void skip_attributes();

  ParseOptions options_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  Ast& ast_;
  std::vector<FnState> fns_;
  // The keys are views that own no text, so the characters they point at must outlive the map.
  std::unordered_map<std::string_view, Local*> local_map_;
  std::vector<std::pair<std::string_view, Local*>> local_stack_;  // (name, shadowed)
  Block* cur_block_ = nullptr;
  Match end_suspect_;
  int recursion_ = 0;
  int next_loop_id_ = 1;
  int next_block_id_ = 0;
};

}  // namespace game::luau::detail
