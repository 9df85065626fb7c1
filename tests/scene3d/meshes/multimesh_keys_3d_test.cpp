// The MultiMeshInstance3D scene keys: the record they fill, the diagnostic
// each refusal gives (innermost key, exact texts), and the check that keeps
// the multimesh keys off the other 3D node types.
#include "scene3d/meshes/multimesh_keys_3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Parses into a fresh spec and diagnostic, so nothing from an earlier case leaks into the result.
// The check inside doesn't stop the caller: if the node is accepted by mistake, the diagnostic
// comes back without a refusal and the caller's comparisons fail as well.
Scene3DDiag refusal(const json& node) {
  MultiMeshSpec3D spec;
  Scene3DDiag diag;
  EXPECT_FALSE(parse_multimesh_keys(node, spec, diag)) << node.dump();
  return diag;
}

// Each node breaks one rule, and the key must lead to the exact spot, with list indices in it,
// such as lods[1].visibility_range_begin. An empty `instances` is refused even beside an empty
// `scatter`, since neither gives anything to draw.
TEST(MultiMeshKeys, RefusalsNameTheInnermostKey) {
  struct Case {
    const char* node;
    const char* code;
    const char* key;
    const char* detail;  // empty: not checked
  };
  // Limits are tested from just outside: chunk sizes 0.25 and 4097 fail here, while 0.5 and 4096
  // pass in AcceptedValuesAsStored. An end of 50 with a begin of 50 leaves an empty range and
  // fails, but an end of 0 means no end and isn't compared with the begin. With two unknown keys,
  // 'alpha' is named before 'zeta' although it is written second.
  const Case cases[] = {
      {R"({"multimesh": {}})", "scene3d.multimesh.unsupported", "multimesh", ""},
      {R"({"instances": []})", "scene3d.multimesh.empty", "instances",
       "a MultiMeshInstance3D needs 'instances' or 'scatter' (it would draw nothing)"},
      {R"({"instances": [], "scatter": []})", "scene3d.multimesh.empty", "instances", ""},
      {R"({"instances": {}})", "scene3d.instances.invalid", "instances", ""},
      {R"({"instances": [7]})", "scene3d.instances.invalid", "instances[0]", "instances[0] must be an object"},
      {R"({"instances": [{"position": [1, 2, 3], "size": 2}]})", "scene3d.instances.invalid", "instances[0].size",
       "'size' is not a key of a instances entry"},
      {R"({"instances": [{"zeta": 1, "alpha": 2}]})", "scene3d.instances.invalid", "instances[0].alpha", ""},
      {R"({"instances": [{}, {"rotation": [0, 90]}]})", "scene3d.instances.invalid", "instances[1].rotation",
       "'rotation' of instances[1] must be [x, y, z] numbers (degrees, Euler YXZ like a Node3D)"},
      {R"({"instances": [{"custom": []}]})", "scene3d.instances.invalid", "instances[0].custom", ""},
      {R"({"instances": [{"custom": [1, 2, 3, 4, 5]}]})", "scene3d.instances.invalid", "instances[0].custom", ""},
      {R"({"instances": [{"color": [1, 1, 1, 2]}]})", "scene3d.instances.invalid", "instances[0].color", ""},
      {R"({"instances": [{}], "visibility_range_begin": 50, "visibility_range_end": 50})",
       "scene3d.visibility_range_end.invalid", "visibility_range_end",
       "'visibility_range_end' must be greater than 'visibility_range_begin'"},
      {R"({"instances": [{}], "visibility_range_end": -1})", "scene3d.visibility_range_end.invalid",
       "visibility_range_end", "'visibility_range_end' must be a number >= 0 (metres; 0 = off, godot's default), got -1"},
      {R"({"instances": [{}], "chunk_size": 0.25})", "scene3d.chunk_size.invalid", "chunk_size", ""},
      {R"({"instances": [{}], "chunk_size": 4097})", "scene3d.chunk_size.invalid", "chunk_size", ""},
      {R"({"instances": [{}], "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30},
                                       {"mesh": {"primitive": "box"}, "visibility_range_begin": 20}]})",
       "scene3d.lods.invalid", "lods[1].visibility_range_begin",
       "LOD begins must rise along lods[] and stay inside the node's visibility range (got 20.000000 after "
       "30.000000)"},
      // Equal begins do not rise; nor does a first begin equal to the node's, or an end equal to it.
      {R"({"instances": [{}], "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30},
                                       {"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})",
       "scene3d.lods.invalid", "lods[1].visibility_range_begin",
       "LOD begins must rise along lods[] and stay inside the node's visibility range (got 30.000000 after "
       "30.000000)"},
      {R"({"instances": [{}], "visibility_range_begin": 30,
           "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})",
       "scene3d.lods.invalid", "lods[0].visibility_range_begin", ""},
      {R"({"instances": [{}], "visibility_range_end": 30,
           "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})",
       "scene3d.lods.invalid", "lods[0].visibility_range_begin", ""},
      {R"({"instances": [{}], "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 0}]})",
       "scene3d.lods.invalid", "lods[0].visibility_range_begin",
       "lods[0] needs 'visibility_range_begin' > 0 (metres: where this mesh takes over from the one before it)"},
      {R"({"instances": [{}], "visibility_range_begin": 40,
           "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})",
       "scene3d.lods.invalid", "lods[0].visibility_range_begin", ""},
      {R"({"instances": [{}], "visibility_range_end": 25,
           "lods": [{"mesh": {"primitive": "box"}, "visibility_range_begin": 30}]})",
       "scene3d.lods.invalid", "lods[0].visibility_range_begin", ""},
      {R"({"instances": [{}], "lods": [{"visibility_range_begin": 30}]})", "scene3d.lods.invalid", "lods[0].mesh",
       "lods[0] needs a 'mesh'"},
      {R"({"instances": [{}], "lods": [{"mesh": "a.glb", "visibility_range_begin": 30, "fade": 1}]})",
       "scene3d.lods.invalid", "lods[0].fade", ""},
      {R"({"instances": [{}], "lods": {}})", "scene3d.lods.invalid", "lods", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const Scene3DDiag diag = refusal(json::parse(c.node));
    EXPECT_EQ(diag.code, c.code);
    EXPECT_EQ(diag.key, c.key);
    // Looks at the first character: an empty text starts with the terminator and skips the
    // comparison.
    if (*c.detail) {
      EXPECT_EQ(diag.detail, c.detail);
    }
  }
}

// The case table has no column for the fix, so the list of allowed keys is checked here.
TEST(MultiMeshKeys, UnknownInstanceKeyListsTheAllowedOnes) {
  const Scene3DDiag diag = refusal(json::parse(R"({"instances": [{"position": [1, 2, 3], "size": 2}]})"));
  EXPECT_EQ(diag.fix, "use one of: position, rotation, scale, color, custom");
}

TEST(MultiMeshKeys, InstanceCapCountsEntriesBeforeReadingThem) {
  json node;
  node["instances"] = json::array();
  // One more than the cap of 1048576. The entries are null and would each be refused as not being
  // an object, so getting the cap's code instead shows that the size is checked before any entry
  // is read.
  for (int i = 0; i < 1048577; ++i) node["instances"].push_back(nullptr);
  Scene3DDiag diag = refusal(node);
  EXPECT_EQ(diag.code, "scene3d.multimesh.too_many_instances");
  EXPECT_EQ(diag.detail, "1048577 instances, more than 1048576 per node");
  EXPECT_EQ(diag.fix, "split them over several MultiMeshInstance3D nodes");
  // At the cap the entries are read: the first one is the one refused.
  node["instances"].erase(node["instances"].size() - 1);
  diag = refusal(node);
  EXPECT_EQ(diag.key, "instances[0]");
}

// Both texts are refused, but "dependencies" gets its own explanation, while other texts get the
// list of what the two modes do. The match is case-sensitive, so "Self" is not taken for "self".
TEST(MultiMeshKeys, FadeModeFixDependsOnTheText) {
  const Scene3DDiag dependencies =
      refusal(json::parse(R"({"instances": [{}], "visibility_range_fade_mode": "dependencies"})"));
  EXPECT_EQ(dependencies.code, "scene3d.visibility_range_fade_mode.invalid");
  EXPECT_EQ(dependencies.detail,
            "'visibility_range_fade_mode' must be \"disabled\" | \"self\", got \"dependencies\"");
  // Only a fragment is compared here, so the rest of this sentence can be reworded without
  // breaking the test.
  EXPECT_NE(dependencies.fix.find("range is per instance"), std::string::npos);
  const Scene3DDiag upper = refusal(json::parse(R"({"instances": [{}], "visibility_range_fade_mode": "Self"})"));
  EXPECT_EQ(upper.fix,
            "\"self\" dithers each instance in / out over the margins; \"disabled\" (the default) switches at the "
            "distances");
}

// Reads one full node and then a small one into the same spec, so the second half shows that
// nothing survives from the first. The empty `scatter` is fine because `instances` has entries,
// and an end of 0 puts no upper limit on the LOD begins of 30 and 80.
TEST(MultiMeshKeys, AcceptedValuesAsStored) {
  MultiMeshSpec3D spec;
  Scene3DDiag diag;
  ASSERT_TRUE(parse_multimesh_keys(json::parse(R"({
      "instances": [{"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2], "color": [1, 0.5, 0, 1],
                     "custom": [0.5]}, {}],
      "scatter": [],
      "visibility_range_begin": 5, "visibility_range_end": 0, "visibility_range_fade_mode": "self",
      "chunk_size": 0.5,
      "lods": [{"mesh": {"primitive": "sphere"}, "visibility_range_begin": 30, "visibility_range_begin_margin": 2},
               {"mesh": {"primitive": "box"}, "visibility_range_begin": 80}]})"),
                                   spec, diag))
      << diag.key << ": " << diag.detail;
  ASSERT_EQ(spec.instances.size(), 2u);
  const MultiMeshInstanceData3D& a = spec.instances[0];
  // Yaw 90 scaled by 2: x maps to -z, so row 2 holds -2 in its x column.
  EXPECT_NEAR(a.rows[0][3], 1.0, 1e-6);
  EXPECT_NEAR(a.rows[1][3], 2.0, 1e-6);
  EXPECT_NEAR(a.rows[2][3], 3.0, 1e-6);
  EXPECT_NEAR(a.rows[2][0], -2.0, 1e-5);
  // The other half of the same turn: z maps to +x with length 2, while y is only scaled, so
  // rows[1][1] is 2. Checking both signs catches a rotation in the wrong direction or a transposed
  // matrix.
  EXPECT_NEAR(a.rows[0][2], 2.0, 1e-5);
  EXPECT_NEAR(a.rows[1][1], 2.0, 1e-5);
  EXPECT_FLOAT_EQ(a.color[1], 0.5f);
  EXPECT_FLOAT_EQ(a.custom[0], 0.5f);
  // A short `custom` is filled up with zeros.
  EXPECT_FLOAT_EQ(a.custom[1], 0.0f);
  // An empty entry is valid and stands for an unmoved, unscaled instance with full alpha.
  const MultiMeshInstanceData3D& b = spec.instances[1];
  EXPECT_EQ(b.rows[0][0], 1.0f);
  EXPECT_EQ(b.rows[0][3], 0.0f);
  EXPECT_EQ(b.color[3], 1.0f);
  EXPECT_TRUE(spec.fade_self);
  EXPECT_EQ(spec.visibility_range_begin, 5.0f);
  EXPECT_EQ(spec.chunk_size, 0.5f);
  ASSERT_EQ(spec.lods.size(), 2u);
  // Shows that the primitive's name was resolved while parsing: "sphere" is stored as kind 2.
  EXPECT_EQ(spec.lods[0].mesh.primitive.kind, 2);
  EXPECT_EQ(spec.lods[0].visibility_range_begin_margin, 2.0f);
  EXPECT_EQ(spec.lods[1].visibility_range_begin, 80.0f);

  // Defaults come back on every call; 4096 is the largest chunk.
  ASSERT_TRUE(parse_multimesh_keys(json::parse(R"({"instances": [{}], "chunk_size": 4096,
                                                   "visibility_range_begin": 50, "visibility_range_end": 0})"),
                                   spec, diag));
  EXPECT_EQ(spec.chunk_size, 4096.0f);
  // The first parse left fade_self true and two levels in this spec, so a parser that only wrote
  // the keys it found would fail here.
  EXPECT_FALSE(spec.fade_self);
  EXPECT_TRUE(spec.lods.empty());
  // One entry and not three: the list is replaced, not appended to.
  ASSERT_EQ(spec.instances.size(), 1u);
}

// The instance keys are refused by their mere presence, so an empty `lods` or `scatter` counts
// too. The visibility range keys are allowed on other nodes: in the case with both a fade mode and
// a chunk size, only chunk_size is reported. A MultiMeshInstance3D passes with all its keys.
TEST(MultiMeshKeys, OtherNodesRefuseTheInstanceKeysButKeepTheirRange) {
  struct Case {
    const char* type;
    const char* node;
    const char* code;  // empty: accepted
  };
  const Case cases[] = {
      {"MeshInstance3D", R"({"instances": [{}]})", "scene3d.instances.unsupported"},
      {"MeshInstance3D", R"({"visibility_range_end": 100})", ""},
      {"MeshInstance3D", R"({"visibility_range_fade_mode": "self", "chunk_size": 8})", "scene3d.chunk_size.unsupported"},
      {"Sprite3D", R"({"lods": []})", "scene3d.lods.unsupported"},
      {"GridMap", R"({"scatter": []})", "scene3d.scatter.unsupported"},
      {"MultiMeshInstance3D", R"({"instances": [{}], "chunk_size": 8})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.node);
    Scene3DDiag diag;
    const bool ok = reject_multimesh_keys_on_mesh(json::parse(c.node), c.type, diag);
    // True means the node was accepted, so it must go together with an empty expected code.
    EXPECT_EQ(ok, *c.code == '\0');
    // The diagnostic is new for each case, so this also shows that an accepted node leaves the
    // code empty.
    EXPECT_EQ(diag.code, c.code);
  }
  Scene3DDiag diag;
  // The result is ignored because the table already covers the refusal; this call is only for the
  // text, which must name both the key and the node type passed in.
  reject_multimesh_keys_on_mesh(json::parse(R"({"instances": []})"), "MeshInstance3D", diag);
  EXPECT_EQ(diag.detail, "'instances' is not a MeshInstance3D property (Tavric reads it on a MultiMeshInstance3D: per "
                         "instance)");
}

}  // namespace
}  // namespace game
