/*
 * Parses each Luau script of a project and writes what its syntax tree declares as one JSON
 * document. The command checks its options, lists and reads the scripts, describes each one, and
 * writes the result only after all are done. Reader does the extraction in a walk over the tree,
 * filling a ScriptDescription that to_json later serialises. A script that cannot be read or
 * parsed stays in the list with an error, so it does not stop the rest.
 */
#include "tools/script_spec/script_spec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "luau/ast.h"
#include "luau/declarations.h"
#include "luau/parser.h"
#include "platform/atomic_file.h"

namespace game::tools {
namespace {

namespace fs = std::filesystem;
using luau::Block;
using luau::Expr;
using luau::ExprKind;
using luau::Function;
using luau::Local;
using luau::Stat;
using luau::StatKind;
using luau::TableItem;

// Decides by name alone: a local called `self` counts, whichever function declared it, and so does
// a global of that name.
bool is_self(const Expr* e) {
  if (!e) return false;
  if (e->kind == ExprKind::Local) return e->local && e->local->name == "self";
  return e->kind == ExprKind::Global && e->text == "self";
}

// Names the script host refuses to declare as signals (built-in signals
// and the node methods a signal of that name would hide behind).
bool refused_signal_name(const std::string& name) {
  static const char* const kRefused[] = {"tree_entered", "tree_exited", "emit",         "connect",   "disconnect",
                                         "get_node",     "get_node_or_null", "get_children", "queue_free"};
  return std::any_of(std::begin(kRefused), std::end(kRefused), [&](const char* r) { return name == r; });
}

// The key of a table constructor item when it is a name or a string literal.
const std::string* item_key(const TableItem& item) {
  // The returned pointer borrows from the syntax tree. Null means the item has no key known from
  // the syntax, such as a list item or a computed key.
  if (item.kind == TableItem::Record) return &item.name;
  if (item.kind == TableItem::General && item.key && item.key->kind == ExprKind::String) return &item.key->text;
  return nullptr;
}

// Collects one script's facts. It holds a reference to the description and bare pointers into the
// syntax tree, so both must outlive it.
class Reader {
 public:
  explicit Reader(ScriptDescription& out) : d_(out) {}

  void read(const Function* main) {
    // Must come before the walk: stat() recognises members of the methods table by comparing with
    // what this finds.
    find_module(main->body);
    function(main);
    // The walk visits a statement's expression before its body, whatever their order in the
    // source, so positions rather than visiting order decide which field appeared first.
    std::stable_sort(fields_.begin(), fields_.end(), [](const Field& a, const Field& b) {
      return a.line != b.line ? a.line < b.line : a.col < b.col;
    });
    for (const Field& f : fields_) {
      if (std::find(d_.fields.begin(), d_.fields.end(), f.name) == d_.fields.end()) d_.fields.push_back(f.name);
    }
    // Read after the walk, so when the signals table is stored more than once only the last one
    // met counts.
    if (signals_) read_signals(signals_);
  }

  std::string literal_class;  // the last `M.class = "..."`

 private:
  struct Field {
    std::string name;
    int line;
    int col;
  };

  // The methods table: the local the last root-level return hands back, or
  // the table constructor it returns.
  void find_module(const Block* root) {
    // Looks only at statements directly in the root block and at the first returned value. At most
    // one of the two pointers ends up set; returning anything else, such as a call, leaves both
    // null and no methods table is known.
    for (const Stat* s : root->body) {
      if (s->kind != StatKind::Return || s->values.empty()) continue;
      const Expr* v = s->values[0];
      module_ = v->kind == ExprKind::Local ? v->local : nullptr;
      returned_table_ = v->kind == ExprKind::Table ? v : nullptr;
    }
  }

  bool on_module(const Expr* e) const {
    // Compares the local itself, not its name, so another variable also called M does not match.
    // `M.x` matches; `M.a.b` does not, since its base is an index and not the local.
    return module_ && e && e->kind == ExprKind::IndexName && e->a && e->a->kind == ExprKind::Local &&
           e->a->local == module_;
  }

  void add_method(const std::string& name, int line) {
    // A repeated name keeps its first entry and line.
    for (const SpecMethod& m : d_.methods) {
      if (m.name == name) return;
    }
    d_.methods.push_back({name, line});
  }

  // A member of the methods table, stored by assignment or by constructor.
  void module_member(const std::string& name, const Expr* value) {
    // Null when an assignment has fewer values than targets, as in `M.a, M.b = f()`, where the
    // second target has no expression of its own.
    if (!value) return;
    if (value->kind == ExprKind::Function) add_method(name, value->line);
    if (name == "class" && value->kind == ExprKind::String) literal_class = value->text;
    if (name == "signals" && value->kind == ExprKind::Table) signals_ = value;
  }

  void module_constructor(const Expr* table) {
    for (const TableItem& item : table->items) {
      if (const std::string* key = item_key(item)) module_member(*key, item.value);
    }
  }

  void read_signals(const Expr* table) {
    auto declare = [&](const std::string& name) {
      if (!refused_signal_name(name)) d_.signals.push_back(name);
    };
    // Plain strings are declared first and keyed tables second, whatever their order in the
    // source: `{ hit = {}, "died" }` gives died, then hit. Refused names are dropped without a
    // report.
    for (const TableItem& item : table->items) {
      if (item.kind == TableItem::List && item.value && item.value->kind == ExprKind::String) declare(item.value->text);
    }
    for (const TableItem& item : table->items) {
      const std::string* key = item_key(item);
      if (key && item.value && item.value->kind == ExprKind::Table) declare(*key);
    }
  }

  // Here, as in block() and expr(), null is accepted, so the walk can pass on optional children
  // unchecked.
  void function(const Function* fn) {
    if (fn && fn->body) block(fn->body);
  }

  void block(const Block* b) {
    if (!b) return;
    for (const Stat* s : b->body) stat(s);
  }

  void self_field(const Expr* target) {
    // Only a direct member of self counts. In `self.a.b = 1` the base of the target is `self.a`,
    // so nothing is recorded.
    if (target && target->kind == ExprKind::IndexName && is_self(target->a)) {
      fields_.push_back({target->text, target->line, target->col});
    }
  }

  // The switch records what this statement declares; the code after it descends into every child.
  // Both are needed: `self.cb = function() self:emit("hit") end` yields the field cb from the
  // switch and the use of hit from the descent.
  void stat(const Stat* s) {
    switch (s->kind) {
      case StatKind::Assign:
        for (size_t i = 0; i < s->targets.size(); ++i) {
          self_field(s->targets[i]);
          if (on_module(s->targets[i])) module_member(s->targets[i]->text, i < s->values.size() ? s->values[i] : nullptr);
        }
        break;
      case StatKind::Compound:
        if (!s->targets.empty()) self_field(s->targets[0]);
        break;
      case StatKind::FunctionStat:
        if (!s->targets.empty() && on_module(s->targets[0])) add_method(s->targets[0]->text, s->line);
        break;
      case StatKind::Local:
        for (size_t i = 0; i < s->locals.size() && i < s->values.size(); ++i) {
          // Handles `local M = { class = "Door" }`, where members are given in the constructor and
          // no later assignment to M names them.
          if (s->locals[i] == module_ && s->values[i]->kind == ExprKind::Table) module_constructor(s->values[i]);
        }
        break;
      case StatKind::Return:
        // A pointer comparison, so only the very table find_module chose is read and not one
        // returned by a nested function.
        if (!s->values.empty() && s->values[0] == returned_table_) module_constructor(returned_table_);
        break;
      default: break;
    }
    for (const Expr* e : s->targets) expr(e);
    for (const Expr* e : s->values) expr(e);
    expr(s->expr);
    function(s->fn);
    block(s->body);
    for (const luau::ElseIf& e : s->elseifs) {
      expr(e.cond);
      block(e.body);
    }
    block(s->else_body);
  }

  void call(const Expr* e) {
    if (e->self_call && (e->text == "emit" || e->text == "connect")) {
      // Two spellings are recognised. `self:emit("hit")` carries the name as its first argument.
      // In `self.signals.hit:emit()` the name is the last index, reached by stepping from hit to
      // signals to self. A name held in a variable is not recorded.
      if (is_self(e->a) && !e->list.empty() && e->list[0]->kind == ExprKind::String) {
        d_.signal_uses.push_back({e->list[0]->text, e->text, e->line});
      } else if (e->a && e->a->kind == ExprKind::IndexName && e->a->a && e->a->a->kind == ExprKind::IndexName &&
                 e->a->a->text == "signals" && is_self(e->a->a->a)) {
        d_.signal_uses.push_back({e->a->text, e->text, e->line});
      }
    }
    // Only the global `require` with a literal argument counts; a local variable of that name is a
    // different kind of expression.
    if (!e->self_call && e->a && e->a->kind == ExprKind::Global && e->a->text == "require" && !e->list.empty() &&
        e->list[0]->kind == ExprKind::String) {
      d_.requires_.push_back({resolve_require_name(e->list[0]->text), e->line});
    }
  }

  void expr(const Expr* e) {
    if (!e) return;
    if (e->kind == ExprKind::Call) call(e);
    expr(e->a);
    expr(e->b);
    expr(e->c);
    for (const Expr* x : e->list) expr(x);
    for (const TableItem& item : e->items) {
      expr(item.key);
      expr(item.value);
    }
    function(e->fn);
  }

  ScriptDescription& d_;
  const Local* module_ = nullptr;
  const Expr* returned_table_ = nullptr;
  const Expr* signals_ = nullptr;
  std::vector<Field> fields_;
};

nlohmann::json to_json(const ScriptDescription& d) {
  nlohmann::json j = {{"path", d.path}};
  // With a parse error only the path and the error are written. Lints that look up the arrays then
  // find none and report nothing for that script.
  if (!d.parse_error.empty()) {
    j["parse_error"] = d.parse_error;
    return j;
  }
  j["layer"] = d.layer;
  j["class"] = d.class_name;
  j["fields"] = d.fields;
  j["methods"] = nlohmann::json::array();
  for (const SpecMethod& m : d.methods) j["methods"].push_back({{"name", m.name}, {"line", m.line}});
  j["signals"] = d.signals;
  j["signal_uses"] = nlohmann::json::array();
  for (const SpecSignalUse& u : d.signal_uses) {
    j["signal_uses"].push_back({{"signal", u.signal}, {"op", u.op}, {"line", u.line}});
  }
  j["requires"] = nlohmann::json::array();
  for (const SpecRequire& r : d.requires_) j["requires"].push_back({{"module", r.module}, {"line", r.line}});
  return j;
}

bool read_text(const fs::path& path, std::string& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::ostringstream ss;
  // An empty file sets the fail bit on `ss`, not on `in`, so it is returned as empty text with
  // success.
  ss << in.rdbuf();
  if (in.bad()) {
    error = "read failed";
    return false;
  }
  out = ss.str();
  return true;
}

}  // namespace

std::string resolve_require_name(std::string_view name) {
  if (name.empty() || name[0] != '@') return std::string(name);
  const size_t slash = name.find('/');
  if (slash == std::string_view::npos) return std::string(name);
  // For "@domain/combat/hit" the slash is at 7, so the alias is the 6 characters "domain" and the
  // result is "domain/combat/hit". Without a slash, or with another alias, the name comes back
  // unchanged.
  const std::string_view alias = name.substr(1, slash - 1);
  if (alias == "domain" || alias == "app" || alias == "nodes") return std::string(name.substr(1));
  return std::string(name);
}

ScriptDescription describe_script(const std::string& path, std::string_view source) {
  ScriptDescription d;
  d.path = path;
  luau::ParseOptions options;
  options.compiler_checks = false;  // the syntax alone, as the analyser judges it
  const luau::ParseResult parsed = luau::parse(source, options);
  if (!parsed.ok || !parsed.ast || !parsed.ast->main) {
    d.parse_error = std::to_string(parsed.line) + ": " + parsed.message;
    return d;
  }
  d.layer = luau::scan_layer_annotation(source);
  Reader reader(d);
  reader.read(parsed.ast->main);
  // An explicit class name wins. The derived one is used only for the "nodes" layer; elsewhere the
  // class stays empty.
  if (!reader.literal_class.empty()) d.class_name = reader.literal_class;
  else if (d.layer == "nodes") d.class_name = luau::derive_class_name(source);
  return d;
}

std::vector<ScriptDescription> describe_project_scripts(const std::string& project_root) {
  const fs::path scripts = fs::path(project_root) / "scripts";
  std::vector<std::string> relative;
  std::error_code ec;
  // A project without a scripts folder gives an empty list, not an error.
  if (fs::is_directory(scripts, ec)) {
    // Folder links are not entered (the iterator's default).
    for (fs::recursive_directory_iterator it(scripts, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code, because the loop stops on `ec`: failing to query one entry must
      // skip that entry and not end the listing.
      std::error_code st;
      if (it->path().extension() == ".luau" && it->is_regular_file(st)) {
        relative.push_back(it->path().lexically_relative(scripts).generic_string());
      }
    }
  }
  // Directory order is unspecified; sorting makes the same project give the same document.
  std::sort(relative.begin(), relative.end());
  std::vector<ScriptDescription> out;
  for (const std::string& rel : relative) {
    const std::string path = "scripts/" + rel;
    std::string source;
    std::string error;
    if (!read_text(scripts / rel, source, error)) {
      ScriptDescription d;
      d.path = path;
      // Uses the parser's "<line>: <message>" form, with 0 because no line applies.
      d.parse_error = "0: cannot read " + path + ": " + error;
      out.push_back(std::move(d));
      continue;
    }
    out.push_back(describe_script(path, source));
  }
  return out;
}

std::string script_spec_json(const std::vector<ScriptDescription>& scripts) {
  nlohmann::json doc = {{"version", 1}, {"scripts", nlohmann::json::array()}};
  for (const ScriptDescription& d : scripts) doc["scripts"].push_back(to_json(d));
  // A name that is not UTF-8 is written with replacement characters rather than refused.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int run_script_spec_tool(const std::vector<std::string>& args, std::FILE* err) {
  std::string project;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string* slot = nullptr;
    std::string name;
    for (const char* option : {"--project", "--out"}) {
      const std::string o = option;
      // Matches the bare option or the option followed by "=", so "--output" is not taken for
      // "--out". A repeated option overwrites the earlier value.
      if (a == o || a.rfind(o + "=", 0) == 0) {
        slot = o == "--project" ? &project : &out;
        name = o;
      }
    }
    if (!slot) {
      std::fprintf(err, "tavric-script-spec: unknown option %s\n", a.c_str());
      return 2;
    }
    // For "--out=a.json" the name has 5 characters, so the value starts at index 6. A bare option
    // takes the next argument; when there is none the value stays as it was, and the check after
    // the loop catches an empty one.
    if (a.size() > name.size()) *slot = a.substr(name.size() + 1);
    else if (i + 1 < args.size()) *slot = args[++i];
  }
  if (project.empty() || out.empty()) {
    std::fprintf(err, "usage: tavric-script-spec --project <root> --out <file>\n");
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(project, ec)) {
    std::fprintf(err, "tavric-script-spec: project root %s is not a directory\n", project.c_str());
    return 2;
  }
  const std::string text = script_spec_json(describe_project_scripts(project));
  const fs::path parent = fs::path(out).parent_path();
  // `ec` is clear after the successful directory test, so an output path without a parent passes
  // the check below.
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) {
    std::fprintf(err, "tavric-script-spec: cannot write %s: %s\n", out.c_str(), ec.message().c_str());
    return 2;
  }
  const platform::AtomicWriteResult r = platform::write_file_atomically(
      out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!r.ok()) {
    std::fprintf(err, "tavric-script-spec: cannot write %s: %s (%s)\n", out.c_str(), std::strerror(r.error),
                 platform::atomic_step_name(r.failed_step));
    return 2;
  }
  return 0;
}

}  // namespace game::tools
