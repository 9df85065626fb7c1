#pragma once
// The process-wide registry of typed Luau declarations. Every binder records
// a name here before it makes the name live in the state; the type-definition
// writers, the lints and the error hints read it back in registration order.
// A registration mistake is an engine programming error: one JSON line on
// standard error, then abort.
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace game {

class JsonLine;

// One named, typed parameter.
struct BindParam {
  std::string name;
  std::string type;
};

// The declaration of one node- or handle-class member.
struct ClassMemberSignature {
  std::string name;
  int32_t kind = 0;  // 0 property, 1 method
  std::string type;  // Luau type text of a property
  bool read_only = false;
  std::vector<BindParam> params;  // typed method parameters
  std::string result;             // Luau type text; empty or "()" for none
  std::string signature_text;     // raw method: the whole signature after the name
};

// One declaration of a global or a table member.
struct BindDecl {
  std::string owner;  // table name ("Engine", "UI.state"); empty for a global
  std::string name;
  std::vector<BindParam> params;
  std::string result = "()";
  bool has_signature_text = false;
  std::string signature_text;  // whole Luau type text; for a constant its value type

  // owner + "." + name, or name when owner is empty.
  std::string qualified_name() const;
  // The binding's type as a value: signature_text when has_signature_text,
  // else "(p: T, ...) -> result".
  std::string result_text() const;
  // A class member's line inside a class block: "function m(self, ...): R",
  // "function m<signature_text>" or "[read ]p: T". Two declarations of one
  // member are the same when these texts are equal.
  static std::string method_text(const ClassMemberSignature& member);
};

// A class as the registry knows it: its parent and its members in order.
struct TypedClassDecl {
  std::string name;
  std::string parent;  // empty for a root class; fixed at first registration
  bool refable = false;  // a node class (written with the "-- @engine-refable" marker)
  std::vector<ClassMemberSignature> members;
  std::deque<std::string> debug_names;  // parallel to members; stable addresses

  const ClassMemberSignature* find_member(const std::string& member) const;
};

class TypedBindRegistry {
 public:
  static TypedBindRegistry& instance();

  // The debug name (stable for the process) of the declaration; aborts with
  // "bind.nested_table_depth" or "bind.duplicate" (a different signature).
  const char* record_function(BindDecl&& decl);
  // The qualified name "Class.member"; an identical redeclaration returns the
  // existing name, a different one aborts with "bind.duplicate".
  const char* record_class_member(const std::string& class_name, const std::string& parent,
                                  ClassMemberSignature&& member);
  // Finds or creates the class. Aborts with "bind.class_extends" for a second,
  // different parent (an empty parent counts as one) and with
  // "bind.class_cycle" when a new class's parent chain loops back to it.
  TypedClassDecl& record_extends(const std::string& class_name, const std::string& parent);
  // record_extends, then sets refable when `refable` (never clears it).
  TypedClassDecl& record_class(const std::string& class_name, const std::string& parent, bool refable);

  // The decls owned by exactly `owner` ("UI.state" for a nested table), in
  // registration order.
  std::vector<const BindDecl*> members_of(const std::string& owner) const;

  // The class blocks, parents before children.
  std::string write_class_decls() const;
  // The table blocks (tables named in `excluded`, and their nested tables,
  // left out), then the global declarations.
  std::string write_global_decls(const std::set<std::string>& excluded) const;

  const std::deque<TypedClassDecl>& classes() const { return classes_; }
  const TypedClassDecl* find_class(const std::string& name) const;
  const std::deque<BindDecl>& decls() const { return decls_; }

 private:
  TypedClassDecl* class_named(const std::string& name);

  std::deque<BindDecl> decls_;
  std::deque<TypedClassDecl> classes_;
  std::deque<std::string> debug_names_;  // parallel to decls_
};

// Writes the line to standard error and aborts (registration errors only).
[[noreturn]] void bind_fatal(const JsonLine& line);

// owner "." name, or name alone for an empty owner.
std::string qualified_binding_name(const std::string& owner, const std::string& name);

}  // namespace game
