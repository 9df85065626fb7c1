/*
 * Turns the project's layer section into a checked table and holds the one table the process uses.
 * read_sorting_layers fills a table of its own, gathers diagnostics as it goes, and moves the
 * result to the caller only when nothing was wrong. install_sorting_layers then moves such a table
 * into the static behind sorting_layers(). The identifier and reserved-word tests depend on no
 * state, so other code can call them at any time.
 */
#include "core/sorting_layers.h"

#include <array>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Matched by exact case: "end" is refused as a layer name, "End" is accepted.
constexpr std::array<std::string_view, 21> kReservedWords = {
    "and", "break", "do",    "else", "elseif", "end",    "false", "for",   "function", "if",   "in",
    "local", "nil", "not",   "or",   "repeat", "return", "then",  "true",  "until",    "while"};

// Plain ranges rather than isalpha, whose answer depends on the locale and which must not be given
// a negative char.
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

void add(std::vector<SortingLayerDiagnostic>& list, std::string code, std::string message, std::string fix) {
  list.push_back(SortingLayerDiagnostic{std::move(code), std::move(message), std::move(fix)});
}

// A boolean member; absent is false, a wrong type appends and marks invalid.
bool read_flag(const json& entry, const char* key, const std::string& context, const char* fix,
               std::vector<SortingLayerDiagnostic>& diagnostics, bool& valid) {
  // `valid` is only ever cleared here, so one variable can gather the result of several checks on
  // the same entry.
  auto it = entry.find(key);
  if (it == entry.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  add(diagnostics, "project.sorting_layers.parse.error", context + " field '" + key + "' must be a boolean", fix);
  valid = false;
  return false;
}

}  // namespace

SortingLayerTable::SortingLayerTable() : layers{SortingLayerEntry{"default", false}}, default_index(0) {}

SortingLayerTable::SortingLayerTable(SortingLayerTable&& other) noexcept
    : layers(std::move(other.layers)), default_index(other.default_index) {
  other.layers.clear();
}

// Without the self-test, assigning a table to itself would clear its own layers. The explicit
// clear is needed because a vector that was moved from by assignment has unspecified contents.
SortingLayerTable& SortingLayerTable::operator=(SortingLayerTable&& other) noexcept {
  if (this != &other) {
    layers = std::move(other.layers);
    other.layers.clear();
    default_index = other.default_index;
  }
  return *this;
}

int32_t SortingLayerTable::index_of(const std::string& name) const {
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

bool is_layer_identifier(const std::string& name) {
  if (name.empty() || !(ascii_letter(name[0]) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(ascii_letter(c) || ascii_digit(c) || c == '_')) return false;
  }
  return true;
}

bool is_luau_reserved_word(const std::string& name) {
  for (std::string_view w : kReservedWords) {
    if (w == name) return true;
  }
  return false;
}

// Problems inside an entry do not stop the loop; they clear `success`, and the table is handed
// over only at the end.
bool read_sorting_layers(const json& root, SortingLayerTable& out, std::vector<SortingLayerDiagnostic>& diagnostics) {
  const json* section = nullptr;
  if (root.is_object()) {
    auto it = root.find("sorting_layers");
    if (it != root.end()) section = &*it;
  }
  // An absent key is no error: the caller gets the default table and no diagnostic. An empty
  // array, in contrast, is refused below.
  if (section == nullptr) {
    SortingLayerTable fresh;
    out = std::move(fresh);
    return true;
  }
  if (!section->is_array() || section->empty()) {
    add(diagnostics, "project.sorting_layers.parse.error", "sorting_layers must be a non-empty array of layer objects",
        "Declare at least one layer, e.g. [{\"name\":\"default\",\"default\":true}], or remove the key for the "
        "implicit default layer.");
    return false;
  }

  // The constructor puts the "default" layer in, so it has to be removed before the declared
  // layers are added.
  SortingLayerTable working;
  working.layers.clear();
  // Holds each name that passed both name tests, even if its entry is rejected later for another
  // field. A second entry with that name is therefore still reported as a duplicate.
  std::set<std::string> accepted;
  std::vector<std::string> defaults;
  bool success = true;
  for (size_t index = 0; index < section->size(); ++index) {
    const json& entry = (*section)[index];
    const std::string context = "sorting_layers[" + std::to_string(index) + "]";
    if (!entry.is_object()) {
      add(diagnostics, "project.sorting_layers.parse.error", context + " must be an object",
          "Each entry must look like {\"name\":\"<layer>\"}.");
      success = false;
      continue;
    }
    bool valid = true;
    std::string name;
    auto name_it = entry.find("name");
    if (name_it == entry.end() || !name_it->is_string()) {
      add(diagnostics, "project.sorting_layers.parse.error", context + " is missing required string field 'name'",
          "Give the layer a unique name.");
      valid = false;
    } else {
      name = name_it->get<std::string>();
      if (!is_layer_identifier(name)) {
        add(diagnostics, "project.sorting_layers.invalid_name",
            context + " name '" + name + "' is not an identifier ([A-Za-z_][A-Za-z0-9_]*)",
            "Rename the layer; names become SortingLayer.* Luau constants and must be identifiers.");
        valid = false;
      } else if (is_luau_reserved_word(name)) {
        add(diagnostics, "project.sorting_layers.reserved_name", context + " name '" + name + "' is a Luau reserved word",
            "Rename the layer; names become SortingLayer.* Luau constants and a reserved word is a syntax error "
            "there.");
        valid = false;
      } else if (!accepted.insert(name).second) {
        add(diagnostics, "project.sorting_layers.duplicate_name",
            "sorting layer '" + name + "' is declared more than once",
            "Layer names must be unique; remove or rename the duplicate entry.");
        valid = false;
      }
    }
    // The flags and unknown fields are checked even when the name was bad, so that one pass
    // reports everything wrong with the entry.
    const bool y_sort = read_flag(entry, "y_sort", context, "Use \"y_sort\": true to sort the layer by global Y.",
                                  diagnostics, valid);
    const bool is_default =
        read_flag(entry, "default", context, "Mark exactly one layer with \"default\": true.", diagnostics, valid);
    for (const auto& [key, value] : entry.items()) {
      if (key == "name" || key == "y_sort" || key == "default") continue;
      add(diagnostics, "project.sorting_layers.parse.error", context + " has unknown field '" + key + "'",
          "Allowed fields: name, default, y_sort.");
      valid = false;
    }
    // A rejected entry gets no layer number and does not count as a default. If it was the only
    // one marked default, its own error is followed by no_default.
    if (!valid) {
      success = false;
      continue;
    }
    // The size before the push is the index this layer is about to get: with "back" already
    // stored, a default layer "main" sets default_index to 1.
    if (is_default) {
      defaults.push_back(name);
      working.default_index = static_cast<int32_t>(working.layers.size());
    }
    working.layers.push_back(SortingLayerEntry{name, y_sort});
  }

  if (defaults.empty()) {
    add(diagnostics, "project.sorting_layers.no_default", "sorting_layers has no entry with \"default\": true",
        "Mark exactly one layer as the default (destination for nodes without an explicit sorting_layer).");
    return false;
  }
  // Several defaults leave default_index at the last of them, but that table is dropped here. The
  // message lists the names in file order, such as "back, main".
  if (defaults.size() > 1) {
    std::string names;
    for (size_t i = 0; i < defaults.size(); ++i) names += (i ? ", " : "") + defaults[i];
    add(diagnostics, "project.sorting_layers.multiple_default",
        "sorting_layers marks more than one default layer (" + names + ")",
        "Exactly one layer may set \"default\": true.");
    return false;
  }
  // Tested after the default checks, so that their diagnostics are added even when an entry has
  // already failed.
  if (!success) return false;
  out = std::move(working);
  return true;
}

// Constructed at the first call, which the language makes thread-safe. Later reads and writes of
// the table take no lock.
SortingLayerTable& sorting_layers() {
  static SortingLayerTable table;
  return table;
}

// Assigns into the existing object, so a reference obtained from sorting_layers() stays good,
// while references to its former layers do not. The caller's table has no layers afterwards.
void install_sorting_layers(SortingLayerTable& table) { sorting_layers() = std::move(table); }

}  // namespace game
