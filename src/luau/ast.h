#pragma once
// The Luau syntax tree. Nodes live in an `Ast` arena and point at each other;
// every node keeps the lines of the tokens that the translation re-emits, so
// the Lua it produces puts each of them back on its source line. Every
// expression, statement and type also keeps the line and 1-based byte column
// of its first token, where the analyser reports its findings. Type
// annotations are kept for the analyser; the translation ignores them.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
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

enum class TypeKind : uint8_t {
  Reference,     // prefix.name<list...>; prefix empty without a module
  Nil,           // nil
  Boolean,       // true / false singleton: flag
  String,        // string singleton: name holds the source spelling of the literal
  Typeof,        // typeof(expr)
  Table,         // list: Prop nodes; a/b: indexer key and value, or b alone for an array {T}
  Function,      // generics, list (parameters, with their names), tail, results
  Union,         // list: the members; `T?` gives a member of kind Optional
  Optional,      // the `?` of `T?` (stands for nil)
  Intersection,  // list: the members
  Group,         // (T): a
  Pack,          // a type list (A, B, ...C): list, tail
  Variadic,      // ...T: a
  GenericPack,   // T...: name
  Prop,          // a table or class member: name, a = its type, flag 1 read / 2 write
  Generic,       // a generic parameter `T` or `T...` (flag): name, a = an alias's default
  Alias,         // `type name<generics> = a`; flag: a type function (no a)
};

// Type nodes are plain data (names point into the parsed source), so that a
// syntax tree full of annotations is as cheap to free as one without; the
// children of a node are a list linked through `next`.
struct Type {
  TypeKind kind = TypeKind::Reference;
  uint8_t flag = 0;
  bool has_params = false;  // Reference written with <...>
  Pos pos;
  std::string_view name;    // Reference, GenericPack, Prop, Generic, Alias; a Group around a named parameter: the name
  std::string_view prefix;  // Reference: the module
  Type* list = nullptr;     // the first child
  Type* next = nullptr;     // the next sibling in the parent's list
  Type* a = nullptr;
  Type* b = nullptr;
  Type* tail = nullptr;      // Function/Pack: a trailing Variadic or GenericPack
  Type* results = nullptr;   // Function: a Pack, or one type
  Type* generics = nullptr;  // Function, Alias: Generic nodes
  Expr* expr = nullptr;      // Typeof
};

// Appends to a child list kept as (first, last).
struct TypeList {
  Type* first = nullptr;
  Type* last = nullptr;
  void add(Type* t) {
    if (last) last->next = t;
    else first = t;
    last = t;
  }
};

// One declared local variable (a `local`, a parameter, a loop variable).
struct Local {
  std::string name;
  int line = 0;
  Type* annotation = nullptr;  // `name: T`
  Function* owner = nullptr;  // the function whose frame holds it
  Block* scope = nullptr;     // the block that declares it
  int box_slot = 0;           // > 0: the variable lives in its block's box table at this index
};

enum class ExprKind : uint8_t {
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

enum class UnOp : uint8_t { Not, Neg, Len };
enum class BinOp : uint8_t { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, Concat, Ne, Eq, Lt, Le, Gt, Ge, And, Or };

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
  UnOp unop = UnOp::Not;
  BinOp binop = BinOp::Add;
  bool self_call = false;
  bool paren_args = true;  // Call: written f(...) rather than f"..." or f{...}
  int line = 0;   // first token
  int col = 0;    // first token
  int line2 = 0;  // Call: '('; Index: ']'; Binary: operator; IndexName: the name; Group: ')'; IfElse: 'then'
  int line3 = 0;  // Call: ')'; IfElse: 'else'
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
};

enum class StatKind : uint8_t {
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
  BinOp op = BinOp::Add;       // Compound
  bool exported = false;       // TypeAlias
  // Loops: the loop body holds a `continue` that targets this loop.
  bool has_continue = false;
  int line = 0;   // first token
  int col = 0;    // first token
  int line2 = 0;  // Do/While/For: 'do'; If: 'then'; Repeat: 'until'; Assign/Local: '='; For: '=' or 'in'
  int end_line = 0;  // 'end' (If/While/For/Do), last line of the statement otherwise
  int else_line = 0;
  int loop_id = 0;
  // Compound, Return, NumericFor: locals of the function in scope here (the temporaries must fit beside them).
  int active_locals = 0;
  std::vector<Expr*> targets;  // Assign targets, FunctionStat name (one), Compound target (one)
  std::vector<Expr*> values;   // Assign/Local/Return values, for-in values, numeric for (from, to, step)
  std::vector<Local*> locals;  // Local names, for variables, LocalFunction name
  Expr* expr = nullptr;        // ExprStat call, While/Repeat/If condition, Compound value
  Function* fn = nullptr;      // FunctionStat / LocalFunction
  Block* body = nullptr;
  std::vector<ElseIf> elseifs;
  Block* else_body = nullptr;
  std::string name;   // TypeAlias
  Type* type = nullptr;  // TypeAlias: its Alias node
  // Repeat with continue: index of the first body statement that contains one.
  size_t first_continue_stat = 0;
};

struct Block {
  std::vector<Stat*> body;
  int id = 0;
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
  Type* generics = nullptr;     // Generic nodes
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
  Type* props = nullptr;              // Class: Prop nodes, fields and methods (a method's type is a Function type)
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
