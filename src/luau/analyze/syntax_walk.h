#pragma once
// One walk over every statement and expression of a syntax tree, nested
// functions included, for the analyser's passes that collect facts about a
// whole script before (or instead of) checking it in order.
#include "luau/ast.h"

namespace game::luau {

class SyntaxVisitor {
 public:
  virtual ~SyntaxVisitor() = default;

  void walk(const Block* b) {
    if (!b) return;
    for (const Stat* s : b->body) stat(s);
  }

 protected:
  // `depth` counts the blocks between the walked block and the statement
  // (0: a statement of the walked block itself).
  virtual void on_stat(const Stat*, int /*depth*/) {}
  virtual void on_expr(const Expr*) {}
  virtual void on_function(const Function*) {}

 private:
  void nested(const Block* b) {
    ++depth_;
    walk(b);
    --depth_;
  }
  void function(const Function* f) {
    if (!f) return;
    on_function(f);
    nested(f->body);
  }
  void expr(const Expr* e) {
    if (!e) return;
    on_expr(e);
    if (e->kind == ExprKind::Function) function(e->fn);
    expr(e->a);
    // a method call keeps its receiver in both a and b->a
    if (!(e->kind == ExprKind::Call && e->self_call)) expr(e->b);
    expr(e->c);
    for (const Expr* x : e->list) expr(x);
    for (const TableItem& it : e->items) {
      expr(it.key);
      expr(it.value);
    }
  }
  void stat(const Stat* s) {
    on_stat(s, depth_);
    for (const Expr* t : s->targets) expr(t);
    for (const Expr* v : s->values) expr(v);
    expr(s->expr);
    function(s->fn);
    nested(s->body);
    for (const ElseIf& ei : s->elseifs) {
      expr(ei.cond);
      nested(ei.body);
    }
    nested(s->else_body);
  }

  int depth_ = 0;
};

}  // namespace game::luau
