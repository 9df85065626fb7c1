// The layer functions of the UI table as scripts call them, the dismiss hook
// and the Escape and Back rule, and what a tree's teardown forgets.
#include <SDL.h>

#include <string>
#include <utility>

#include "api_fixture.h"
#include "script/api/modules/ui_layers_module.h"
#include "ui/animation/ui_animation.h"
#include "ui/layers/ui_layers.h"
#include "ui/ui_node.h"

namespace api_test {
namespace {

using game::UILayers;

// Opens modals, screens and toasts from Luau, then checks the outcome through UILayers and the
// lines the scripts print. The on_close callbacks print their reason, so the printed lines show
// whether a callback ran, which one, and why. Outside clicks, key presses and tree teardown are
// imitated by calling the C++ hooks directly. Tests that go on to use a layer's nodes first run
// tree_->update(0).
class UiLayersScriptTest : public ScriptApiTest {
 protected:
  // The event is zeroed and only the type, key symbol and repeat flag are filled in, so the code
  // under test can rely on nothing else.
  static SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  game::UIRoot* top_modal() { return UILayers::current_modal(*tree_); }
};

TEST_F(UiLayersScriptTest, ErrorTextsAndNoModalForABadCallback) {
  const std::pair<const char*, const char*> cases[] = {
      {"UI.open_modal('ui/missing.html')", "UI.open_modal: failed to open 'ui/missing.html'"},
      {"UI.push_screen('ui/missing.html')", "UI.push_screen: failed to push 'ui/missing.html'"},
      {"UI.replace_screen('ui/missing.html')", "UI.replace_screen: failed to replace with 'ui/missing.html'"},
      {"UI.toast('x', {html = 'ui/missing.html'})", "UI.toast: failed to spawn toast"},
      {"UI.open_modal('ui/layer.html', {['bad key'] = 1})", "UI.open_modal: prop key 'bad key' is not a valid attribute name"},
      {"UI.current_modal(1)", "too many arguments (expected at most 0)"},
  };
  // Whole messages are compared here, while the wrong option types below only have to fail, with
  // no text fixed.
  for (const auto& [body, message] : cases) EXPECT_EQ(error_of(body), message) << body;
  EXPECT_NE(error_of("UI.open_modal('ui/layer.html', nil, {on_close = 5})"), "ok");
  // Must stay ahead of the handle check below, which does open a modal.
  EXPECT_EQ(top_modal(), nullptr) << "a wrong on_close opens nothing";
  EXPECT_NE(error_of("UI.open_modal('ui/layer.html', nil, 5)"), "ok");
  // Called with a dot, so the plain table is the receiver. Unlike the animation handle's methods,
  // this one raises on a foreign receiver.
  EXPECT_EQ(error_of("local h = UI.open_modal('ui/layer.html'); h.close({})"), "ModalHandle.close: ModalHandle expected");
}

TEST_F(UiLayersScriptTest, SameModalTwiceGivesOneIdAndTheSecondCallbackWins) {
  // Opening a path that is already the open modal gives the existing entry back, so the ids match,
  // and the newer on_close replaces the older one.
  ASSERT_EQ(error_of("local a = UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('first', r) end}) "
                     "local b = UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('second', r) end}) "
                     "print('same id', a.id == b.id, UI.current_modal().id == a.id) "
                     "print('closed', UI.close_modal('bye'))"),
            "ok");
  const auto lines = printed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "same id\ttrue\ttrue"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "second\tbye"), lines.end());
  // The replaced callback must be dropped, not run alongside the new one.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "first\tbye"), lines.end());
}

TEST_F(UiLayersScriptTest, DismissHookHonoursOutsideClickDismissal) {
  ASSERT_EQ(error_of("UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('closed by', r) end})"), "ok");
  tree_->update(0);
  game::UIRoot* root = top_modal();
  ASSERT_NE(root, nullptr);
  // Without outside_click_dismiss, the reason "outside" is refused and the modal stays open.
  EXPECT_FALSE(game::dismiss_modal_hook(root, "outside")) << "the backdrop does not close it";
  EXPECT_EQ(top_modal(), root);
  // A child and not the root itself: the hook has to find the modal that contains the node.
  game::UINode* inside = static_cast<game::UINode*>(root->child(0));
  // A null reason is reported to the callback as "dismissed", and only "outside" depends on the
  // option, so this closes the same modal that refused above.
  EXPECT_TRUE(game::dismiss_modal_hook(inside, nullptr));
  EXPECT_EQ(printed().back(), "closed by\tdismissed");
  EXPECT_FALSE(game::dismiss_modal_hook(inside, nullptr)) << "no longer a modal entry";

  ASSERT_EQ(error_of("UI.open_modal('ui/layer.html', nil, {outside_click_dismiss = true, "
                     "on_close = function(r) print('closed by', r) end})"),
            "ok");
  tree_->update(0);
  EXPECT_TRUE(game::dismiss_modal_hook(top_modal(), "outside"));
  EXPECT_EQ(printed().back(), "closed by\toutside");
  // A HUD root is no modal.
  ASSERT_EQ(error_of("UI.push_screen('ui/layer.html')"), "ok");
  // Screens are roots as well, but the hook acts only on modal entries.
  EXPECT_FALSE(game::dismiss_modal_hook(UILayers::top_screen_root(*tree_), "x"));
}

TEST_F(UiLayersScriptTest, EscapeClosesTheTopModalThenPopsScreensAndRepeatsDoNothing) {
  ASSERT_EQ(error_of("UI.push_screen('ui/layer.html') "
                     "UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('closed by', r) end})"),
            "ok");
  tree_->update(0);
  // Returning true means the key was used. A held key is swallowed without closing anything, so
  // one long press cannot close several layers in a row.
  EXPECT_TRUE(game::handle_modal_escape_key(*tree_, key_down(SDLK_ESCAPE, true))) << "a repeat is consumed";
  EXPECT_NE(top_modal(), nullptr) << "and does nothing";
  // Back follows the same path as Escape, and the modal goes before the screen beneath it.
  EXPECT_TRUE(game::handle_modal_escape_key(*tree_, key_down(SDLK_AC_BACK)));
  EXPECT_EQ(printed().back(), "closed by\tback");
  EXPECT_EQ(top_modal(), nullptr);
  EXPECT_NE(UILayers::top_screen_root(*tree_), nullptr);
  EXPECT_TRUE(game::handle_modal_escape_key(*tree_, key_down(SDLK_ESCAPE))) << "the screen pops";
  EXPECT_EQ(UILayers::top_screen_root(*tree_), nullptr);
  EXPECT_FALSE(game::handle_modal_escape_key(*tree_, key_down(SDLK_ESCAPE))) << "nothing left: the key goes on";
  EXPECT_FALSE(game::handle_modal_escape_key(*tree_, key_down(SDLK_a)));
  // With the stack empty, pop_screen returns false and does not raise.
  EXPECT_EQ(eval("UI.pop_screen(), UI.current_screen()"), "false\tnil");
}

TEST_F(UiLayersScriptTest, ATornDownTreeReleasesItsCallbacksUnrunAndForgetsItsLists) {
  ASSERT_EQ(error_of("UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('ran', r) end}) "
                     "UI.toast('hi') UI.push_screen('ui/layer.html')"),
            "ok");
  tree_->update(0);
  // Called only to create the tree's animation list, so that there is something to forget. The
  // find_ variant below does not create one, which is why it can return null after the teardown.
  game::ui_animation_states(*tree_);
  ASSERT_NE(game::find_ui_animation_states(tree_.get()), nullptr);
  // Drops the modal, toast, screen and animation records together, but leaves the nodes in the
  // tree.
  game::forget_tree_ui_state(*tree_);
  EXPECT_EQ(game::find_ui_animation_states(tree_.get()), nullptr);
  EXPECT_TRUE(game::ui_layers_of_tree(*tree_).modals.empty());
  EXPECT_TRUE(game::ui_toast_list_of_tree(*tree_).empty());
  EXPECT_TRUE(game::ui_screen_stack_of_tree(*tree_).empty());
  // The modal's root is an ordinary node now: closing finds no modal and runs nothing.
  EXPECT_EQ(eval("UI.close_modal()"), "false");
  // rfind with position 0 matches only at the start of the line, so this rejects any line the
  // callback would have printed.
  for (const std::string& line : printed()) EXPECT_EQ(line.rfind("ran", 0), std::string::npos) << line;
}

TEST_F(UiLayersScriptTest, AVanishedModalsCallbackIsReleased) {
  ASSERT_EQ(error_of("UI.open_modal('ui/layer.html', nil, {on_close = function(r) print('ran', r) end})"), "ok");
  tree_->update(0);
  game::UIRoot* root = top_modal();
  ASSERT_NE(root, nullptr);
  // Read now, because root is no longer valid once the update below has freed it.
  const uint64_t id = root->node_id();
  // Frees the root without going through close_modal, so the modal's entry is left behind until
  // the next lookup drops it.
  tree_->queue_free(root);
  tree_->update(0);
  EXPECT_EQ(top_modal(), nullptr);  // pruned, and its callback released
  // A hand-made close result carrying the old id. If the callback were still stored under that id,
  // firing it would print "ran".
  game::UiLayerCloseResult result;
  result.closed = true;
  result.modal_id = id;
  result.reason = "late";
  game::fire_modal_on_close(nullptr, tree_.get(), result);
  for (const std::string& line : printed()) EXPECT_EQ(line.rfind("ran", 0), std::string::npos) << line;
}

}  // namespace
}  // namespace api_test
