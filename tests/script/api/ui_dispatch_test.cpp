// UI.dispatch as scripts call it: handler texts, the one argument, the error
// texts, and module texts that would leave the project folder refused unread.
#include <algorithm>
#include <string>
#include <utility>

#include "api_fixture.h"
#include "script/api/modules/ui_module.h"
#include "ui/input/ui_input.h"

namespace api_test {
namespace {

using UiDispatchTest = ScriptApiTest;

TEST_F(UiDispatchTest, CallsTheNamedFunctionWithItsArgument) {
  ASSERT_EQ(error_of("UI.dispatch(nil); UI.dispatch(''); UI.dispatch()"), "ok");
  ASSERT_EQ(error_of("UI.dispatch('ui_menu.luau:open', {page = 'audio'}); UI.dispatch('ui_menu.luau:open')"), "ok");
  const auto lines = printed();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "menu open\taudio");
  EXPECT_EQ(lines[lines.size() - 2], "menu open\tnone") << "nil reaches the function as its one argument";
  // Any value but nil is passed on as it is, false and numbers too.
  const std::pair<const char*, const char*> passed[] = {
      {"false", "menu echo\tboolean\tfalse"}, {"5", "menu echo\tnumber\t5"}, {"nil", "menu echo\tnil\tnil"}};
  for (const auto& [arg, line] : passed) {
    ASSERT_EQ(error_of(std::string("UI.dispatch('ui_menu.luau:echo', ") + arg + ")"), "ok") << arg;
    const auto out = printed();
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], line) << arg;
  }
}

TEST_F(UiDispatchTest, ErrorTexts) {
  const std::string resolved = project_ + "scripts/missing.luau";
  const std::pair<std::string, std::string> cases[] = {
      {"UI.dispatch(':close')",
       "UI.dispatch: ':method' form is not allowed — call the component method directly via self:close(...)"},
      {"UI.dispatch('ui_menu.luau')", "UI.dispatch: handler 'ui_menu.luau' missing ':function'"},
      {"UI.dispatch('ui_menu.luau:not_a_function')",
       "UI.dispatch: 'not_a_function' is not a function in 'ui_menu.luau'"},
      {"UI.dispatch('ui_menu.luau:fail')", "UI.dispatch 'ui_menu.luau:fail' error: "},
      {"UI.dispatch('ui_menu.luau:fail_table')", "UI.dispatch 'ui_menu.luau:fail_table' error: <no msg>"},
  };
  for (const auto& [body, message] : cases) {
    const std::string e = error_of(body);
    EXPECT_EQ(e.rfind(message, 0), 0u) << body << " -> " << e;
  }
  EXPECT_NE(error_of("UI.dispatch('ui_menu.luau:fail')").find("menu broke"), std::string::npos);
  EXPECT_EQ(error_of("UI.dispatch('missing.luau:x')").rfind("UI.dispatch: failed to register script '", 0), 0u);
}

// A module text is appended to "scripts/": one that climbs back into the
// project loads, one that climbs out of the project folder is refused unread.
TEST_F(UiDispatchTest, ModuleTextsOutsideTheProjectAreRefusedUnread) {
  const std::pair<const char*, bool> texts[] = {
      {"menu.luau", true},          {"ui/menu.luau", true},       {"a..b.luau", true},
      {"../menu.luau", true},       {"ui/../../x.luau", true},    {"ui\\..\\x.luau", true},
      {"/etc/passwd", true},        {"\\share\\x.luau", true},   {"C:/x.luau", true},
      {"..", false},                {"../..", false},             {"../../x.luau", false},
      {"ui/../../../x.luau", false}, {"..\\..\\x.luau", false},
  };
  for (const auto& [text, inside] : texts) {
    EXPECT_EQ(game::handler_module_in_project(text), inside) << text;
  }
  // The fixture's own script reached by climbing out of scripts/ and back in.
  ASSERT_EQ(error_of("UI.dispatch('../scripts/ui_menu.luau:open', {page = 'back'})"), "ok");
  const auto lines = printed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "menu open\tback"), lines.end());
  EXPECT_EQ(error_of("UI.dispatch('../../scripts/ui_menu.luau:open')").rfind("UI.dispatch: failed to register script '", 0),
            0u);
}

}  // namespace
}  // namespace api_test
