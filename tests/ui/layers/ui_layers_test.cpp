// Screens, modals and toasts over a real scene tree, with a spawner that
// loads documents from memory the way the scene loader does from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/scene_tree.h"
#include "testkit/recording_renderer.h"
#include "ui/css/cascade/css_stylesheet.h"
#include "ui/document/html_loader.h"
#include "ui/animation/ui_animation.h"
#include "ui/animation/ui_animation_events.h"
#include "ui/input/ui_input.h"
#include "ui/layers/ui_layers.h"
#include "ui/animation/ui_transition.h"

namespace game {
namespace {

// Documents by path; a path it does not hold fails, as a missing file does.
class MemorySpawner : public UiLayerSpawner {
 public:
  // Keyed by the html_path of a spawn request. SetUp fills in three entries, and the failure tests
  // ask for ui/missing.html, which is not among them.
  std::map<std::string, std::string> documents;
  // Requests in call order, including those whose load fails, so the size counts attempts and
  // back() is the latest request.
  std::vector<UiLayerSpawn> spawned;

  // Inline HTML wins over html_path. The layer code picks the name, kind and z, and this copies
  // them onto the root unchanged, so the tests' checks of those fields check the layer code's
  // choices.
  UIRoot* spawn_layer_root(SceneTree& tree, const UiLayerSpawn& spawn) override {
    spawned.push_back(spawn);
    std::unique_ptr<UIRoot> root;
    if (!spawn.inline_html.empty()) {
      root = HtmlLoader::load(spawn.inline_html, spawn.inline_source_path, true);
    } else {
      auto it = documents.find(spawn.html_path);
      if (it == documents.end()) return nullptr;
      root = HtmlLoader::load(it->second, spawn.html_path, true);
    }
    // Covers a load that yields no document, before the root is written to; the caller sees the
    // same null as for an unknown path.
    if (!root) return nullptr;
    root->set_name(spawn.name);
    root->kind = static_cast<uint8_t>(spawn.kind);
    root->z_index = spawn.z_index;
    root->pass_through_scene_input = spawn.pass_through_scene_input;
    // The add is deferred: the caller gets a usable pointer at once, but the root is not inside
    // the tree until the next update. Tests that need a joined root therefore call settle() first.
    return static_cast<UIRoot*>(tree.add_child_deferred(tree.root(), std::move(root)));
  }
};

bool has_class(const UINode& n, const char* c) {
  return std::find(n.classes.begin(), n.classes.end(), c) != n.classes.end();
}

// Depth first, the node itself before its children, so the first match in document order wins.
// Children that are not UINodes are skipped; null means no match.
UINode* find_by_id(UINode* n, const std::string& id) {
  if (const std::string* v = n->find_attribute("id"); v && *v == id) return n;
  for (size_t i = 0; i < n->child_count(); ++i) {
    if (auto* c = dynamic_cast<UINode*>(n->child(i))) {
      if (UINode* f = find_by_id(c, id)) return f;
    }
  }
  return nullptr;
}

class UiLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spawner.documents["ui/a.html"] = "<body><div id=\"card\">A</div></body>";
    spawner.documents["ui/b.html"] = "<body><div>B</div></body>";
    spawner.documents["ui/c.html"] = "<body><div>C</div></body>";
  }
  // The end of an update: deferred adds join, queued frees go.
  void settle() { tree.update(0); }
  // Takes an id rather than a pointer because the node may already be freed when this is asked. A
  // root still waiting in the deferred queue counts as alive.
  bool alive(uint64_t id) const { return tree.find_node(id) != nullptr; }
  // Opens with no props. With default options a path that is already on top gives back the open
  // modal, so tests that want two of the same path must set allow_duplicate.
  UIRoot* modal(const std::string& path, ModalOptions o = {}) {
    return UILayers::open_modal(spawner, tree, path, {}, o);
  }

  SceneTree tree;
  MemorySpawner spawner;
};

TEST_F(UiLayersTest, DuplicateModalsAndRenumbering) {
  UIRoot* first = modal("ui/a.html");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(modal("ui/a.html"), first) << "the same path on top returns the top modal";
  EXPECT_EQ(ui_layers_of_tree(tree).modals.size(), 1u);
  // The repeated open returned before reaching the spawner, so only one document was ever
  // requested.
  EXPECT_EQ(spawner.spawned.size(), 1u);

  ModalOptions dup;
  dup.allow_duplicate = true;
  UIRoot* second = modal("ui/a.html", dup);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->name(), "modal_2");
  // A modal's z is 100 plus its index in the list: the second sits at index 1, hence 101, and the
  // third gets 102.
  EXPECT_EQ(second->z_index, 101);
  EXPECT_EQ(second->kind, static_cast<uint8_t>(UILayerKind::Modal));
  UIRoot* third = modal("ui/a.html", dup);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->z_index, 102);
  settle();

  // Closing the bottom modal moves the other two down one index, so their z values go from 101 and
  // 102 to 100 and 101.
  const UiLayerCloseResult r = UILayers::close_modal(tree, first->node_id(), "closed");
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.path, "ui/a.html");
  EXPECT_EQ(second->z_index, 100) << "renumbered when the list shrank";
  EXPECT_EQ(third->z_index, 101);
  ASSERT_TRUE(UILayers::close_modal(tree, third->node_id(), "closed").closed);
  // Names are given at opening and not renumbered: this modal is now the lowest, at z 100, yet
  // keeps the name modal_2.
  EXPECT_EQ(second->name(), "modal_2");
  EXPECT_EQ(UILayers::current_modal(tree), second);
  // A second close of the same id finds nothing; an unknown id neither.
  const UiLayerCloseResult again = UILayers::close_modal(tree, r.modal_id, "closed");
  EXPECT_FALSE(again.closed);
  // A close that finds nothing still echoes the id and reason it was given; only the closed flag
  // tells the outcome.
  EXPECT_EQ(again.modal_id, r.modal_id);
  EXPECT_EQ(again.reason, "closed");
  EXPECT_FALSE(UILayers::close_modal(tree, 987654, "x").closed);
}

TEST_F(UiLayersTest, LeaveTimesByTransition) {
  struct Case {
    const char* transition;
    float exit_duration;
    float alive_after;  // seconds at which the root is still there (-1: released at once)
    float gone_after;
  };
  // An exit_duration of -1 selects the transition's own leave time. The two times bracket that
  // moment: fade must end between 0.21 and 0.23 s, fade_scale between 0.27 and 0.29 s. In the last
  // row none ignores the 0.5 s it is given.
  const Case cases[] = {
      {"none", -1, -1, 0},
      {"fade", -1, 0.21f, 0.23f},
      {"fade_scale", -1, 0.27f, 0.29f},
      {"slide", -1, 0.27f, 0.29f},  // any other text leaves as fade_scale
      {"fade", 0, -1, 0},           // released on the next tick
      {"none", 0.5f, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.transition) + " " + std::to_string(c.exit_duration));
    ModalOptions o;
    o.transition = c.transition;
    o.exit_duration_s = c.exit_duration;
    UIRoot* root = modal("ui/a.html", o);
    ASSERT_NE(root, nullptr);
    // Read while the root surely exists; after the close and a settle the pointer may dangle, and
    // only the id can be asked about.
    const uint64_t id = root->node_id();
    settle();
    tick_ui_animations(&tree, 0.01f);
    tick_ui_animations(&tree, 0.01f);  // the enter class is gone by now
    EXPECT_FALSE(has_class(*root, "is-entering"));
    ASSERT_TRUE(UILayers::close_modal(tree, id, "closed").closed);
    EXPECT_EQ(UILayers::current_modal(tree), nullptr) << "a closing modal is no longer open";
    // Two different immediate cases share the -1: none needs just the update that carries out the
    // free, while a zero duration still goes through the leave state and needs one animation tick.
    if (c.alive_after < 0) {
      if (std::string(c.transition) == "none") {
        settle();
        EXPECT_FALSE(alive(id)) << "released at once";
        continue;
      }
      EXPECT_TRUE(has_class(*root, "is-leaving"));
      // A tick of zero seconds is enough, since no leave time remains to be used up.
      tick_ui_animations(&tree, 0.0f);
      settle();
      EXPECT_FALSE(alive(id)) << "released on the next tick";
      continue;
    }
    EXPECT_TRUE(has_class(*root, "is-leaving"));
    tick_ui_animations(&tree, c.alive_after);
    settle();
    EXPECT_TRUE(alive(id));
    // Adds only the difference, so the total since the close reaches gone_after: for fade, 0.21 +
    // 0.02 = 0.23 s.
    tick_ui_animations(&tree, c.gone_after - c.alive_after);
    settle();
    EXPECT_FALSE(alive(id));
    EXPECT_TRUE(ui_layers_of_tree(tree).animations.empty());
  }
}

TEST_F(UiLayersTest, EnterClassGoesOnTheSecondTickUnlessTheModalClosesFirst) {
  ModalOptions fade;
  fade.transition = "fade";
  UIRoot* root = modal("ui/a.html", fade);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(has_class(*root, "is-entering"));
  // The class attribute is kept in step with the class list, so both forms are checked.
  EXPECT_EQ(root->attributes["class"], "is-entering");
  settle();
  tick_ui_animations(&tree, 0.01f);
  EXPECT_TRUE(has_class(*root, "is-entering")) << "kept for the first tick";
  tick_ui_animations(&tree, 0.01f);
  EXPECT_FALSE(has_class(*root, "is-entering"));

  fade.allow_duplicate = true;
  UIRoot* early = modal("ui/b.html", fade);
  settle();
  tick_ui_animations(&tree, 0.01f);
  // Only one tick has passed, so the enter class is still waiting for its removal. Closing cancels
  // that removal, and the class stays on beside is-leaving.
  ASSERT_TRUE(UILayers::close_modal(tree, early->node_id(), "closed").closed);
  // Long enough for a pending removal to have run, but well short of fade's leave time, so the
  // root is still there to be read.
  tick_ui_animations(&tree, 0.1f);
  EXPECT_TRUE(has_class(*early, "is-entering"));
  EXPECT_TRUE(has_class(*early, "is-leaving"));
  EXPECT_EQ(early->attributes["class"], "is-entering is-leaving");
}

TEST_F(UiLayersTest, ALayerClosedBeforeItJoinsTheTreeLeavesTheDeferredQueueAtOnce) {
  ModalOptions fade;
  fade.transition = "fade";
  // The fade pass shows that a root outside the tree gets no leave animation: even with a
  // transition it is destroyed by the close itself.
  for (const ModalOptions& o : {ModalOptions{}, fade}) {
    UIRoot* root = modal("ui/a.html", o);
    ASSERT_NE(root, nullptr);
    const uint64_t id = root->node_id();
    EXPECT_TRUE(alive(id)) << "a waiting root resolves";
    EXPECT_FALSE(root->is_inside_tree());
    EXPECT_TRUE(UILayers::close_modal(tree, id, "closed").closed);
    EXPECT_FALSE(alive(id)) << "destroyed without waiting for the update";
  }
  UIRoot* screen = UILayers::push_screen(spawner, tree, "ui/b.html", {}, {});
  const uint64_t screen_id = screen->node_id();
  EXPECT_TRUE(UILayers::pop_screen(tree));
  EXPECT_FALSE(alive(screen_id));
  settle();
  // The update finds nothing left in the queue to add, so no closed layer turns up in the tree
  // afterwards.
  EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST_F(UiLayersTest, ScreensPushPopAndReplace) {
  EXPECT_FALSE(UILayers::pop_screen(tree));
  EXPECT_EQ(UILayers::top_screen_root(tree), nullptr);
  UIRoot* a = UILayers::push_screen(spawner, tree, "ui/a.html", {}, {});
  EXPECT_EQ(UILayers::push_screen(spawner, tree, "ui/a.html", {}, {}), a) << "no duplicate of the top screen";
  ScreenOptions dup;
  dup.allow_duplicate = true;
  dup.pass_through_scene_input = true;
  UIRoot* a2 = UILayers::push_screen(spawner, tree, "ui/a.html", {}, dup);
  UIRoot* b = UILayers::push_screen(spawner, tree, "ui/b.html", {}, {});
  ASSERT_TRUE(a && a2 && b);
  EXPECT_EQ(a->z_index, 50);
  // Screens count up from 50 as modals do from 100: indices 0, 1 and 2 give 50, 51 and 52.
  EXPECT_EQ(a2->z_index, 51);
  EXPECT_TRUE(a2->pass_through_scene_input);
  EXPECT_EQ(b->z_index, 52);
  EXPECT_EQ(b->name(), "screen_3");
  settle();
  const std::vector<uint64_t> old = {a->node_id(), a2->node_id(), b->node_id()};

  // Replacing the top screen's own document still releases all three.
  ASSERT_TRUE(UILayers::replace_screen(spawner, tree, "ui/b.html", {}, {}));
  settle();
  for (uint64_t id : old) EXPECT_FALSE(alive(id));
  ASSERT_EQ(ui_screen_stack_of_tree(tree).size(), 1u);
  UIRoot* top = UILayers::top_screen_root(tree);
  ASSERT_NE(top, nullptr);
  // Both the name and the z restart, because the stack was emptied before the new screen was
  // pushed.
  EXPECT_EQ(top->name(), "screen_1");
  EXPECT_EQ(top->z_index, 50);
  EXPECT_EQ(tree.root()->child_count(), 1u);

  // A failing document: the old screens are released first, so none is left.
  const uint64_t kept = top->node_id();
  EXPECT_TRUE(UILayers::push_screen(spawner, tree, "ui/a.html", {}, {}));
  // Two screens are open here. The release is not undone when the load fails, so a caller that
  // gets false is left with no screen at all.
  EXPECT_FALSE(UILayers::replace_screen(spawner, tree, "ui/missing.html", {}, {}));
  settle();
  EXPECT_FALSE(alive(kept));
  EXPECT_TRUE(ui_screen_stack_of_tree(tree).empty());
  EXPECT_EQ(UILayers::top_screen_root(tree), nullptr);
  EXPECT_EQ(tree.root()->child_count(), 0u);
  EXPECT_FALSE(UILayers::pop_screen(tree));
}

TEST_F(UiLayersTest, ToastsLiveTheirTimeAndSitWhereAsked) {
  struct Case {
    float duration;
    float lifetime;
  };
  // A duration of zero or less falls back to 2 seconds; a positive one is used as given.
  for (const Case& c : {Case{0, 2}, Case{-3, 2}, Case{0.5f, 0.5f}}) {
    ToastOptions o;
    o.duration = c.duration;
    UIRoot* t = UILayers::show_toast(spawner, tree, "hi", o);
    ASSERT_NE(t, nullptr);
    const uint64_t id = t->node_id();
    EXPECT_EQ(t->kind, static_cast<uint8_t>(UILayerKind::Toast));
    EXPECT_EQ(t->z_index, 200);
    EXPECT_EQ(spawner.spawned.back().inline_source_path, "ui/__toast_fallback.html");
    settle();
    // Stops 0.01 s short of the lifetime, and the next tick goes 0.01 s past it: 1.99 then 2.01 s
    // for the default, 0.49 then 0.51 s for the short toast.
    tick_ui_animations(&tree, c.lifetime - 0.01f);
    settle();
    EXPECT_TRUE(alive(id)) << c.duration;
    tick_ui_animations(&tree, 0.02f);
    settle();
    EXPECT_FALSE(alive(id)) << c.duration;
  }
  // Two at once stack upwards in z.
  UIRoot* t1 = UILayers::show_toast(spawner, tree, "one", {});
  UIRoot* t2 = UILayers::show_toast(spawner, tree, "two", {});
  EXPECT_EQ(t1->z_index, 200);
  EXPECT_EQ(t2->z_index, 201);
  EXPECT_EQ(t2->name(), "toast_2");

  struct Placement {
    const char* position;
    const char* classes;
  };
  // Position names match exactly, case included. Anything else, such as Top with a capital, is
  // placed as bottom.
  const Placement placements[] = {
      {"top", "absolute left-1/2 top-8 -translate-x-1/2"},
      {"center", "absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2"},
      {"bottom", "absolute left-1/2 bottom-12 -translate-x-1/2"},
      {"Top", "absolute left-1/2 bottom-12 -translate-x-1/2"},
      {"centre\"x", "absolute left-1/2 bottom-12 -translate-x-1/2"},
  };
  for (const Placement& p : placements) {
    const std::string doc = UILayers::make_toast_document("m", p.position);
    EXPECT_NE(doc.find(std::string("class=\"") + p.classes + " px-4 py-2 bg-stone-900 text-white text-sm rounded-lg\""),
              std::string::npos)
        << doc;
    // The attribute keeps the position as the caller wrote it, even where the placement fell back
    // to bottom. It is escaped, so the quote in the last case cannot end the attribute early.
    EXPECT_NE(doc.find("data-toast-position=\"" + UILayers::escape_html_text(p.position) + "\""), std::string::npos);
  }
  EXPECT_EQ(UILayers::make_toast_document("Saved", "top"),
            "<body class=\"w-full h-full bg-transparent\" style=\"width: 100vw; height: 100vh\"><div id=\"engine_toast\" "
            "data-toast=\"1\" data-toast-position=\"top\" class=\"absolute left-1/2 top-8 -translate-x-1/2 px-4 py-2 "
            "bg-stone-900 text-white text-sm rounded-lg\">Saved</div></body>");
}

TEST_F(UiLayersTest, AToastMessageIsEscapedAndShowsLiterally) {
  EXPECT_EQ(UILayers::escape_html_text("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c&#39;d");
  UIRoot* t = UILayers::show_toast(spawner, tree, "<b>5 & 6</b>", {});
  ASSERT_NE(t, nullptr);
  UINode* box = find_by_id(t, "engine_toast");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->get_text(), "<b>5 & 6</b>");
  EXPECT_EQ(box->child_count(), 1u) << "no element was made of the message";

  // A document of the project instead: the message and position as attributes.
  ToastOptions own;
  // Setting html loads that document through html_path instead of building the inline one.
  own.html = "ui/c.html";
  own.position = "top";
  UIRoot* custom = UILayers::show_toast(spawner, tree, "hello", own);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->attributes["message"], "hello");
  EXPECT_EQ(custom->attributes["position"], "top");
  own.html = "ui/missing.html";
  EXPECT_EQ(UILayers::show_toast(spawner, tree, "x", own), nullptr);
  // The two toasts shown above; the failed one left no entry behind.
  EXPECT_EQ(ui_toast_list_of_tree(tree).size(), 2u);
}

TEST_F(UiLayersTest, PropsSetAttributesAndAClassPropReplacesTheClassList) {
  std::vector<std::string> list;
  // Splits on runs of spaces, tabs and newlines, keeping the order and the repeated name.
  parse_class_list("  a\tb  a \n c", list);
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "a", "c"}));
  UIRoot* root = UILayers::open_modal(spawner, tree, "ui/a.html", {{"class", "x  y"}, {"data-level", "3"}}, {});
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->classes, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(root->attributes["data-level"], "3");
  add_class_name(*root, "x");
  EXPECT_EQ(root->attributes["class"], "x  y") << "a present name changes nothing";
  add_class_name(*root, "z");
  remove_class_name(*root, "x");
  // A real change rewrites the attribute from the list with single spaces: x, y gains z, then
  // loses x. The double space survived until then because adding a present name writes nothing.
  EXPECT_EQ(root->attributes["class"], "y z");
}

TEST_F(UiLayersTest, PruningDropsVanishedModalsAndReportsEach) {
  // Static because the hook below captures nothing and so cannot reach a local; cleared because it
  // outlives a single run of the test.
  static std::vector<uint64_t> pruned;
  pruned.clear();
  set_modal_pruned_hook([](SceneTree&, uint64_t id) { pruned.push_back(id); });
  UIRoot* a = modal("ui/a.html");
  UIRoot* b = modal("ui/b.html");
  settle();
  const uint64_t a_id = a->node_id();
  // Frees the root directly, bypassing close_modal, so the modal list still holds an id that no
  // longer resolves.
  tree.queue_free(a);
  settle();
  EXPECT_EQ(UILayers::current_modal(tree), b);
  EXPECT_EQ(b->z_index, 100);
  EXPECT_EQ(pruned, std::vector<uint64_t>{a_id});
  // The hook is set without naming a tree, so it is reset here to keep it from outliving this
  // test.
  set_modal_pruned_hook(nullptr);
  forget_ui_layer_state(tree);
  EXPECT_EQ(UILayers::current_modal(tree), nullptr) << "the lists are gone";
}

// A recording document root: what draws, in order.
class DrawProbe : public UIRoot {
 public:
  explicit DrawProbe(std::vector<std::string>* log) : log_(log) {}
  // Records the name instead of drawing. The probes share one log, so it shows the order across
  // roots.
  void draw_2d(Renderer&) override { log_->push_back(name()); }

 private:
  std::vector<std::string>* log_;
};

TEST(UiLayerDrawOrder, UiRootsDrawByZIndexEqualOnesInTreeOrder) {
  register_ui_input_hooks();
  SceneTree tree;
  std::vector<std::string> order;
  struct Root {
    const char* name;
    int32_t z;
  };
  // Added out of z order on purpose, so tree order alone would fail the check. The two at z 0 are
  // added apart, hud_a first, and must keep that order.
  for (const Root& r : {Root{"toast", 200}, Root{"modal", 100}, Root{"hud_a", 0}, Root{"screen", 50}, Root{"hud_b", 0}}) {
    auto probe = std::make_unique<DrawProbe>(&order);
    probe->set_name(r.name);
    probe->z_index = r.z;
    tree.root()->add_child(std::move(probe));
  }
  testkit::RecordingRenderer renderer;
  tree.render(renderer);
  EXPECT_EQ(order, (std::vector<std::string>{"hud_a", "hud_b", "screen", "modal", "toast"}));
}

TEST(UiLayerTick, PrimesThenAdvancesTransitionsThenAnimations) {
  SceneTree tree;
  auto root = std::make_unique<UIRoot>();
  root->stylesheets.push_back(parse_stylesheet("@keyframes fade { from { opacity: 0 } to { opacity: 1 } }", "ui/a.css"));
  auto child = std::make_unique<UINode>();
  // the cascade of the attach recomputes the style: the animation comes
  // from the element's own style attribute
  child->attributes["style"] = "animation: fade 1s linear";
  UINode* node = static_cast<UINode*>(root->add_child(std::move(child)));
  tree.root()->add_child(std::move(root));
  // Started by hand, so that the first 0.5 s tick both starts and finishes it.
  start_ui_transition(ui_transition_states(tree), node->node_id(), 1, 0, 0.5f);

  std::vector<std::string> events;
  set_ui_animation_event_handler([&](UIRoot&, UINode&, std::string_view e, std::string_view, int32_t) {
    events.emplace_back(e);
  });
  set_ui_transition_event_handler([&](UIRoot&, UINode&, std::string_view e, std::string_view, float) {
    events.emplace_back(e);
  });
  tick_ui_animations(&tree, 0.5f);
  // Both transition events come before the animation's start, which shows that transitions are
  // advanced first within a tick.
  EXPECT_EQ(events, (std::vector<std::string>{"transitionstart", "transitionend", "animationstart"}));
  // The tick that starts the animation also advances it: 0.5 s of a linear 1 s fade from 0 to 1
  // gives 0.5. An unset opacity would read as -1 and fail.
  EXPECT_FLOAT_EQ(node->style.opacity.value_or(-1), 0.5f);
  tick_ui_animations(&tree, 0.5f);
  EXPECT_EQ(events.back(), "animationend");
  // A null tree is accepted and does nothing.
  tick_ui_animations(nullptr, 0.5f);
  // Both handlers hold a reference to the local events vector, so they must be cleared before it
  // goes out of scope.
  set_ui_animation_event_handler(nullptr);
  set_ui_transition_event_handler(nullptr);
}

}  // namespace
}  // namespace game
