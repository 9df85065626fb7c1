/*
 * Checks the table that maps names from other engines to their Tavric counterparts, and the
 * sentences built from it. A row is found by context and name, and formatted into one sentence
 * that names the source, the counterpart and the conversion. Some rows in the luau context also
 * have an owner class; these are reached only through a class chain, which falls back to unowned
 * rows when no owner fits. The first tests guard the built-in table as a whole, the middle ones
 * the lookups, and the last ones the parser on small texts of their own.
 */
#include "core/vocab/vocab_hint.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace game {
namespace {

TEST(VocabHintTable, HoldsEveryRowOfEveryContext) {
  const std::vector<VocabHint>& table = vocab_hint_table();
  // The total equals the sum of the counts below. Adding a row means raising this number and its
  // context's count, and for an owned row also the 26 at the end.
  EXPECT_EQ(table.size(), 462u);
  const std::map<std::string, size_t> expected = {
      {"material", 55},      {"node3d", 53},       {"tonemap", 11},       {"animation", 19},
      {"luau", 48},          {"node", 34},         {"sky", 29},           {"environment", 45},
      {"ssao", 8},           {"contact_shadow", 3}, {"mesh", 6},          {"rendering", 2},
      {"blend_mode", 4},     {"color", 1},         {"particles", 1},      {"luau_global", 3},
      {"luau_type", 1},      {"node_type", 62},    {"mesh_primitive", 1}, {"scatter", 7},
      {"volumetric_fog", 9}, {"ssr", 13},          {"fog_material", 2},   {"cloud_layer", 24},
      {"spring", 16},        {"world", 5}};
  std::map<std::string, size_t> counts;
  size_t owned = 0;
  for (const VocabHint& row : table) {
    ++counts[row.context];
    // An owner has a meaning only for script members, so a row with one in another context fails
    // here.
    if (!row.owner.empty()) {
      ++owned;
      EXPECT_EQ(row.context, "luau") << row.name;
    }
    EXPECT_FALSE(row.source.empty()) << row.context << "/" << row.name;
    for (char c : row.source + row.tavric + row.convert + row.name) {
      // The cast matters where char is signed: byte 0xC3 would be negative there and pass as less
      // than 0x80.
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << row.context << "/" << row.name;
    }
  }
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(owned, 26u);
}

TEST(VocabHintTable, NoUnownedRowIsShadowedInItsContext) {
  // A second unowned row with the same context and name could never be found.
  std::set<std::string> seen;
  for (const VocabHint& row : vocab_hint_table()) {
    // Owned rows may share a name, as enabled does for trails and skeleton modifiers, because the
    // class chain tells them apart.
    if (!row.owner.empty()) continue;
    std::string key = row.context + "/";
    // Lookup ignores case, so the key does too: Destroy and destroy in one context would collide.
    for (char c : row.name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(key).second) << key;
  }
}

TEST(VocabHint, SentencesOfRowsGivenInFull) {
  struct Case {
    const char *context, *name, *sentence;
  };
  // With a counterpart the sentence reads "source's 'name' is 'counterpart' in Tavric
  // (conversion)". Without one, as for max_distance, it reads "is not in Tavric:" followed by the
  // conversion text. The source goes in as it stands, which gives forms such as "Godot
  // (BLEND_MODE_MIX)'s", and a conversion with its own brackets ends in a double one.
  const Case cases[] = {
      {"material", "metalness", "three.js's 'metalness' is 'metallic' in Tavric (same)"},
      {"material", "smoothness", "Unity's 'smoothness' is 'roughness' in Tavric (roughness = 1 - smoothness)"},
      {"node3d", "light_energy", "Godot's 'light_energy' is 'energy' in Tavric (same)"},
      {"tonemap", "filmic",
       "Godot's 'filmic' is 'agx' in Tavric (no Uncharted2 curve: agx or aces are the filmic looks)"},
      {"tonemap", "NoToneMapping", "three.js's 'NoToneMapping' is 'clamp' in Tavric (same (values above 1 clip))"},
      {"blend_mode", "mix",
       "Godot (BLEND_MODE_MIX)'s 'mix' is 'normal' in Tavric (same (alpha blending; the default))"},
      {"contact_shadow", "max_distance",
       "Unity's 'max_distance' is not in Tavric: no distance key: far away the march shrinks below a pixel "
       "and the contact shadow fades by itself"},
      {"volumetric_fog", "meanFreePath", "Unity's 'meanFreePath' is 'density' in Tavric (density = 1 / meanFreePath (m))"},
      {"cloud_layer", "windSpeed",
       "Unity HDRP's 'windSpeed' is 'wind_speed' in Tavric (km/h -> m/s (/ 3.6), along "
       "environment.wind.direction x its strength; procedural layer only)"},
      {"world", "CellSize",
       "Unreal (World Partition runtime grid)'s 'CellSize' is 'cell_size' in Tavric (same (metres; one grid "
       "for every layer in Tavric))"},
      {"luau", "Destroy",
       "Roblox (Instance:Destroy)'s 'Destroy' is 'queue_free' in Tavric (node:queue_free() (the node and its "
       "children leave at the end of the frame); Debris:AddItem(obj, t) = count t in Process, then "
       "queue_free())"},
      {"luau_type", "Vec3",
       "Godot / Unity / three.js (a Vector3 type)'s 'Vec3' is 'vector' in Tavric (the 3D vector TYPE is "
       "Luau's native vector; Vec3(x, y, z) is only the function that builds one: local v: vector = Vec3(0, 1, "
       "0))"},
      {"color", "[r, g, b]",
       "three.js / Godot's '[r, g, b]' is '[r, g, b, a]' in Tavric (add the alpha: [r, g, b] -> [r, g, b, 1] "
       "(Godot's Color(r, g, b) defaults it to 1, three.js's Color has none))"},
  };
  for (const Case& c : cases) EXPECT_EQ(vocab_hint(c.context, c.name), c.sentence) << c.context << "/" << c.name;
}

TEST(VocabHint, MatchesNamesIgnoringCaseButNotContexts) {
  EXPECT_EQ(vocab_hint("tonemap", "ACESFILMIC"), vocab_hint("tonemap", "ACESFilmic"));
  // Two empty hints would also be equal, so this shows that the comparison above was made on a
  // real row.
  EXPECT_FALSE(vocab_hint("tonemap", "acesfilmic").empty());
  // The context is matched by case, unlike the name, so Tonemap finds nothing.
  EXPECT_EQ(vocab_hint("Tonemap", "ACESFilmic"), "");
  EXPECT_EQ(vocab_hint("material", "no_such_key"), "");
  EXPECT_EQ(vocab_hint("", ""), "");
  // Non-ASCII bytes are compared as they are.
  EXPECT_EQ(vocab_hint("material", "m\xc3\xa9talness"), "");
}

TEST(VocabHint, SameNameInTwoContextsGivesEachItsOwnRow) {
  const std::pair<const char*, const char*> pairs[][2] = {
      {{"ssao", "half_size"}, {"ssr", "half_size"}},
      {{"luau", "Destroy"}, {"luau_global", "Destroy"}},
      {{"sky", "clouds"}, {"environment", "clouds"}},
  };
  for (const auto& p : pairs) {
    const VocabHint* a = find_vocab_hint(p[0].first, p[0].second);
    const VocabHint* b = find_vocab_hint(p[1].first, p[1].second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The results point at rows, so different pointers mean different rows. The context checks
    // below then show that each lookup stayed in its own context.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->context, p[0].first);
    EXPECT_EQ(b->context, p[1].first);
  }
}

TEST(VocabHint, OwnedRowsAreNeverFoundWithoutAnOwner) {
  // Weight does have a row, as the class chain lookups below show. A lookup that cannot name an
  // owner has to skip it, or a hint for one class would be given for another.
  EXPECT_EQ(find_vocab_hint("luau", "Weight"), nullptr);
  EXPECT_EQ(vocab_hint("luau", "emitting"), "");
  EXPECT_EQ(vocab_hint("luau", "SetFloat"), "");
}

TEST(VocabHintForMember, PicksOwnedRowsByClassChain) {
  // A chain runs from the class itself to its bases, and this order gives the nearer class
  // precedence.
  const std::vector<std::string> ik_chain = {"TwoBoneIK3D", "SkeletonModifier3D", "Node3D", "Node"};
  // The query is in lower case, but the sentence shows the row's own spelling, Weight.
  EXPECT_EQ(vocab_hint_for_member(ik_chain, "weight"),
            "Roblox (IKControl.Weight)'s 'Weight' is 'influence' in Tavric (modifier.influence = 0..1 (godot's; "
            "0 = the pose before the modifier))");
  // TwoBoneIK3D owns Target itself, ahead of its bases.
  EXPECT_NE(vocab_hint_for_member(ik_chain, "target").find("'target_node'"), std::string::npos);

  // The same member name leads to different answers by class: enabled stays enabled on a trail but
  // becomes active on a modifier.
  const std::string trail = vocab_hint_for_member({"Trail3D", "Node3D", "Node"}, "Enabled");
  EXPECT_NE(trail.find("is 'enabled' in Tavric"), std::string::npos) << trail;
  const std::string modifier = vocab_hint_for_member({"LookAtModifier3D", "SkeletonModifier3D", "Node3D"}, "enabled");
  EXPECT_NE(modifier.find("is 'active' in Tavric"), std::string::npos) << modifier;

  EXPECT_EQ(vocab_hint_for_member({"Trail3D", "Node3D", "Node"}, "EMITTING"),
            "Unity (TrailRenderer.emitting)'s 'emitting' is 'enabled' in Tavric (trail.enabled = true / false "
            "(Roblox Trail.Enabled))");
  // This row has no counterpart, so even a successful match says that the name is not in Tavric
  // and explains what to do instead.
  EXPECT_EQ(vocab_hint_for_member({"Trail3D"}, "attachment0"),
            "Roblox (Trail.Attachment0)'s 'Attachment0' is not in Tavric: the two ends are fixed in the scene: "
            "attachment0 and attachment1 are NodePaths of the Trail3D's keys");
  // No Trail3D in the chain and no unowned row of that name: no hint.
  EXPECT_EQ(vocab_hint_for_member({"MeshInstance3D", "Node3D", "Node"}, "emitting"), "");
}

TEST(VocabHintForMember, FallsBackToTheUnownedRow) {
  // No class in this chain owns a destroy row, so the answer is the one the luau context gives
  // without an owner.
  EXPECT_EQ(vocab_hint_for_member({"Sprite3D", "Node3D", "Node"}, "destroy"), vocab_hint("luau", "Destroy"));
  EXPECT_EQ(vocab_hint_for_member(std::vector<std::string>{}, "Destroy"), vocab_hint("luau", "Destroy"));
  // An empty class name never stands for the unowned rows' empty owner.
  EXPECT_EQ(vocab_hint_for_member({""}, "Weight"), "");
  // The owner must match exactly: a base class listed first does not pick a subclass's row.
  EXPECT_EQ(vocab_hint_for_member({"SkeletonModifier3D"}, "Target"), "");
  EXPECT_NE(vocab_hint_for_member({"vector"}, "lerp").find("'vector.lerp'"), std::string::npos);
}

TEST(ParseVocabHintTable, KeepsOnlyCompleteRows) {
  // A row needs a non-empty context, name and convert; owner, source and tavric are optional. Of
  // these ten entries only a, Clear and n qualify. The others are skipped one by one without
  // spoiling the rows around them.
  const char* json = R"({"version": 1, "hints": [
      {"context": "material", "name": "a", "convert": "same", "source": "S", "tavric": "t"},
      {"context": "material", "name": "no_convert", "source": "S", "tavric": "t"},
      {"context": "material", "name": "empty_convert", "convert": ""},
      {"context": "", "name": "no_context", "convert": "x"},
      {"context": "luau", "name": "", "convert": "x"},
      42, "text", null,
      {"context": "luau", "owner": "Trail3D", "name": "Clear", "convert": "c", "tavric": 7},
      {"context": "node", "name": "n", "convert": "c"}
  ]})";
  const std::vector<VocabHint> rows = parse_vocab_hint_table(json);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "a");
  EXPECT_EQ(rows[0].tavric, "t");
  EXPECT_EQ(rows[1].owner, "Trail3D");
  EXPECT_EQ(rows[1].tavric, "");  // not a string: as if missing
  EXPECT_EQ(rows[2].source, "");
  // An empty source is not replaced by anything, so the sentence starts right at the possessive.
  // The missing tavric selects the "not in Tavric" form.
  EXPECT_EQ(format_vocab_hint(rows[2]), "'s 'n' is not in Tavric: c");
}

TEST(ParseVocabHintTable, MalformedTextGivesAnEmptyTable) {
  // Covers empty text, text that is no JSON, an array as the root, hints that are no array or are
  // missing, a comment, which strict JSON does not allow, and a text cut off inside its first row.
  // That last one yields no partial row.
  for (const char* text : {"", "not json", "[1, 2]", "{\"hints\": {}}", "{\"version\": 1}",
                           "{\"hints\": [] // comment\n}", "{\"hints\": [{\"context\": \"a\","}) {
    EXPECT_TRUE(parse_vocab_hint_table(text).empty()) << text;
  }
}

}  // namespace
}  // namespace game
