// The top-level declaration scan reads a script's root block without running it.
#include <gtest/gtest.h>

#include "luau/declarations.h"

namespace game::luau {
namespace {

// Nested sits in a do block and Inner in a function body, so neither may appear in the lists.
// Player is in both type lists because an exported type is also an alias. `function Player.new()`
// declares no local, while `local function helper` does. Names come in source order.
TEST(LuauDeclarations, ExportedTypesAndReturnedLocalOfTheRootBlock) {
  auto d = scan_top_level_declarations(
      "--@layer nodes\n"
      "export type Player = { hp: number }\n"
      "type Internal = number\n"
      "local Player = {}\n"
      "function Player.new() return nil end\n"
      "do\n  export type Nested = string\nend\n"
      "local function helper()\n  local Inner = {}\n  return Inner\nend\n"
      "return Player\n");
  EXPECT_TRUE(d.parsed);
  EXPECT_EQ(d.exported_types, (std::vector<std::string>{"Player"}));
  EXPECT_EQ(d.type_aliases, (std::vector<std::string>{"Player", "Internal"}));
  EXPECT_EQ(d.returned_local, "Player");
  EXPECT_EQ(d.locals, (std::vector<std::string>{"Player", "helper"}));
}

// Only a bare local name counts: a field access or even parentheses around M give an empty string.
// In a list such as `M, 1` the first value decides.
TEST(LuauDeclarations, ReturnOfAGlobalOrAnExpressionIsNoLocal) {
  EXPECT_EQ(scan_top_level_declarations("Player = {}\nreturn Player\n").returned_local, "");
  EXPECT_EQ(scan_top_level_declarations("local M = {}\nreturn M.x\n").returned_local, "");
  EXPECT_EQ(scan_top_level_declarations("local M = {}\nreturn (M)\n").returned_local, "");
  EXPECT_EQ(scan_top_level_declarations("local M = {}\nreturn M, 1\n").returned_local, "M");
  EXPECT_EQ(scan_top_level_declarations("local M = {}\nreturn\n").returned_local, "");
}

// The second `=` ends the scan, so A is kept and B, one line later, is absent. An empty source has
// no error and still parses.
TEST(LuauDeclarations, SyntaxErrorKeepsWhatCameBefore) {
  auto d = scan_top_level_declarations("export type A = number\nlocal x = = 1\nexport type B = string\n");
  EXPECT_FALSE(d.parsed);
  EXPECT_EQ(d.exported_types, (std::vector<std::string>{"A"}));
  auto empty = scan_top_level_declarations("");
  EXPECT_TRUE(empty.parsed);
  EXPECT_TRUE(empty.exported_types.empty());
}

}  // namespace
}  // namespace game::luau
