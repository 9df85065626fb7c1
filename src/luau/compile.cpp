/*
 * Runs Luau source through parse() and then translate(), stops at the first stage that reports
 * failure, and turns that stage's line and message into the error of the result.
 */
#include "luau/compile.h"

#include "luau/parser.h"
#include "luau/translate.h"

namespace game::luau {
namespace {

// Luau shows "=name" and "@name" chunk names without their marker.
std::string_view display_name(std::string_view chunkname) {
  if (!chunkname.empty() && (chunkname[0] == '=' || chunkname[0] == '@')) chunkname.remove_prefix(1);
  return chunkname;
}

CompileResult failure(std::string_view chunkname, int line, const std::string& message) {
  CompileResult r;
  r.line = line;
  r.error = std::string(display_name(chunkname)) + ":" + std::to_string(line) + ": " + message;
  return r;
}

}  // namespace

CompileResult compile(std::string_view source, std::string_view chunkname) {
  ParseResult parsed = parse(source);
  if (!parsed.ok) return failure(chunkname, parsed.line, parsed.message);
  Translation t = translate(*parsed.ast);
  if (!t.ok) return failure(chunkname, t.line, t.message);
  CompileResult r;
  r.ok = true;
  r.lua = std::move(t.lua);
  return r;
}

}  // namespace game::luau
