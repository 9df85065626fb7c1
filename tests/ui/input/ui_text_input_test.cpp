// UI input over a real document: pointer positions through a canvas that
// differs from the window, handlers that remove nodes mid-delivery, text
// field editing (keys, committed text, IME compositions, clipboard), the
// IME candidate area and the root's escape handler.
#include <SDL2/SDL_events.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "ui/document/html_loader.h"
#include "ui/input/ui_input.h"
#include "ui/input/ui_text_input.h"
#include "ui/ui_widgets.h"

namespace game {
namespace {

// Every call is recorded as "function:type:id[:x,y|=value]". A function
// named "kill" removes its node from the document (and frees it) before
// returning, as a script calling remove() would; "killroot" frees the
// node's whole document and "killother" the `victim`.
class Host final : public UiScriptHost {
 public:
  std::vector<std::string> calls;
  int scripts = 0;
  Node* victim = nullptr;  // what "killother" frees
  bool ready() const override { return true; }
  const void* load_handler_script(const std::string&) override { return &scripts; }
  UiHandlerCall call_handler(const void*, const std::string& function, const UiHandlerEvent& ev,
                             std::string&) override {
    const std::string* id = ev.node ? ev.node->find_attribute("id") : nullptr;
    std::string line = function + ":" + ev.type + ":" + (id ? *id : "-");
    if (ev.table == UiHandlerEvent::Table::Input)
      line += ":" + std::to_string(static_cast<int>(ev.x)) + "," + std::to_string(static_cast<int>(ev.y));
    else if (ev.value_kind == UiHandlerEvent::Value::Text)
      line += "=" + ev.text_value;
    calls.push_back(line);
    if (function == "kill" && ev.node && ev.node->parent()) ev.node->parent()->remove_child(ev.node);
    if (function == "killroot" && ev.node) {
      Node* doc = ev.node;
      while (!dynamic_cast<UIRoot*>(doc)) doc = doc->parent();
      doc->parent()->remove_child(doc);
    }
    if (function == "killother" && victim && victim->parent()) victim->parent()->remove_child(victim);
    return UiHandlerCall::Called;
  }
};

// A window twice the canvas in each direction; a clipboard in memory.
struct Window final : UiWindowServices {
  bool has_window = true;
  int starts = 0, stops = 0, clipboard_writes = 0;
  std::string clipboard;
  bool clipboard_readable = true;
  std::vector<Rect2> areas;
  TextInputAttributes started;
  void stop_text_input() override { ++stops; }
  void start_text_input(const TextInputAttributes& input) override {
    ++starts;
    started = input;
  }
  bool window_to_canvas(int32_t, Vec2& p) override {
    if (!has_window) return false;
    p = Vec2{p.x / 2, p.y / 2};
    return true;
  }
  bool canvas_to_window(int32_t, Vec2& p) override {
    if (!has_window) return false;
    p = Vec2{p.x * 2, p.y * 2};
    return true;
  }
  void set_text_input_area(const Rect2& r) override { areas.push_back(r); }
  bool read_clipboard(std::string& out) override {
    if (!clipboard_readable) return false;
    out = clipboard;
    return true;
  }
  void write_clipboard(const std::string& text) override {
    ++clipboard_writes;
    clipboard = text;
  }
};

const char* kDoc = R"(<!doctype html><html><head><style>
  body { display: flex; flex-direction: column; width: 200px; height: 300px }
  .row { display: flex; flex-direction: row; width: 200px; height: 50px }
  .btn { width: 50px; height: 50px }
  .field { width: 200px; height: 30px }
</style></head>
<body data-on-click="h.luau:body" data-on-release="h.luau:rel">
  <div id="panel" class="row" data-on-click="h.luau:panel">
    <button id="a" class="btn" data-on-click="h.luau:a"></button>
    <button id="b" class="btn" data-on-click="h.luau:b"></button>
  </div>
  <input id="name" type="text" class="field" data-on-change="h.luau:chg" data-on-submit="h.luau:sub">
</body></html>)";

class UiTextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_ui_input_hooks();
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->attach_loader_context(&host, &renderer, &window);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    renderer.logical = {200, 300};
    root->update_layout(renderer);
    field = dynamic_cast<UIInput*>(by_id("name"));
    ASSERT_TRUE(field);
  }
  UINode* by_id(const std::string& id) { return find(root, id); }
  static UINode* find(UINode* n, const std::string& id) {
    if (const std::string* v = n->find_attribute("id"); v && *v == id) return n;
    for (size_t i = 0; i < n->child_count(); ++i)
      if (auto* c = dynamic_cast<UINode*>(n->child(i)))
        if (UINode* f = find(c, id)) return f;
    return nullptr;
  }
  void send(const SDL_Event& e) { tree.dispatch_input(e); }
  static SDL_Event button(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  void click(int x, int y) {
    send(button(true, x, y));
    send(button(false, x, y));
  }
  static SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  static SDL_Event key(SDL_Keycode sym, uint16_t mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
  static SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof(e.text.text) - 1);
    return e;
  }
  static SDL_Event editing(const char* t, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::strncpy(e.edit.text, t, sizeof(e.edit.text) - 1);
    e.edit.start = start;
    e.edit.length = length;
    return e;
  }
  // Focus the field holding `value`, the caret at `caret`, anchor `anchor`.
  void edit(const std::string& value, uint64_t caret, uint64_t anchor) {
    root->set_focus(field);
    field->value = value;
    field->set_value(true);
    field->caret = caret;
    field->anchor = anchor;
    host.calls.clear();
  }

  SceneTree tree;
  Host host;
  Window window;
  testkit::RecordingRenderer renderer;
  UIRoot* root = nullptr;
  UIInput* field = nullptr;
};

TEST_F(UiTextInputTest, PointerPositionsAreMappedFromTheWindowToTheCanvas) {
  // Window (120, 20) is canvas (60, 10): button b, though (120, 20) of the
  // canvas would be the panel's empty part.
  click(120, 20);
  ASSERT_GE(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0], "b:click:b:60,10");
  EXPECT_EQ(host.calls[1], "panel:click:panel:60,10");
  // Hover follows the mapped position too.
  send(motion(20, 20));
  EXPECT_NE(by_id("a")->state_flags & ui_state::Hover, 0);
  EXPECT_EQ(by_id("b")->state_flags & ui_state::Hover, 0);
  // Without a window of positive size the event position is used as it is.
  window.has_window = false;
  host.calls.clear();
  click(120, 20);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls[0], "panel:click:panel:120,20");
}

TEST_F(UiTextInputTest, HandlersThatRemoveNodesMidDeliveryAreSafe) {
  window.has_window = false;  // canvas = window
  // A click handler removes its own button: the bubble goes on outwards,
  // and the release chain skips the removed node.
  by_id("a")->attributes["data-on-click"] = "h.luau:kill";
  by_id("a")->attributes["data-on-release"] = "h.luau:rel";
  click(10, 10);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"kill:click:a:10,10", "panel:click:panel:10,10",
                                                  "body:click:-:10,10", "rel:release:-:10,10"}));
  EXPECT_EQ(by_id("a"), nullptr);
  EXPECT_TRUE(root->pressed_nodes.empty());
  EXPECT_EQ(root->press_target, nullptr);

  // A press handler removes the panel with the button pressed: the press
  // target is gone, so no click runs, and focus does not go to the freed
  // button.
  host.calls.clear();
  by_id("b")->attributes["data-on-press"] = "h.luau:nothing";
  by_id("panel")->attributes["data-on-press"] = "h.luau:kill";
  click(60, 10);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"nothing:press:b:60,10", "kill:press:panel:60,10",
                                                  "rel:release:-:60,10"}));
  EXPECT_EQ(by_id("panel"), nullptr);
  EXPECT_EQ(root->focused, nullptr);
  EXPECT_TRUE(root->hover_chain.empty() || root->hover_chain.front() == root);

  // A leave handler removes the node it leaves while hover is updated.
  host.calls.clear();
  field->attributes["data-on-leave"] = "h.luau:kill";
  send(motion(10, 60));
  EXPECT_NE(field->state_flags & ui_state::Hover, 0);
  send(motion(5, 290));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"kill:leave:name:5,290"}));
  EXPECT_EQ(by_id("name"), nullptr);
  for (UINode* n : root->hover_chain) EXPECT_EQ(n, root);
  EXPECT_TRUE(root->departed.empty());
}

// A handler that frees the whole document, from each kind of handler: the
// delivery stops at that handler (nothing after it runs or reads the freed
// document) and later events go on to what is left.
TEST_F(UiTextInputTest, AHandlerThatFreesTheWholeDocumentEndsTheDelivery) {
  window.has_window = false;  // canvas = window
  struct Case {
    const char* name;
    const char* id;  // the node whose attribute is set; "" for the root
    const char* attribute;
    std::function<void()> events;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"click bubbling to the root", "", "data-on-click", [this] { click(10, 10); },
       {"a:click:a:10,10", "panel:click:panel:10,10", "killroot:click:-:10,10"}},
      {"press", "a", "data-on-press", [this] { click(10, 10); }, {"killroot:press:a:10,10"}},
      {"hover", "a", "data-on-hover", [this] { send(motion(10, 10)); send(motion(60, 10)); },
       {"killroot:hover:a:10,10"}},
      {"leave", "a", "data-on-leave", [this] { send(motion(10, 10)); send(motion(60, 10)); },
       {"killroot:leave:a:60,10"}},
      {"focus on press", "name", "data-on-focus", [this] { click(10, 60); },
       {"killroot:focus:name:0,0"}},
      {"blur on Tab", "name", "data-on-blur",
       [this] {
         root->set_focus(field);
         send(key(SDLK_TAB));
         send(key(SDLK_TAB));
       },
       {"killroot:blur:name:0,0"}},
      {"Space on a focused button", "a", "data-on-click",
       [this] {
         root->set_focus(by_id("a"));
         send(key(SDLK_SPACE));
         send(key(SDLK_SPACE));
       },
       {"killroot:click:a:0,0"}},
      {"typing", "name", "data-on-change",
       [this] {
         root->set_focus(field);
         send(text("x"));
         send(text("y"));
       },
       {"killroot:change:name=x"}},
      {"a composition over a selection", "name", "data-on-change",
       [this] {
         edit("abc", 0, 3);
         send(editing("k", 0, 1));
         send(editing("ka", 0, 2));
       },
       {"killroot:change:name="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (root) tree.root()->remove_child(root);
    std::unique_ptr<UIRoot> doc = HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->attach_loader_context(&host, &renderer, &window);
    root = static_cast<UIRoot*>(tree.root()->add_child(std::move(doc)));
    root->update_layout(renderer);
    field = dynamic_cast<UIInput*>(by_id("name"));
    UINode* target = *c.id ? by_id(c.id) : root;
    ASSERT_TRUE(target);
    target->attributes[c.attribute] = "h.luau:killroot";
    host.calls.clear();
    const std::weak_ptr<bool> alive = root->alive;
    c.events();
    EXPECT_TRUE(alive.expired() || !*alive.lock());
    EXPECT_EQ(tree.root()->child_count(), 0u);
    EXPECT_EQ(host.calls, c.calls);
    root = nullptr;
    field = nullptr;
  }
}

// A handler of the front document frees the one behind it while the event
// is on its way there: the freed document is not delivered to.
TEST_F(UiTextInputTest, AHandlerThatFreesALowerDocumentIsNotFollowedByItsDelivery) {
  window.has_window = false;
  std::unique_ptr<UIRoot> front = HtmlLoader::load(
      R"(<!doctype html><html><head><style>body { width: 40px; height: 40px }</style></head>
         <body data-on-leave="h.luau:killother"></body></html>)",
      "ui/front.html", true);
  ASSERT_TRUE(front);
  front->z_index = 10;
  front->attach_loader_context(&host, &renderer, &window);
  UIRoot* top = static_cast<UIRoot*>(tree.root()->add_child(std::move(front)));
  top->update_layout(renderer);
  host.victim = root;
  by_id("panel")->attributes["data-on-hover"] = "h.luau:panel_hover";
  send(motion(10, 10));  // over the front document only
  send(motion(100, 10));  // off it, over the panel behind: the front's leave frees that document
  EXPECT_EQ(host.calls, (std::vector<std::string>{"killother:leave:-:100,10"}));
  EXPECT_EQ(tree.root()->child_count(), 1u);
  root = nullptr;
  field = nullptr;
  send(motion(10, 10));
  click(10, 10);
  EXPECT_EQ(tree.root()->child(0), top);
}

TEST_F(UiTextInputTest, EditingKeysFollowCharactersAndTheSelection) {
  const uint16_t shift = KMOD_LSHIFT, ctrl = KMOD_LCTRL;
  struct Case {
    const char* name;
    std::string value;
    uint64_t caret, anchor;
    SDL_Keycode key;
    uint16_t mod;
    std::string after;
    uint64_t caret_after, anchor_after;
    std::vector<std::string> calls;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const Case cases[] = {
      {"backspace after a three-byte character", "a" + euro, 4, 4, SDLK_BACKSPACE, 0, "a", 1, 1, {"chg:change:name=a"}},
      {"backspace at the start", "ab", 0, 0, SDLK_BACKSPACE, 0, "ab", 0, 0, {}},
      {"backspace over a selection", "abcd", 1, 3, SDLK_BACKSPACE, 0, "ad", 1, 1, {"chg:change:name=ad"}},
      {"delete before a three-byte character", euro + "b", 0, 0, SDLK_DELETE, 0, "b", 0, 0, {"chg:change:name=b"}},
      {"delete at the end", "ab", 2, 2, SDLK_DELETE, 0, "ab", 2, 2, {}},
      {"shift+left extends one character", "a" + euro, 4, 4, SDLK_LEFT, shift, "a" + euro, 1, 4, {}},
      {"left collapses a selection to its start", "abcd", 3, 1, SDLK_LEFT, 0, "abcd", 1, 1, {}},
      {"right collapses a selection to its end", "abcd", 1, 3, SDLK_RIGHT, 0, "abcd", 3, 3, {}},
      {"right steps over a character", euro + "b", 0, 0, SDLK_RIGHT, 0, euro + "b", 3, 3, {}},
      {"home", "abc", 2, 2, SDLK_HOME, 0, "abc", 0, 0, {}},
      {"shift+end selects to the end", "abc", 1, 1, SDLK_END, shift, "abc", 3, 1, {}},
      {"ctrl+left goes to the start", "abc", 2, 2, SDLK_LEFT, ctrl, "abc", 0, 0, {}},
      {"ctrl+a selects all", "abc", 1, 1, SDLK_a, ctrl, "abc", 3, 0, {}},
      {"return submits", "abc", 1, 1, SDLK_RETURN, 0, "abc", 1, 1, {"sub:submit:name=abc"}},
      {"keypad enter submits", "abc", 1, 1, SDLK_KP_ENTER, 0, "abc", 1, 1, {"sub:submit:name=abc"}},
      {"a plain letter key edits nothing", "abc", 1, 1, SDLK_q, 0, "abc", 1, 1, {}},
      {"an offset past the end is clamped first", "ab", 9, 9, SDLK_BACKSPACE, 0, "a", 1, 1, {"chg:change:name=a"}},
  };
  for (const Case& c : cases) {
    edit(c.value, c.caret, c.anchor);
    send(key(c.key, c.mod));
    EXPECT_EQ(field->value, c.after) << c.name;
    EXPECT_EQ(field->caret, c.caret_after) << c.name;
    EXPECT_EQ(field->anchor, c.anchor_after) << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_EQ(field->text, field->value) << c.name;  // the shown text follows
  }
}

TEST_F(UiTextInputTest, TheClipboardCopiesCutsAndPastesOneLine) {
  const uint16_t ctrl = KMOD_RCTRL;
  edit("hello world", 6, 11);
  send(key(SDLK_c, ctrl));
  EXPECT_EQ(window.clipboard, "world");
  EXPECT_TRUE(host.calls.empty());

  // Cut without a selection changes nothing and leaves the clipboard alone.
  edit("hello", 2, 2);
  const int writes = window.clipboard_writes;
  send(key(SDLK_x, ctrl));
  EXPECT_EQ(window.clipboard_writes, writes);
  EXPECT_EQ(field->value, "hello");
  EXPECT_TRUE(host.calls.empty());

  edit("hello world", 0, 6);
  send(key(SDLK_x, KMOD_LGUI));
  EXPECT_EQ(window.clipboard, "hello ");
  EXPECT_EQ(field->value, "world");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"chg:change:name=world"}));

  // Line breaks become spaces, other control characters vanish, and the
  // paste replaces the selection.
  edit("a-b", 1, 2);
  window.clipboard = "one\r\ntwo\x01\tthree";
  send(key(SDLK_v, ctrl));
  EXPECT_EQ(field->value, "aone  two threeb");
  EXPECT_EQ(field->caret, 15u);
  EXPECT_EQ(field->anchor, 15u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"chg:change:name=aone  two threeb"}));

  // An unreadable or empty clipboard pastes nothing.
  for (bool readable : {false, true}) {
    edit("ab", 1, 1);
    window.clipboard_readable = readable;
    window.clipboard = "";
    send(key(SDLK_v, ctrl));
    EXPECT_EQ(field->value, "ab");
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST_F(UiTextInputTest, TypingAndCompositionsEditTheFocusedField) {
  // Text events reach nothing without a focused field, and go on.
  send(text("x"));
  EXPECT_EQ(field->value, "");

  edit("ac", 1, 1);
  send(text("b"));
  EXPECT_EQ(field->value, "abc");
  EXPECT_EQ(field->caret, 2u);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"chg:change:name=abc"}));

  // A composition that starts over a selection replaces it first, with one
  // change; updates of the composition edit nothing more.
  edit("hello", 1, 4);
  send(editing("\xE3\x81\x8B\xE3\x81\x84", 1, 1));  // two three-byte characters
  EXPECT_EQ(field->value, "ho");
  EXPECT_EQ(field->composition, "\xE3\x81\x8B\xE3\x81\x84");
  EXPECT_EQ(field->composition_start, 3u);
  EXPECT_EQ(field->composition_length, 3u);
  send(editing("\xE3\x81\x8B", -1, 0));
  EXPECT_EQ(field->composition_start, 3u);  // a start of -1: at the end
  EXPECT_EQ(field->composition_length, 0u);
  // Keys are ignored while composing.
  send(key(SDLK_BACKSPACE));
  EXPECT_EQ(field->value, "ho");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"chg:change:name=ho"}));
  // The committed text ends the composition.
  send(text("\xE3\x81\x8B"));
  EXPECT_EQ(field->value, "h\xE3\x81\x8Bo");
  EXPECT_TRUE(field->composition.empty());
  EXPECT_EQ(host.calls.size(), 2u);

  // The long form of an editing event reads the same way.
  edit("", 0, 0);
  std::string long_text(40, 'k');
  SDL_Event ext{};
  ext.type = SDL_TEXTEDITING_EXT;
  ext.editExt.text = long_text.data();
  ext.editExt.start = 2;
  ext.editExt.length = 0;
  send(ext);
  EXPECT_EQ(field->composition, long_text);
  EXPECT_EQ(field->composition_start, 2u);
  // An empty composition clears it; focus moving away clears it too.
  send(editing("", 0, 0));
  EXPECT_TRUE(field->composition.empty());
  send(editing("z", 0, 0));
  root->set_focus(nullptr);
  EXPECT_TRUE(field->composition.empty());
}

TEST_F(UiTextInputTest, TheImeAreaFollowsTheCaretInWindowPoints) {
  field->caret_rect = {10.25f, 5.5f, 1.0f, 12.2f};
  field->caret_rect_valid = 1;
  root->set_focus(field);
  EXPECT_EQ(window.starts, 1);
  // Corners (20.5, 11) and (22.5, 35.4): floored, the size rounded up.
  ASSERT_EQ(window.areas.size(), 1u);
  EXPECT_EQ(window.areas[0], (Rect2{20, 11, 2, 25}));
  root->update_text_input_area(false);  // unchanged: not handed again
  EXPECT_EQ(window.areas.size(), 1u);
  root->update_text_input_area(true);
  EXPECT_EQ(window.areas.size(), 2u);
  field->caret_rect = {30, 5, 0, 0};  // a zero size is at least one point
  root->update_text_input_area(false);
  ASSERT_EQ(window.areas.size(), 3u);
  EXPECT_EQ(window.areas[2], (Rect2{60, 10, 1, 1}));
  // Nothing without a window of positive size, or without focus.
  window.has_window = false;
  field->caret_rect = {50, 5, 1, 1};
  root->update_text_input_area(true);
  EXPECT_EQ(window.areas.size(), 3u);
  window.has_window = true;
  root->set_focus(nullptr);
  EXPECT_EQ(window.stops, 1);
  root->update_text_input_area(true);
  EXPECT_EQ(window.areas.size(), 3u);
}

TEST_F(UiTextInputTest, FocusHandsTheInputsAttributesToTheTextInputService) {
  // The caret and selection go over in code points, clamped to the value
  // first; the attribute texts as the document wrote them.
  field->attributes["inputmode"] = "email";
  field->attributes["enterkeyhint"] = "send";
  field->value = "h\xc3\xa9llo";  // six bytes, five code points
  field->caret = 99;
  field->anchor = 3;
  root->set_focus(field);
  ASSERT_EQ(window.starts, 1);
  EXPECT_EQ(window.started.value, "h\xc3\xa9llo");
  EXPECT_EQ(window.started.caret, 5u);
  EXPECT_EQ(window.started.selection_start, 2u);
  EXPECT_EQ(window.started.selection_end, 5u);
  EXPECT_EQ(window.started.type, "text");
  EXPECT_EQ(window.started.inputmode, "email");
  EXPECT_EQ(window.started.enterkeyhint, "send");
  EXPECT_EQ(window.started.autocapitalize, "");
  EXPECT_EQ(field->caret, 6u);
}

TEST_F(UiTextInputTest, TheEscapeHandlerIsTheRootsOwn) {
  EXPECT_FALSE(root->dispatch_escape());
  root->attributes["data-on-escape"] = "";
  EXPECT_FALSE(root->dispatch_escape());
  root->attributes["data-on-escape"] = "h.luau:esc";
  EXPECT_TRUE(root->dispatch_escape());
  EXPECT_EQ(host.calls, (std::vector<std::string>{"esc:escape:-:0,0"}));
  std::unique_ptr<Node> detached = tree.root()->remove_child(root);
  EXPECT_FALSE(static_cast<UIRoot*>(detached.get())->dispatch_escape());
}

TEST_F(UiTextInputTest, RandomEditingNeverLeavesTheCaretOutsideTheValue) {
  std::mt19937 rng(38);
  const SDL_Keycode keys[] = {SDLK_BACKSPACE, SDLK_DELETE, SDLK_LEFT, SDLK_RIGHT, SDLK_HOME, SDLK_END,
                              SDLK_a,         SDLK_c,      SDLK_x,    SDLK_v,     SDLK_RETURN, SDLK_TAB};
  const uint16_t mods[] = {0, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LCTRL | KMOD_LSHIFT};
  auto random_bytes = [&](size_t max) {
    std::string out(rng() % (max + 1), '\0');
    for (char& c : out) c = static_cast<char>(1 + rng() % 255);
    return out;
  };
  root->set_focus(field);
  for (int i = 0; i < 3000; ++i) {
    if (root->focused != field) root->set_focus(field);
    switch (rng() % 4) {
      case 0: send(key(keys[rng() % std::size(keys)], mods[rng() % std::size(mods)])); break;
      case 1: send(text(random_bytes(8).c_str())); break;
      case 2: {
        const int start = static_cast<int>(rng() % 12) - 2;
        send(editing(random_bytes(6).c_str(), start, static_cast<int>(rng() % 5)));
        break;
      }
      default: window.clipboard = random_bytes(10); break;
    }
    ASSERT_LE(field->caret, field->value.size()) << i;
    ASSERT_LE(field->anchor, field->value.size()) << i;
    ASSERT_LE(field->composition_start + field->composition_length, field->composition.size()) << i;
    for (const char c : field->value) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << i;
  }
}

TEST(Utf8Boundaries, StepOverWholeCharacters) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1, 2, 3 and 4 bytes
  const uint64_t starts[] = {0, 1, 3, 6, 10};
  for (size_t i = 0; i + 1 < std::size(starts); ++i) {
    EXPECT_EQ(next_utf8_boundary(s, starts[i]), starts[i + 1]);
    EXPECT_EQ(prev_utf8_boundary(s, starts[i + 1]), starts[i]);
  }
  EXPECT_EQ(next_utf8_boundary(s, 10), 10u);
  EXPECT_EQ(next_utf8_boundary(s, 99), 10u);
  EXPECT_EQ(prev_utf8_boundary(s, 0), 0u);
  EXPECT_EQ(prev_utf8_boundary(s, 99), 6u);
  // A lone continuation byte at the start does not run below 0.
  EXPECT_EQ(prev_utf8_boundary("\x80\x80", 2), 0u);
}

}  // namespace
}  // namespace game
