// UI input: the rounded-box test, hit chains over laid-out documents,
// routing between roots and the scene, press / click / release bubbling,
// Tab focus, keys of focused widgets and handler resolution (through a
// script host double that records each call).
#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_resolver.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_scroll.h"
#include "ui/ui_seams.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Scripts load unless their path names "broken"; a function named "raise"
// raises, one named "nothing" is no function.
class RecordingHost final : public UiScriptHost {
 public:
  std::vector<std::string> calls;  // "function:type:id:x,y,button" or change tables
  std::vector<std::string> loaded;
  std::map<std::string, int> scripts;
  bool ready() const override { return true; }
  const void* load_handler_script(const std::string& path) override {
    loaded.push_back(path);
    if (path.find("broken") != std::string::npos) return nullptr;
    return &scripts[path];
  }
  UiHandlerCall call_handler(const void*, const std::string& function, const UiHandlerEvent& ev,
                             std::string& error) override {
    if (function == "nothing") return UiHandlerCall::NotFunction;
    const std::string* id = ev.node ? ev.node->find_attribute("id") : nullptr;
    std::string line = function + ":" + ev.type + ":" + (id ? *id : "-");
    if (ev.table == UiHandlerEvent::Table::Input) {
      line += ":" + std::to_string(static_cast<int>(ev.x)) + "," + std::to_string(static_cast<int>(ev.y)) + "," +
              std::to_string(ev.button);
    } else if (ev.value_kind == UiHandlerEvent::Value::Checked) {
      line += ev.checked ? ":checked" : ":unchecked";
    } else if (ev.value_kind == UiHandlerEvent::Value::Number) {
      line += ":" + std::to_string(static_cast<int>(ev.number_value));
    }
    calls.push_back(line);
    if (function == "raise") {
      error = "boom";
      return UiHandlerCall::Raised;
    }
    return UiHandlerCall::Called;
  }
};

struct NullWindow final : UiWindowServices {
  int starts = 0, stops = 0;
  void stop_text_input() override { ++stops; }
  void start_text_input(const TextInputAttributes&) override { ++starts; }
};

// Records what reaches the scene.
class SceneProbe : public Node {
 public:
  SceneProbe() : Node("probe") {}
  void input(const SDL_Event& e) override { types.push_back(e.type); }
  std::vector<uint32_t> types;
};

const char* kDoc = R"(<!doctype html><html><head><style>
  body { display: flex; flex-direction: column; width: 200px; height: 300px }
  .row { display: flex; flex-direction: row; width: 200px; height: 50px }
  .btn { width: 50px; height: 50px }
  .round { width: 100px; height: 100px; border-radius: 50px }
  .ghost { pointer-events: none; width: 200px; height: 30px }
  .invis { visibility: hidden; width: 200px; height: 30px }
  .small { width: 20px; height: 20px }
  .shown { visibility: visible }
</style></head>
<body data-on-click="h.luau:body">
  <div id="panel" class="row" data-on-click="h.luau:panel">
    <button id="a" class="btn" data-on-click="h.luau:a" data-on-press="h.luau:press" data-on-release="h.luau:rel"></button>
    <button id="b" class="btn" data-on-click="h.luau:b"></button>
  </div>
  <div id="round" class="round" data-on-click="h.luau:round"></div>
  <div id="ghost" class="ghost"><button id="c" class="btn"></button></div>
  <div id="hid" class="invis"><button id="d" class="small shown" data-on-click="h.luau:d"></button></div>
  <input type="checkbox" id="cb" class="small" data-on-change="h.luau:cb">
  <input type="range" id="sl" class="small" min="0" max="3" step="1" value="2" data-on-change="h.luau:sl">
</body></html>)";

class UiInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_ui_input_hooks();
    probe = static_cast<SceneProbe*>(tree.root()->add_child(std::make_unique<SceneProbe>()));
    root = add_doc(kDoc);
  }
  UIRoot* add_doc(const std::string& html) {
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(html, "ui/doc.html", true);
    EXPECT_TRUE(doc);
    if (!doc) return nullptr;
    doc->attach_loader_context(&host, nullptr, &window);
    UIRoot* r = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    renderer.logical = {200, 300};
    r->update_layout(renderer);
    return r;
  }
  UINode* by_id(const std::string& id) { return find(root, id); }
  static UINode* find(UINode* n, const std::string& id) {
    if (const std::string* v = n->find_attribute("id"); v && *v == id) return n;
    for (size_t i = 0; i < n->child_count(); ++i)
      if (auto* c = dynamic_cast<UINode*>(n->child(i)))
        if (UINode* f = find(c, id)) return f;
    return nullptr;
  }
  std::vector<std::string> chain_ids(float x, float y) {
    std::vector<UINode*> chain;
    root->hit_test(x, y, Transform2D{}, nullptr, chain, 0);
    std::vector<std::string> out;
    for (UINode* n : chain) {
      const std::string* id = n->find_attribute("id");
      out.push_back(n == root ? "body" : id ? *id : "?");
    }
    return out;
  }
  void send(const SDL_Event& e) { tree.dispatch_input(e); }
  static SDL_Event button(bool down, int x, int y, uint32_t ms = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = 1;
    e.button.x = x;
    e.button.y = y;
    e.button.timestamp = ms;
    return e;
  }
  void click(int x, int y) {
    send(button(true, x, y));
    send(button(false, x, y));
  }
  static SDL_Event key(SDL_Keycode sym, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
  static SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }

  SceneTree tree;
  RecordingHost host;
  NullWindow window;
  testkit::RecordingRenderer renderer;
  SceneProbe* probe = nullptr;
  UIRoot* root = nullptr;
};

TEST(PointInRoundedRect, CornersCutTheBox) {
  const std::array<float, 8> none{};
  const std::array<float, 8> round{10, 10, 10, 10, 10, 10, 10, 10};
  const std::array<float, 8> top_left_only{10, 0, 0, 0, 10, 0, 0, 0};
  struct Case {
    const std::array<float, 8>* radii;
    float x, y;
    bool inside;
  };
  const Case cases[] = {
      {&none, 0, 0, true},        {&none, 99.9f, 49.9f, true}, {&none, 100, 10, false},  {&none, 10, 50, false},
      {&none, -0.1f, 10, false},  {&round, 1, 1, false},       {&round, 99, 1, false},   {&round, 99, 49, false},
      {&round, 1, 49, false},     {&round, 3, 3, true},        {&round, 50, 0, true},    {&round, 0, 25, true},
      {&top_left_only, 1, 1, false}, {&top_left_only, 99, 1, true}, {&top_left_only, 1, 49, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_rounded_rect(*c.radii, c.x, c.y, 100, 50), c.inside) << c.x << "," << c.y;
}

TEST_F(UiInputTest, HitChainsRunInnermostFirst) {
  ASSERT_TRUE(root);
  struct Case {
    float x, y;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {10, 10, {"a", "panel", "body"}},
      {60, 10, {"b", "panel", "body"}},
      {150, 10, {"panel", "body"}},
      {50, 100, {"round", "body"}},  // inside the circle
      {2, 52, {"body"}},             // the circle's corner is cut away
      {10, 160, {"body"}},           // pointer-events none: the subtree too
      {150, 190, {"body"}},          // visibility hidden is not hit itself...
      {5, 185, {"d", "hid", "body"}},  // ...but its visible child is
      {199, 299, {"body"}},
      {200, 10, {}},
      {-1, 10, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(chain_ids(c.x, c.y), c.chain) << c.x << "," << c.y;
}

TEST_F(UiInputTest, RoundedClipsStopTheHitTestBeyondSixteenLevels) {
  UIRoot* doc = add_doc(R"html(<body><div id="n" style="width: 50px; height: 50px; clip-path: inset(0 round 5px)">
    </div></body>)html");
  ASSERT_TRUE(doc);
  renderer.begin_frame(nullptr);
  doc->draw_2d(renderer);  // drawing stores the clip-path shape that hit testing reads
  UINode* n = find(doc, "n");
  ASSERT_TRUE(n && n->clip_path_active);
  std::vector<UINode*> chain;
  // Fifteen rounded levels above it: the node's own is the sixteenth and still counts.
  EXPECT_TRUE(n->hit_test(25, 25, Transform2D{}, nullptr, chain, 15));
  chain.clear();
  EXPECT_FALSE(n->hit_test(25, 25, Transform2D{}, nullptr, chain, 16));
  EXPECT_TRUE(chain.empty());
}

TEST_F(UiInputTest, AClickBesideAWrappedLinksLinesGoesToItsParagraph) {
  // Three 30 x 10 images in a 70 px paragraph: the first and the link's first
  // share line 0, the link's second wraps to line 1. The link's lines cover
  // x 30-60 above and 0-30 below; its bounding box would cover 0-60 on both.
  UIRoot* doc = add_doc(R"html(<body><style>img { width: 30px; height: 10px }</style>
    <p id="p" style="width: 70px; font-size: 1px; line-height: 1px" data-on-click="h.luau:para"><img id="i0"><a
      id="l" data-on-click="h.luau:link"><img id="i1"><img id="i2"></a></p></body>)html");
  ASSERT_TRUE(doc);
  host.calls.clear();
  const auto click_on = [&](int x, int y) {
    host.calls.clear();
    for (const bool down : {true, false}) {
      SDL_Event e = button(down, x, y);
      dispatch_ui_input_hook(*doc, e);
    }
    return host.calls;
  };
  EXPECT_EQ(click_on(45, 5), (std::vector<std::string>{"link:click:l:45,5,1", "para:click:p:45,5,1"}));
  EXPECT_EQ(click_on(10, 15), (std::vector<std::string>{"link:click:l:10,15,1", "para:click:p:10,15,1"}));
  EXPECT_EQ(click_on(10, 5), (std::vector<std::string>{"para:click:p:10,5,1"}));   // on the first image
  EXPECT_EQ(click_on(45, 15), (std::vector<std::string>{"para:click:p:45,15,1"}));  // beside the second line
}

TEST_F(UiInputTest, AClickBubblesFromTheButtonToTheBody) {
  click(10, 10);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"press:press:a:10,10,1", "a:click:a:10,10,1",
                                                  "panel:click:panel:10,10,1", "body:click:-:10,10,1",
                                                  "rel:release:a:10,10,1"}));
  EXPECT_EQ(host.loaded.size(), 5u);  // each text resolves once
  click(10, 10);
  EXPECT_EQ(host.loaded.size(), 5u);
  EXPECT_TRUE(probe->types.empty());   // the UI took both events
  // The press state ends idle and no node stays active.
  EXPECT_EQ(root->press_target, nullptr);
  EXPECT_TRUE(root->pressed_nodes.empty());
  EXPECT_EQ(by_id("a")->state_flags & ui_state::Active, 0);
}

TEST_F(UiInputTest, PressAndReleaseOnSiblingsClickTheirCommonAncestor) {
  send(button(true, 10, 10));
  EXPECT_NE(by_id("a")->state_flags & ui_state::Active, 0);
  EXPECT_NE(by_id("panel")->state_flags & ui_state::Active, 0);
  host.calls.clear();
  send(button(false, 60, 10));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"panel:click:panel:60,10,1", "body:click:-:60,10,1"}));
  EXPECT_EQ(by_id("a")->state_flags & ui_state::Active, 0);
  // A release outside the document: no click, but release handlers of the
  // chain (empty here) and nothing else.
  host.calls.clear();
  send(button(true, 10, 10));
  host.calls.clear();
  send(button(false, 500, 500));
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(UiInputTest, RoutingFollowsLayerOrderKindsAndConsumption) {
  // Empty body space over a hud without handlers on the body: not consumed.
  UIRoot* top = add_doc("<!doctype html><html><body style=\"width:200px;height:300px\"></body></html>");
  ASSERT_TRUE(top);
  SDL_Event k = key(SDLK_a);
  send(k);
  EXPECT_EQ(probe->types.size(), 1u);  // nothing focused: keys reach the scene
  // A screen without pass-through blocks the scene but lower roots still see
  // the event: the click on button a below it runs its handlers.
  top->kind = static_cast<uint8_t>(UILayerKind::Screen);
  click(10, 10);
  EXPECT_EQ(probe->types.size(), 1u);
  EXPECT_FALSE(host.calls.empty());
  // What no root takes stays out of the scene too while the screen is up.
  send(motion(1000, 700));
  EXPECT_EQ(probe->types.size(), 1u);
  // With pass-through the scene receives what nobody consumed.
  top->pass_through_scene_input = true;
  send(motion(150, 290));
  EXPECT_EQ(probe->types.size(), 1u);  // the body of the lower document has a click handler: consumed
  root->attributes.erase("data-on-click");
  send(motion(150, 290));
  EXPECT_EQ(probe->types.size(), 2u);
  // A modal consumes everything that reaches it, and lower roots see nothing.
  top->kind = static_cast<uint8_t>(UILayerKind::Modal);
  host.calls.clear();
  click(10, 10);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(probe->types.size(), 2u);
  // A toast takes nothing.
  top->kind = static_cast<uint8_t>(UILayerKind::Toast);
  click(10, 10);
  EXPECT_FALSE(host.calls.empty());
  // Equal z: the later root first; a higher z wins over the tree order.
  EXPECT_EQ(ui_layer_z_index_hook(*root), 0);
  top->kind = static_cast<uint8_t>(UILayerKind::Hud);
  top->attributes["data-on-click"] = "h.luau:top";
  host.calls.clear();
  click(150, 290);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"top:click:-:150,290,1"}));
  root->z_index = 5;
  root->attributes["data-on-click"] = "h.luau:lower";
  host.calls.clear();
  click(150, 290);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lower:click:-:150,290,1"}));
}

TEST_F(UiInputTest, AWheelThatScrollsNothingReachesTheScene) {
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -1;
  w.wheel.mouseX = 10;
  w.wheel.mouseY = 10;
  send(w);
  EXPECT_EQ(probe->types, (std::vector<uint32_t>{SDL_MOUSEWHEEL}));
}

TEST_F(UiInputTest, TabWalksTheFocusablesAndKeysActOnTheFocus) {
  struct Step {
    SDL_Keycode key;
    uint16_t mod;
    const char* focused;
  };
  // Buttons a, b, c (pointer-events none still focuses), d, the checkbox and
  // the slider; the hidden-parent button d is visible and focusable.
  const Step steps[] = {
      {SDLK_TAB, KMOD_LSHIFT, "sl"}, {SDLK_TAB, 0, "a"}, {SDLK_TAB, 0, "b"}, {SDLK_TAB, KMOD_RSHIFT, "a"},
      {SDLK_TAB, KMOD_LSHIFT, "sl"}, {SDLK_TAB, 0, "a"},
  };
  for (const Step& s : steps) {
    send(key(s.key, s.mod));
    ASSERT_TRUE(root->focused);
    EXPECT_EQ(*root->focused->find_attribute("id"), s.focused);
  }
  EXPECT_NE(by_id("a")->state_flags & ui_state::Focus, 0);
  EXPECT_TRUE(probe->types.empty());
  // Space and Return on a focused button click it through its ancestors.
  host.calls.clear();
  send(key(SDLK_SPACE));
  send(key(SDLK_RETURN));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"a:click:a:0,0,1", "panel:click:panel:0,0,1", "body:click:-:0,0,1",
                                                  "a:click:a:0,0,1", "panel:click:panel:0,0,1",
                                                  "body:click:-:0,0,1"}));
  // Every key is consumed while something has focus.
  send(key(SDLK_x));
  EXPECT_TRUE(probe->types.empty());
  // The checkbox toggles on Space and Return, each a change.
  root->set_focus(by_id("cb"));
  host.calls.clear();
  send(key(SDLK_SPACE));
  send(key(SDLK_RETURN));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cb:change:cb:checked", "cb:change:cb:unchecked"}));
  // The slider steps and stops at its limits without a change.
  root->set_focus(by_id("sl"));
  host.calls.clear();
  for (SDL_Keycode k : {SDLK_RIGHT, SDLK_UP, SDLK_LEFT, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_DOWN})
    send(key(k));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"sl:change:sl:3", "sl:change:sl:2", "sl:change:sl:1",
                                                  "sl:change:sl:0"}));
  // A press on empty space removes focus.
  click(150, 290);
  EXPECT_EQ(root->focused, nullptr);
  EXPECT_EQ(by_id("sl")->state_flags & ui_state::Focus, 0);
}

TEST_F(UiInputTest, HoverFollowsThePointerWithHoverAndLeaveHandlers) {
  by_id("b")->attributes["data-on-hover"] = "h.luau:hover";
  by_id("b")->attributes["data-on-leave"] = "h.luau:leave";
  by_id("panel")->attributes["data-on-hover"] = "h.luau:hover";
  send(motion(60, 10));
  EXPECT_NE(by_id("b")->state_flags & ui_state::Hover, 0);
  EXPECT_NE(by_id("panel")->state_flags & ui_state::Hover, 0);
  EXPECT_NE(root->state_flags & ui_state::Hover, 0);
  send(motion(70, 20));  // still on b: no second hover
  send(motion(10, 10));
  EXPECT_EQ(by_id("b")->state_flags & ui_state::Hover, 0);
  EXPECT_NE(by_id("a")->state_flags & ui_state::Hover, 0);
  EXPECT_NE(by_id("panel")->state_flags & ui_state::Hover, 0);
  send(motion(500, 500));
  EXPECT_EQ(root->state_flags & ui_state::Hover, 0);
  EXPECT_TRUE(root->hover_chain.empty());
  // Hover runs from the outermost node in; moving within the panel leaves b only.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"hover:hover:panel:60,10,0", "hover:hover:b:60,10,0",
                                                  "leave:leave:b:10,10,0"}));
}

std::vector<std::string> g_dismissals;
bool record_dismissal(UINode* node, const char* reason) {
  const std::string* id = node ? node->find_attribute("id") : nullptr;
  g_dismissals.push_back((id ? *id : std::string("-")) + ":" + reason);
  return true;
}

TEST_F(UiInputTest, DismissAttributesNameTheReasonAndAClosingDismissalEndsTheBubbling) {
  UIRoot* doc = add_doc(R"(<body data-on-click="h.luau:body">
    <button id="m" data-dismiss="modal" data-on-click="h.luau:own"></button>
    <button id="e" data-dismiss=""></button>
    <button id="c" data-dismiss="confirm"></button>
    <button id="r" data-dismiss="modal" data-dismiss-reason="cancel"></button>
    <button id="z" data-dismiss="confirm" data-dismiss-reason=""></button></body>)");
  ASSERT_TRUE(doc);
  set_modal_dismiss_hook(&record_dismissal);
  g_dismissals.clear();
  for (const char* id : {"m", "e", "c", "r", "z"}) {
    UINode* button = find(doc, id);
    ASSERT_TRUE(button);
    doc->dispatch_pointer_event({button, doc}, "data-on-click", "click", 0, 0, 1);
  }
  set_modal_dismiss_hook(nullptr);
  EXPECT_EQ(g_dismissals, (std::vector<std::string>{"m:dismissed", "e:dismissed", "c:confirm", "r:cancel",
                                                    "z:confirm"}));
  // The button's own handler ran; the body's never did, each dismissal closed.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"own:click:m:0,0,1"}));
}

// A focused input hidden by a class change is blurred at the next layout: its
// blur handler runs and text input stops.
TEST_F(UiInputTest, HidingTheFocusedInputRunsItsBlurHandler) {
  UIRoot* doc = add_doc(R"(<!doctype html><html><head><style> .gone { display: none } </style></head>
    <body><input id="name" data-on-blur="h.luau:blur"></body></html>)");
  ASSERT_TRUE(doc);
  UINode* in = find(doc, "name");
  doc->set_focus(in);
  ASSERT_EQ(doc->focused, in);
  host.calls.clear();
  const int stops = window.stops;
  in->classes.push_back("gone");
  in->update_classes("gone");
  doc->update_layout(renderer);
  EXPECT_EQ(doc->focused, nullptr);
  EXPECT_EQ(in->state_flags & ui_state::Focus, 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"blur:blur:name:0,0,0"}));
  EXPECT_GT(window.stops, stops);
}

// Only a click that hit the modal root itself (its backdrop) asks to close it
// as "outside"; one that bubbles up to the root from a child does not.
TEST_F(UiInputTest, OnlyABackdropClickDismissesAModalAsOutside) {
  UIRoot* doc = add_doc(R"(<body modal data-on-click="h.luau:body"><button id="in"></button></body>)");
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->kind, static_cast<uint8_t>(UILayerKind::Modal));
  set_modal_dismiss_hook(&record_dismissal);
  g_dismissals.clear();
  doc->dispatch_pointer_event({find(doc, "in"), doc}, "data-on-click", "click", 0, 0, 1);
  EXPECT_TRUE(g_dismissals.empty());
  doc->dispatch_pointer_event({doc}, "data-on-click", "click", 0, 0, 1);
  set_modal_dismiss_hook(nullptr);
  EXPECT_EQ(g_dismissals, (std::vector<std::string>{"-:outside"}));
  // The root's own handler ran both times, before the dismissal.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"body:click:-:0,0,1", "body:click:-:0,0,1"}));
}

// Change handlers report a text without ':' once and are silent about a
// script that does not load or a field that is no function.
TEST_F(UiInputTest, ChangeHandlersAreSilentAboutScriptsThatDoNotLoad) {
  UINode* cb = by_id("cb");
  struct Case {
    const char* text;
    int lines;
  };
  for (const Case c : {Case{"broken.luau:f", 0}, Case{"h.luau:nothing", 0}, Case{"nocolon", 1}}) {
    cb->attributes["data-on-change"] = c.text;
    root->handler_cache.clear();
    testkit::LogCapture log;
    root->dispatch_change(cb, "change");
    root->dispatch_change(cb, "change");
    EXPECT_EQ(log.count(std::string("UI handler '") + c.text + "'"), c.lines) << c.text;
  }
}

TEST_F(UiInputTest, AClickOnACheckboxTogglesItBeforeTheClick) {
  click(5, 215);
  EXPECT_NE(by_id("cb")->state_flags & ui_state::Checked, 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"cb:change:cb:checked", "body:click:-:5,215,1"}));
  EXPECT_EQ(root->focused, by_id("cb"));
}

TEST_F(UiInputTest, FaultyHandlerTextsAreReportedOncePerDocument) {
  struct Case {
    const char* text;
    bool loads;        // a script load was attempted
    size_t calls;      // handler calls over two clicks
    const char* line;  // what follows "UI handler '<text>'" in the log
    int lines;         // how often, over the two clicks
  };
  const Case cases[] = {
      {"h.luau:raise", true, 2, " error: boom", 2},  // raising counts as called, every time
      {"h.luau:nothing", true, 0, ": 'nothing' is not a function in module", 2},  // every time
      {"broken.luau:f", true, 0, ": failed to register script '", 1},  // does not load: one attempt only
      {"nocolon", false, 0, " missing ':function'", 1},
      {"", false, 0, " missing ':function'", 1},  // an empty text is a text without ':'
      // Appended to "scripts/": these stay inside the project and load.
      {"a/../b.luau:f", true, 2, "", 0},
      {"../top.luau:f", true, 2, "", 0},
      {"/etc/x.luau:f", true, 2, "", 0},
      // These climb out of the project folder: refused unread.
      {"../../secret.luau:f", false, 0, ": failed to register script '", 1},
      {"a/../../../x.luau:f", false, 0, ": failed to register script '", 1},
      {":method", false, 0, ": :method form requires an enclosing component with a sibling .luau script", 2},
      {"sub/ok.luau:f", true, 2, "", 0},
  };
  for (const Case& c : cases) {
    root->attributes["data-on-click"] = c.text;
    root->handler_cache.clear();
    by_id("panel")->attributes.erase("data-on-click");
    host.calls.clear();
    host.loaded.clear();
    testkit::LogCapture log;
    click(150, 290);
    click(150, 290);
    EXPECT_EQ(host.loaded.size(), c.loads ? 1u : 0u) << c.text;
    EXPECT_EQ(host.calls.size(), c.calls) << c.text;
    const std::string prefix = std::string("UI handler '") + c.text + "'";
    EXPECT_EQ(log.count(prefix), c.lines) << c.text;
    if (c.lines > 0) {
      EXPECT_EQ(log.count(prefix + c.line), c.lines) << c.text;
    }
  }
  EXPECT_EQ(host.loaded.size(), 1u);
  EXPECT_EQ(host.loaded[0], game::resolve_project_path("scripts/sub/ok.luau"));
}

const char* kScrollDoc = R"(<!doctype html><html><head><style>
  body { display: flex; flex-direction: column; width: 200px; height: 300px }
  #outer { overflow-y: scroll; width: 200px; height: 200px; display: flex; flex-direction: column; flex-shrink: 0 }
  #inner { overflow-y: scroll; width: 200px; height: 100px; display: flex; flex-direction: column; flex-shrink: 0 }
  .tall { height: 300px; width: 200px; flex-shrink: 0 }
  .short { height: 150px; width: 200px; flex-shrink: 0 }
</style></head>
<body><div id="outer"><div id="inner"><div class="tall"></div></div><div class="short"></div></div></body></html>)";

class UiScrollTest : public UiInputTest {
 protected:
  void SetUp() override {
    UiInputTest::SetUp();
    tree.root()->remove_child(root);
    root = add_doc(kScrollDoc);
  }
  static SDL_Event wheel(float amount, int x = 10, int y = 10) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<int>(amount);
    e.wheel.preciseY = amount;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
  }
  static SDL_Event timed_motion(int x, int y, uint32_t ms) {
    SDL_Event e = motion(x, y);
    e.motion.timestamp = ms;
    return e;
  }
};

TEST_F(UiScrollTest, WheelNotchesScrollFortyPixelsAndChainOutwards) {
  UINode* outer = by_id("outer");
  UINode* inner = by_id("inner");
  ASSERT_TRUE(outer && inner);
  EXPECT_FLOAT_EQ(scroll_extent(*inner).y, 200);  // 300 of content in 100
  EXPECT_FLOAT_EQ(scroll_extent(*outer).y, 50);   // 100 + 150 in 200
  EXPECT_FLOAT_EQ(scroll_extent(*by_id("outer")).x, 0);
  send(wheel(-1));
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 40);
  EXPECT_FLOAT_EQ(outer->scroll_offset.y, 0);
  for (int i = 0; i < 4; ++i) send(wheel(-1));
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 200);  // at its limit
  send(wheel(-1));  // the inner one passes the notch to the outer one
  EXPECT_FLOAT_EQ(outer->scroll_offset.y, 40);
  send(wheel(-2));
  EXPECT_FLOAT_EQ(outer->scroll_offset.y, 50);
  EXPECT_TRUE(probe->types.empty());
  // At every limit the wheel is not consumed and reaches the scene.
  send(wheel(-1));
  EXPECT_EQ(probe->types, (std::vector<uint32_t>{SDL_MOUSEWHEEL}));
  // A notch that reaches a flinging container stops its momentum.
  inner->scroll_velocity = {0, 300};
  send(wheel(1));
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 160);
  EXPECT_FLOAT_EQ(inner->scroll_velocity.y, 0);
}

TEST_F(UiScrollTest, ARelayoutThatShrinksTheContentClampsTheOffset) {
  UINode* outer = by_id("outer");
  UINode* inner = by_id("inner");
  for (int i = 0; i < 7; ++i) send(wheel(-1));
  ASSERT_FLOAT_EQ(inner->scroll_offset.y, 200);
  ASSERT_FLOAT_EQ(outer->scroll_offset.y, 50);
  // Without its tall child the inner box has nothing to scroll, and the
  // outer one holds 100 + 150 = 250 in 200 still.
  inner->remove_child(inner->child(0));
  root->update_layout(renderer);
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 0);
  EXPECT_FLOAT_EQ(outer->scroll_offset.y, 50);
  outer->remove_child(outer->child(1));
  root->update_layout(renderer);
  EXPECT_FLOAT_EQ(outer->scroll_offset.y, 0);
}

TEST_F(UiScrollTest, DragsScrollAfterSixPixelsAndFlingWithMomentum) {
  UINode* inner = by_id("inner");
  send(button(true, 10, 90, 1000));
  send(timed_motion(10, 85, 1010));  // 5 px: nothing
  EXPECT_FALSE(root->dragging);
  send(timed_motion(10, 84, 1020));  // 6 px: the drag starts, nothing moves
  EXPECT_TRUE(root->dragging);
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 0);
  send(timed_motion(10, 74, 1030));  // dragging up scrolls down by the same
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 10);
  EXPECT_FLOAT_EQ(root->fling_velocity.y, 1000);  // 10 px in 10 ms
  send(button(false, 10, 74, 1040));
  EXPECT_FLOAT_EQ(inner->scroll_velocity.y, 1000);
  EXPECT_EQ(root->press_target, nullptr);
  EXPECT_FALSE(root->dragging);
  // About 500 px at 1000 px/s slowing by 1000 px/s per second, but the
  // extent stops it at 200.
  Vec2 offset{0, 0}, velocity{0, 1000};
  for (int i = 0; i < 120; ++i) integrate_scroll_momentum(offset, velocity, Vec2{0, 10000}, 1.0f / 60.0f);
  EXPECT_NEAR(offset.y, 500, 10);
  EXPECT_EQ(velocity.y, 0);
  // The node's per-frame momentum step.
  for (int i = 0; i < 120; ++i) ui_seam_scroll_momentum_step(*inner, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 200);
  EXPECT_EQ(inner->scroll_velocity.y, 0);
  // A release more than 0.1 s after the last drag step flings nothing; no
  // click runs after a drag.
  root->attributes["data-on-click"] = "h.luau:body";
  host.calls.clear();
  send(button(true, 10, 50, 2000));
  send(timed_motion(10, 60, 2010));
  send(timed_motion(10, 70, 2020));
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 190);
  send(button(false, 10, 70, 2200));
  EXPECT_EQ(inner->scroll_velocity.y, 0);
  EXPECT_TRUE(host.calls.empty());
  // A quick release flings at most 6000 px/s: 80 px in 10 ms is 8000.
  send(button(true, 10, 50, 3000));
  send(timed_motion(10, 56, 3010));
  send(timed_motion(10, 136, 3020));
  EXPECT_FLOAT_EQ(inner->scroll_offset.y, 110);
  EXPECT_FLOAT_EQ(root->fling_velocity.y, -6000);
  send(button(false, 10, 136, 3030));
  EXPECT_FLOAT_EQ(inner->scroll_velocity.y, -6000);
  // The bound is 0.1 s exactly: a release 100 ms after the last step still
  // flings, one 101 ms after does not.
  send(button(true, 10, 50, 4000));
  send(timed_motion(10, 56, 4010));
  send(timed_motion(10, 66, 4020));
  send(button(false, 10, 66, 4120));
  EXPECT_FLOAT_EQ(inner->scroll_velocity.y, -1000);
  send(button(true, 10, 50, 5000));
  send(timed_motion(10, 56, 5010));
  send(timed_motion(10, 66, 5020));
  send(button(false, 10, 66, 5121));
  EXPECT_EQ(inner->scroll_velocity.y, 0);
}

// The per-frame momentum step follows the tree's unscaled clock (a time scale
// of 0 does not stop a fling) and never moves an axis that does not scroll,
// even when there is content past the edge on that axis.
TEST_F(UiInputTest, MomentumRunsOnUnscaledTimeAndOnlyOnScrollingAxes) {
  tree.root()->remove_child(root);
  root = add_doc(R"(<!doctype html><html><head><style>
    body { display: flex; flex-direction: column; width: 200px; height: 300px }
    .box { width: 100px; height: 100px; flex-shrink: 0; display: flex; flex-direction: column }
    #ys { overflow-x: hidden; overflow-y: scroll }
    #clip { overflow: hidden }
    .big { width: 300px; height: 300px; flex-shrink: 0 }
  </style></head>
  <body><div id="ys" class="box"><div class="big"></div></div><div id="clip" class="box"><div class="big"></div></div>
  </body></html>)");
  UINode* ys = by_id("ys");
  UINode* clip = by_id("clip");
  ASSERT_TRUE(ys && clip);
  ASSERT_GT(scroll_extent(*ys).x, 0);  // content past the right edge, but x does not scroll
  ASSERT_GT(scroll_extent(*clip).y, 0);
  ys->scroll_velocity = {300, 600};
  clip->scroll_velocity = {300, 600};
  tree.set_time_scale(0.0f);
  tree.update(0.1f);
  EXPECT_FLOAT_EQ(ys->scroll_offset.y, 60);  // 600 px/s for the unscaled 0.1 s
  EXPECT_FLOAT_EQ(ys->scroll_velocity.y, 500);
  EXPECT_EQ(ys->scroll_offset.x, 0);
  EXPECT_EQ(ys->scroll_velocity.x, 0);
  EXPECT_EQ(clip->scroll_offset, (Vec2{0, 0}));
  EXPECT_EQ(clip->scroll_velocity, (Vec2{0, 0}));
  tree.set_time_scale(1.0f);
}

TEST_F(UiInputTest, RandomEventsNeverCrashAndEveryReleaseEndsThePress) {
  std::mt19937 rng(7);
  const uint32_t types[] = {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEMOTION, SDL_MOUSEWHEEL,
                            SDL_KEYDOWN,         SDL_TEXTINPUT,     SDL_TEXTEDITING};
  const SDL_Keycode keys[] = {SDLK_TAB, SDLK_SPACE, SDLK_RETURN, SDLK_LEFT, SDLK_RIGHT, SDLK_a, SDLK_BACKSPACE};
  for (int i = 0; i < 3000; ++i) {
    SDL_Event e{};
    e.type = types[rng() % 7];
    const int x = static_cast<int>(rng() % 260) - 30, y = static_cast<int>(rng() % 360) - 30;
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        e.button.x = x;
        e.button.y = y;
        e.button.button = static_cast<uint8_t>(1 + rng() % 3);
        e.button.timestamp = static_cast<uint32_t>(i * 16);
        break;
      case SDL_MOUSEMOTION:
        e.motion.x = x;
        e.motion.y = y;
        break;
      case SDL_MOUSEWHEEL:
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
        e.wheel.y = static_cast<int>(rng() % 3) - 1;
        break;
      case SDL_KEYDOWN:
        e.key.keysym.sym = keys[rng() % 7];
        e.key.keysym.mod = static_cast<uint16_t>(rng() % 2 ? KMOD_LSHIFT : 0);
        break;
      default:
        for (int b = 0; b < 8; ++b) e.text.text[b] = static_cast<char>(rng() % 256);
        e.text.text[8] = 0;
        break;
    }
    send(e);
    if (e.type == SDL_MOUSEBUTTONUP) {
      EXPECT_EQ(root->press_target, nullptr);
      EXPECT_TRUE(root->pressed_nodes.empty());
      EXPECT_FALSE(root->dragging);
    }
  }
}

}  // namespace
}  // namespace game
