/*
 * Recovers names from type checker messages by matching fixed phrases, inspects the offending
 * source line at a 1-based column, and composes advice from the results. The parsers report a
 * message of another shape through an empty string or a false `found`, so callers can try them in
 * turn. A pair from the expected-type parser feeds the module-table advice, and the number from
 * the `self` scan selects the wording of the layer advice. The functions share nothing but a
 * constant phrase table, so they need no set-up.
 */
#include "script/host/type_check_hint.h"

#include "core/vocab/vocab_hint.h"

namespace game {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// `substr` clamps its length, so a text shorter than the prefix compares unequal instead of
// reading past its end.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The fixed phrases of the analyser's messages.
struct Phrases {
  // Phrases that lead into a name include its opening apostrophe, so phrase position plus phrase
  // size is the name's first character.
  std::string key = "Key '";
  std::string external = "' not found in external type '";
  std::string table = "' not found in table '";
  std::string expected = "Expected this to be '";
  std::string from_tavric = "' from '@tavric', but got '";
  std::string from = "' from '";
  std::string property = "Property '";
  std::string of = "' of '";
  std::string read_only = "' is read-only";
  std::string cannot_call = "Cannot call a value of type ";
};

const Phrases& phrases() {
  // Built on the first call and constant afterwards.
  static const Phrases p;
  return p;
}

// True when `line` holds `name` at `at` as a whole word.
bool word_at(std::string_view line, size_t at, std::string_view name) {
  // `at` may equal the line's length but not exceed it, or `substr` throws. Only the character
  // after the word is tested, because callers arrive here just past a separator: `hp` matches in
  // `self.hp)` but not in `self.hps`.
  if (line.substr(at, name.size()) != name || at + name.size() > line.size()) return false;
  const size_t after = at + name.size();
  return after == line.size() || !is_identifier_char(line[after]);
}

const char kDash[] = "\xE2\x80\x94";

}  // namespace

HintPair hint_external_type_key(std::string_view message) {
  const Phrases& ph = phrases();
  HintPair out;
  if (!starts_with(message, ph.key)) return out;
  // For "Key 'hp' not found in external type 'Node3D'" the key starts at 5 and this finds 7,
  // giving `hp`. Searching for the whole phrase lets a key contain an apostrophe.
  const size_t p = message.find(ph.external, ph.key.size());
  if (p == std::string_view::npos) return out;
  const size_t type_at = p + ph.external.size();
  const size_t q = message.find('\'', type_at);
  if (q == std::string_view::npos || q == type_at) return out;
  out.first = std::string(message.substr(ph.key.size(), p - ph.key.size()));
  out.second = std::string(message.substr(type_at, q - type_at));
  // With an empty key `second` is still filled in, so test `found` rather than the strings.
  out.found = !out.first.empty();
  return out;
}

std::string hint_table_key_not_found(std::string_view message) {
  const Phrases& ph = phrases();
  if (!starts_with(message, ph.key)) return {};
  const size_t p = message.find(ph.table, ph.key.size());
  // A position equal to the phrase's length means an empty key, which is reported like a message
  // that does not match.
  if (p == std::string_view::npos || p <= ph.key.size()) return {};
  return std::string(message.substr(ph.key.size(), p - ph.key.size()));
}

HintPair hint_expected_engine_type(std::string_view message) {
  const Phrases& ph = phrases();
  HintPair out;
  if (!starts_with(message, ph.expected)) return out;
  const size_t p = message.find(ph.from_tavric, ph.expected.size());
  if (p == std::string_view::npos) return out;
  const std::string_view a = message.substr(ph.expected.size(), p - ph.expected.size());
  size_t at = p + ph.from_tavric.size();
  // Both types must carry the same name and differ only in where they come from. A longer name
  // such as `FooBar` against `Foo` passes this prefix test, but fails the next one, where `Bar`
  // stands in place of the closing apostrophe.
  if (message.substr(at, a.size()) != a) return out;
  at += a.size();
  if (message.substr(at, ph.from.size()) != ph.from) return out;
  at += ph.from.size();
  const size_t q = message.find('\'', at);
  if (q == std::string_view::npos || q == at) return out;
  out.first = std::string(a);
  out.second = std::string(message.substr(at, q - at));
  out.found = !a.empty();
  return out;
}

HintPair hint_read_only_property(std::string_view message) {
  const Phrases& ph = phrases();
  HintPair out;
  if (!starts_with(message, ph.property)) return out;
  const size_t p = message.find(ph.of, ph.property.size());
  if (p == std::string_view::npos) return out;
  const size_t class_at = p + ph.of.size();
  // The class name ends at the whole read-only phrase, not at the next apostrophe as in the
  // parsers above.
  const size_t q = message.find(ph.read_only, class_at);
  if (q == std::string_view::npos) return out;
  out.first = std::string(message.substr(ph.property.size(), p - ph.property.size()));
  out.second = std::string(message.substr(class_at, q - class_at));
  out.found = !out.first.empty() && !out.second.empty();
  return out;
}

std::string hint_cannot_call(std::string_view message) {
  const Phrases& ph = phrases();
  if (!starts_with(message, ph.cannot_call)) return {};
  // No closing quote bounds the type here, so everything up to the end of the message belongs to
  // it.
  return trim_spaces(message.substr(ph.cannot_call.size()));
}

std::string extract_quoted_name(std::string_view message, std::string_view prefix) {
  if (!starts_with(message, prefix)) return {};
  // The prefix has to include the opening apostrophe; otherwise the search stops on that one and
  // the name comes out empty or wrong.
  const size_t q = message.find('\'', prefix.size());
  if (q == std::string_view::npos || q == prefix.size()) return {};
  return std::string(message.substr(prefix.size(), q - prefix.size()));
}

int is_self_token_at(std::string_view line, int column, std::string_view name) {
  // The sign is tested before the cast, since a negative column would turn into a huge unsigned
  // value.
  if (column < 1 || static_cast<size_t>(column) > line.size()) return 0;
  const size_t b = static_cast<size_t>(column) - 1;
  if (line.substr(b, 4) != "self") return 0;
  // Rejects the tail of a longer identifier, such as `myself`. A longer word that starts with
  // `self` fails below, where a separator must follow.
  if (b > 0 && is_identifier_char(line[b - 1])) return 0;
  size_t i = b + 4;
  while (i < line.size() && is_space(line[i])) ++i;
  if (i >= line.size() || (line[i] != '.' && line[i] != ':')) return 0;
  const char sep = line[i++];
  while (i < line.size() && is_space(line[i])) ++i;
  if (!word_at(line, i, name)) return 0;
  i += name.size();
  while (i < line.size() && is_space(line[i])) ++i;
  // A colon is a method use even without a parenthesis, while a dot needs one. `self.move (1)`
  // gives 2 because spaces are skipped before the parenthesis, and `self.hp = 1` gives 1.
  return (sep == ':' || (i < line.size() && line[i] == '(')) ? 2 : 1;
}

std::string hint_identifier_at(std::string_view line, int column, std::string_view name) {
  if (name.empty() || column < 1 || static_cast<size_t>(column) > line.size()) return {};
  const size_t s = static_cast<size_t>(column) - 1;
  size_t e = s;
  for (; e < line.size() && (is_identifier_char(line[e]) || line[e] == '.'); ++e) {
    // The first dot followed by the whole name ends the receiver. From column 1 of `self.body.hp`
    // with name `hp`, the dot before `body` is passed over and `self.body` is returned; `a.hp.hp`
    // gives `a`.
    if (line[e] == '.' && word_at(line, e + 1, name)) return std::string(line.substr(s, e - s));
  }
  // The loop stops at a colon, so `body:jump()` is handled here. A receiver containing a call or
  // an index stops the loop at its bracket and yields an empty string.
  if (e < line.size() && line[e] == ':' && s < e && word_at(line, e + 1, name)) {
    return std::string(line.substr(s, e - s));
  }
  return {};
}

std::string hint_module_table_self(const HintPair& pair, std::string_view module_path, bool inside) {
  const std::string& a = pair.first;
  const std::string path(module_path);
  // The advice depends on where the finding lies: inside the module the call should go through
  // `self`, while for other scripts the module's return value needs the cast. `pair.second` plays
  // no part in either text.
  if (inside) {
    return "inside " + path + " the local '" + a + "' is the module table, not the `declare class " + a +
           "` that `self: " + a + "` expects: call the method on self (`self:<method>(...)`); scripts that require "
           "the file get '" + a + "' from its `return ((" + a + " :: any) :: " + a + ")`";
  }
  return "'" + a + "' here is the module table " + path + " returns, not the `declare class " + a +
         "` its methods' `self: " + a + "` expects: end " + path + " with `return ((" + a + " :: any) :: " + a +
         ")` (a singleton under scripts/nodes/ that other scripts require; "
         "docs/scripting.md\xE3\x80\x8C\xE6\x96\xB0\xE5\xBD\xA2\xE5\xBC\x8F authoring\xE3\x80\x8D)";
}

// GCC 12 at -O3 warns falsely (-Wrestrict) on std::string operator+ and
// assignment with a short literal (GCC bug 105329); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
std::string hint_read_only_property_detail(std::string_view property, std::string_view owner) {
  std::string out = "'" + std::string(property) + "' of " + std::string(owner) +
                    " is read only (the engine computes or owns it; the write is an error at run time, every frame "
                    "it runs)";
  if (property == "global_position") {
    out += ": write `position` (relative to the parent = the world position when the parent sits at the origin)";
    // The owner is compared by exact name, so a class derived from `Node3D` gets only the
    // `position` advice.
    if (owner == "Node3D") {
      out += ", or turn a world point p into the parent's space: `node.position = node:get_node(\"..\"):to_local(p)`";
    }
  } else if (property == "signals") {
    out += ": connect to a signal under it, `node.signals.<name>:connect(self.on.<method>)`";
  } else {
    out += ": read it; change it through the node's methods or the property it derives from (the class in "
           "schemas/luau/engine_defs.d.luau)";
  }
  return out;
}
#pragma GCC diagnostic pop

std::string hint_layer_self(std::string_view script_class, std::string_view member,
                            const std::vector<std::string>& owners, int kind) {
  const std::string cls(script_class);
  const std::string m(member);
  std::string out = "`self` in a `--@layer nodes` script is the script class '" + cls +
                    "' (its own fields and methods), not the node it is bound to";
  // These node lookups are answered before `owners` or `kind` is considered, because declared refs
  // replace them whichever class declares them.
  if (m == "get_node" || m == "get_node_or_null" || m == "get_children") {
    return out + ": declare the nodes you need as `" + cls +
           ".refs = { name = \"Type\" }` and read `self.refs.name` (typed, checked at load; the scene JSON's "
           "\"refs\": { \"name\": \"Child/Path\" } wires them). The node's own API is on a typed local: `local node: "
           "Node3D = self :: any`";
  }
  // From here an empty `owners` means no engine class declares the member. A method use then
  // points to a typo or a missing definition, while a field may also come from scene props, hence
  // the separate text below.
  if (owners.empty() && kind == 2) {
    return out + ": '" + m + "' is neither a method of '" + cls + "' nor an engine node method " + kDash +
           " a typo, or a method this script has not defined (`function " + cls + "." + m + "(self: " + cls +
           ", ...)`)";
  }
  if (owners.empty()) {
    return out + ": '" + m + "' is no field this script assigns. A scene JSON prop (\"props\": { \"" + m +
           "\": ... }) arrives as `self." + m + "` at run time " + kDash + " declare it in `type " + cls +
           "State = { " + m + ": <type>? }` (docs/scripting.md\xE3\x80\x8C\xE7\x94\x9F\xE6\x88\x90\xE3\x81\x95"
           "\xE3\x82\x8C\xE3\x82\x8B\xE5\x9E\x8B\xE3\x80\x8D); otherwise it is a typo";
  }
  std::string list;
  // At most three owners are named: four classes A, B, C and D give `A / B / C`. The typed local
  // in the final sentence uses the first one, so the order of `owners` matters and the list must
  // not be empty here.
  for (size_t i = 0; i < owners.size() && i < 3; ++i) list += (i ? " / " : "") + owners[i];
  const std::string use = kind == 2 ? "`body:" + m + "(...)`" : "`body." + m + "`";
  return out + ": '" + m + "' is a " + list + " member " + kDash + " reach it through a typed local, `local body: " +
         owners.front() + " = self :: any` (the `body_of(self)` helper of help/3d.md), then " + use;
}

std::string lookup_luau_type_hint(std::string_view name) { return vocab_hint("luau_type", name); }

}  // namespace game
