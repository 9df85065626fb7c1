/*
 * Maps any text to a script identifier in one pass over its bytes, then repairs a leading digit or
 * a reserved word.
 */
#include "core/script_identifier.h"

#include "core/sorting_layers.h"

namespace game {

// For example "3d  model" gives "_3d_model" and "end" gives "end_".
std::string to_script_identifier(const std::string& name) {
  std::string out;
  // At most one byte is added, since no reserved word begins with a digit.
  out.reserve(name.size() + 1);
  bool in_run = false;
  for (const char ch : name) {
    const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (keep) {
      out.push_back(ch);
      in_run = false;
    } else if (!in_run) {
      out.push_back('_');
      in_run = true;
    }
  }
  if (out.empty()) return "_";
  if (out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  if (is_luau_reserved_word(out)) out.push_back('_');
  return out;
}

}  // namespace game
