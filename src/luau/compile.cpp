#include "luau/compile.h"

namespace game::luau {

// Placeholder until the front end lands: passes the source through unchanged.
CompileResult compile(std::string_view source, std::string_view) {
  CompileResult r;
  r.ok = true;
  r.lua = std::string(source);
  return r;
}

}  // namespace game::luau
