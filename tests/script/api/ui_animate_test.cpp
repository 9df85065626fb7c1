// UI.animate as scripts call it on a loaded document: the argument errors,
// the keyframe offsets and option rules, var() blocks resolved against the
// node, the animation running on the tree's list, and the AnimationHandle
// methods (cancelled handles and foreign receivers do nothing).
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "api_fixture.h"
#include "script/api/modules/ui_node_lookup.h"
#include "script/nodes/node_handle.h"
#include "ui/document/html_loader.h"
#include "ui/animation/ui_animation.h"
#include "ui/ui_widgets.h"

namespace api_test {
namespace {

// Loads a small page into the test tree, starts animations from Luau chunks and checks them in C++
// through the tree's animation list. Argument and option tests run one chunk per case; tests that
// need a handle across chunks store it with keep() and use it again through with_h(). Animation
// time moves only when a test calls fire_animation_events with a step. The #box rule matters to
// the tests: opacity 1 is the value a cancelled animation must return to, and --accent is the red
// that var() must resolve to.
const char* kDoc = R"(<!DOCTYPE html><html><head><style>
  #box { width: 40px; height: 20px; opacity: 1; --accent: #ff0000; }
</style></head><body>
  <div id="box"></div><div id="other"></div>
</body></html>)";

class UiAnimateTest : public ScriptApiTest {
 protected:
  // The base SetUp has to run first, since the document is added to its tree_. The name "Hud" must
  // match the one the prelude looks up.
  void SetUp() override {
    ScriptApiTest::SetUp();
    std::unique_ptr<game::UIRoot> doc = game::HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->set_name("Hud");
    // Ownership moves to the tree here, so root_ is a borrowed pointer that must not be deleted.
    root_ = static_cast<game::UIRoot*>(tree_->root()->add_child(std::move(doc)));
    renderer_.logical = {320, 240};
    root_->update_layout(renderer_);
    // load() puts this text before each chunk it compiles, so Hud and B are locals there. The
    // trailing "; " lets any statement follow directly.
    prelude_ = "local Hud = Engine.tree_root():get_node('Hud'); local B = Hud:find('box'); ";
  }
  game::UIAnimationList& list() { return game::ui_animation_states(*tree_); }
  // The last started animation.
  const game::UIAnimationState& last() { return list().states().back(); }
  // Searches by id on each call, so no node pointer is kept between steps.
  game::UINode* box() { return game::find_ui_node_by_id(root_, "box"); }
  // Keeps the first result of `expr` for later chunks (the globals are frozen).
  void keep(const std::string& expr) {
    lua_State* L = vm_.state();
    ASSERT_TRUE(load("return " + expr));
    // On failure the error text is on top of the stack, which is what the assertion prints.
    ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    // Luau's lua_ref leaves the value on the stack, unlike luaL_ref in standard Lua, so a separate
    // pop must follow.
    kept_ = game::luau::lua_ref(L, -1);
    lua_pop(L, 1);
  }
  // What `expr` prints with the kept value as the local `h`.
  std::string with_h(const std::string& expr) {
    lua_State* L = vm_.state();
    // Counted before the chunk runs, so a chunk that prints nothing gives "<nothing>" and not a
    // line left by an earlier one.
    const size_t before = printed().size();
    // The kept value arrives as the chunk's vararg: load() pushes the function, lua_getref pushes
    // the value above it, and the call then takes one argument.
    if (!load("local h = ...; print(" + expr + ")")) return "<no load>";
    game::luau::lua_getref(L, kept_);
    if (game::luau::lua_pcall(L, 1, 0, 0) != 0) {
      const std::string message = lua_tostring(L, -1);
      lua_pop(L, 1);
      return "<raised> " + message;
    }
    const auto lines = printed();
    return lines.size() > before ? lines.back() : "<nothing>";
  }
  // On success the compiled function is left on top of the stack for the caller to run. A syntax
  // error is reported here too, because luau_compile encodes it in the blob and luau_load then
  // returns nonzero.
  bool load(const std::string& body) {
    const std::string blob = game::luau::luau_compile(prelude_ + body);
    return game::luau::luau_load(vm_.state(), "=test", blob.data(), blob.size(), 0) == 0;
  }
  // Registry reference set by keep(); with_h() needs keep() to have run first.
  int kept_ = -1;
  game::UIRoot* root_ = nullptr;
};

TEST_F(UiAnimateTest, ArgumentErrors) {
  // A node that scripts can get a handle to but that is no UI node, for the second case below.
  tree_->root()->add_child(std::make_unique<game::Node>("Plain"));
  // The first case has an empty keyframes table as well, yet reports arg 1, so the node is checked
  // before the entries are counted. The 0 / 0 case is NaN, which must fail the "> 0" test although
  // it is not "<= 0" either.
  const std::pair<const char*, const char*> cases[] = {
      {"UI.animate(nil, {}, {duration = 1})", "UI.animate: arg 1 must be a UI node handle"},
      {"UI.animate(Engine.tree_root():get_node('Plain'), {}, {duration = 1})",
       "UI.animate: arg 1 must be a UI node handle"},
      {"UI.animate(B, 'x', {duration = 1})", "UI.animate: arg 2 (keyframes) must be a table"},
      {"UI.animate(B, {{}, {}})", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{}, {}}, 5)", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{}, {}}, {duration = 0})", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{}, {}}, {duration = -1})", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{}, {}}, {duration = 0 / 0})", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{}, {}}, {duration = 'soon'})", "UI.animate: opts.duration must be > 0"},
      {"UI.animate(B, {{opacity = 0}}, {duration = 1})", "UI.animate: keyframes table needs at least 2 entries"},
      {"UI.animate(B, {}, {duration = 1})", "UI.animate: keyframes table needs at least 2 entries"},
      {"UI.animate(B, {{}, 'x', {}}, {duration = 1})", "UI.animate: keyframes[2] must be a table"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(error_of(body), message) << body;
  EXPECT_TRUE(list().states().empty()) << "nothing started";
}

TEST_F(UiAnimateTest, KeyframeOffsets) {
  struct Case {
    const char* frames;
    std::vector<float> offsets;
  };
  // Scripts give offsets from 0 to 1 and the frames store percent, so 0.25 becomes 25. A frame
  // without an offset is spaced by its position: the second of three gets 1 / 2, or 50. Above the
  // range is clamped (2 gives 100), but a negative offset or NaN counts as missing and gives 50,
  // not 0.
  const Case cases[] = {
      {"{{}, {}}", {0, 100}},
      {"{{}, {}, {}}", {0, 50, 100}},
      {"{{}, {offset = 2}, {}}", {0, 100, 100}},
      {"{{}, {offset = -1}, {}}", {0, 50, 100}},
      {"{{}, {offset = 0 / 0}, {}}", {0, 50, 100}},
      {"{{}, {offset = 0.25}, {}}", {0, 25, 100}},
      // Not a number: ignored, and no property either.
      {"{{}, {offset = '0.25'}, {}}", {0, 50, 100}},
      // Frames sort by offset; equal offsets keep table order.
      {"{{offset = 1, opacity = 0.1}, {offset = 0, opacity = 0.2}}", {0, 100}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(error_of(std::string("UI.animate(B, ") + c.frames + ", {duration = 1})"), "ok") << c.frames;
    const auto& frames = last().keyframes.frames;
    ASSERT_EQ(frames.size(), c.offsets.size()) << c.frames;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_FLOAT_EQ(frames[i].offset, c.offsets[i]) << c.frames << " #" << i;
  }
  // Reads the animation of the last table row, so that row must stay last. Its second entry has
  // offset 0 and therefore sorts first, bringing opacity 0.2 with it.
  EXPECT_FLOAT_EQ(*last().keyframes.frames[0].style.opacity, 0.2f);
  EXPECT_FLOAT_EQ(*last().keyframes.frames[1].style.opacity, 0.1f);
}

TEST_F(UiAnimateTest, OptionRules) {
  struct Case {
    const char* opts;
    int32_t iterations;
    game::CssTimingKind ease;
    uint8_t direction;
    uint8_t fill;
    const char* name;
  };
  using K = game::CssTimingKind;
  // Any negative count means endless, stored as -1, and the sign is tested before the fraction is
  // cut: -0.5 gives -1, not 0. Otherwise 2.7 is cut to 2, 1e12 is held at the int32 maximum, and
  // NaN or unknown text falls back to 1. Unknown words for ease, direction and fill also give the
  // defaults instead of an error.
  const Case cases[] = {
      {"{duration = 1}", 1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = 'infinite'}", -1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = -3}", -1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = -0.5}", -1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = 2.7}", 2, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = 'forever'}", 1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = '3'}", 3, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = 0 / 0}", 1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, iterations = 1e12}", 2147483647, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, ease = 'linear'}", 1, K::Linear, 0, 0, "ui-animate"},
      {"{duration = 1, ease = 'ease-in-out'}", 1, K::EaseInOut, 0, 0, "ui-animate"},
      {"{duration = 1, ease = 'bounce'}", 1, K::Ease, 0, 0, "ui-animate"},
      {"{duration = 1, direction = 'alternate-reverse', fill = 'both'}", 1, K::Ease, 3, 3, "ui-animate"},
      {"{duration = 1, direction = 'sideways', fill = 'forwards'}", 1, K::Ease, 0, 1, "ui-animate"},
      {"{duration = 1, fill = 'nope', name = 'flash'}", 1, K::Ease, 0, 0, "flash"},
      // Numbers count as text for the text options.
      {"{duration = 1, name = 7}", 1, K::Ease, 0, 0, "7"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(error_of(std::string("UI.animate(B, {{}, {}}, ") + c.opts + ")"), "ok") << c.opts;
    const game::CssAnimation& spec = last().spec;
    EXPECT_EQ(spec.iteration_count, c.iterations) << c.opts;
    EXPECT_EQ(spec.timing.kind, c.ease) << c.opts;
    EXPECT_EQ(spec.direction, c.direction) << c.opts;
    EXPECT_EQ(spec.fill_mode, c.fill) << c.opts;
    EXPECT_EQ(spec.name, c.name) << c.opts;
    // The name is held both in the spec and in the running state, and the two must agree.
    EXPECT_EQ(last().name, c.name) << c.opts;
  }
  // A numeric string is a number for duration and delay.
  ASSERT_EQ(error_of("UI.animate(B, {{}, {}}, {duration = '0.5', delay = 0.25})"), "ok");
  EXPECT_FLOAT_EQ(last().spec.duration, 0.5f);
  EXPECT_FLOAT_EQ(last().spec.delay, 0.25f);
}

TEST_F(UiAnimateTest, ValuesParsedOrKeptForVarAndResolvedAgainstTheNode) {
  ASSERT_EQ(error_of("UI.animate(B, {{opacity = 0, width = '10px'}, {opacity = 1, ['background-color'] = "
                     "'var(--accent)'}}, {duration = 1})"),
            "ok");
  const auto& frames = last().keyframes.frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FLOAT_EQ(*frames[0].style.opacity, 0.0f) << "a number value as %g text";
  EXPECT_TRUE(frames[0].style.width.has_value());
  // A block without var() is parsed straight into style, so no text pairs stay behind.
  EXPECT_TRUE(frames[0].declarations.empty());
  // The var() block kept its pairs and was resolved at start.
  ASSERT_EQ(frames[1].declarations.size(), 2u);
  // Both pairs of the block are kept as text, opacity too, though only the colour uses var(). The
  // lookup on #box turns --accent into #ff0000, hence red 1 and green 0.
  ASSERT_TRUE(frames[1].style.background_color.has_value());
  EXPECT_FLOAT_EQ(frames[1].style.background_color->r, 1.0f);
  EXPECT_FLOAT_EQ(frames[1].style.background_color->g, 0.0f);
  // Non-string keys and values that are neither text nor numbers.
  ASSERT_EQ(error_of("UI.animate(B, {{[1] = 'x', opacity = true}, {opacity = 1}}, {duration = 1})"), "ok");
  // The numeric key is skipped and the boolean becomes empty text; neither raises an error.
  EXPECT_FALSE(last().keyframes.frames[0].style.opacity.has_value()) << "an empty value sets nothing";
}

TEST_F(UiAnimateTest, RunsOnTheTreeListAndTheHandleControlsIt) {
  // Linear easing makes opacity equal to the elapsed share of the one-second duration, so the
  // values below can be read as times.
  keep("UI.animate(B, {{opacity = 0}, {opacity = 1}}, {duration = 1, ease = 'linear'})");
  // Unknown fields and numeric keys on the handle read as nil and do not raise.
  EXPECT_EQ(with_h("typeof(h), h.is_alive, h[1], h:is_paused()"), "userdata\tnil\tnil\tfalse");
  ASSERT_EQ(list().states().size(), 1u);
  EXPECT_FLOAT_EQ(*box()->style.opacity, 0.0f) << "the first keyframe shows at once";
  game::fire_animation_events(list(), *tree_, 0.5f);
  EXPECT_NEAR(*box()->style.opacity, 0.5f, 1e-4f);

  // pause / resume return the handle; a paused animation does not advance.
  EXPECT_EQ(with_h("h:pause() == h, h:is_paused()"), "true\ttrue");
  // Had the pause not held, this step would bring the animation to its full second and end it.
  game::fire_animation_events(list(), *tree_, 0.5f);
  EXPECT_NEAR(*box()->style.opacity, 0.5f, 1e-4f);
  EXPECT_EQ(with_h("h:resume() == h, h:is_paused()"), "true\tfalse");
  game::fire_animation_events(list(), *tree_, 0.25f);
  // 0.5 before the pause plus 0.25 after it: the paused half second is not caught up on resume.
  EXPECT_NEAR(*box()->style.opacity, 0.75f, 1e-4f);
  // cancel reverts and removes it; the handle then acts on nothing.
  EXPECT_EQ(with_h("h:cancel() == h"), "true");
  EXPECT_TRUE(list().states().empty());
  // Back to the stylesheet's value, not the 0.75 last shown.
  EXPECT_FLOAT_EQ(*box()->style.opacity, 1.0f);
  EXPECT_EQ(with_h("h:pause() == h, h:resume() == h, h:cancel() == h"), "true\ttrue\ttrue");
  EXPECT_EQ(with_h("h:is_paused()"), "false");
  // ... nor on a later animation of the same node.
  EXPECT_EQ(with_h("UI.animate(B, {{}, {}}, {duration = 1}) ~= nil, h:pause() == h"), "true\ttrue");
  ASSERT_EQ(list().states().size(), 1u);
  // 0 is the running state, so the old handle's pause() did not reach the new animation on the
  // same node.
  EXPECT_EQ(last().spec.play_state, 0);
  // The methods never raise, whatever the receiver.
  EXPECT_EQ(with_h("h.pause(5), h.cancel(B) == B, h.is_paused({})"), "5\ttrue\tfalse");
}

TEST_F(UiAnimateTest, AnEndedAnimationLeavesTheHandleInert) {
  keep("UI.animate(B, {{opacity = 0}, {opacity = 1}}, {duration = 0.1})");
  ASSERT_EQ(with_h("h ~= nil"), "true");
  // One step longer than the whole duration; with no fill mode set, the finished animation leaves
  // the list.
  game::fire_animation_events(list(), *tree_, 0.2f);
  EXPECT_TRUE(list().states().empty());
  EXPECT_EQ(with_h("h:pause() ~= nil, h:is_paused()"), "true\tfalse");
}

TEST_F(UiAnimateTest, ANodeOutsideTheTreeGivesNil) {
  game::UINode* other = game::find_ui_node_by_id(root_, "other");
  ASSERT_TRUE(other);
  lua_State* L = vm_.state();
  game::push_node_handle(L, other);
  // The reference keeps the handle reachable after the pop, while the node is taken out of the
  // tree.
  const int handle_ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  // Detached but alive: the handle still names it, but it has no tree.
  std::unique_ptr<game::Node> held = other->parent()->remove_child(other);
  lua_getglobal(L, "UI");
  lua_getfield(L, -1, "animate");
  game::luau::lua_getref(L, handle_ref);
  lua_newtable(L);  // no keyframes and no opts: nothing else is read
  // An empty keyframes table and absent opts would each raise for a node in a tree, so success
  // here shows that the missing tree is noticed before either is checked.
  ASSERT_EQ(game::luau::lua_pcall(L, 2, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_TRUE(lua_isnil(L, -1));
  // Removes the nil result and the UI table fetched above; animate itself was consumed by the
  // call.
  lua_pop(L, 2);
  game::luau::lua_unref(L, handle_ref);
  EXPECT_TRUE(list().states().empty());
}

}  // namespace
}  // namespace api_test
