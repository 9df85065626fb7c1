/*
 * Gathers facts about a whole script from hooks called per statement, expression and function. The
 * hooks only add to shared sets and counters, so the facts are complete only once the entire tree
 * has been visited.
 */
#include "luau/analyze/script_facts.h"

namespace game::luau {

void ScriptFacts::on_stat(const Stat* s, int depth) {
  if (s->kind == StatKind::Assign || s->kind == StatKind::Compound)
    for (const Expr* t : s->targets) target(t);
  if (s->kind == StatKind::FunctionStat) {
    const Expr* t = s->targets[0];
    target(t);
    // `function M.f() end` on a local `M` is kept under `M` with its body, besides counting as a
    // field write through `target`.
    if (t->kind == ExprKind::IndexName && t->a->kind == ExprKind::Local) defined[t->a->local].emplace_back(t->text, s->fn);
  }
  if (s->kind == StatKind::TypeAlias && s->type) {
    // A plain alias at depth 0 is left out; nested, generic or flagged ones are added.
    if (depth > 0 || s->type->generics || s->type->flag) shadowed.insert(s->type->name);
    type_one(s->type);
  }
  for (const Local* l : s->locals)
    if (l->annotation) type_one(l->annotation);
}

void ScriptFacts::on_expr(const Expr* e) {
  if (e->kind == ExprKind::Cast && e->type) type_one(e->type);
  if (e->kind == ExprKind::Table)
    for (const TableItem& it : e->items)
      if (it.kind == TableItem::Record) ++constructor_fields[e][it.name];
}

void ScriptFacts::on_function(const Function* f) {
  for (const Type* g = f->generics; g; g = g->next) shadowed.insert(g->name);
  for (const Local* p : f->params)
    if (p->annotation) type_one(p->annotation);
  if (f->return_type) type_one(f->return_type);
}

void ScriptFacts::target(const Expr* t) {
  if (t->kind == ExprKind::Local) {
    reassigned.insert(t->local);
  } else if (t->kind == ExprKind::Global) {
    assigned_globals.insert(t->text);
  } else if (t->kind == ExprKind::IndexName) {
    written_fields.insert(t->text);
    // Counts writes made directly on a local: two `t.x = ...` give 2, while `a.b.c = 1` only adds
    // `c` to `written_fields`.
    if (t->a->kind == ExprKind::Local) ++field_writes[{t->a->local, t->text}];
  } else if (t->kind == ExprKind::Index && t->a->kind == ExprKind::Local) {
    indexed_writes.insert(t->a->local);
  }
}

// Needs a non-null type and does not follow its `next`; whoever holds a list steps through it.
void ScriptFacts::type_one(const Type* t) {
  if (t->kind == TypeKind::Function || t->kind == TypeKind::Alias)
    for (const Type* g = t->generics; g; g = g->next) shadowed.insert(g->name);
  for (const Type* c = t->list; c; c = c->next) type_one(c);
  if (t->a) type_one(t->a);
  if (t->b) type_one(t->b);
  if (t->tail) type_one(t->tail);
  if (t->results) type_one(t->results);
}

}  // namespace game::luau
