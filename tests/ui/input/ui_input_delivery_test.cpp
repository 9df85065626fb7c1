// UI input delivery: the walk that hands each event to script Input hooks and
// nested roots passes over subtrees where nothing takes it. These cases make
// sure it never passes over a node that does: scripts and roots attached
// after the walk looked at the tree (also by a hook earlier in the same
// walk), the delivery order, and the hover styles and handlers that reach
// nodes through the root's hit test, not through the walk.
#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/scene_tree.h"
#include "scene/script_instance.h"
#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/input/ui_input.h"

namespace game {
namespace {

class CallLog {
 public:
  std::vector<std::string> lines;
};

class LoggingHost final : public UiScriptHost {
 public:
  explicit LoggingHost(CallLog& l) : log(l) {}
  CallLog& log;
  int script = 0;
  bool ready() const override { return true; }
  const void* load_handler_script(const std::string&) override { return &script; }
  UiHandlerCall call_handler(const void*, const std::string& function, const UiHandlerEvent& ev,
                             std::string&) override {
    log.lines.push_back("handler " + function + ":" + ev.type);
    return UiHandlerCall::Called;
  }
};

// A script instance that logs each Input hook call and may run an action
// of the test inside it.
class LoggingScript final : public ScriptInstance {
 public:
  LoggingScript(CallLog& l, std::string n) : log(l), name(std::move(n)) {}
  CallLog& log;
  std::string name;
  std::function<void()> on_input;
  void release() override {}
  void on_enter_tree() override {}
  void call_exit_tree() override {}
  void resolve_refs() override {}
  void call_ready() override {}
  void call_process(float) override {}
  void tick_coroutines(float, float) override {}
  void call_physics_process(float) override {}
  void call_input(const SDL_Event& e) override {
    log.lines.push_back(name + ":" + std::to_string(e.type));
    if (on_input) {
      auto act = std::move(on_input);
      act();
    }
  }
  void add_scene_prop(std::string, std::string) override {}
};

const char* kDoc = R"(<!doctype html><html><head><style>
  body { display: flex; flex-direction: column; width: 200px; height: 200px }
  .row { display: flex; flex-direction: row; width: 200px; height: 50px }
  .cell { width: 50px; height: 50px; background-color: #000000 }
  .cell:hover { background-color: #ff0000 }
</style></head>
<body>
  <div id="r1" class="row"><div id="a" class="cell"></div><div id="b" class="cell"></div></div>
  <div id="r2" class="row"><div id="c" class="cell"><p id="deep">x</p></div><div id="d" class="cell"></div></div>
</body></html>)";

class UiInputDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_ui_input_hooks();
    root = add_doc(kDoc);
    ASSERT_TRUE(root);
  }
  UIRoot* add_doc(const std::string& html) {
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(html, "ui/doc.html", true);
    if (!doc) return nullptr;
    doc->attach_loader_context(&host, nullptr, nullptr);
    UIRoot* r = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    renderer.logical = {200, 200};
    r->update_layout(renderer);
    return r;
  }
  static UINode* find(UINode* n, const std::string& id) {
    if (const std::string* v = n->find_attribute("id"); v && *v == id) return n;
    for (size_t i = 0; i < n->child_count(); ++i)
      if (auto* c = dynamic_cast<UINode*>(n->child(i)))
        if (UINode* f = find(c, id)) return f;
    return nullptr;
  }
  UINode* by_id(const std::string& id) { return find(root, id); }
  LoggingScript* attach(const std::string& id) {
    auto s = std::make_unique<LoggingScript>(log, id);
    LoggingScript* raw = s.get();
    by_id(id)->attach_script_instance(std::move(s));
    return raw;
  }
  static SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  static SDL_Event button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  void send(const SDL_Event& e) { tree.dispatch_input(e); }
  std::vector<std::string> take() { return std::exchange(log.lines, {}); }

  CallLog log;
  LoggingHost host{log};
  SceneTree tree;
  testkit::RecordingRenderer renderer;
  UIRoot* root = nullptr;
};

const std::string kMotion = std::to_string(SDL_MOUSEMOTION);

TEST_F(UiInputDeliveryTest, ScriptsAttachedAfterAWalkTakeTheNextEventsInTreeOrder) {
  send(motion(500, 500));  // the walk has seen a tree without scripts
  EXPECT_TRUE(take().empty());
  // Attached in another order than the tree's: delivery follows the tree.
  attach("deep");
  attach("r1");
  attach("b");
  send(motion(500, 500));
  EXPECT_EQ(take(), (std::vector<std::string>{"r1:" + kMotion, "b:" + kMotion, "deep:" + kMotion}));
  // A detached script takes nothing more; the others go on.
  by_id("b")->attach_script_instance(nullptr);
  send(motion(500, 500));
  EXPECT_EQ(take(), (std::vector<std::string>{"r1:" + kMotion, "deep:" + kMotion}));
  by_id("r1")->attach_script_instance(nullptr);
  by_id("deep")->attach_script_instance(nullptr);
  send(motion(500, 500));
  EXPECT_TRUE(take().empty());
}

TEST_F(UiInputDeliveryTest, AHookEarlierInTheWalkReachesNodesItEquipsLaterInTheWalk) {
  send(motion(500, 500));
  LoggingScript* first = attach("a");
  send(motion(500, 500));
  take();
  // The first hook attaches a script further on in this same walk, and adds
  // a new child holding another one.
  first->on_input = [this] {
    attach("d");
    auto extra = std::make_unique<UINode>();
    extra->attach_script_instance(std::make_unique<LoggingScript>(log, "extra"));
    by_id("c")->add_child(std::move(extra));
  };
  send(motion(500, 500));
  EXPECT_EQ(take(), (std::vector<std::string>{"a:" + kMotion, "extra:" + kMotion, "d:" + kMotion}));
}

TEST_F(UiInputDeliveryTest, ANestedRootAddedLaterTakesPointerEvents) {
  send(motion(500, 500));
  std::unique_ptr<UIRoot> inner = HtmlLoader::load(
      "<!doctype html><html><head><style>body { width: 20px; height: 20px }"
      " .cell { width: 20px; height: 20px }</style></head>"
      "<body><div id=\"in\" class=\"cell\" data-on-click=\"h.luau:inner\"></div></body></html>",
      "ui/inner.html", true);
  ASSERT_TRUE(inner);
  inner->attach_loader_context(&host, nullptr, nullptr);
  UIRoot* nested = static_cast<UIRoot*>(by_id("d")->add_child(std::move(inner)));
  nested->update_layout(renderer);
  send(button(true, 5, 5));
  send(button(false, 5, 5));
  EXPECT_EQ(take(), (std::vector<std::string>{"handler inner:click"}));
}

TEST_F(UiInputDeliveryTest, StylesheetHoverAndLaterHandlersReachNodesWithoutScripts) {
  UINode* b = by_id("b");
  ASSERT_TRUE(b->style.background_color);
  EXPECT_EQ(*b->style.background_color, (Color{0, 0, 0, 1}));
  send(motion(60, 10));  // over b: its only hover rule is in the stylesheet
  EXPECT_NE(b->state_flags & ui_state::Hover, 0);
  EXPECT_EQ(*b->style.background_color, (Color{1, 0, 0, 1}));
  send(motion(10, 10));
  EXPECT_EQ(b->state_flags & ui_state::Hover, 0);
  EXPECT_EQ(*b->style.background_color, (Color{0, 0, 0, 1}));
  // A handler set as a script does, after events already went by.
  UINode* d = by_id("d");
  d->attributes["data-on-click"] = "h.luau:late";
  const std::string_view name = "data-on-click";
  d->set_attr(&name, 1);
  send(button(true, 60, 60));
  send(button(false, 60, 60));
  EXPECT_EQ(take(), (std::vector<std::string>{"handler late:click"}));
}

}  // namespace
}  // namespace game
