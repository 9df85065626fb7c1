// engine.MaterialHandle through Sprite2D.material: what a script reads and
// writes, the texts of its refusals, and the written parameters reaching the
// sprite's next draw.
#include "api_fixture.h"
#include "assets/texture.h"
#include "renderer/render_types.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/api/material_handle.h"
#include "luau/runtime/luau_state.h"

namespace api_test {
namespace {

// The fixture has one sprite without a material and one whose material points at material_, a
// member of the fixture. The sprite holds a plain pointer, so whatever a script writes through the
// handle can be read straight from material_.
class MaterialHandleTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    plain_ = static_cast<game::Sprite2D*>(tree_->root()->add_child(std::make_unique<game::Sprite2D>("Plain")));
    glow_ = static_cast<game::Sprite2D*>(tree_->root()->add_child(std::make_unique<game::Sprite2D>("Glow")));
    material_.shader = "project/glow.frag";
    // Four different values, so a write that lands in the wrong component, or in more than one,
    // shows up.
    material_.params = {1.0f, 2.0f, 3.0f, 4.0f};
    glow_->material = &material_;
    prelude_ = "local Plain = Engine.tree_root():get_node('Plain'); local G = Engine.tree_root():get_node('Glow'); ";
  }

  game::Material material_;
  game::Sprite2D* plain_ = nullptr;
  game::Sprite2D* glow_ = nullptr;
};

TEST_F(MaterialHandleTest, ReadsTheSpriteMaterial) {
  // A sprite without a material gives nil rather than a handle with nothing behind it.
  EXPECT_EQ(eval("Plain.material == nil"), "true");
  EXPECT_EQ(eval("G.material.shader"), "project/glow.frag");
  // Unknown names and numeric keys read as nil and do not raise. In particular, the parameters
  // cannot be read by index.
  EXPECT_EQ(eval("G.material.colour == nil, G.material[1] == nil"), "true\ttrue");
  // Not cached: two userdata of one material.
  EXPECT_EQ(eval("rawequal(G.material, G.material)"), "false");
  // Two separate handles lead to one record. Script index 1 is params[0], so the 9 written through
  // a is checked there.
  ASSERT_TRUE(run("local a, b = G.material, G.material; a:set_param(1, 9); print(b.shader)"));
  EXPECT_FLOAT_EQ(material_.params[0], 9.0f);
  // Assigning a valid handle gets the same answer as assigning nil, so the kind of value makes no
  // difference to the write.
  EXPECT_EQ(error_of("G.material = nil"), error_of("G.material = G.material"));
}

// set_param counts from 1, so index 4 writes params[3]. set_param0 replaces all four components
// and takes a missing argument as 0: (7, 8) gives 7, 8, 0, 0, and no arguments clear everything.
TEST_F(MaterialHandleTest, SetParamWritesOneComponentAndSetParam0AllFour) {
  struct Case {
    const char* script;
    // The whole array is compared, so a component that should have been left alone is checked too.
    std::array<float, 4> params;
  };
  const Case cases[] = {
      {"G.material:set_param(2.9, 5)", {1, 5, 3, 4}},  // the index truncates toward zero
      {"G.material:set_param(4, -1.5)", {1, 2, 3, -1.5f}},
      {"G.material:set_param0()", {0, 0, 0, 0}},
      {"G.material:set_param0(7, 8)", {7, 8, 0, 0}},
  };
  for (const Case& c : cases) {
    // Restored before each case, so the expected array shows the effect of that one call.
    material_.params = {1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(run(c.script)) << c.script;
    EXPECT_EQ(material_.params, c.params) << c.script;
  }
}

// The index cases sit just outside 1..4 on either side. The dot calls choose their own receiver:
// one passes an empty table and one a node handle, and both must be turned down by the type check.
TEST_F(MaterialHandleTest, RefusalsKeepTheirTexts) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"G.material:set_param(0, 1)", "set_param: index out of range (1..4)"},
      {"G.material:set_param(5, 1)", "set_param: index out of range (1..4)"},
      {"local m = G.material; m.set_param({}, 1, 1)", "MaterialHandle expected"},
      {"local m = G.material; m.set_param0(G)", "MaterialHandle expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.script), c.error) << c.script;
  // A refusal comes before the write, so the parameters keep the values from SetUp.
  EXPECT_EQ(material_.params, (std::array<float, 4>{1, 2, 3, 4}));
}

// A handle kept after its sprite lost the material (or the sprite went)
// raises instead of writing into a record the loader may have freed. The
// handle is kept in the registry, since chunks share no globals.
TEST_F(MaterialHandleTest, AHandleOutlivingItsMaterialRaises) {
  lua_State* L = vm_.state();
  // Pushed from C++ so that the very same handle can be handed to several chunks. A script reading
  // G.material again would get a new one.
  game::push_material_handle(L, *glow_);
  // lua_ref stores the value without popping it, hence the lua_pop that follows. The reference
  // also keeps the handle from being collected until lua_unref at the end.
  const int kept = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  // What `use(kept)` returns, or the error it raises.
  auto use = [&](const char* body) {
    const std::string source = std::string("local h = ...; ") + body;
    if (vm_.compile_and_load(L, "kept", source) != 0) return std::string("<load failed>");
    // The handle goes on top of the loaded chunk as its one argument, which the chunk picks up
    // with "local h = ...".
    game::luau::lua_getref(L, kept);
    const int status = game::luau::lua_pcall(L, 1, 1, 0);
    const char* text = lua_tostring(L, -1);
    // Copied into a std::string before the pop, because the pointer belongs to the Lua value on
    // the stack.
    std::string out = text ? text : "<nil>";
    // Result or error, lua_pcall leaves one value here, so a single pop balances the stack in both
    // cases.
    lua_pop(L, 1);
    // Cuts off the chunk name and line: "kept:1: MaterialHandle expected" has its first ": " after
    // the 1, so what remains is "MaterialHandle expected".
    if (status != 0 && out.rfind("kept:", 0) == 0) out = out.substr(out.find(": ") + 2);
    return out;
  };
  EXPECT_EQ(use("return h.shader"), "project/glow.frag");
  glow_->material = nullptr;
  EXPECT_EQ(use("h:set_param(1, 2) return 'ok'"), "MaterialHandle expected");
  EXPECT_EQ(use("return h.shader"), "MaterialHandle expected");
  EXPECT_FLOAT_EQ(material_.params[0], 1.0f);
  // The same handle works again once the sprite has its material back. Validity is therefore
  // judged at each use from the sprite's present state, and a failed use does not spoil the handle
  // for good.
  glow_->material = &material_;
  EXPECT_EQ(use("h:set_param(1, 2) return 'ok'"), "ok");
  EXPECT_FLOAT_EQ(material_.params[0], 2.0f);
  tree_->queue_free(glow_);
  // queue_free only queues the node; this update, with no time passing, is what lets it go.
  tree_->update(0.0f);
  // The node is gone, so the pointer is cleared and the handle is the one way left to refer to it.
  glow_ = nullptr;
  EXPECT_EQ(use("h:set_param0() return 'ok'"), "MaterialHandle expected");
  game::luau::lua_unref(L, kept);
}

TEST_F(MaterialHandleTest, WrittenParametersReachTheNextDraw) {
  game::Texture texture;
  texture.texture.generation = 1;  // counts as uploaded, owns nothing
  texture.width = 8;
  texture.height = 8;
  glow_->texture = &texture;
  // Script index 3 is params[2], the component checked in the recorded draw.
  ASSERT_TRUE(run("G.material:set_param(3, 0.5)"));
  testkit::RecordingRenderer recorder;
  glow_->draw_2d(recorder);
  // The made-up generation is cleared before the local texture goes out of scope.
  texture.texture = {};
  // Asserted rather than expected, because the lines below index calls[0] and follow its material
  // pointer.
  ASSERT_EQ(recorder.calls.size(), 1u);
  ASSERT_NE(recorder.calls[0].material, nullptr);
  EXPECT_FLOAT_EQ(recorder.calls[0].material->params[2], 0.5f);
  EXPECT_EQ(recorder.calls[0].material->shader, "project/glow.frag");
}

}  // namespace
}  // namespace api_test
