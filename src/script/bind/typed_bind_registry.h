#pragma once
// The process-wide registry of typed Luau declarations. Every binder records
// a name here before it makes the name live in the state; the type-definition
// writers and the error hints read it back in registration order. A
// registration mistake is an engine programming error: one JSON line on
// standard error, then abort.
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace game {

class JsonLine;

// One declaration of a global or a table member.
struct BindDecl {
  std::string owner;  // table name; empty for a global
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;  // (name, Luau type)
  std::string result_type;
  bool has_signature = false;
  std::string signature;  // whole Luau type text; for a constant its value type
  bool constant = false;

  // owner + "." + name, or name when owner is empty.
  std::string qualified_name() const;
  // signature when has_signature, else "(p: T, ...) -> result".
  std::string result_text() const;
};

// The declaration of one node-class member.
struct ClassMemberSignature {
  std::string name;
  int kind = 0;  // 0 property, 1 method
  std::string type;  // Luau type text of a property
  bool read_only = false;
  std::vector<std::pair<std::string, std::string>> params;  // typed method parameters
  std::string returns;  // typed method result ("" = none)
  std::string signature;  // raw method: the whole signature text

  // The declaration as the definition file writes it; two declarations of
  // one member are the same when these texts are equal.
  std::string rendered() const;
};

// A class as the registry knows it: its parent and its members in order.
struct ClassDecl {
  std::string name;
  std::string parent;
  std::vector<ClassMemberSignature> members;
  std::deque<std::string> qualified;  // parallel to members, stable addresses
  std::unordered_map<std::string, size_t> index;
};

class TypedBindRegistry {
 public:
  static TypedBindRegistry& instance();

  // The debug name (stable for the run) of the declaration; aborts with
  // "bind.nested_table_depth" or "bind.duplicate" (different signature).
  const char* record_function(BindDecl&& decl);
  // The qualified name "Class.member"; an identical redeclaration returns the
  // existing name, a different one aborts with "bind.duplicate".
  const char* record_class_member(const std::string& class_name, const std::string& parent,
                                  ClassMemberSignature&& signature);
  // Aborts with "bind.class_extends" for a second, different parent and with
  // "bind.class_cycle" when the parent chain loops back.
  void record_extends(const std::string& class_name, const std::string& parent);

  const std::deque<ClassDecl>& classes() const { return classes_; }
  const ClassDecl* find_class(const std::string& name) const;
  const std::deque<BindDecl>& functions() const { return functions_; }

 private:
  ClassDecl& class_named(const std::string& name);

  std::deque<BindDecl> functions_;
  std::deque<std::string> function_names_;
  std::unordered_map<std::string, size_t> function_index_;
  std::deque<ClassDecl> classes_;
  std::unordered_map<std::string, size_t> class_index_;
};

// Writes the line to standard error and aborts (registration errors only).
[[noreturn]] void bind_fatal(const JsonLine& line);

// owner "." name, or name alone for an empty owner.
std::string qualified_binding_name(const std::string& owner, const std::string& name);

}  // namespace game
