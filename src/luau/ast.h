#pragma once
// The Luau syntax tree. Nodes live in an `Ast` arena and point at each other;
// every node keeps the lines of the tokens that the translation re-emits, so
// the Lua it produces puts each of them back on its source line. Types are
// checked by the parser and then dropped: nothing at run time reads them.
#include <deque>
#include <string>
#include <vector>

namespace game::luau {

struct Block;
struct Function;
struct Expr;

// One declared local variable (a `local`, a parameter, a loop variable).
struct Local {
  std::string name;
  int line = 0;
  Function* owner = nullptr;  // the function whose frame holds it
  Block* scope = nullptr;     // the block that declares it
  int box_slot = 0;           // > 0: the variable lives in its block's box table at this index
};

enum class ExprKind {
  Nil, True, False, Number, String, Varargs,
  Local,      // local: a local variable
  Global,     // text: the name
  IndexName,  // a.text
  Index,      // a[b]
  Call,       // a(list...) or a:text(list...) when self_call
  Function,   // fn
  Table,      // items
  Unary,      // op a
  Binary,     // a op b
  Group,      // (a)
  Cast,       // a :: T
  IfElse,     // if a then b else c
  Interp,     // `strings[0]{list[0]}strings[1]...`
};

enum class UnOp { Not, Neg, Len };
enum class BinOp { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, Concat, Ne, Eq, Lt, Le, Gt, Ge, And, Or };

struct TableItem {
  enum Kind { List, Record, General } kind = List;
  std::string name;      // Record: the field name
  Expr* key = nullptr;   // General
  Expr* value = nullptr;
  int line = 0;          // line of the first token of the item
  int line2 = 0;         // General: line of ']'
};

struct Expr {
  ExprKind kind = ExprKind::Nil;
  int line = 0;   // first token
  int line2 = 0;  // Call: '('; Index: ']'; Binary: operator; IndexName: the name; Group: ')'; IfElse: 'then'
  int line3 = 0;  // Call: ')'; IfElse: 'else'
  std::string text;   // Number: source spelling; String: decoded value; Global/IndexName/method: name
  double number = 0;
  Expr* a = nullptr;
  Expr* b = nullptr;
  Expr* c = nullptr;
  Local* local = nullptr;
  Function* fn = nullptr;
  std::vector<Expr*> list;
  std::vector<std::string> strings;  // Interp: the decoded literal pieces (list.size() + 1)
  std::vector<TableItem> items;
  UnOp unop = UnOp::Not;
  BinOp binop = BinOp::Add;
  bool self_call = false;
  bool paren_args = true;  // Call: written f(...) rather than f"..." or f{...}
};

enum class StatKind {
  Do, ExprStat, Local, Assign, Compound, If, While, Repeat, NumericFor, GenericFor,
  FunctionStat, LocalFunction, Return, Break, Continue, TypeAlias,
};

struct ElseIf {
  Expr* cond = nullptr;
  Block* body = nullptr;
  int line = 0;       // 'elseif'
  int then_line = 0;  // 'then'
};

struct Stat {
  StatKind kind = StatKind::Do;
  int line = 0;   // first token
  int line2 = 0;  // Do/While/For: 'do'; If: 'then'; Repeat: 'until'; Assign/Local: '='; For: '=' or 'in'
  int end_line = 0;  // 'end' (If/While/For/Do), last line of the statement otherwise
  std::vector<Expr*> targets;  // Assign targets, FunctionStat name (one), Compound target (one)
  std::vector<Expr*> values;   // Assign/Local/Return values, for-in values, numeric for (from, to, step)
  std::vector<Local*> locals;  // Local names, for variables, LocalFunction name
  Expr* expr = nullptr;        // ExprStat call, While/Repeat/If condition, Compound value
  Function* fn = nullptr;      // FunctionStat / LocalFunction
  BinOp op = BinOp::Add;       // Compound
  Block* body = nullptr;
  std::vector<ElseIf> elseifs;
  Block* else_body = nullptr;
  int else_line = 0;
  std::string name;   // TypeAlias
  bool exported = false;
  // Loops: the loop body holds a `continue` that targets this loop.
  bool has_continue = false;
  int loop_id = 0;
  // Compound: locals of the function in scope here (the temporaries must fit beside them).
  int active_locals = 0;
  // Repeat with continue: index of the first body statement that contains one.
  size_t first_continue_stat = 0;
};

struct Block {
  std::vector<Stat*> body;
  Function* owner = nullptr;
  int id = 0;
  int open_line = 0;  // line after which the block's own code may be emitted
  bool has_box = false;
};

struct Function {
  Function* parent = nullptr;
  std::vector<Local*> params;
  Local* self = nullptr;  // methods: the implicit `self`
  bool vararg = false;
  Block* body = nullptr;
  int line = 0;         // 'function' (or first token of the chunk)
  int lparen_line = 0;
  int rparen_line = 0;
  int end_line = 0;
  std::vector<int> param_lines;
  int vararg_line = 0;
  int id = 0;
};

// Owner of all nodes of one parse.
struct Ast {
  std::deque<Expr> exprs;
  std::deque<Stat> stats;
  std::deque<Block> blocks;
  std::deque<Function> functions;
  std::deque<Local> locals;
  Function* main = nullptr;
  // Every use of a local from inside a nested function: (local, the using function).
  struct Capture {
    Local* local;
    Function* user;
    int line;
  };
  std::vector<Capture> captures;

  Expr* expr(ExprKind k, int line) {
    Expr& e = exprs.emplace_back();
    e.kind = k;
    e.line = line;
    return &e;
  }
  Stat* stat(StatKind k, int line) {
    Stat& s = stats.emplace_back();
    s.kind = k;
    s.line = line;
    return &s;
  }
};

}  // namespace game::luau
