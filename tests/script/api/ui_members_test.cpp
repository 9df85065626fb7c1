// The UINode members as scripts use them on a loaded, laid-out document:
// texts, state, classes, attributes, custom properties, tree edits,
// scrolling, focus, the widget values, and the class names of UI nodes.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api_fixture.h"
#include "audio_nodes/interactive_music.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/bodies/joint_3d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/nodes2d/tile_map.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/lighting/decal.h"
#include "scene3d/lighting/light_3d.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/skeleton/two_bone_ik_3d.h"
#include "script/nodes/node_handle.h"
#include "script/api/modules/ui_node_lookup.h"
#include "script/host/script_refs.h"
#include "ui/document/html_loader.h"
#include "ui/ui_widgets.h"

namespace api_test {
namespace {

// The heights feed the scroll checks. The list holds four 40 px rows, 160 px in a 50 px box. The
// outer nest holds 50 + 100 + 50 = 200 px in 60, and nest-in holds 160 px in 100. flex-shrink: 0
// keeps the rows at these heights, as the column would otherwise squeeze them into the box and
// leave nothing to scroll.
const char* kDoc = R"(<!DOCTYPE html><html><head><style>
  .box { width: 100px; height: 40px; }
  #list { width: 100px; height: 50px; overflow-y: scroll; display: flex; flex-direction: column; }
  #list > div { height: 40px; flex-shrink: 0; }
  #i3 { width: 0; }
  #outer { --accent: red; }
  #nest, #nest-in { width: 100px; overflow-y: scroll; display: flex; flex-direction: column; }
  #nest { height: 60px; position: absolute; left: 200px; top: 0; }
  #nest-in { height: 100px; flex-shrink: 0; }
  #nest > .pad { height: 50px; flex-shrink: 0; }
  #nest-in > div { height: 40px; flex-shrink: 0; }
  #padded { width: 100px; height: 50px; padding: 10px; border: 5px solid black; overflow-y: scroll; display: flex;
            flex-direction: column; position: absolute; left: 400px; top: 0; }
  #padded > div { height: 40px; flex-shrink: 0; }
</style></head><body>
  <div id="outer"><p id="label" class="box">Score 0</p></div>
  <div id="list"><div id="i0"></div><div id="i1"></div><div id="i2"></div><div id="i3"></div></div>
  <button id="go" class="box">Go</button>
  <button id="off" disabled>Off</button>
  <input id="name" type="text" value="">
  <input id="vol" type="range" min="0" max="100" step="1" value="20">
  <img id="pic" src="">
  <div id="holder" data-ref="holder"><span data-ref="a"></span><span data-ref="a" id="second"></span>
    <div data-ref="card" __component_root="1"><span data-ref="inner"></span></div></div>
  <div id="nest"><div class="pad"></div><div id="nest-in"><div></div><div></div><div></div><div id="deep"></div></div>
    <div class="pad"></div></div>
  <div id="padded"><div></div><div id="p1"></div><div id="p2"></div><div></div></div>
</body></html>)";

// Loads the document afresh for each test, so a test may edit the tree, classes or scroll offsets
// without affecting the next one.
class UiMembersTest : public ScriptApiTest {
 protected:
  // The base SetUp comes first because the document is hung under tree_. The layout pass comes
  // before any script runs, since the scrolling tests need measured boxes.
  void SetUp() override {
    ScriptApiTest::SetUp();
    std::unique_ptr<game::UIRoot> doc = game::HtmlLoader::load(kDoc, "ui/doc.html", true);
    ASSERT_TRUE(doc);
    doc->set_name("Hud");
    // add_child takes the document over; root_ is a borrowed pointer that holds while the document
    // stays in the tree.
    root_ = static_cast<game::UIRoot*>(tree_->root()->add_child(std::move(doc)));
    renderer_.logical = {320, 240};
    root_->update_layout(renderer_);
    // Defines Hud and F for the script snippets. F looks up an id below Hud and yields nil when
    // there is none.
    prelude_ = "local Hud = Engine.tree_root():get_node('Hud'); local function F(id) return Hud:find(id) end; ";
  }
  // Gives the C++ side of a check: tests write through a script and read the node here, or the
  // reverse. Returns null when no node has the id, which the removal test relies on.
  game::UINode* by_id(const std::string& id) { return game::find_ui_node_by_id(root_, id); }
  game::UIRoot* root_ = nullptr;
};

TEST_F(UiMembersTest, TextStateAndReadOnlyMembers) {
  ASSERT_EQ(error_of("F('label').text = 'Score 7'"), "ok");
  EXPECT_EQ(eval("F('label').text"), "Score 7");
  // On an input the text is its value.
  ASSERT_EQ(error_of("F('name').text = 'Ann'"), "ok");
  // Several results of one eval come back as one string with tabs between them.
  EXPECT_EQ(eval("F('name').value, F('name').text"), "Ann\tAnn");
  EXPECT_EQ(static_cast<game::UIInput*>(by_id("name"))->value, "Ann");
  EXPECT_EQ(eval("F('label').tag, F('label').id, F('go').checked, F('off').disabled"), "p\tlabel\tfalse\ttrue");
  ASSERT_EQ(error_of("F('off').disabled = false; F('go').checked = true"), "ok");
  // The script's booleans are bits in state_flags, so the checks mask out the one bit and leave
  // the others open.
  EXPECT_EQ(by_id("off")->state_flags & game::ui_state::Disabled, 0);
  EXPECT_NE(by_id("go")->state_flags & game::ui_state::Checked, 0);
  EXPECT_EQ(error_of("F('label').text_truncated = true"), "UINode.text_truncated is read-only");
  EXPECT_EQ(eval("Hud:find('missing'), F('outer').text_truncated"), "nil\tfalse");
  // The effect members take plain tables with x and y; the reads below pick out single components
  // to show that both the table and the number arrived.
  ASSERT_EQ(error_of("local n = F('go'); n.effect_translate = {x = 3, y = -2}; n.effect_scale = {x = 2, y = 2}; "
                     "n.effect_rotation = 0.5"),
            "ok");
  EXPECT_EQ(eval("F('go').effect_translate.x, F('go').effect_scale.y, F('go').effect_rotation"), "3\t2\t0.5");
}

// A script write of an effect channel, by its setter or by a tween, marks
// that channel (and only that one) as script-set.
TEST_F(UiMembersTest, EffectWritesAndTweensMarkTheirChannelAsScriptSet) {
  // The expected masks give translate bit 1, scale bit 2, rotation bit 4 and opacity bit 8. A
  // tween of one component, such as translate.y, marks the whole channel, and width is no effect
  // channel, so it marks nothing. The last case touches rotation and scale: 4 + 2 = 6.
  const struct {
    const char* body;
    uint8_t flags;
  } cases[] = {
      {"F('go').effect_translate = {x = 1, y = 0}", 1},
      {"F('go').effect_scale = {x = 2, y = 2}", 2},
      {"F('go').effect_rotation = 0.5", 4},
      {"Tween.to(F('go'), 'opacity', 0.5, 1)", 8},
      {"Tween.to(F('go'), 'translate', {x = 4, y = 0}, 1)", 1},
      {"Tween.by(F('go'), 'translate.y', 4, 1)", 1},
      {"Tween.to(F('go'), 'scale.x', 2, 1)", 2},
      {"Tween.to(F('go'), 'rotation', 1, 1)", 4},
      {"Tween.to(F('go'), 'width', 50, 1)", 0},
      {"Tween.to(F('go'), 'rotation', 1, 1); F('go').effect_scale = {x = 1, y = 3}", 6},
  };
  for (const auto& c : cases) {
    // All cases share one node, so the mask is cleared first; bits left by an earlier case would
    // otherwise show up in the next one.
    by_id("go")->effect_script_flags = 0;
    ASSERT_EQ(error_of(c.body), "ok") << c.body;
    // The test runs no tree update in between, so a tween has to set the mark when it is created
    // and not at its first step.
    EXPECT_EQ(by_id("go")->effect_script_flags, c.flags) << c.body;
  }
}

TEST_F(UiMembersTest, ClassesAndAttributes) {
  // Adding a class the node already has changes nothing, so hot is listed once after two calls.
  // The class list and the class attribute have to agree after each edit, which is why both are
  // read.
  ASSERT_EQ(error_of("local n = F('go'); n:add_class('hot'); n:add_class('hot')"), "ok");
  EXPECT_EQ(by_id("go")->classes, (std::vector<std::string>{"box", "hot"}));
  EXPECT_EQ(eval("F('go'):get_attr('class'), F('go'):has_class('hot'), F('go'):has_class('Hot')"),
            "box hot\ttrue\tfalse");
  // Removing a class the node lacks is no error and leaves the others alone.
  ASSERT_EQ(error_of("F('go'):remove_class('missing'); F('go'):remove_class('box')"), "ok");
  EXPECT_EQ(eval("F('go'):get_attr('class')"), "hot");
  // Duplicates are kept, empty pieces (also at either end) dropped, and the
  // attribute keeps the text.
  ASSERT_EQ(error_of("F('go'):set_attr('class', ' a  b a ')"), "ok");
  // ' a  b a ' splits at the blanks into a, b, a. Unlike add_class, writing the attribute does not
  // merge equal names.
  EXPECT_EQ(by_id("go")->classes, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(eval("F('go'):get_attr('class'), F('go'):get_attr('nope')"), " a  b a \tnil");
  // A new id is found under it only.
  ASSERT_EQ(error_of("F('go'):set_attr('id', 'start')"), "ok");
  // Both the lookup below the document and the one through Engine must follow the change; an index
  // still holding the old id would fail one of the nil checks.
  EXPECT_EQ(eval("Hud:find('go'), Hud:find('start') ~= nil, Engine.find_ui('start') ~= nil"), "nil\ttrue\ttrue");
  EXPECT_EQ(eval("Engine.find_ui('go')"), "nil");
  // Numbers convert to text.
  ASSERT_EQ(error_of("F('start'):set_attr('data-n', 5)"), "ok");
  EXPECT_EQ(eval("F('start'):get_attr('data-n')"), "5");
}

TEST_F(UiMembersTest, CustomPropertiesResolveOnRestyle) {
  // The label has no value of its own here. It sits inside the outer div, whose style sets
  // --accent to red.
  EXPECT_EQ(eval("F('label'):get_property('--accent')"), "red") << "inherited from an ancestor's style";
  EXPECT_EQ(error_of("F('label'):set_property('accent', 'blue')"),
            "set_property: name must start with '--' (CSS custom property), got 'accent'");
  // One dash isn't enough: the check wants both, so '-accent' is refused just like 'accent'.
  EXPECT_EQ(error_of("F('label'):set_property('-accent', 'blue')"),
            "set_property: name must start with '--' (CSS custom property), got '-accent'");
  ASSERT_EQ(error_of("F('label'):set_property('--accent', 'blue')"), "ok");
  EXPECT_EQ(eval("F('label'):get_property('--accent')"), "blue");
  // Leaving out the value removes the label's own entry, and the inherited red shows again.
  ASSERT_EQ(error_of("F('label'):set_property('--accent')"), "ok");
  EXPECT_EQ(eval("F('label'):get_property('--accent')"), "red");
}

// Takes each method off Hud as a plain function and calls it on a node that is no UI node. A
// lookup on the node's own class can't stop such a call, so each method has to check its receiver
// itself.
TEST_F(UiMembersTest, RawMethodsRefuseOtherReceivers) {
  const char* methods[] = {"add_class", "remove_class", "has_class",    "get_attr",       "set_attr",
                           "set_property", "get_property", "find", "clear_children", "remove"};
  tree_->root()->add_child(std::make_unique<game::Node>("Plain"));
  for (const char* m : methods) {
    // The two extra strings fill the parameters of methods that take a name and a value, so that
    // what is refused is the receiver and not a missing argument.
    EXPECT_EQ(error_of(std::string("local f = Hud.") + m + "; f(Engine.tree_root():get_node('Plain'), 'x', 'y')"),
              std::string(m) + ": not a UI node")
        << m;
  }
}

TEST_F(UiMembersTest, TreeEditsInATreeWaitForTheEndOfTheUpdate) {
  // Within a tree the children are marked for freeing and go at the next update. A script may
  // therefore still meet them in the same frame, and the count stays at 4 until then.
  ASSERT_EQ(error_of("F('list'):clear_children()"), "ok");
  EXPECT_EQ(by_id("list")->child_count(), 4u) << "queued, not yet freed";
  tree_->update(0.0f);
  EXPECT_EQ(by_id("list")->child_count(), 0u);
  ASSERT_EQ(error_of("F('go'):remove()"), "ok");
  tree_->update(0.0f);
  // After the update the id lookup finds nothing, so the node has left the tree and not just been
  // hidden.
  EXPECT_EQ(by_id("go"), nullptr);
}

TEST_F(UiMembersTest, ScrollToAndIntoView) {
  // Content 160 px in a 50 px box: the extent is 110.
  EXPECT_EQ(eval("F('list'):scroll_to(0, math.huge), F('list'):scroll_to(0 / 0, 0)"), "false\tfalse");
  EXPECT_EQ(by_id("list")->scroll_offset.y, 0.0f);
  EXPECT_EQ(eval("F('list'):scroll_to(0, 500)"), "true");
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 110.0f) << "clamped to the extent";
  ASSERT_EQ(eval("F('list'):scroll_to(0, 0)"), "true");
  // Lays out once more with the list back at 0. The calls that follow run without another layout
  // from the test, so each must reckon with the offset the one before it left.
  root_->update_layout(renderer_);
  // 'end' is no known alignment and 0 / 0 is no usable margin; both calls return false instead of
  // raising.
  EXPECT_EQ(eval("F('i2'):scroll_into_view(0, 'end'), F('i2'):scroll_into_view(0 / 0)"), "false\tfalse");
  EXPECT_EQ(eval("F('i2'):scroll_into_view()"), "true");
  // i2 spans 80-120 of the content, and 120 - 50 = 70 is the smallest offset that shows all of it.
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 70.0f) << "nearest: its bottom edge meets the viewport's";
  EXPECT_EQ(eval("F('i1'):scroll_into_view(0, 'start')"), "true");
  // 'start' puts the top of i1, at 40, on the top of the box, even though i1 could be seen with
  // less scrolling.
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 40.0f);
  // A node that begins above the box comes to its top; centring puts the
  // middles together (i1 spans 40-80 of the content, the box is 50 high).
  EXPECT_EQ(eval("F('i0'):scroll_into_view()"), "true");
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 0.0f);
  EXPECT_EQ(eval("F('i1'):scroll_into_view(0, 'center')"), "true");
  // The middle of i1 is at 60 and half the box is 25, so the offset is 60 - 25 = 35.
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 35.0f);
  // No width but a height still has a place to show (i3 spans 120-160).
  EXPECT_EQ(eval("F('i3'):scroll_into_view()"), "true");
  // The bottom of i3 is at 160, so the offset is 160 - 50 = 110, which is also the largest the
  // list allows.
  EXPECT_FLOAT_EQ(by_id("list")->scroll_offset.y, 110.0f);
  // The # applies to the result of the whole call, so this counts the four numbers of the
  // rectangle.
  EXPECT_EQ(eval("#F('label'):get_canvas_rect()"), "4");
  // Nested, with a 20 px margin: the inner view would need 80 but stops at
  // its extent of 60; the outer one then sees deep where that really left it
  // (110-150 of its content) and brings the margined span's top to its own.
  EXPECT_EQ(eval("F('deep'):scroll_into_view(20)"), "true");
  EXPECT_FLOAT_EQ(by_id("nest-in")->scroll_offset.y, 60.0f);
  EXPECT_FLOAT_EQ(by_id("nest")->scroll_offset.y, 90.0f);
}

// The visible box of a scrolling ancestor is its padding box: the node is
// brought to the inner edge of the border, and the padding shows it.
TEST_F(UiMembersTest, ScrollIntoViewShowsTheNodeInsideTheBorderPaddingIncluded) {
  root_->update_layout(renderer_);
  // The rectangles are read while the offset is still 0. Their distance to the box edge is then
  // the very offset that brings them there, and they stay valid as the expected values after
  // scrolling.
  const game::UiRect box = by_id("padded")->canvas_rect();
  const game::UiRect p1 = by_id("p1")->canvas_rect();
  const game::UiRect p2 = by_id("p2")->canvas_rect();
  // Takes off the 5 px border at both ends but not the 10 px padding, since a node lying in the
  // padding is still visible.
  const float top = box.y + 5.0f, bottom = box.y + box.height - 5.0f;
  // Without this the next check could pass with an offset of 0 and prove nothing.
  ASSERT_GT(p2.y + p2.height, bottom) << "p2 ends below the box";
  EXPECT_EQ(eval("F('p2'):scroll_into_view()"), "true");
  EXPECT_FLOAT_EQ(by_id("padded")->scroll_offset.y, p2.y + p2.height - bottom);
  EXPECT_EQ(eval("F('p1'):scroll_into_view(0, 'start')"), "true");
  // p1 starts 55 px below the box's outer top: 5 border, 10 padding and one 40 px row. Less the
  // border, that makes an offset of 50.
  EXPECT_FLOAT_EQ(by_id("padded")->scroll_offset.y, p1.y - top);
}

TEST_F(UiMembersTest, FocusAndWidgetValues) {
  // A disabled button refuses the focus and returns false; the enabled one takes it, and the
  // document records it in focused.
  EXPECT_EQ(eval("F('off'):focus(), F('go'):focus()"), "false\ttrue");
  EXPECT_EQ(root_->focused, by_id("go"));
  EXPECT_EQ(eval("F('name'):select_all()"), "false") << "empty";
  ASSERT_EQ(error_of("F('name').value = 'hero'"), "ok");
  auto* input = static_cast<game::UIInput*>(by_id("name"));
  // Writing the value moves the caret behind the last character, 4 for 'hero'. select_all then
  // sets the anchor to 0, so the selection reaches from there to the caret.
  EXPECT_EQ(input->caret, 4u);
  EXPECT_EQ(eval("F('name').value, F('name'):select_all()"), "hero\ttrue");
  EXPECT_EQ(input->anchor, 0u);
  ASSERT_EQ(error_of("F('vol').value = 150"), "ok");
  EXPECT_EQ(eval("F('vol').value"), "100");
  // Every number is clamped into the range, an infinity too; NaN takes the minimum.
  ASSERT_EQ(error_of("F('vol').value = -math.huge"), "ok");
  EXPECT_EQ(eval("F('vol').value"), "0");
  ASSERT_EQ(error_of("F('vol').value = math.huge"), "ok");
  EXPECT_EQ(eval("F('vol').value"), "100");
  ASSERT_EQ(error_of("F('vol').value = 0 / 0"), "ok");
  EXPECT_EQ(eval("F('vol').value"), "0");
  // Compares just the start of the message, because the rest of its wording is not what this test
  // fixes.
  EXPECT_EQ(error_of("F('vol').value = 'loud'").find("invalid argument #3"), 0u);
  // Other UI nodes answer `value` as nil and refuse a write.
  EXPECT_EQ(eval("F('label').value == nil"), "true");
  EXPECT_EQ(error_of("F('label').value = 'x'"), "value: not a UIInput / UISlider");
  EXPECT_EQ(eval("F('label').text"), "Score 0") << "the refused write changed nothing";
  // The picture has no shader in the document, so the first call is refused. The shader is then
  // set from C++ to reach the check of the numbers.
  EXPECT_EQ(error_of("F('pic'):set_shader_params(1, 2, 3, 4)"), "UIImage:set_shader_params requires an img with shader");
  static_cast<game::UIImage*>(by_id("pic"))->shader = "shaders/wave.glsl";
  EXPECT_EQ(error_of("F('pic'):set_shader_params(1, 0 / 0, 3, 4)"), "shader parameters must be finite");
  ASSERT_EQ(error_of("F('pic'):set_shader_params(1, 2, 3, 4)"), "ok");
  EXPECT_EQ(static_cast<game::UIImage*>(by_id("pic"))->shader_params[3], 4.0f);
}

TEST_F(UiMembersTest, ClassNamesAndDataRefs) {
  // The view stands alone without a tree, as the class tests need nothing but the object itself.
  game::UIScrollView view;
  // The test accepts the class itself and each of its bases up to Node. UIRoot is not among the
  // bases of a scroll view, so it has to answer false.
  const std::pair<const char*, bool> tests[] = {
      {"UIScrollView", true}, {"UIPanel", true}, {"UINode", true}, {"Node", true}, {"UIRoot", false}};
  for (const auto& [name, expected] : tests) EXPECT_EQ(game::ui_node_is_of_type(&view, name), expected) << name;
  EXPECT_EQ(game::node_type_name(&view), "UIScrollView");
  EXPECT_TRUE(game::node_is_of_type(&view, "UIPanel"));
  game::Node plain("n");
  EXPECT_EQ(game::node_type_name(&plain), "Node");
  EXPECT_EQ(game::node_type_name(by_id("vol")), "UISlider");
  // Every class is named by itself, never by a base, and answers the class
  // test for itself and its bases only.
  struct Case {
    // Each case owns its node. base is one class the node derives from, and other is one it must
    // not claim to be: a sibling, an unrelated class, or even a subclass, as for MeshInstance3D,
    // which is no MultiMeshInstance3D.
    std::unique_ptr<game::Node> node;
    const char* name;
    const char* base;
    const char* other;
  };
  // The chain check after the loop picks its node by position, so a row added before
  // MultiMeshInstance3D, now at index 6, means changing that index too.
  Case cases[] = {
      {std::make_unique<game::OmniLight3D>("o"), "OmniLight3D", "Light3D", "SpotLight3D"},
      {std::make_unique<game::DirectionalLight3D>("d"), "DirectionalLight3D", "Node3D", "OmniLight3D"},
      {std::make_unique<game::Area3D>("a"), "Area3D", "PhysicsCollisionObject3D", "RigidBody3D"},
      {std::make_unique<game::RigidBody3D>("r"), "RigidBody3D", "PhysicsCollisionObject3D", "StaticBody3D"},
      {std::make_unique<game::CharacterBody3D>("c"), "CharacterBody3D", "Node3D", "Area3D"},
      {std::make_unique<game::AnimatableBody3D>("k"), "AnimatableBody3D", "PhysicsCollisionObject3D", "StaticBody3D"},
      {std::make_unique<game::MultiMeshInstance3D>("mm"), "MultiMeshInstance3D", "MeshInstance3D", "Sprite3D"},
      {std::make_unique<game::MeshInstance3D>("m"), "MeshInstance3D", "Node3D", "MultiMeshInstance3D"},
      {std::make_unique<game::AnimatedSprite3D>("as"), "AnimatedSprite3D", "Sprite3D", "AnimatedSprite2D"},
      {std::make_unique<game::HingeJoint3D>("h"), "HingeJoint3D", "Joint3D", "SliderJoint3D"},
      {std::make_unique<game::TwoBoneIK3D>("ik"), "TwoBoneIK3D", "SkeletonModifier3D", "LookAtModifier3D"},
      {std::make_unique<game::Decal>("dc"), "Decal", "Node3D", "Node2D"},
      {std::make_unique<game::Camera3D>("cam"), "Camera3D", "Node3D", "Camera2D"},
      {std::make_unique<game::TileMap>("t"), "TileMap", "Node2D", "Sprite2D"},
      {std::make_unique<game::ParallaxLayer>("p"), "ParallaxLayer", "Sprite2D", "AnimatedSprite2D"},
      {std::make_unique<game::InteractiveMusic>("im"), "InteractiveMusic", "Node", "AudioPlayer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::node_type_name(c.node.get()), c.name);
    EXPECT_TRUE(game::ui_node_is_of_type(c.node.get(), c.name)) << c.name;
    EXPECT_TRUE(game::ui_node_is_of_type(c.node.get(), c.base)) << c.name << " is a " << c.base;
    EXPECT_FALSE(game::ui_node_is_of_type(c.node.get(), c.other)) << c.name << " is no " << c.other;
    // The class chain runs from the node's own class to its bases, so its first entry must equal
    // the type name.
    EXPECT_EQ(game::node_class_chain(c.node.get()).front(), c.name);
  }
  EXPECT_EQ(game::node_class_chain(cases[6].node.get()),
            (std::vector<std::string>{"MultiMeshInstance3D", "MeshInstance3D", "Node3D", "Node"}));
  EXPECT_EQ(eval("Engine.find_ui('vol') ~= nil"), "true");

  // The result is an ordered list of name and node pairs. Order matters here, as the checks below
  // pick entries by index.
  const auto refs = game::collect_ui_data_refs(by_id("holder"));
  std::vector<std::string> names;
  for (const auto& [name, node] : refs) names.push_back(name);
  // The root of the component is itself listed as card, but the walk stops there, so inner is left
  // out. The second a is dropped because its name is already taken.
  EXPECT_EQ(names, (std::vector<std::string>{"holder", "a", "card"})) << "nothing from inside the component";
  EXPECT_NE(refs[1].second, by_id("second")) << "the first in walk order wins";
  // A component's own script starts at its root and sees what is inside.
  ASSERT_EQ(refs.size(), 3u);
  std::vector<std::string> inside;
  // Starting at the component's root does not stop the walk; the stop applies to component roots
  // met further down.
  for (const auto& [name, node] : game::collect_ui_data_refs(refs[2].second)) inside.push_back(name);
  EXPECT_EQ(inside, (std::vector<std::string>{"card", "inner"}));
}

}  // namespace
}  // namespace api_test
