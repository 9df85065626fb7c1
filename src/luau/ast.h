#pragma once
// The Luau syntax tree. Nodes live in an `Ast` arena and point at each other;
// every node keeps the lines of the tokens that the translation re-emits, so
// the Lua it produces puts each of them back on its source line. Every
// expression, statement and type also keeps the line and 1-based byte column
// of its first token, where the analyser reports its findings. Type
// annotations are kept for the analyser; the translation ignores them.
#include <deque>
#include <string>
#include <vector>

namespace game::luau {

struct Block;
struct Function;
struct Expr;
struct Type;

// A source position: line and 1-based byte column.
struct Pos {
  int line = 0;
  int col = 0;
};

// A generic parameter of a function, function type or alias: `T`, `T...`,
// with an alias's default (`T = number`, `U... = ...string`).
struct GenericName {
  std::string name;
  bool pack = false;
  Pos pos;
  Type* default_type = nullptr;
};

enum class TypeKind {
  Reference,     // prefix.name<params...>; prefix empty without a module
  Nil,           // nil
  Boolean,       // true / false singleton: flag
  String,        // string singleton: name holds the value
  Typeof,        // typeof(expr)
  Table,         // props, indexer (key/value), or an array {T} as indexer with a number key left null
  Function,      // generics, params (names beside them), tail, results
  Union,         // params: the members; `T?` gives a member of kind Optional
  Optional,      // the `?` of `T?` (stands for nil)
  Intersection,  // params: the members
  Group,         // (T)
  Pack,          // a type list (A, B, ...C): params, tail
  Variadic,      // ...T: a
  GenericPack,   // T...: name
};

struct TypeProp {
  std::string name;
  Pos pos;
  Type* type = nullptr;
  int access = 0;  // 0 both, 1 read, 2 write
};

struct Type {
  TypeKind kind = TypeKind::Reference;
  Pos pos;
  std::string name;
  std::string prefix;
  bool flag = false;
  bool has_params = false;            // Reference written with <...>
  std::vector<Type*> params;          // Reference: arguments; Union/Intersection: members; Function/Pack: list
  std::vector<std::string> param_names;  // Function: names of named parameters ("" when unnamed)
  Type* a = nullptr;                  // Group/Variadic: the inner type; Table: indexer key
  Type* b = nullptr;                  // Table: indexer value (array element when a is null)
  Type* tail = nullptr;               // Function/Pack: a trailing Variadic or GenericPack
  Type* results = nullptr;            // Function: a Pack, or one type
  Expr* expr = nullptr;               // Typeof
  std::vector<TypeProp> props;        // Table
  std::vector<GenericName> generics;  // Function
};

// One declared local variable (a `local`, a parameter, a loop variable).
struct Local {
  std::string name;
  int line = 0;
  int col = 0;
  Type* annotation = nullptr;  // `name: T`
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
  int col = 0;    // first token
  int line2 = 0;  // Call: '('; Index: ']'; Binary: operator; IndexName: the name; Group: ')'; IfElse: 'then'
  int line3 = 0;  // Call: ')'; IfElse: 'else'
  int col2 = 0;   // IndexName: the name's column
  std::string text;   // Number: source spelling; String: decoded value; Global/IndexName/method: name
  double number = 0;
  Expr* a = nullptr;
  Expr* b = nullptr;
  Expr* c = nullptr;
  Local* local = nullptr;
  Function* fn = nullptr;
  Type* type = nullptr;  // Cast: the asserted type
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
  int col = 0;    // first token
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
  bool type_function = false;        // TypeAlias: `type function name(...)`
  Pos name_pos;                      // TypeAlias: the name
  Type* type = nullptr;              // TypeAlias: the aliased type
  std::vector<GenericName> generics;  // TypeAlias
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
  int col = 0;
  std::vector<GenericName> generics;
  Type* vararg_type = nullptr;  // `...: T` (a Variadic-free type) or `...: T...` (GenericPack)
  Type* return_type = nullptr;  // `: T` or `: (A, B)` (a Pack)
};

// A `declare` statement of a definitions file.
struct Declaration {
  enum Kind { Value, Func, Class } kind = Value;
  std::string name;
  Pos pos;                            // `declare`
  Pos name_pos;
  Type* type = nullptr;               // Value: its type; Func: a Function type
  std::string parent;                 // Class: `extends`
  std::vector<TypeProp> props;        // Class: fields and methods (a method's type is a Function type)
  Type* indexer_key = nullptr;        // Class: `[K]: V`
  Type* indexer_value = nullptr;
};

// Owner of all nodes of one parse.
struct Ast {
  std::deque<Expr> exprs;
  std::deque<Stat> stats;
  std::deque<Block> blocks;
  std::deque<Function> functions;
  std::deque<Local> locals;
  std::deque<Type> types;
  std::vector<Declaration> declarations;  // definitions mode only, in source order
  Function* main = nullptr;
  // Every use of a local from inside a nested function: (local, the using function).
  struct Capture {
    Local* local;
    Function* user;
    int line;
  };
  std::vector<Capture> captures;

  Expr* expr(ExprKind k, int line, int col) {
    Expr& e = exprs.emplace_back();
    e.kind = k;
    e.line = line;
    e.col = col;
    return &e;
  }
  Stat* stat(StatKind k, int line, int col) {
    Stat& s = stats.emplace_back();
    s.kind = k;
    s.line = line;
    s.col = col;
    return &s;
  }
  Type* type(TypeKind k, Pos p) {
    Type& t = types.emplace_back();
    t.kind = k;
    t.pos = p;
    return &t;
  }
};

}  // namespace game::luau
