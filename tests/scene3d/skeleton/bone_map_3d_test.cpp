// Bone map files: the path beside a model, the reader with each diagnostic's
// exact text, and the hints for names written in other tools' conventions.
#include "scene3d/skeleton/bone_map_3d.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace game {
namespace {

// The literal breaks off just before BONEMAP because a \x escape takes in every hex digit that
// follows it, and B is one.
const std::string kSchemaHint =
    "{\"profile\": \"humanoid\", \"bones\": {\"Hips\": \"<node name>\", \"LeftShoulder\": null, ...}, "
    "\"fix_silhouette\": {\"enable\": bool, \"threshold\": degrees, \"filter\": [profile bones]}} "
    "(schemas/bonemap.json; write it by hand as <model>.bonemap.json beside the model, "
    "docs/3d-general.md\xe3\x80\x8c"
    "BONEMAP\xe3\x80\x8d)";
// The fallback fix for a bone name that no closer rule recognises. It is shared by the reader's
// cases and the hint's own test, so both change together.
const std::string kListHint =
    "the keys are the humanoid profile's bone names (Hips, Spine, LeftUpperArm, ...; "
    "`tavric --dump-humanoid-profile` lists all 56), the values your file's node names";

// A valid file's members, so a case adds only what it tests.
std::string with_profile(const std::string& members) {
  // An empty bones object is accepted, so this is valid by itself. Members are added after a
  // comma: passing "bone": {} gives {"profile": "humanoid", "bones": {}, "bone": {}}. With no
  // members the comma is left out too, because JSON allows no trailing one.
  return "{\"profile\": \"humanoid\", \"bones\": {}" + (members.empty() ? "" : ", " + members) + "}";
}

// The diagnostics are a list because one read can report several problems.
struct Read {
  bool ok = false;
  BoneMap3D map;
  std::vector<Scene3DDiag> diags;
};

// The text is passed in directly; the path is the name the map records as its own.
Read read(const std::string& text) {
  Read r;
  r.ok = read_bone_map(text, "assets/hero.bonemap.json", r.map, r.diags);
  return r;
}

TEST(BoneMapPath, ReplacesTheModelsExtensionOnly) {
  struct Case {
    const char* model;
    const char* map;
  };
  // Only a dot in the last path component starts an extension, whether the separator is / or \. In
  // assets/models.new/hero the dot belongs to the folder, so the suffix is simply added. Of
  // several dots the last one counts: hero.tar.glb gives hero.tar.bonemap.json. A name that is
  // nothing but an extension leaves an empty stem.
  for (const Case& c : {Case{"assets/chars/hero.glb", "assets/chars/hero.bonemap.json"},
                        {"assets/models.new/hero", "assets/models.new/hero.bonemap.json"},
                        {"hero.gltf", "hero.bonemap.json"},
                        {"hero", "hero.bonemap.json"},
                        {"assets\\chars.v2\\hero.glb", "assets\\chars.v2\\hero.bonemap.json"},
                        {"assets/hero.tar.glb", "assets/hero.tar.bonemap.json"},
                        {"assets/.glb", "assets/.bonemap.json"}}) {
    EXPECT_EQ(bone_map_path(c.model), c.map) << c.model;
  }
}

TEST(BoneMapReader, AValidFileFillsTheMapAndReportsNothing) {
  const Read r = read(R"({"$schema": {"any": "thing"}, "profile": "humanoid",
      "bones": {"Hips": "mixamorig:Hips", "Jaw": null, "LeftThumbMetacarpal": "thumb_01_l"},
      "fix_silhouette": {"enable": true, "threshold": 180, "filter": ["Head", "LeftHand", "Head"]}})");
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.diags.empty());
  EXPECT_EQ(r.map.path, "assets/hero.bonemap.json");
  // Bones are stored by their place in the profile, not in file order: Hips is 1, Jaw is 9 and
  // LeftThumbMetacarpal is 14.
  EXPECT_EQ(r.map.bones[1], "mixamorig:Hips");
  EXPECT_EQ(r.map.bones[14], "thumb_01_l");
  EXPECT_EQ(r.map.bones[9], "");
  // A bone the file leaves out has an empty name too, so the name alone cannot show that null was
  // written. This flag records it.
  EXPECT_TRUE(r.map.null_bones[9]);
  EXPECT_FALSE(r.map.null_bones[1]);
  EXPECT_TRUE(r.map.fix_silhouette_enable);
  // 180 is the upper limit and is still accepted; the diagnostic cases refuse 180.5.
  EXPECT_EQ(r.map.fix_silhouette_threshold, 180.0f);
  // Filter names become profile indices in the order written: Head is 6 and LeftHand is 13.
  EXPECT_EQ(r.map.fix_silhouette_filter, (std::vector<int32_t>{6, 13, 6}));  // duplicates kept
  EXPECT_FALSE(r.map.valid);  // only the validator sets it
  // The reader gets text and no skeleton, so it can store node names but not find their indices;
  // -1 means none is known yet.
  EXPECT_EQ(r.map.bone_indices[1], -1);
}

TEST(BoneMapReader, OnlySchemaProfileAndBonesKeepTheDefaults) {
  // Without a fix_silhouette object the fix stays off, with a threshold of 15 degrees and an empty
  // filter.
  const Read r = read(R"({"$schema": "../schemas/bonemap.json", "profile": "humanoid", "bones": {"Hips": "h"}})");
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.map.fix_silhouette_enable);
  EXPECT_EQ(r.map.fix_silhouette_threshold, 15.0f);
  EXPECT_TRUE(r.map.fix_silhouette_filter.empty());
}

TEST(BoneMapReader, ReadingResetsWhatAnEarlierReadLeft) {
  Read r;
  ASSERT_TRUE(read_bone_map(with_profile(R"("fix_silhouette": {"filter": ["Head"], "threshold": 40})"), "a.json",
                            r.map, r.diags));
  // These stand for what later steps leave in a map: a name, a resolved index and the validator's
  // flag. The read above already left a filter and a threshold of 40, so the next one has old
  // values of each kind to clear.
  r.map.bones[1] = "stale";
  r.map.bone_indices[1] = 3;
  r.map.valid = true;
  // The same map goes in again. Without a full reset, bones or filter entries no longer in the
  // file would live on after a reload.
  ASSERT_TRUE(read_bone_map(with_profile(""), "b.json", r.map, r.diags));
  EXPECT_EQ(r.map.path, "b.json");
  EXPECT_EQ(r.map.bones[1], "");
  EXPECT_EQ(r.map.bone_indices[1], -1);
  EXPECT_FALSE(r.map.valid);
  EXPECT_TRUE(r.map.fix_silhouette_filter.empty());
  EXPECT_EQ(r.map.fix_silhouette_threshold, 15.0f);
}

// Each case is one file and the one diagnostic it gives.
struct DiagCase {
  const char* label;
  std::string text;
  // Filled in the order code, key, detail, fix.
  Scene3DDiag want;
};

TEST(BoneMapReader, EachProblemGivesOneDiagnosticWithItsExactText) {
  const std::string bone_fix_jaw = "the glTF node name of the bone that plays Jaw, or null when the skeleton has none";
  const std::string threshold_fix =
      "15 = Godot's default: a bone more than 15 degrees off the profile's T-pose direction is turned onto it";
  const std::string profile_fix =
      "write \"profile\": \"humanoid\" (Godot's SkeletonProfileHumanoid, the one profile Tavric retargets)";
  // Each file has a single fault, so a second diagnostic would mean that one problem set off
  // another. The "got" part shows the value as JSON: a string keeps its quotes, a number has none
  // and a missing profile reads as "nothing". An object is printed without spaces and with sorted
  // keys, so {"node": "j", "a": 1} comes back as {"a":1,"node":"j"}. A name that is wrong only in
  // its case gets the proper spelling as its fix, among the bones and in the filter alike.
  const std::vector<DiagCase> cases = {
      {"array", "[]", {"anim.bonemap.invalid", "", "the file is not a JSON object", kSchemaHint}},
      {"string", "\"humanoid\"", {"anim.bonemap.invalid", "", "the file is not a JSON object", kSchemaHint}},
      {"no profile", R"({"bones": {"Hips": "h"}})",
       {"anim.bonemap.invalid", "profile", "\"profile\" must be \"humanoid\" (got nothing)", profile_fix}},
      {"capital profile", R"({"profile": "Humanoid", "bones": {}})",
       {"anim.bonemap.invalid", "profile", "\"profile\" must be \"humanoid\" (got \"Humanoid\")", profile_fix}},
      {"profile number", R"({"profile": 1, "bones": {}})",
       {"anim.bonemap.invalid", "profile", "\"profile\" must be \"humanoid\" (got 1)", profile_fix}},
      {"no bones", R"({"profile": "humanoid"})",
       {"anim.bonemap.invalid", "bones", "\"bones\" must be an object", kSchemaHint}},
      {"bones array", R"({"profile": "humanoid", "bones": ["Hips"]})",
       {"anim.bonemap.invalid", "bones", "\"bones\" must be an object", kSchemaHint}},
      {"lower-case hips", R"({"profile": "humanoid", "bones": {"hips": "h"}})",
       {"anim.bonemap.unknown_profile_bone", "bones.hips", "'hips' is not a bone of the humanoid profile",
        "did you mean 'Hips'? (case matters)"}},
      {"unknown bone", R"({"profile": "humanoid", "bones": {"Pelvis": "h"}})",
       {"anim.bonemap.unknown_profile_bone", "bones.Pelvis", "'Pelvis' is not a bone of the humanoid profile",
        kListHint}},
      {"jaw empty", R"({"profile": "humanoid", "bones": {"Jaw": ""}})",
       {"anim.bonemap.invalid", "bones.Jaw", "'bones.Jaw' must be a node name or null (got \"\")", bone_fix_jaw}},
      {"jaw number", R"({"profile": "humanoid", "bones": {"Jaw": 9}})",
       {"anim.bonemap.invalid", "bones.Jaw", "'bones.Jaw' must be a node name or null (got 9)", bone_fix_jaw}},
      {"jaw object", R"({"profile": "humanoid", "bones": {"Jaw": {"node": "j", "a": 1}}})",
       {"anim.bonemap.invalid", "bones.Jaw", "'bones.Jaw' must be a node name or null (got {\"a\":1,\"node\":\"j\"})",
        bone_fix_jaw}},
      {"unknown top key", with_profile(R"("bone": {})"),
       {"anim.bonemap.invalid", "bone", "'bone' is not a bone map key",
        "a bone map has \"profile\", \"bones\" and \"fix_silhouette\""}},
      {"fix_silhouette not object", with_profile(R"("fix_silhouette": true)"),
       {"anim.bonemap.invalid", "fix_silhouette", "\"fix_silhouette\" must be an object", kSchemaHint}},
      {"fix_silhouette unknown key", with_profile(R"("fix_silhouette": {"enabled": true})"),
       {"anim.bonemap.invalid", "fix_silhouette.enabled", "'enabled' is not a fix_silhouette key",
        "enable (default false), threshold (degrees, default 15), filter (profile bones to leave as they are)"}},
      {"enable not bool", with_profile(R"("fix_silhouette": {"enable": 1})"),
       {"anim.bonemap.invalid", "fix_silhouette.enable", "\"enable\" must be true or false", "true turns the fix on"}},
      {"threshold 180.5", with_profile(R"("fix_silhouette": {"threshold": 180.5})"),
       {"anim.bonemap.invalid", "fix_silhouette.threshold", "\"threshold\" must be degrees in [0, 180] (got 180.5)",
        threshold_fix}},
      {"threshold -1", with_profile(R"("fix_silhouette": {"threshold": -1})"),
       {"anim.bonemap.invalid", "fix_silhouette.threshold", "\"threshold\" must be degrees in [0, 180] (got -1)",
        threshold_fix}},
      {"threshold string", with_profile(R"("fix_silhouette": {"threshold": "15"})"),
       {"anim.bonemap.invalid", "fix_silhouette.threshold", "\"threshold\" must be degrees in [0, 180] (got \"15\")",
        threshold_fix}},
      {"threshold huge", with_profile(R"("fix_silhouette": {"threshold": 1e300})"),
       {"anim.bonemap.invalid", "fix_silhouette.threshold",
        "\"threshold\" must be degrees in [0, 180] (got 1e+300)", threshold_fix}},
      {"filter not array", with_profile(R"("fix_silhouette": {"filter": "Head"})"),
       {"anim.bonemap.invalid", "fix_silhouette.filter", "\"filter\" must be an array of profile bone names",
        kSchemaHint}},
      {"filter number", with_profile(R"("fix_silhouette": {"filter": [3]})"),
       {"anim.bonemap.unknown_profile_bone", "fix_silhouette.filter", "3 is not a bone of the humanoid profile",
        "list profile bone names"}},
      {"filter lower case", with_profile(R"("fix_silhouette": {"filter": ["head"]})"),
       {"anim.bonemap.unknown_profile_bone", "fix_silhouette.filter",
        "\"head\" is not a bone of the humanoid profile", "did you mean 'Head'? (case matters)"}},
  };
  for (const DiagCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Read r = read(c.text);
    EXPECT_FALSE(r.ok);
    // An ASSERT, because the lines below index the first element and must not run on an empty
    // list.
    ASSERT_EQ(r.diags.size(), 1u);
    EXPECT_EQ(r.diags[0].code, c.want.code);
    EXPECT_EQ(r.diags[0].key, c.want.key);
    EXPECT_EQ(r.diags[0].detail, c.want.detail);
    EXPECT_EQ(r.diags[0].fix, c.want.fix);
  }
}

TEST(BoneMapReader, ParseErrorsAreOneDiagnosticNamingTheParser) {
  // Four texts a strict parser refuses: empty input, a trailing comma, a comment, and the byte
  // 0xff, which never occurs in UTF-8.
  for (const char* text : {"", "{\"profile\": \"humanoid\",}", "{\"profile\": \"humanoid\" // c\n}", "{\"a\": \"\xff\"}"}) {
    SCOPED_TRACE(text);
    const Read r = read(text);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.diags.size(), 1u);
    EXPECT_EQ(r.diags[0].code, "anim.bonemap.invalid");
    EXPECT_EQ(r.diags[0].key, "");
    EXPECT_EQ(r.diags[0].detail.rfind("not JSON: ", 0), 0u) << r.diags[0].detail;
    // "not JSON: " is 10 characters long, so a longer detail means the parser's own message
    // follows it.
    EXPECT_GT(r.diags[0].detail.size(), 10u);
    EXPECT_EQ(r.diags[0].fix, kSchemaHint);
  }
  // Nesting that would overflow the stack is a parse error too.
  const Read deep = read(with_profile("\"x\": " + std::string(100000, '[')));
  ASSERT_EQ(deep.diags.size(), 1u);
  EXPECT_EQ(deep.diags[0].detail.rfind("not JSON: ", 0), 0u);
}

TEST(BoneMapReader, ReadingGoesOnPastAProblemAndKeepsWhatItRead) {
  // No profile, a bad bone between good ones, a bad threshold beside a good filter.
  const Read r = read(R"({"zeta": 1, "alpha": 2, "bones": {"Hips": "hip", "Jaw": "", "Spine": "sp"},
      "fix_silhouette": {"threshold": -5, "filter": ["Head", 3, "Neck"], "enable": true}})");
  // One problem is enough to make the result false, but the map still keeps the good values, as
  // checked below.
  EXPECT_FALSE(r.ok);
  std::vector<std::string> keys;
  for (const Scene3DDiag& d : r.diags) keys.push_back(d.key);
  // Unknown top-level keys in byte order first, then the steps in their order.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "zeta", "profile", "bones.Jaw", "fix_silhouette.threshold",
                                            "fix_silhouette.filter"}));
  // Index 2, because the unknown keys alpha and zeta take the first two places.
  EXPECT_EQ(r.diags[2].detail, "\"profile\" must be \"humanoid\" (got nothing)");
  // The bones on both sides of the bad Jaw are kept, so a bad entry is skipped and does not end
  // the loop.
  EXPECT_EQ(r.map.bones[1], "hip");
  EXPECT_EQ(r.map.bones[2], "sp");
  EXPECT_TRUE(r.map.fix_silhouette_enable);
  // The refused -5 leaves the default in place; it is not clamped to 0.
  EXPECT_EQ(r.map.fix_silhouette_threshold, 15.0f);
  // Only the 3 is dropped from the filter; Head (6) and Neck (5) stay in their order.
  EXPECT_EQ(r.map.fix_silhouette_filter, (std::vector<int32_t>{6, 5}));
}

TEST(BoneMapReader, TrueMeansThisCallAddedNothingWhateverTheListHeld) {
  // The list starts with an entry from elsewhere. The reader appends to it and judges by what this
  // call added, so several files can share one list. If it tested for an empty list instead, the
  // first read here would return false.
  std::vector<Scene3DDiag> diags = {{"earlier", "", "", ""}};
  BoneMap3D map;
  EXPECT_TRUE(read_bone_map(with_profile(""), "p", map, diags));
  EXPECT_EQ(diags.size(), 1u);
  // This text is not an object, which adds one diagnostic to the earlier entry and makes two.
  EXPECT_FALSE(read_bone_map("[]", "p", map, diags));
  EXPECT_EQ(diags.size(), 2u);
}

TEST(ProfileBoneHint, NamesTheThumbJointOneOffThenTheCaseThenTheList) {
  struct Case {
    const char* name;
    std::string fix;
  };
  // A name goes through the rules in turn: the exact thumb names, then a match that ignores case,
  // then the general list. HIPS differs from Hips in case alone and gets its spelling. Hip is one
  // letter short; near misses are not guessed at, so it gets the list, as the empty name does.
  const std::vector<Case> cases = {
      {"LeftThumbIntermediate",
       "Godot's profile names the thumb LeftThumbMetacarpal / LeftThumbProximal / LeftThumbDistal (Unity's Proximal / "
       "Intermediate / Distal, one joint further up): LeftThumbIntermediate is LeftThumbProximal"},
      {"RightThumbIntermediate",
       "Godot's profile names the thumb RightThumbMetacarpal / RightThumbProximal / RightThumbDistal (Unity's "
       "Proximal / Intermediate / Distal, one joint further up): RightThumbIntermediate is RightThumbProximal"},
      {"leftthumbintermediate", kListHint},  // the thumb rule is exact; no bone has that lowered name
      {"HIPS", "did you mean 'Hips'? (case matters)"},
      {"leftupperarm", "did you mean 'LeftUpperArm'? (case matters)"},
      {"Hip", kListHint},
      {"", kListHint},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_bone_hint(c.name), c.fix) << c.name;
}

}  // namespace
}  // namespace game
