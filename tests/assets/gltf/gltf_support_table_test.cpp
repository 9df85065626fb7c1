/*
 * Pins the layout of the glTF support table, then the name lookups for extensions. Features fill
 * rows 0 to 24 and extensions rows 25 to 48, and a row's note is empty exactly when its status is
 * "supported". The lookups answer for extension names alone.
 */
#include "assets/gltf/gltf_support_table.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GltfSupportTable, HoldsTwentyFiveFeaturesThenTwentyFourExtensions) {
  const std::vector<GltfSupportEntry>& rows = gltf_support_table();
  ASSERT_EQ(rows.size(), 49u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].kind, i < 25 ? "feature" : "extension") << rows[i].name;
    EXPECT_EQ(rows[i].status == "supported", rows[i].note.empty()) << rows[i].name;
  }
  EXPECT_EQ(rows.front().name, "mesh.triangles");
  EXPECT_EQ(rows[24].name, "mesh.lod_generation");
  EXPECT_EQ(rows[25].name, "KHR_materials_emissive_strength");
  EXPECT_EQ(rows.back().name, "MSFT_lod");
  // Same address on a second call: callers share one table rather than getting a copy each.
  EXPECT_EQ(&gltf_support_table(), &rows);
}

TEST(GltfSupportTable, ExtensionLookupsAreExactAndNeverMatchFeatures) {
  struct Case {
    const char* name;
    bool row;
    bool supported;
  };
  // KHR_texture_transform counts as supported though its status is "partial"; mesh.triangles is in
  // the table, yet the lookup returns null because it is a feature.
  for (const Case& c : {Case{"KHR_texture_transform", true, true}, Case{"KHR_materials_unlit", true, true},
                        Case{"KHR_draco_mesh_compression", true, false}, Case{"khr_texture_transform", false, false},
                        Case{"mesh.triangles", false, false}}) {
    EXPECT_EQ(find_gltf_support_row(c.name) != nullptr, c.row) << c.name;
    EXPECT_EQ(is_gltf_extension_supported(c.name), c.supported) << c.name;
  }
  EXPECT_EQ(gltf_extension_loss_note("khr_texture_transform"),
            "an extension Tavric does not know: whatever it adds is lost");
  EXPECT_EQ(gltf_extension_loss_note("KHR_materials_emissive_strength"), "");
  EXPECT_EQ(find_gltf_support_row("KHR_texture_transform")->status, "partial");
}

}  // namespace
}  // namespace game
