// The inline primitive form of `mesh`: the kind, each kind's own keys and
// ranges, the keys of other kinds, and the rules of single kinds.
#include "scene3d/meshes/mesh_block_3d.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Serves two tests: the fix for a missing or non-string kind, and the fallback for an unknown kind
// that has no vocabulary hint.
constexpr const char* kAddPrimitive = "add \"primitive\": \"box\" (or plane / sphere / cylinder / capsule / prism)";
constexpr const char* kKinds = "\"box\" | \"plane\" | \"sphere\" | \"cylinder\" | \"capsule\" | \"prism\"";

TEST(MeshBlock3D, RefusedBlocks) {
  struct Case {
    const char* block;
    const char* key;
    std::string detail;  // empty: not checked
    std::string fix;     // empty: not checked
  };
  // The cases pair up with the accepted ones below to fix both sides of each limit:
  // radial_segments 3 and 1025 fail where 4 and 1024 pass, and left_to_right 2.5 fails where 2 and
  // -2 pass. Rings may be 0 on a cylinder or capsule but not on a sphere. A null is not the same
  // as an absent key: it is refused for a foreign key and for the kind's own radius. With two
  // wrong keys the first in sorted order is reported, so `cap_top` wins over `size`.
  const Case cases[] = {
      {R"({})", "mesh.primitive", std::string("'mesh.primitive' must be one of ") + kKinds + ", got (absent)",
       kAddPrimitive},
      {R"({"primitive": 2})", "mesh.primitive", "", kAddPrimitive},
      {R"({"primitive": "Box"})", "mesh.primitive", "", ""},
      {R"("box")", "mesh", "'mesh' must be an object, got \"box\"",
       std::string("write {\"primitive\": ") + kKinds + ", ...}"},
      {R"({"primitive": "box", "size": [1, 0, 1]})", "mesh.size",
       "'mesh.size' must be [x, y, z] numbers > 0 (metres), got [1,0,1]",
       "fix mesh.size (box: [x, y, z] numbers > 0 (metres))"},
      {R"({"primitive": "prism", "size": [1, 1, -1]})", "mesh.size", "",
       "fix mesh.size (prism: [x, y, z] numbers > 0 (metres))"},
      {R"({"primitive": "plane", "size": [2, 0]})", "mesh.size", "",
       "fix mesh.size (plane: [x, z] numbers > 0 (metres; the plane faces +Y))"},
      {R"({"primitive": "plane", "size": [2, 2, 2]})", "mesh.size", "", ""},
      {R"({"primitive": "sphere", "size": [1, 1, 1]})", "mesh.size",
       "'mesh.size' is a box / plane / prism key, but this mesh is a \"sphere\" (a sphere takes: primitive, radius, "
       "height, radial_segments, rings)",
       "remove 'size'. When this node overrides a prefab / $extends base that wrote it, the override merges into the "
       "base's mesh block and keeps the key: write \"size\": null next to \"primitive\": \"sphere\""},
      {R"({"primitive": "sphere", "size": null})", "mesh.size", "", ""},
      {R"({"primitive": "sphere", "zz_wobble": 1})", "mesh.zz_wobble", "'zz_wobble' is not a key of a sphere mesh",
       "use one of: primitive, radius, height, radial_segments, rings"},
      {R"({"primitive": "sphere", "size": 1, "cap_top": true})", "mesh.cap_top", "", ""},
      {R"({"primitive": "box", "radius": 1})", "mesh.radius",
       "'mesh.radius' is a sphere / capsule key, but this mesh is a \"box\" (a box takes: primitive, size)", ""},
      {R"({"primitive": "sphere", "radius": 0})", "mesh.radius", "'mesh.radius' must be a number > 0 (metres), got 0",
       "fix mesh.radius (sphere: a number > 0 (metres))"},
      {R"({"primitive": "sphere", "radius": null})", "mesh.radius", "", ""},
      {R"({"primitive": "sphere", "radial_segments": 3})", "mesh.radial_segments", "", ""},
      {R"({"primitive": "cylinder", "radial_segments": 1025})", "mesh.radial_segments", "", ""},
      {R"({"primitive": "capsule", "radial_segments": 4.5})", "mesh.radial_segments", "", ""},
      {R"({"primitive": "sphere", "rings": 0})", "mesh.rings", "",
       "fix mesh.rings (sphere: an integer in [1, 1024])"},
      {R"({"primitive": "cylinder", "top_radius": 0, "bottom_radius": 0})", "mesh.top_radius",
       "'mesh.top_radius' must be > 0 on at least one end (both radii are 0), got 0", ""},
      {R"({"primitive": "cylinder", "cap_top": "yes"})", "mesh.cap_top", "", ""},
      {R"({"primitive": "capsule", "radius": 1.5})", "mesh.height",
       "'mesh.height' is the capsule's TOTAL height, caps included: it must be >= 2 x radius (height 2 < 2 x radius "
       "1.5; the default height is 2)",
       "raise height or lower radius (a character: radius 0.3, height 1.2 \u2014 the same numbers as its capsule "
       "CollisionShape3D)"},
      {R"({"primitive": "capsule", "radius": 0.6, "height": 1})", "mesh.height",
       "'mesh.height' is the capsule's TOTAL height, caps included: it must be >= 2 x radius (height 1 < 2 x radius "
       "0.6)",
       ""},
      {R"({"primitive": "prism", "left_to_right": 2.5})", "mesh.left_to_right", "", ""},
  };
  // Capsule height is checked against the radius after defaults are filled in: radius 1.5 alone
  // fails because the default height 2 is below 3, and the error names `height` although the block
  // never wrote it. With radius 0.6 the limit is 1.2, so height 1 fails and 1.2 passes.
  for (const Case& c : cases) {
    PrimitiveSpec3D spec;
    Scene3DDiag d;
    EXPECT_FALSE(parse_mesh_block(Json::parse(c.block), spec, d)) << c.block;
    EXPECT_EQ(d.code, "scene3d.mesh.invalid") << c.block;
    EXPECT_EQ(d.key, c.key) << c.block;
    // Blocks with an empty detail or fix still have their code and key checked, which is enough to
    // show which rule refused them.
    if (!c.detail.empty()) {
      EXPECT_EQ(d.detail, c.detail) << c.block;
    }
    if (!c.fix.empty()) {
      EXPECT_EQ(d.fix, c.fix) << c.block;
    }
  }
}

TEST(MeshBlock3D, AcceptedBlocks) {
  struct Case {
    const char* block;
    // A plain function pointer is enough because the lambdas in the table capture nothing; one
    // with a capture would not convert.
    void (*check)(const PrimitiveSpec3D&);
  };
  // A sphere derives its height from the radius when none is given, so radius 2 yields 4, while an
  // explicit height 1 is kept. A capsule derives nothing: radius 1 is accepted only because the
  // default height 2 equals 2 x 1.
  const Case cases[] = {
      {R"({"primitive": "box"})",
       [](const PrimitiveSpec3D& s) {
         // Kinds are numbered in the order of `kKinds`, from box as 0 to prism as 5.
         EXPECT_EQ(s.kind, 0);
         EXPECT_EQ(s.box_size[0], 1.0);
         EXPECT_EQ(s.box_size[2], 1.0);
       }},
      {R"({"primitive": "sphere"})",
       [](const PrimitiveSpec3D& s) {
         EXPECT_EQ(s.sphere_radius, 0.5f);
         EXPECT_EQ(s.sphere_height, 1.0f);
       }},
      {R"({"primitive": "sphere", "radius": 2})", [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.sphere_height, 4.0f); }},
      {R"({"primitive": "sphere", "radius": 2, "height": 1})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.sphere_height, 1.0f); }},
      {R"({"primitive": "sphere", "radial_segments": 4, "rings": 1})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.sphere_radial_segments, 4); }},
      {R"({"primitive": "cylinder", "radial_segments": 1024, "rings": 0})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.cylinder_rings, 0); }},
      {R"({"primitive": "cylinder", "top_radius": 0, "cap_bottom": false})",
       [](const PrimitiveSpec3D& s) {
         // One radius of 0 is allowed and closes that end to a point; the cylinder is refused only
         // when both are 0.
         EXPECT_EQ(s.cylinder_top_radius, 0.0f);
         EXPECT_FALSE(s.cylinder_cap_bottom);
       }},
      {R"({"primitive": "capsule", "rings": 0})", [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.capsule_rings, 0); }},
      {R"({"primitive": "capsule", "radius": 0.6, "height": 1.2})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.capsule_height, 1.2f); }},
      {R"({"primitive": "capsule", "radius": 1})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.capsule_height, 2.0f) << "no derived height"; }},
      {R"({"primitive": "plane", "size": [4, 3]})",
       [](const PrimitiveSpec3D& s) {
         // A plane's size has two entries, x and then z, so index 1 is the depth and not a height.
         EXPECT_EQ(s.plane_size[0], 4.0f);
         EXPECT_EQ(s.plane_size[1], 3.0f);
       }},
      {R"({"primitive": "prism", "left_to_right": -2})",
       [](const PrimitiveSpec3D& s) { EXPECT_EQ(s.prism_left_to_right, -2.0f); }},
      {R"({"primitive": "prism", "left_to_right": 2, "size": [2, 1, 1]})",
       [](const PrimitiveSpec3D& s) {
         EXPECT_EQ(s.kind, 5);
         EXPECT_EQ(s.prism_size[0], 2.0);
       }},
  };
  for (const Case& c : cases) {
    PrimitiveSpec3D spec;
    // Parsing must reset the whole spec and not only the fields of the chosen kind: every block, a
    // sphere's included, has to end with this box entry back at 1.
    spec.box_size[1] = 9.0;  // reset first
    Scene3DDiag d;
    ASSERT_TRUE(parse_mesh_block(Json::parse(c.block), spec, d)) << c.block << ": " << d.detail;
    // The check functions know nothing of the block, so the trace adds its text to any failure
    // raised inside them.
    SCOPED_TRACE(c.block);
    c.check(spec);
    EXPECT_EQ(spec.box_size[1], 1.0);
  }
}

TEST(MeshBlock3D, AnUnknownKindTakesTheVocabularyHintWhenThereIsOne) {
  // The test does not fix which of these names has a hint. It asks `vocab_hint` itself, so the
  // vocabulary can gain or lose entries without breaking it.
  for (const char* name : {"cube", "teapot", "quad", "cone"}) {
    PrimitiveSpec3D spec;
    Scene3DDiag d;
    // nlohmann reads a braced list of pairs that start with a string as an object, so this is
    // {"primitive": name}.
    ASSERT_FALSE(parse_mesh_block(Json{{"primitive", name}}, spec, d));
    const std::string hint = vocab_hint("mesh_primitive", name);
    EXPECT_EQ(d.fix, hint.empty() ? std::string(kAddPrimitive) : hint) << name;
    // The detail stays the same with or without a hint; only the fix changes.
    EXPECT_EQ(d.detail, std::string("'mesh.primitive' must be one of ") + kKinds + ", got \"" + name + "\"");
  }
}

TEST(MeshBlock3D, TheKeyTableIsBuiltOnceForEveryThread) {
  // Sized before any thread starts, so the vector never reallocates while the threads write into
  // it.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot, which needs no lock. `i` is captured by value because
    // the loop goes on changing it.
    threads.emplace_back([&seen, i] { seen[i] = &primitive_key_table(); });
  }
  // All threads must be joined before the slots are read; the join is what makes their writes
  // visible here.
  for (std::thread& t : threads) t.join();
  // Equal addresses collapse in the set, so a size of 1 means that all eight threads were given
  // the same table.
  EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(primitive_key_table()[3].size(), 7u);
}

}  // namespace
}  // namespace game
