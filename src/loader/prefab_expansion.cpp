#include "loader/prefab_expansion.h"

#include <algorithm>
#include <map>
#include <set>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_line.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader_state.h"
#include "platform/log.h"
#include "core/json_depth.h"

namespace game {

namespace {

using OJson = nlohmann::ordered_json;
using Json = nlohmann::json;

constexpr const char* kUnsafePathCode = "scene.prefab.path_unsafe";

OJson apply_overrides(const OJson& base, const OJson& override_value, ExpansionContext& ctx, bool from_luau,
                      const std::string& key_path);
OJson merge_children(const OJson& base_children, const OJson& override_children, ExpansionContext& ctx,
                     bool from_luau, const std::string& key_path);
void check_children_order(const OJson& descriptor, ExpansionContext& ctx, const std::string& key_path);

std::string index_key_path(const std::string& path, size_t i) {
  return join_key_path(path, "children[" + std::to_string(i) + "]");
}

bool has_instance_key(const OJson& node) {
  if (!node.is_object()) return false;
  auto it = node.find("$instance");
  return it != node.end() && it->is_string();
}

std::string child_name_of(const OJson& v) {
  if (!v.is_object()) return {};
  auto it = v.find("name");
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string key_child_name(const std::string& key) {
  if (!key.empty() && (key[0] == '+' || key[0] == '-')) return key.substr(1);
  return key;
}

std::set<std::string> step_child_names(const std::string& key, const OJson& value) {
  std::set<std::string> names{key_child_name(key)};
  std::string n = child_name_of(value);
  if (!n.empty()) names.insert(std::move(n));
  return names;
}

bool children_have_name(const OJson& array, const std::string& name) {
  if (!array.is_array()) return false;
  return std::any_of(array.begin(), array.end(), [&](const OJson& c) { return child_name_of(c) == name; });
}

// Paths named in scene data stay inside the project.

std::string unsafe_reference_message(const std::string& p, const char* what) {
  return "'" + p + "' is not a project-relative path inside the project: the node is left without its " + what;
}

OJson resolve_instance(const OJson& node, ExpansionContext& ctx, const std::string& key_path) {
  const std::string p = node["$instance"].get<std::string>();
  OJson rest = node;
  rest.erase("$instance");
  if (std::find(ctx.instance_stack.begin(), ctx.instance_stack.end(), p) != ctx.instance_stack.end()) {
    std::string msg = "'" + p + "' is instanced inside itself (";
    for (const std::string& s : ctx.instance_stack) msg += s + " -> ";
    msg += p + "): the node is left without its $instance";
    ctx.report("scene.instance.cycle", key_path, std::move(msg));
    return rest;
  }
  if (!is_project_relative_path(p)) {
    ctx.report(kUnsafePathCode, key_path, unsafe_reference_message(p, "$instance"));
    return rest;
  }
  ctx.instance_stack.push_back(p);
  OJson result = apply_overrides(ctx.loader(p), rest, ctx, false, key_path);
  ctx.instance_stack.pop_back();
  return result;
}

OJson merge_descriptor_objects(const OJson& base, const OJson& override_value, ExpansionContext& ctx,
                               bool from_luau, const std::string& key_path) {
  if (!base.is_object() || !override_value.is_object()) return override_value;
  OJson result = base;
  for (const auto& item : override_value.items()) {
    const std::string& k = item.key();
    const OJson& v = item.value();
    if (v.is_null()) {
      result.erase(k);
      continue;
    }
    if (k == "children") {
      auto it = result.find("children");
      const OJson base_children = it != result.end() ? *it : OJson();
      result["children"] = merge_children(base_children, v, ctx, from_luau, join_key_path(key_path, "children"));
      continue;
    }
    auto existing = result.find(k);
    if (k == "material" && existing != result.end() && existing->is_string() && v.is_object()) {
      OJson extends = OJson::object();
      extends["$extends"] = *existing;
      result["material"] = merge_descriptor_objects(extends, v, ctx, from_luau, join_key_path(key_path, "material"));
      continue;
    }
    if (existing != result.end() && existing->is_object() && v.is_object()) {
      OJson merged = merge_descriptor_objects(*existing, v, ctx, from_luau, join_key_path(key_path, k));
      result[k] = std::move(merged);
      continue;
    }
    result[k] = v;
  }
  return result;
}

OJson apply_overrides(const OJson& base, const OJson& override_value, ExpansionContext& ctx, bool from_luau,
                      const std::string& key_path) {
  if (has_instance_key(override_value)) {
    OJson result = override_value;
    if (!result.contains("name") && base.is_object() && base.contains("name")) result["name"] = base["name"];
    return result;
  }
  if (has_instance_key(base)) {
    return merge_descriptor_objects(resolve_instance(base, ctx, key_path), override_value, ctx, from_luau, key_path);
  }
  return merge_descriptor_objects(base, override_value, ctx, from_luau, key_path);
}

void check_integer_keys(const OJson& patch, const OJson& array, ExpansionContext& ctx, const std::string& key_path) {
  std::vector<std::pair<std::string, std::set<std::string>>> steps;
  for (const auto& item : patch.items()) steps.emplace_back(item.key(), step_child_names(item.key(), item.value()));
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& k = steps[i].first;
    if (!is_integer_like_key(k)) continue;
    bool shared = false;
    for (size_t j = 0; j < steps.size() && !shared; ++j) {
      if (j == i) continue;
      for (const std::string& n : steps[i].second) {  // ascending: the first shared name wins
        if (steps[j].second.count(n)) {
          ctx.report("scene.children.integer_key", key_path,
                     "'" + k + "' looks like an integer and '" + steps[j].first + "' also names the child '" + n +
                         "': Studio (a JavaScript object) reads integer-like keys first, so the order of the two "
                         "steps is lost there");
          shared = true;
          break;
        }
      }
    }
    if (!shared && !children_have_name(array, k)) {
      ctx.report("scene.children.integer_key", key_path,
                 "'" + k + "' looks like an integer and adds a child (the base has none named '" + k +
                     "'): Studio (a JavaScript object) reads integer-like keys first, so the new child would land "
                     "ahead of the others there; write '+" + k + "'");
    }
  }
}

void check_luau_key_order(const OJson& patch, const OJson* array, ExpansionContext& ctx,
                          const std::string& key_path) {
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::string> appending;
  for (const auto& item : patch.items()) {
    const std::string& k = item.key();
    const std::string name = key_child_name(k);
    groups[name].push_back(k);
    const bool plain = k.empty() || (k[0] != '+' && k[0] != '-');
    if ((!k.empty() && k[0] == '+') || (plain && (!array || !children_have_name(*array, name)))) {
      appending.push_back(k);
    }
  }
  for (const auto& [name, keys] : groups) {
    if (keys.size() < 2) continue;
    ctx.report("scene.children.order_unknown", key_path,
               quote_key_list(keys) + " all name the child '" + name +
                   "': a Luau table has no key order, so which step comes first is unknown");
  }
  if (appending.size() >= 2) {
    ctx.report("scene.children.order_unknown", key_path,
               quote_key_list(appending) +
                   " each append a child: a Luau table has no key order, so the order of the new children is "
                   "unknown");
  }
}

void check_children_order(const OJson& descriptor, ExpansionContext& ctx, const std::string& key_path) {
  if (!descriptor.is_object()) return;
  auto it = descriptor.find("children");
  if (it == descriptor.end()) return;
  const std::string children_path = join_key_path(key_path, "children");
  if (it->is_object()) {
    check_luau_key_order(*it, nullptr, ctx, children_path);
    for (const auto& item : it->items()) {
      if (!item.key().empty() && item.key()[0] == '-') continue;
      check_children_order(item.value(), ctx, join_key_path(children_path, item.key()));
    }
  } else if (it->is_array()) {
    for (size_t i = 0; i < it->size(); ++i) check_children_order((*it)[i], ctx, index_key_path(key_path, i));
  }
}

OJson apply_children_patch(OJson array, const OJson& patch, ExpansionContext& ctx, bool from_luau,
                           const std::string& key_path) {
  if (from_luau) check_luau_key_order(patch, &array, ctx, key_path);
  check_integer_keys(patch, array, ctx, key_path);
  for (const auto& item : patch.items()) {
    const std::string& k = item.key();
    const OJson& v = item.value();
    std::string name;
    bool append = false;
    if (!k.empty() && k[0] == '-') {
      name = k.substr(1);
      auto& a = array.get_ref<OJson::array_t&>();
      a.erase(std::remove_if(a.begin(), a.end(), [&](const OJson& c) { return child_name_of(c) == name; }), a.end());
      continue;
    }
    if (!k.empty() && k[0] == '+') {
      name = k.substr(1);
      append = true;
    } else {
      name = k;
      auto found = std::find_if(array.begin(), array.end(), [&](const OJson& c) { return child_name_of(c) == k; });
      if (found != array.end()) {
        *found = apply_overrides(*found, v, ctx, from_luau, join_key_path(key_path, k));
      } else {
        append = true;
      }
    }
    if (append) {
      if (from_luau) check_children_order(v, ctx, join_key_path(key_path, k));
      OJson copy = v;
      if (copy.is_object() && !copy.contains("name")) copy["name"] = name;
      array.push_back(std::move(copy));
    }
  }
  return array;
}

OJson merge_children(const OJson& base_children, const OJson& override_children, ExpansionContext& ctx,
                     bool from_luau, const std::string& key_path) {
  if (override_children.is_object()) {
    OJson base = OJson::array();
    if (base_children.is_array()) {
      base = base_children;
    } else if (base_children.is_object()) {
      base = apply_children_patch(OJson::array(), base_children, ctx, false, key_path);
    }
    return apply_children_patch(std::move(base), override_children, ctx, from_luau, key_path);
  }
  if (override_children.is_array() && from_luau) {
    for (size_t i = 0; i < override_children.size(); ++i) {
      check_children_order(override_children[i], ctx, key_path + "[" + std::to_string(i) + "]");
    }
  }
  return override_children;
}

Json expand_node(const OJson& node, ExpansionContext& ctx, const std::string& key_path) {
  if (!node.is_object()) return Json(node);
  const OJson* working = &node;
  OJson resolved;
  bool pushed = false;
  if (has_instance_key(node)) {
    const std::string p = node["$instance"].get<std::string>();
    resolved = resolve_instance(node, ctx, key_path);
    working = &resolved;
    ctx.instance_stack.push_back(p);
    pushed = true;
  }
  Json result = Json::object();
  for (const auto& item : working->items()) {
    if (item.key() == "children") continue;
    result[item.key()] = Json(item.value());
  }
  auto it = working->find("children");
  if (it != working->end()) {
    const std::string children_path = join_key_path(key_path, "children");
    OJson children_patched;
    const OJson* children = &*it;
    if (children->is_object()) {
      children_patched = apply_children_patch(OJson::array(), *children, ctx, false, children_path);
      children = &children_patched;
    }
    if (children->is_array()) {
      Json out = Json::array();
      for (size_t i = 0; i < children->size(); ++i) {
        const OJson& el = (*children)[i];
        const std::string name = child_name_of(el);
        const std::string kp = name.empty() ? index_key_path(key_path, i) : join_key_path(children_path, name);
        out.push_back(expand_node(el, ctx, kp));
      }
      result["children"] = std::move(out);
    } else {
      result["children"] = Json(*children);
    }
  }
  if (pushed) ctx.instance_stack.pop_back();
  return result;
}

// A scene file that does not parse, or a prefab that cannot be used, as a
// diagnostic of the file: otherwise a report would only say that the scene did
// not load (for a prefab, nothing at all). A missing scene file is already
// its caller's message (the start-up's boot error); the callers of the other
// kinds report their own.
void report_unusable_file(const std::string& path, const char* kind, bool unreadable, const std::string& detail) {
  const bool scene = std::string_view(kind) == "scene file";
  if ((!scene && std::string_view(kind) != "prefab") || (scene && unreadable)) return;
  const char* code = scene ? "scene.parse_error" : "scene.prefab.load_failed";
  std::string message = std::string(scene ? "scene" : "prefab") +
                        (unreadable ? " file could not be read" : " file is not valid JSON: " + detail);
  log_json_error(JsonLine()
                     .str("code", code)
                     .str("file", asset_key_path(path))
                     .str("message", message)
                     .str("fix", unreadable ? "add the file at this path or correct the path"
                                            : "fix the JSON syntax (values nest at most 256 levels deep)"));
}

template <typename J>
bool open_json_any(const std::string& path, J& out, const char* kind) {
  std::string text;
  if (!read_asset_text(path, text)) {
    platform::log_error("SceneLoader: cannot open %s '%s'", kind, path.c_str());
    report_unusable_file(path, kind, true, "");
    return false;
  }
  try {
    out = parse_project_json<J>(text);
  } catch (const std::exception& e) {
    platform::log_error("SceneLoader: JSON parse error in '%s': %s", path.c_str(), e.what());
    report_unusable_file(path, kind, false, e.what());
    return false;
  }
  return true;
}

}  // namespace

void ExpansionContext::report(std::string code, std::string key, std::string message) {
  if (diagnostics) diagnostics->push_back({std::move(code), std::move(key), std::move(message)});
}

std::string join_key_path(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

bool is_integer_like_key(const std::string& key) {
  if (key.empty() || key.size() > 10) return false;
  if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (key.size() > 1 && key[0] == '0') return false;
  return std::stoull(key) <= 4294967294ull;
}

std::string quote_key_list(const std::vector<std::string>& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += "'" + keys[i] + "'";
  }
  return out;
}

Json expand_node_descriptor(const OJson& descriptor, const PrefabDocumentLoader& loader,
                            std::vector<ExpansionDiagnostic>& diagnostics, const std::string& key_path) {
  ExpansionContext ctx{loader, &diagnostics, {}};
  return expand_node(descriptor, ctx, key_path);
}

OJson apply_spawn_overrides(const OJson& document, const OJson& overrides, const PrefabDocumentLoader& loader,
                            std::vector<ExpansionDiagnostic>& diagnostics, bool from_luau) {
  ExpansionContext ctx{loader, &diagnostics, {}};
  return apply_overrides(document, overrides, ctx, from_luau, "");
}

OJson resolve_extends(const OJson& document, const PrefabDocumentLoader& loader,
                      std::vector<ExpansionDiagnostic>& diagnostics) {
  if (!document.is_object()) return document;
  auto it = document.find("$extends");
  if (it == document.end() || !it->is_string()) return document;
  const std::string base = it->get<std::string>();
  OJson rest = document;
  rest.erase("$extends");
  ExpansionContext ctx{loader, &diagnostics, {}};
  if (!is_project_relative_path(base)) {
    ctx.report(kUnsafePathCode, "$extends", unsafe_reference_message(base, "$extends"));
    return rest;
  }
  return apply_overrides(loader(base), rest, ctx, false, "");
}

const OJson& load_prefab_document(SceneLoaderState& state, const std::string& resolved_path,
                                  std::vector<std::string>& loading_stack) {
  auto cached = state.prefab_documents.find(resolved_path);
  if (cached != state.prefab_documents.end()) return cached->second;
  if (std::find(loading_stack.begin(), loading_stack.end(), resolved_path) != loading_stack.end()) {
    platform::log_error("SceneLoader: cyclic reference detected at '%s'", resolved_path.c_str());
    OJson& slot = state.prefab_documents[resolved_path];
    slot = OJson::object();
    return slot;
  }
  OJson doc;
  if (!open_json_file(resolved_path, doc, "prefab")) {
    OJson& slot = state.prefab_documents[resolved_path];
    slot = OJson::object();
    return slot;
  }
  state.file_stamps[resolved_path] = asset_stamp(resolved_path);
  std::vector<ExpansionDiagnostic> diagnostics;
  loading_stack.push_back(resolved_path);
  if (doc.is_object()) {
    auto it = doc.find("$extends");
    if (it != doc.end() && it->is_string()) {
      doc = resolve_extends(doc, make_prefab_loader(state, loading_stack), diagnostics);
    }
  }
  loading_stack.pop_back();
  print_expansion_diagnostics(diagnostics, resolved_path);
  OJson& slot = state.prefab_documents[resolved_path];
  slot = std::move(doc);
  return slot;
}

PrefabDocumentLoader make_prefab_loader(SceneLoaderState& state, std::vector<std::string>& loading_stack) {
  return [&state, &loading_stack](const std::string& path) -> const OJson& {
    return load_prefab_document(state, resolve_project_path(path), loading_stack);
  };
}

void print_expansion_diagnostics(const std::vector<ExpansionDiagnostic>& diagnostics, const std::string& file) {
  for (const ExpansionDiagnostic& d : diagnostics) {
    const char* fix =
        "write the ordered children in the prefab JSON (a file keeps the written order), or give `children` as an "
        "array (it replaces the prefab's children, in array order), or add one child per spawn "
        "(Engine.spawn(prefab, {parent = handle}))";
    if (d.code == "scene.children.integer_key") {
      fix = "add the child with a '+' key ('+12' keeps its written order), use a bare integer-like key only to patch "
            "a child the base already has (with no other key of that object touching its name), or give the child a "
            "name that does not look like an integer";
    } else if (d.code == "scene.instance.cycle") {
      fix = "remove the $instance of the prefab from inside its own tree";
    } else if (d.code == kUnsafePathCode) {
      fix = "name the prefab by its project-relative path (scenes/prefabs/x.json): no leading '/', drive or '..'";
    }
    JsonLine line;
    line.str("code", d.code).str("file", file).str("fix", fix).str("key", d.key).str("message", d.message);
    log_json_error(line);
  }
}

bool open_json_file(const std::string& path, OJson& out, const char* kind) { return open_json_any(path, out, kind); }
bool open_json_plain(const std::string& path, Json& out, const char* kind) { return open_json_any(path, out, kind); }

}  // namespace game
