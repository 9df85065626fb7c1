/*
 * Explains analyser diagnostics by matching their message text, looking names up in the typed
 * binding registry and reading the reported source line, then writes the result back into the
 * diagnostic's JSON. A context is built first from the spec file and the project's JSON files, and
 * the diagnostics then run through the lints in a fixed order against it. The lints that need
 * source text share the context's line cache, which fills as they ask for files. A message that a
 * lint does not recognise leaves the diagnostic as it was.
 */
#include "tools/analyzer_lints.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "core/json_depth.h"
#include "core/vocab/vocab_hint.h"
#include "script/bind/typed_bind_registry.h"
#include "script/host/error_hint.h"
#include "script/host/type_check_hint.h"

namespace game {

namespace fs = std::filesystem;

namespace {

// A missing key and a value that is not a string both give "", so callers test for emptiness and
// never meet a JSON type exception.
std::string text_of(const nlohmann::json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_fix(const nlohmann::json& d) { return d.is_object() && d.contains("fix"); }

// The source line at the diagnostic's "line" with its "col"; none when the
// diagnostic lacks either or the file does not hold that line.
struct SourceAt {
  std::string line;
  int col = 0;
};

std::optional<SourceAt> source_at(const nlohmann::json& d, SourceLineCache& sources) {
  if (!d.is_object()) return std::nullopt;
  auto l = d.find("line");
  auto c = d.find("col");
  if (l == d.end() || c == d.end() || !l->is_number_integer() || !c->is_number_integer()) return std::nullopt;
  const long long col = c->get<long long>();
  auto text = sources.line(text_of(d, "file"), l->get<long long>());
  if (!text) return std::nullopt;
  // The clamp keeps the cast to int in range: a column of 5000000000 becomes 1073741824, and
  // anything below -1 becomes -1.
  return SourceAt{std::move(*text), static_cast<int>(std::clamp<long long>(col, -1, 1 << 30))};
}

// The class, its parent, the parent's parent... as the registry has them.
std::vector<std::string> registry_class_chain(const std::string& name) {
  const TypedBindRegistry& reg = TypedBindRegistry::instance();
  std::vector<std::string> chain;
  std::string current = name;
  // The bound of 32 ends the walk even if parent names form a loop. A name the registry does not
  // know is still pushed before the lookup fails, so the chain of an unregistered "Foo" is just
  // "Foo".
  while (!current.empty() && chain.size() < 32) {
    chain.push_back(current);
    const TypedClassDecl* cls = reg.find_class(current);
    if (!cls) break;
    current = cls->parent;
  }
  return chain;
}

fs::path canonical_or_as_is(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  return ec ? fs::path(path) : p;
}

// The file's path relative to the project root, "/"-separated.
std::string project_relative(const std::string& file, const std::string& root) {
  // Both sides are made canonical first, so a symlink or a ".." in either does not spoil the
  // comparison: with root /p, the file /p/a/../scripts/x.luau gives scripts/x.luau. The result has
  // to match the spelling used in the spec and scene files, because it serves as their map key.
  const fs::path rel = canonical_or_as_is(file).lexically_relative(canonical_or_as_is(root));
  return rel.generic_string();
}

// Replaces a "member" or "fix" that is already there, so of several lints that match, the last one
// to call this wins.
void set_member_fix(nlohmann::json& d, const std::string& member, const std::string& fix) {
  d["member"] = member;
  d["fix"] = fix;
}

}  // namespace

std::optional<std::string> SourceLineCache::line(const std::string& path, long long number) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    // Stays empty when the file does not open, and is stored that way, so a bad path is tried
    // once. A file that does open is also read once, and later changes on disk are not seen.
    std::optional<std::vector<std::string>> lines;
    std::ifstream in(path, std::ios::binary);
    if (in) {
      lines.emplace();
      std::string text;
      while (std::getline(in, text)) lines->push_back(text);
    }
    it = files_.emplace(path, std::move(lines)).first;
  }
  if (!it->second || number < 1 || static_cast<unsigned long long>(number) > it->second->size()) return std::nullopt;
  return (*it->second)[static_cast<size_t>(number - 1)];
}

NodeLayerClasses check_layers(const std::string& spec_file) {
  NodeLayerClasses out;
  std::ifstream in(spec_file, std::ios::binary);
  if (!in) return out;
  // With exceptions turned off, broken JSON yields a discarded value, which fails the object test
  // below and ends in an empty map.
  const nlohmann::json spec = nlohmann::json::parse(in, nullptr, false);
  if (!spec.is_object()) return out;
  auto scripts = spec.find("scripts");
  if (scripts == spec.end() || !scripts->is_array()) return out;
  for (const nlohmann::json& s : *scripts) {
    if (!s.is_object() || text_of(s, "layer") != "nodes") continue;
    auto cls = s.find("class");
    if (cls == s.end() || !cls->is_string()) continue;
    // Assignment means that a path listed twice keeps the class of its later entry.
    out[text_of(s, "path")] = cls->get<std::string>();
  }
  return out;
}

// Visits a value before its descendants and goes down only through arrays and the "nodes" and
// "children" keys, so a script named under some other key is not collected. The types of one
// script therefore stay in the order they are first met, which decides the preferred node type in
// check_signal_misuse.
void scene_tree_json(const nlohmann::json& value, ScriptNodeTypes& types) {
  if (value.is_array()) {
    for (const nlohmann::json& v : value) scene_tree_json(v, types);
    return;
  }
  if (!value.is_object()) return;
  auto script = value.find("script");
  auto type = value.find("type");
  if (script != value.end() && type != value.end() && script->is_string() && type->is_string()) {
    std::vector<std::string>& list = types[script->get<std::string>()];
    const std::string t = type->get<std::string>();
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  }
  if (auto n = value.find("nodes"); n != value.end()) scene_tree_json(*n, types);
  if (auto c = value.find("children"); c != value.end()) scene_tree_json(*c, types);
}

ScriptNodeTypes collect_script_node_types(const std::string& project_root) {
  ScriptNodeTypes types;
  std::error_code ec;
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(project_root, ec), end;
  while (!ec && it != end) {
    const fs::directory_entry& e = *it;
    // Status errors of a single entry go into their own code, so one unreadable entry does not end
    // the walk. An error in ec does end it, and the files found until then are still used.
    std::error_code sec;
    if (e.is_directory(sec) && e.path().filename() == "generated") {
      it.disable_recursion_pending();
    } else if (e.is_regular_file(sec) && e.path().extension() == ".json") {
      files.push_back(e.path());
    }
    it.increment(ec);
  }
  // Directory order is the file system's; a fixed order keeps the lists stable.
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The walk recurses once per level: a file nested deeper than any project file may be is skipped.
    const nlohmann::json doc = parse_project_json<nlohmann::json>(text, false);
    if (!doc.is_discarded()) scene_tree_json(doc, types);
  }
  return types;
}

AnalyzerLintContext make_analyzer_lint_context(const std::string& spec_file, const std::string& project_root) {
  AnalyzerLintContext ctx;
  ctx.project_root = project_root;
  ctx.layer_classes = check_layers(spec_file);
  ctx.node_types = collect_script_node_types(project_root);
  return ctx;
}

void lint_property_call(nlohmann::json& d, SourceLineCache& sources) {
  // The message is tested before the source is fetched, so script files are read only for
  // diagnostics this lint can explain.
  const std::string type = hint_cannot_call(text_of(d, "message"));
  if (type.empty()) return;
  auto src = source_at(d, sources);
  if (!src) return;
  auto call = suggest_similar_name(src->line, src->col);
  if (!call) return;
  set_member_fix(d, call->method, hint_property_not_method(*call, type));
}

// Handles a key that the analyser did not find on an external type, in three steps. A signal of
// the type is explained first, since that needs only the registry. Otherwise, if the type is not
// the script's own node-layer class, the vocabulary hints are tried. What remains is a node-layer
// script using its own class, where the source line decides whether self was mistaken for the
// node.
void check_signal_misuse(nlohmann::json& d, const std::string& project_root, const NodeLayerClasses& layer_classes,
                         const ScriptNodeTypes& node_types, SourceLineCache& sources) {
  if (!d.is_object()) return;
  const HintPair parsed = hint_external_type_key(text_of(d, "message"));
  if (!parsed.found || !d.contains("line") || !d.contains("col")) return;
  const std::string& key = parsed.first;
  const std::string& type = parsed.second;
  const TypedBindRegistry& reg = TypedBindRegistry::instance();

  // Signals are looked up in a companion class named after the type: for type Button and key
  // pressed, the registry is asked for ButtonSignals and its member pressed.
  if (const TypedClassDecl* sig = reg.find_class(type + "Signals"); sig && sig->find_member(key)) {
    set_member_fix(d, key,
                   "'" + key + "' is a signal of " + type +
                       ": a node's signals live under `.signals` \xE2\x80\x94 `<node>.signals." + key +
                       ":connect(self.on.<method>)` (Godot's `" + key +
                       ".connect`; docs/scripting.md\xE3\x80\x8Csignal\xE3\x80\x8D)");
    return;
  }

  const std::string script = project_relative(text_of(d, "file"), project_root);
  auto layer = layer_classes.find(script);
  if (layer == layer_classes.end() || layer->second != type) {
    if (!reg.find_class(type)) return;
    // Hints tied to the class or one of its ancestors come first. The general contexts below are
    // tried in order only while there is no hint, so a more specific answer is not replaced.
    std::string hint = vocab_hint_for_member(registry_class_chain(type), key);
    for (const char* context : {"material", "node3d", "animation"}) {
      if (!hint.empty()) break;
      hint = vocab_hint(context, key);
    }
    if (!hint.empty()) set_member_fix(d, key, hint);
    return;
  }

  auto src = source_at(d, sources);
  if (!src) return;
  const int kind = is_self_token_at(src->line, src->col, key);
  // Zero means the key at this column is not a use of self that this lint explains. Other values
  // are passed on to choose the wording.
  if (kind == 0) return;
  std::vector<std::string> candidates;
  for (const TypedClassDecl& cls : reg.classes()) {
    if (cls.find_member(key)) candidates.push_back(cls.name);
  }
  auto types = node_types.find(script);
  if (!candidates.empty() && types != node_types.end()) {
    // The first node type in the scenes' order that is, or inherits from, a candidate moves to the
    // front. With candidates A, B and a node type C whose parent is B, the list becomes C, A, B; a
    // node type B would give B, A without a duplicate.
    for (const std::string& node_type : types->second) {
      const std::vector<std::string> chain = registry_class_chain(node_type);
      const bool has = std::any_of(chain.begin(), chain.end(), [&](const std::string& c) {
        return std::find(candidates.begin(), candidates.end(), c) != candidates.end();
      });
      if (!has) continue;
      candidates.erase(std::remove(candidates.begin(), candidates.end(), node_type), candidates.end());
      candidates.insert(candidates.begin(), node_type);
      break;
    }
  }
  set_member_fix(d, key, hint_layer_self(type, key, candidates, kind));
}

void lint_analyzer_message(nlohmann::json& d, SourceLineCache& sources) {
  if (!d.is_object()) return;
  const std::string message = text_of(d, "message");
  if (const HintPair ro = hint_read_only_property(message); ro.found) {
    set_member_fix(d, ro.first, hint_read_only_property_detail(ro.first, ro.second));
    return;
  }
  const std::string key = hint_table_key_not_found(message);
  if (key.empty()) return;
  auto src = source_at(d, sources);
  if (!src) return;
  const std::string table = hint_identifier_at(src->line, src->col, key);
  if (table.empty()) return;
  // The message and member are set before a fix is known, so a diagnostic can leave here with
  // clearer text but no fix, and the later lints still get their turn.
  d["message"] = "Key '" + key + "' not found in table '" + table + "'";
  d["member"] = key;
  const bool dotted = table.find('.') != std::string::npos;
  std::vector<std::string> classes;
  // A dotted name such as a.b is not a class name, so the vocabulary is then asked with an empty
  // class list.
  if (!dotted) classes.push_back(table);
  const std::string hint = vocab_hint_for_member(classes, key);
  if (!hint.empty()) {
    d["fix"] = hint;
  } else if (!dotted && table[0] >= 'A' && table[0] <= 'Z') {
    d["fix"] = "'" + table + "' has no member '" + key +
               "' (a typo, or another engine's name): its members are declared in schemas/luau/engine_defs.d.luau "
               "or the project's generated/luau/*.d.luau (`declare " + table + "`)";
  }
}

void lint_unknown_global(nlohmann::json& d) {
  if (!d.is_object()) return;
  const std::string message = text_of(d, "message");
  const std::string global = extract_quoted_name(message, "Unknown global '");
  // A message that names an unknown global ends here even without a hint, so the type pattern is
  // tried only when the global pattern did not match.
  if (!global.empty()) {
    const std::string hint = lookup_luau_global_hint(global);
    if (!hint.empty()) set_member_fix(d, global, hint);
    return;
  }
  const std::string type = extract_quoted_name(message, "Unknown type '");
  if (type.empty()) return;
  const std::string hint = lookup_luau_type_hint(type);
  if (!hint.empty()) set_member_fix(d, type, hint);
}

void lint_module_table_self(nlohmann::json& d, const std::string& project_root) {
  if (!d.is_object()) return;
  const HintPair parsed = hint_expected_engine_type(text_of(d, "message"));
  if (!parsed.found) return;
  const std::string& module = parsed.second;
  const fs::path module_path = canonical_or_as_is(module);
  const fs::path file = canonical_or_as_is(text_of(d, "file"));
  const std::string rel = module_path.lexically_relative(canonical_or_as_is(project_root)).generic_string();
  // An empty relative path or one that starts with ".." does not lie below the root. With root /p,
  // /p/lib/a.luau is shown as lib/a.luau, while /q/a.luau keeps the spelling from the message.
  const bool outside = rel.empty() || rel.rfind("..", 0) == 0;
  const std::string display = outside ? module : rel;
  // A message without a module path counts as the same file, so the last argument below is then
  // true.
  const bool other_file = !module.empty() && module_path != file;
  d["fix"] = hint_module_table_self(parsed, display, !other_file);
}

// The first three lints run unconditionally and may overwrite each other's fix. The last two are
// fallbacks, and has_fix is asked again between them so that the second does not replace what the
// first wrote.
void lint_analyzer_diagnostic(nlohmann::json& diagnostic, AnalyzerLintContext& context) {
  lint_property_call(diagnostic, context.sources);
  check_signal_misuse(diagnostic, context.project_root, context.layer_classes, context.node_types, context.sources);
  lint_analyzer_message(diagnostic, context.sources);
  if (!has_fix(diagnostic)) lint_unknown_global(diagnostic);
  if (!has_fix(diagnostic)) lint_module_table_self(diagnostic, context.project_root);
}

}  // namespace game
