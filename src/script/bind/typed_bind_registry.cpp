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

std::string BindDecl::result_text() const {
  if (has_signature) return signature;
  std::string out = "(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) out += ", ";
    out += params[i].first + ": " + params[i].second;
  }
  out += ") -> " + result_type;
  return out;
}

std::string ClassMemberSignature::rendered() const {
  if (kind == 0) return (read_only ? "read " : "") + name + ": " + type;
  if (!signature.empty()) return "function " + name + signature;
  std::string out = "function " + name + "(self";
  for (const auto& p : params) out += ", " + p.first + ": " + p.second;
  out += ")";
  if (!returns.empty()) out += ": " + returns;
  return out;
}

void bind_fatal(const JsonLine& line) {
  // Straight to the stream and flushed: the process ends on the next line.
  const std::string text = line.build() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

TypedBindRegistry& TypedBindRegistry::instance() {
  static TypedBindRegistry registry;
  return registry;
}

const char* TypedBindRegistry::record_function(BindDecl&& decl) {
  const std::string qualified = decl.qualified_name();
  if (std::count(decl.owner.begin(), decl.owner.end(), '.') > 1) {
    bind_fatal(JsonLine()
                   .str("code", "bind.nested_table_depth")
                   .str("fn", qualified)
                   .str("table", decl.owner)
                   .str("fix", "nested member tables support one level only; flatten the table name"));
  }
  auto it = function_index_.find(qualified);
  if (it != function_index_.end()) {
    const std::string old_text = functions_[it->second].result_text();
    const std::string new_text = decl.result_text();
    if (old_text != new_text) {
      bind_fatal(JsonLine()
                     .str("code", "bind.duplicate")
                     .str("fn", qualified)
                     .str("old", old_text)
                     .str("new", new_text)
                     .str("fix", "two bindings registered for one Luau name; rename one or unify the signature"));
    }
    return function_names_[it->second].c_str();
  }
  function_index_.emplace(qualified, functions_.size());
  functions_.push_back(std::move(decl));
  function_names_.push_back(qualified);
  return function_names_.back().c_str();
}

ClassDecl& TypedBindRegistry::class_named(const std::string& name) {
  auto it = class_index_.find(name);
  if (it != class_index_.end()) return classes_[it->second];
  class_index_.emplace(name, classes_.size());
  classes_.emplace_back();
  classes_.back().name = name;
  return classes_.back();
}

const ClassDecl* TypedBindRegistry::find_class(const std::string& name) const {
  auto it = class_index_.find(name);
  return it == class_index_.end() ? nullptr : &classes_[it->second];
}

void TypedBindRegistry::record_extends(const std::string& class_name, const std::string& parent) {
  if (parent.empty()) {
    class_named(class_name);
    return;
  }
  ClassDecl& cls = class_named(class_name);
  if (!cls.parent.empty() && cls.parent != parent) {
    bind_fatal(JsonLine()
                   .str("code", "bind.class_extends")
                   .str("class", class_name)
                   .str("old", cls.parent)
                   .str("new", parent)
                   .str("fix", "a class extends one parent; register it with the same base everywhere"));
  }
  // Walk up from the parent: reaching the class again is a loop.
  std::string at = parent;
  for (int guard = 0; guard < 256 && !at.empty(); ++guard) {
    if (at == class_name) {
      bind_fatal(JsonLine()
                     .str("code", "bind.class_cycle")
                     .str("class", class_name)
                     .str("parent", parent)
                     .str("fix", "class parents must form a tree; break the extends loop"));
    }
    const ClassDecl* up = find_class(at);
    at = up ? up->parent : std::string();
  }
  class_named(class_name).parent = parent;
}

const char* TypedBindRegistry::record_class_member(const std::string& class_name, const std::string& parent,
                                                   ClassMemberSignature&& signature) {
  record_extends(class_name, parent);
  ClassDecl& cls = class_named(class_name);
  auto it = cls.index.find(signature.name);
  if (it != cls.index.end()) {
    const std::string old_text = cls.members[it->second].rendered();
    const std::string new_text = signature.rendered();
    if (old_text != new_text) {
      bind_fatal(JsonLine()
                     .str("code", "bind.duplicate")
                     .str("fn", cls.qualified[it->second])
                     .str("old", old_text)
                     .str("new", new_text)
                     .str("fix", "two bindings registered for one class member; rename one or unify the decl"));
    }
    return cls.qualified[it->second].c_str();
  }
  cls.index.emplace(signature.name, cls.members.size());
  cls.qualified.push_back(class_name + "." + signature.name);
  cls.members.push_back(std::move(signature));
  return cls.qualified.back().c_str();
}

}  // namespace game
