/*
 * Stores the Luau signatures of bound functions and classes in registration order and renders them
 * back as type-definition text. Recording a function or class member looks its name up first: a
 * new name is appended, a repeated one is compared by its rendered text, and a mismatch ends the
 * process through bind_fatal. Class parents are checked as each class is recorded, which the class
 * writer relies on when it sorts parents before children. Both writers read the stored
 * declarations as they stand, so they belong after registration.
 */
#include "script/bind/typed_bind_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/json_line.h"

namespace game {

std::string qualified_binding_name(const std::string& owner, const std::string& name) {
  return owner.empty() ? name : owner + "." + name;
}

std::string BindDecl::qualified_name() const { return qualified_binding_name(owner, name); }

// record_function also compares declarations by this text, so a changed parameter name counts as a
// different signature, just as a changed type does. Parameters a: number and b: string with the
// default result give "(a: number, b: string) -> ()".
std::string BindDecl::result_text() const {
  if (has_signature_text) return signature_text;
  std::string out = "(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) out += ", ";
    out += params[i].name + ": " + params[i].type;
  }
  out += ") -> " + result;
  return out;
}

std::string BindDecl::method_text(const ClassMemberSignature& member) {
  if (member.kind == 0) return (member.read_only ? "read " : "") + member.name + ": " + member.type;
  // A raw signature wins over params and result, and has to bring its own parentheses and self.
  if (!member.signature_text.empty()) return "function " + member.name + member.signature_text;
  std::string out = "function " + member.name + "(self";
  for (const BindParam& p : member.params) out += ", " + p.name + ": " + p.type;
  // An empty result is spelled "()", so a member declared with either form compares as equal.
  out += "): " + (member.result.empty() ? std::string("()") : member.result);
  return out;
}

// The pointer goes into the members vector, so recording another member of this class may
// invalidate it.
const ClassMemberSignature* TypedClassDecl::find_member(const std::string& member) const {
  for (const ClassMemberSignature& m : members) {
    if (m.name == member) return &m;
  }
  return nullptr;
}

void bind_fatal(const JsonLine& line) {
  // Straight to the stream and flushed: the process ends on the next line.
  const std::string text = line.build() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

// Built on the first call, so a binder can register during static initialisation, whatever order
// the source files are initialised in.
TypedBindRegistry& TypedBindRegistry::instance() {
  static TypedBindRegistry registry;
  return registry;
}

const char* TypedBindRegistry::record_function(BindDecl&& decl) {
  const std::string qualified = decl.qualified_name();
  // "UI.state" has one dot and passes; "UI.state.x" has two and aborts, because write_global_decls
  // nests one level only.
  if (std::count(decl.owner.begin(), decl.owner.end(), '.') > 1) {
    bind_fatal(JsonLine::in_order()
                   .str("code", "bind.nested_table_depth")
                   .str("fn", qualified)
                   .str("table", decl.owner)
                   .str("fix", "nested member tables support one level only; flatten the table name"));
  }
  for (size_t i = 0; i < decls_.size(); ++i) {
    if (decls_[i].owner != decl.owner || decls_[i].name != decl.name) continue;
    const std::string old_text = decls_[i].result_text();
    const std::string new_text = decl.result_text();
    if (old_text != new_text) {
      bind_fatal(JsonLine::in_order()
                     .str("code", "bind.duplicate")
                     .str("fn", qualified)
                     .str("old", old_text)
                     .str("new", new_text)
                     .str("fix", "two bindings registered for one Luau name; rename one or unify the signature"));
    }
    // The repeated declaration is dropped and the caller shares the first one's name, so
    // registering the same binding again is harmless.
    return debug_names_[i].c_str();
  }
  // Both deques grow together, since index i must mean the same declaration in each. Appending to
  // a deque leaves its existing elements in place, so the pointers handed out earlier stay valid.
  debug_names_.push_back(qualified);
  decls_.push_back(std::move(decl));
  return debug_names_.back().c_str();
}

TypedClassDecl* TypedBindRegistry::class_named(const std::string& name) {
  for (TypedClassDecl& c : classes_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const TypedClassDecl* TypedBindRegistry::find_class(const std::string& name) const {
  for (const TypedClassDecl& c : classes_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

TypedClassDecl& TypedBindRegistry::record_extends(const std::string& class_name, const std::string& parent) {
  if (TypedClassDecl* existing = class_named(class_name)) {
    if (existing->parent != parent) {
      bind_fatal(JsonLine::in_order()
                     .str("code", "bind.class_extends")
                     .str("class", class_name)
                     .str("old", existing->parent)
                     .str("new", parent)
                     .str("fix", "one class was registered with two different parents; unify the extends"));
    }
    return *existing;
  }
  // A new class: reaching it again from its parent is a loop. The chain of
  // recorded classes is loop-free, so the walk ends.
  for (std::string at = parent; !at.empty();) {
    // With B extends A recorded, adding A extends B starts at "B", steps to its parent "A" and
    // aborts here. A class naming itself as parent is caught on the first step.
    if (at == class_name) {
      bind_fatal(JsonLine::in_order()
                     .str("code", "bind.class_cycle")
                     .str("class", class_name)
                     .str("extends", parent)
                     .str("fix", "the extends chain loops back to this class; fix the parent declaration"));
    }
    // A parent not recorded yet ends the walk, so children may register first; a loop through it
    // is found when that parent is recorded.
    const TypedClassDecl* up = find_class(at);
    at = up ? up->parent : std::string();
  }
  // The braces fill the fields by position, so they must follow the order in TypedClassDecl.
  classes_.push_back(TypedClassDecl{class_name, parent, false, {}, {}});
  return classes_.back();
}

TypedClassDecl& TypedBindRegistry::record_class(const std::string& class_name, const std::string& parent,
                                                bool refable) {
  TypedClassDecl& cls = record_extends(class_name, parent);
  // A class first created through a member or an extends starts as not refable, and a later call
  // can still mark it here.
  if (refable) cls.refable = true;
  return cls;
}

const char* TypedBindRegistry::record_class_member(const std::string& class_name, const std::string& parent,
                                                   ClassMemberSignature&& member) {
  TypedClassDecl& cls = record_extends(class_name, parent);
  for (size_t i = 0; i < cls.members.size(); ++i) {
    // Properties and methods share one set of names, so a property and a method of the same name
    // end in the abort below.
    if (cls.members[i].name != member.name) continue;
    const std::string old_text = BindDecl::method_text(cls.members[i]);
    const std::string new_text = BindDecl::method_text(member);
    if (old_text != new_text) {
      bind_fatal(JsonLine::in_order()
                     .str("code", "bind.duplicate")
                     .str("fn", cls.debug_names[i])
                     .str("old", old_text)
                     .str("new", new_text)
                     .str("fix", "two bindings registered for one class member; rename one or unify the decl"));
    }
    return cls.debug_names[i].c_str();
  }
  // The name is built before member is moved from. It sits in a deque because members is a vector,
  // whose strings can move when it grows.
  cls.debug_names.push_back(class_name + "." + member.name);
  cls.members.push_back(std::move(member));
  return cls.debug_names.back().c_str();
}

std::vector<const BindDecl*> TypedBindRegistry::members_of(const std::string& owner) const {
  std::vector<const BindDecl*> out;
  for (const BindDecl& d : decls_) {
    if (d.owner == owner) out.push_back(&d);
  }
  return out;
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string TypedBindRegistry::write_class_decls() const {
  std::vector<const TypedClassDecl*> pending;
  for (const TypedClassDecl& c : classes_) pending.push_back(&c);
  std::vector<const TypedClassDecl*> emitted;
  auto is_emitted = [&emitted](const std::string& name) {
    return std::any_of(emitted.begin(), emitted.end(), [&](const TypedClassDecl* c) { return c->name == name; });
  };
  // Repeated passes put parents first. For C extends B, B extends A and A, recorded in that order,
  // the first pass emits A, the second B and the third C.
  while (!pending.empty()) {
    bool progress = false;
    for (size_t i = 0; i < pending.size();) {
      const TypedClassDecl* c = pending[i];
      // A parent that was never recorded counts as ready; otherwise its children would wait
      // forever.
      if (c->parent.empty() || is_emitted(c->parent) || find_class(c->parent) == nullptr) {
        emitted.push_back(c);
        // Erasing shifts the next class into slot i, so i advances only when nothing was removed.
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        progress = true;
      } else {
        ++i;
      }
    }
    // A pass that emits nothing would repeat without end, so a cycle stops here.
    if (!progress) {
      bind_fatal(JsonLine::in_order()
                     .str("code", "bind.class_cycle")
                     .str("class", pending.front()->name)
                     .str("fix", "extends cycle survived registration; fix record_class_member's cycle check"));
    }
  }
  std::string out;
  for (const TypedClassDecl* c : emitted) {
    if (c->refable) out += "-- @engine-refable\n";
    out += "declare class " + c->name;
    if (!c->parent.empty()) out += " extends " + c->parent;
    out += "\n";
    for (const ClassMemberSignature& m : c->members) out += "\t" + BindDecl::method_text(m) + "\n";
    out += "end\n\n";
  }
  return out;
}
#pragma GCC diagnostic pop

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string TypedBindRegistry::write_global_decls(const std::set<std::string>& excluded) const {
  std::vector<std::string> tables;
  std::vector<std::string> owners;  // every distinct owner, in order of first registration
  for (const BindDecl& d : decls_) {
    if (d.owner.empty()) continue;
    if (std::find(owners.begin(), owners.end(), d.owner) == owners.end()) owners.push_back(d.owner);
    // Without a dot, find gives npos and substr keeps the whole name. "UI.state" yields "UI", so a
    // table with only nested members still gets its block, and excluding "UI" drops both.
    const std::string top = d.owner.substr(0, d.owner.find('.'));
    if (excluded.count(top) == 0 && std::find(tables.begin(), tables.end(), top) == tables.end()) {
      tables.push_back(top);
    }
  }
  std::string out;
  for (const std::string& table : tables) {
    out += "declare " + table + ": {\n";
    for (const BindDecl* d : members_of(table)) out += "\t" + d->name + ": " + d->result_text() + ",\n";
    const std::string prefix = table + ".";
    for (const std::string& owner : owners) {
      // The prefix includes the dot, so "UI." matches "UI.state" but not "UIKit.state".
      if (owner.size() <= prefix.size() || owner.compare(0, prefix.size(), prefix) != 0) continue;
      out += "\t" + owner.substr(prefix.size()) + ": {\n";
      for (const BindDecl* d : members_of(owner)) out += "\t\t" + d->name + ": " + d->result_text() + ",\n";
      out += "\t},\n";
    }
    out += "}\n\n";
  }
  // Globals have no table, so `excluded` does not affect them.
  for (const BindDecl& d : decls_) {
    if (d.owner.empty()) out += "declare " + d.name + ": " + d.result_text() + "\n";
  }
  return out;
}
#pragma GCC diagnostic pop

}  // namespace game
