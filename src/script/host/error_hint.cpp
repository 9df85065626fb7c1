/*
 * Turns the text of a Luau error into a short suggestion by matching the wording of the message
 * and scanning the source line it names. script_error_hint splits off the location, fetches that
 * line from a project script and hands both to build_runtime_hint, which picks a branch by message
 * prefix. The scanners work on the characters of a single line, without parsing the language, and
 * keep no state between calls. Suggestions come from the vocabulary lookups or from property types
 * in the bind registry. When nothing matches, the result is an empty string and the error is
 * reported without a hint.
 */
#include "script/host/error_hint.h"

#include <cctype>

#include "assets/asset_paths.h"
#include "assets/asset_read.h"
#include "assets/project_roots.h"
#include "core/vocab/vocab_hint.h"
#include "script/bind/typed_bind_registry.h"

namespace game {

namespace {

// Direct comparison also works for bytes above 0x7F, which may be negative as char and must not
// reach std::isspace that way.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// substr clamps to the end, so a text shorter than the prefix just compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Longer than five characters, so a bare ".luau" with no name in front does not count.
bool ends_with_luau(std::string_view p) { return p.size() > 5 && p.substr(p.size() - 5) == ".luau"; }

// Splits at both kinds of slash and compares whole segments: "a/../b.luau" is caught, "a..b.luau"
// is not.
bool has_dotdot_segment(std::string_view p) {
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t end = p.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(pos, end - pos) == "..") return true;
    pos = end + 1;
  }
  return false;
}

// Only the project's own script files are opened: a path taken out of an
// error text may be anything a script put into its message.
bool is_project_script_path(const std::string& path) {
  if (!ends_with_luau(path) || has_dotdot_segment(path)) return false;
  if (is_safe_relative_path(path)) return true;
  const std::string& root = project_root();
  // An absolute path is accepted when it starts with the project root and the rest passes the
  // relative path test. The strict size comparison keeps that rest from being empty.
  return !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         is_safe_relative_path(path.substr(root.size()));
}

// Words that can stand right before a parenthesis without being called, as in `if (x)`;
// free_call_names drops them.
const std::string kBoundaryKeywords[] = {"if",    "then", "and", "or", "not", "return", "function",
                                         "local", "while", "until", "elseif", "in", "do"};

}  // namespace

bool is_identifier_char(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // The range test keeps isalnum's locale out of it: a byte of a multi-byte character ends an
  // identifier.
  return u < 0x80 && (std::isalnum(u) || c == '_');
}

std::string trim_spaces(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

ErrorLocation parse_error_location(std::string_view text) {
  ErrorLocation loc;
  loc.message = std::string(text);
  for (size_t c = text.find(':'); c != std::string_view::npos; c = text.find(':', c + 1)) {
    size_t d = c + 1;
    while (d < text.size() && std::isdigit(static_cast<unsigned char>(text[d]))) ++d;
    // A colon that is not followed by digits, another colon and a space is passed over, so the
    // drive colon in "C:/a.luau:3: x" stays part of the path.
    if (d == c + 1 || d + 1 >= text.size() || text[d] != ':' || text[d + 1] != ' ') continue;
    const std::string digits(text.substr(c + 1, d - c - 1));
    // A line number that does not fit is no location.
    if (digits.size() > 9) return loc;
    loc.path = std::string(text.substr(0, c));
    // Nine digits at most, so the largest value, 999999999, fits a 32-bit int and stoi cannot
    // throw.
    loc.line = std::stoi(digits);
    loc.message = std::string(text.substr(d + 2));
    return loc;
  }
  return loc;
}

std::string read_source_line(const ErrorLocation& location) {
  if (location.path.empty() || location.line < 1) return {};
  if (!is_project_script_path(location.path)) return {};
  // Read for every error, never kept: a script edited during the run (and
  // reloaded) must be hinted from what it says now.
  std::string text;
  if (!read_asset_text(location.path, text)) return {};
  size_t pos = 0;
  for (int line = 1; line < location.line; ++line) {
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) return {};
    pos = end + 1;
  }
  const size_t end = text.find('\n', pos);
  return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

std::string engine_property_type(std::string_view name) {
  for (const TypedClassDecl& cls : TypedBindRegistry::instance().classes()) {
    for (const ClassMemberSignature& m : cls.members) {
      // The error text does not name the class, so the first class in registry order that has a
      // kind 0 member of this name decides the type.
      if (m.kind == 0 && m.name == name) return m.type;
    }
  }
  return {};
}

std::string lookup_luau_global_hint(std::string_view name) {
  // The table for globals is asked first; the general one only fills in when that has no entry.
  std::string h = vocab_hint("luau_global", name);
  if (h.empty()) h = vocab_hint("luau", name);
  return h;
}

// With receiver `self.body`, method `velocity` and type `vector`, the text advises reading
// `self.body.velocity`. The dot is used whichever separator the call had.
std::string hint_property_not_method(const MemberCall& call, std::string_view type_text) {
  return "`" + call.method + "` is a property (" + std::string(type_text) + ") in Tavric, not a method: read `" +
         call.receiver + "." + call.method +
         "` without `()` (Godot's is_on_floor() / get_velocity() are properties here; a writable one is set with `=`)";
}

// Walks back over names and dots: for `x = self.door.opened` with the position at the last dot,
// the result is "self.door". Empty when something else, such as a closing parenthesis, comes right
// before the position.
std::string dotted_chain_before(std::string_view line, size_t position) {
  size_t b = std::min(position, line.size());
  while (b > 0 && (is_identifier_char(line[b - 1]) || line[b - 1] == '.')) --b;
  return std::string(line.substr(b, std::min(position, line.size()) - b));
}

// Finds `prefix.ident.key` or `prefix.ident:key`. For `self.signals.died:connect(f)` and key
// "connect", the prefix is "self.signals" and the ident "died".
std::optional<MemberChain> find_member_chain(std::string_view line, std::string_view key) {
  if (key.empty()) return std::nullopt;
  for (size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    const size_t after = at + key.size();
    // The key must end where an identifier ends, so "connect" does not match inside "connected".
    // The separator test below does the same for its front.
    if (after < line.size() && is_identifier_char(line[after])) continue;
    size_t p = at;
    while (p > 0 && is_space(line[p - 1])) --p;
    if (p == 0 || (line[p - 1] != '.' && line[p - 1] != ':')) continue;
    size_t sep = p - 1;
    size_t e = sep;
    while (e > 0 && is_space(line[e - 1])) --e;
    size_t s = e;
    while (s > 0 && is_identifier_char(line[s - 1])) --s;
    // A bare `died:connect` has no prefix and is no chain; receiver_before_member covers that
    // form.
    if (s == e || s == 0) continue;
    if (line[s - 1] != '.') continue;
    const size_t dot = s - 1;
    size_t ps = dot;
    while (ps > 0 && (is_identifier_char(line[ps - 1]) || line[ps - 1] == '.')) --ps;
    if (ps == dot) continue;
    return MemberChain{std::string(line.substr(ps, dot - ps)), std::string(line.substr(s, e - s))};
  }
  return std::nullopt;
}

// The counterpart of find_member_chain for a single name: `Input.foo` with key "foo" gives
// "Input", while `a.Input.foo` gives nothing because the receiver is itself a member. No spaces
// are allowed around the separator here.
std::string receiver_before_member(std::string_view line, std::string_view key) {
  if (key.empty()) return {};
  for (size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
    const size_t after = at + key.size();
    if (after < line.size() && is_identifier_char(line[after])) continue;
    if (at == 0 || (line[at - 1] != '.' && line[at - 1] != ':')) continue;
    const size_t e = at - 1;
    size_t s = e;
    while (s > 0 && is_identifier_char(line[s - 1])) --s;
    if (s == e) continue;
    if (s > 0 && (line[s - 1] == '.' || line[s - 1] == ':')) continue;
    if (std::isdigit(static_cast<unsigned char>(line[s]))) continue;
    return std::string(line.substr(s, e - s));
  }
  return {};
}

// Reads the expression starting at the 1-based column up to its first member call outside
// brackets. `foo(1).bar:baz(2)` from column 1 gives receiver "foo(1).bar" and method "baz": the
// first parenthesis follows a plain name, so it only raises the depth.
std::optional<MemberCall> find_member_call_at(std::string_view line, int column) {
  if (column < 1 || static_cast<size_t>(column) > line.size()) return std::nullopt;
  const size_t b = static_cast<size_t>(column) - 1;
  char quote = 0;
  int depth = 0;
  for (size_t i = b; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      // Skips the escaped character, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'' || c == '`') {
      quote = c;
      continue;
    }
    if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') return std::nullopt;
    if (c == '(') {
      if (depth == 0) {
        size_t e = i;
        while (e > b && is_space(line[e - 1])) --e;
        // Stops one past the start, so line[s - 1] below is still inside the expression.
        size_t s = e;
        while (s > b + 1 && is_identifier_char(line[s - 1])) --s;
        if (s < e && s > b) {
          const char sep = line[s - 1];
          const bool sep_ok = sep == '.' || sep == ':';
          // Two dots are concatenation: in `a..b()` the name b is not a member of a.
          const bool concat = s >= b + 2 && line[s - 2] == '.';
          if (sep_ok && !concat) {
            MemberCall call;
            call.separator = sep;
            call.method = std::string(line.substr(s, e - s));
            call.receiver = trim_spaces(line.substr(b, s - 1 - b));
            if (call.receiver.empty()) return std::nullopt;
            return call;
          }
        }
      }
      ++depth;
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      // A closing bracket at depth 0 belongs to code around the expression, which therefore ends
      // here.
      if (depth == 0) return std::nullopt;
      --depth;
    }
  }
  return std::nullopt;
}

std::vector<MemberCall> member_calls_in_line(std::string_view line) {
  std::vector<MemberCall> out;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Calls start neither inside a string nor in a trailing comment.
    const char ch = line[i];
    if (quote) {
      if (ch == '\\') {
        ++i;
      } else if (ch == quote) {
        quote = 0;
      }
      continue;
    }
    if (ch == '"' || ch == '\'' || ch == '`') {
      quote = ch;
      continue;
    }
    if (ch == '-' && i + 1 < line.size() && line[i + 1] == '-') break;
    if (!is_identifier_char(line[i])) continue;
    // Only the head of a chain is a start; for `a.b:c()` that is `a`, not `b` or `c`.
    if (i > 0 && (is_identifier_char(line[i - 1]) || line[i - 1] == '.' || line[i - 1] == ':')) continue;
    auto call = find_member_call_at(line, static_cast<int>(i) + 1);
    if (!call) continue;
    // In `local v = a:b()` the start at `local` yields the receiver `local v = a`, dropped here;
    // the later start at `a` yields the wanted one.
    if (call->receiver.find_first_of(" \t") != std::string::npos) continue;
    bool dup = false;
    // The separator is not compared, so `a.b()` and `a:b()` count as one call. The single-call
    // case in build_runtime_hint relies on repeats being merged.
    for (const MemberCall& k : out) dup = dup || (k.receiver == call->receiver && k.method == call->method);
    if (!dup) out.push_back(std::move(*call));
  }
  return out;
}

// Names directly before an opening parenthesis that are not members: `print(tostring(x))` gives
// print and tostring. Repeats are kept.
std::vector<std::string> free_call_names(std::string_view line) {
  std::vector<std::string> out;
  for (size_t p = line.find('('); p != std::string_view::npos; p = line.find('(', p + 1)) {
    size_t e = p;
    while (e > 0 && is_space(line[e - 1])) --e;
    size_t s = e;
    while (s > 0 && is_identifier_char(line[s - 1])) --s;
    // No name before the parenthesis means grouping, or a call on the result of another
    // expression.
    if (s == e || std::isdigit(static_cast<unsigned char>(line[s]))) continue;
    if (s > 0 && (line[s - 1] == '.' || line[s - 1] == ':')) continue;
    const std::string name(line.substr(s, e - s));
    bool keyword = false;
    for (const std::string& k : kBoundaryKeywords) keyword = keyword || k == name;
    if (!keyword) out.push_back(name);
  }
  return out;
}

std::string build_runtime_hint(std::string_view message, std::string_view line, PropertyTypeLookup property_type) {
  // The location is cut off first, since the branches below compare the start of the message.
  const std::string m = parse_error_location(message).message;
  const std::string_view mv = m;
  static const std::string kIndexNil = "attempt to index nil with '";
  static const std::string kHandleRead = "NodeHandle: cannot read '";
  static const std::string kIndex = "attempt to index ";
  static const std::string kMissingMethod = "attempt to call missing method '";
  static const std::string kCallA = "attempt to call a ";

  // Text from `from` up to the next single quote; a message without a closing quote gives no hint.
  auto quoted_after = [&](size_t from) -> std::optional<std::string> {
    const size_t close = m.find('\'', from);
    if (close == std::string::npos) return std::nullopt;
    return m.substr(from, close - from);
  };

  // Must precede the general index branch: this prefix begins with kIndex too, and would be
  // handled there with "nil" as the type.
  if (starts_with(mv, kIndexNil)) {
    auto key = quoted_after(kIndexNil.size());
    if (!key) return {};
    if (auto chain = find_member_chain(line, *key)) {
      const bool connect = *key == "connect" || *key == "Connect" || *key == "Once" || *key == "Wait";
      const std::string& P = chain->prefix;
      const std::string& I = chain->ident;
      // Exactly "signals" or ending in ".signals", so `self.signals` counts and `mysignals` does
      // not.
      const bool on_signals = P == "signals" || (P.size() > 8 && P.compare(P.size() - 8, 8, ".signals") == 0);
      if (connect && on_signals) {
        return "`" + P + "." + I + "` is nil: '" + I +
               "' is not a signal of that node (a typo, or a signal the node class does not have \xE2\x80\x94 the "
               "class's `<Class>Signals` in generated/luau/engine_defs.d.luau lists them)";
      }
      // For `self.door.opened:connect(f)` the prefix is "self.door" and the ident "opened", so the
      // hint inserts `.signals.` between them. If the ident is "signals" itself, that advice would
      // make no sense.
      if (connect && I != "signals") {
        return "`" + P + "." + I + "` is nil: a node's signals live under `.signals` \xE2\x80\x94 write `" + P +
               ".signals." + I + ":connect(self.on.<method>)` (Godot's `" + I +
               ".connect`, Roblox's `:Connect`; docs/scripting.md\xE3\x80\x8Csignal\xE3\x80\x8D)";
      }
      // What was nil is the ident, not the key read from it, so the ident is looked up.
      return vocab_hint("luau", I);
    }
    // No chain on the line: the nil value may be a bare name, which is looked up as a global.
    const std::string r = receiver_before_member(line, *key);
    return r.empty() ? std::string() : lookup_luau_global_hint(r);
  }
  if (starts_with(mv, kHandleRead) && m.find(": it is a signal of ") != std::string::npos) {
    auto name = quoted_after(kHandleRead.size());
    if (!name) return {};
    const std::string needle = "." + *name;
    for (size_t at = line.find(needle); at != std::string_view::npos; at = line.find(needle, at + 1)) {
      const size_t after = at + needle.size();
      if (after < line.size() && is_identifier_char(line[after])) continue;
      const std::string C = dotted_chain_before(line, at);
      if (C.empty()) continue;
      return "`" + C + "." + *name + "` is a signal: write `" + C + ".signals." + *name +
             ":connect(self.on.<method>)` (Godot's `" + *name +
             ".connect`, Roblox's `:Connect`; docs/scripting.md\xE3\x80\x8Csignal\xE3\x80\x8D)";
    }
    return {};
  }
  if (starts_with(mv, kIndex)) {
    const size_t w = m.find(" with '", kIndex.size());
    if (w == std::string::npos) return {};
    const std::string T = m.substr(kIndex.size(), w - kIndex.size());
    // The text " with '" has seven characters, so the key starts at w + 7. "attempt to index
    // number with 'foo'" gives T "number" and K "foo".
    auto K = quoted_after(w + 7);
    if (!K) return {};
    return vocab_hint_for_member({std::string_view(T)}, *K);
  }
  if (starts_with(mv, kMissingMethod)) {
    auto name = quoted_after(kMissingMethod.size());
    return name ? vocab_hint("luau", *name) : std::string();
  }
  if (starts_with(mv, kCallA)) {
    const size_t end = m.find(' ', kCallA.size());
    // The word after the prefix is the type: "attempt to call a nil value" gives "nil".
    const std::string T = m.substr(kCallA.size(), end == std::string::npos ? std::string::npos : end - kCallA.size());
    const std::vector<MemberCall> calls = member_calls_in_line(line);
    auto plain_receiver = [](const std::string& r) {
      for (char c : r) {
        if (!is_identifier_char(c)) return false;
      }
      return true;
    };
    if (T == "nil") {
      for (const MemberCall& c : calls) {
        // Only a bare name is passed on as the owner; for a longer expression the method is looked
        // up without one.
        std::string h = plain_receiver(c.receiver) ? vocab_hint_for_member({std::string_view(c.receiver)}, c.method)
                                                   : vocab_hint_for_member(std::span<const std::string>(), c.method);
        if (!h.empty()) return h;
      }
      for (const std::string& n : free_call_names(line)) {
        std::string h = lookup_luau_global_hint(n);
        if (!h.empty()) return h;
      }
      return {};
    }
    for (const MemberCall& c : calls) {
      const std::string p = property_type ? property_type(c.method) : std::string();
      // The value called was not nil, so a property of matching type was probably called like a
      // method. Comparing only the start lets "boolean" match a type text such as "boolean?".
      if (!p.empty() && starts_with(p, T)) return hint_property_not_method(c, T);
    }
    for (const MemberCall& c : calls) {
      std::string h = vocab_hint("luau", c.method);
      if (!h.empty()) return h;
    }
    // With one call on the line it is taken as the failing one; with several there is no telling
    // which, and no hint is given.
    if (calls.size() == 1) return hint_property_not_method(calls.front(), T);
    return {};
  }
  return {};
}

std::string script_error_hint(const char* message) {
  // Callers pass what lua_tostring returned, which is null for an error value that is not a
  // string.
  if (!message || !*message) return {};
  const ErrorLocation loc = parse_error_location(message);
  const std::string line = read_source_line(loc);
  const std::string hint = build_runtime_hint(message, line, &engine_property_type);
  return hint.empty() ? std::string() : "\n  hint: " + hint;
}

}  // namespace game
