// Which neighbouring draws may share one instanced draw: only those whose
// differences are their vertex rows.
#include "renderer/render3d/draw_batch_3d.h"

#include <gtest/gtest.h>

#include <functional>

#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/shadows/shadow_casters_3d.h"

namespace game {
namespace {

// Compares hand-built records through the two batching predicates, draws_batch_together and
// shadow_draws_batch_together, without a device or renderer. Most checks start from two equal
// records and change a single field, so a wrong answer points at that field. A draw record gets
// its base values from plain_record, while the PBR and shadow tests copy a first record for each
// round. Differences in vertex rows must still join; differences in mesh, pipeline state, textures
// that are read or fragment words must not.
DrawRecord3D plain_record() {
  DrawRecord3D r;
  r.mesh_id = 4;
  r.fragment0.set4(0, 0.5f, 0.5f, 0.5f, 1.0f);
  return r;
}

TEST(DrawBatch3D, DrawsJoinOnlyWhenTheyDifferInTheirRows) {
  // This address is no real texture, so the predicate may compare texture pointers but must not
  // read through them.
  const Texture* other = reinterpret_cast<const Texture*>(&plain_record);
  struct Case {
    const char* name;
    bool joins;
    std::function<void(DrawRecord3D&)> change;
  };
  // The first case changes six things together and must still join; each later case changes one
  // field and must split the batch. Several cases set an index to 0 and expect a split, so 0
  // counts as a real index, different from the default that means none.
  const Case cases[] = {
      {"vertex rows, motion, bounds and depth", true,
       [](DrawRecord3D& r) {
         r.vertex0.set(48, 3.0f);
         r.vertex1.set(48, 3.0f);
         r.motion.set(0, 2.0f);
         r.world_bounds[0] = 9.0;
         r.view_depth = 7.0f;
         r.submission_index = 12;
       }},
      {"another mesh", false, [](DrawRecord3D& r) { r.mesh_id = 5; }},
      {"the sprite quad", false, [](DrawRecord3D& r) { r.kind = 1; }},
      {"another LOD level", false, [](DrawRecord3D& r) { r.lod_level = 1; }},
      {"another cull kind", false, [](DrawRecord3D& r) { r.cull = 1; }},
      {"alpha-tested", false, [](DrawRecord3D& r) { r.alpha_class = 1; }},
      {"another blend mode", false, [](DrawRecord3D& r) { r.blend_mode = 1; }},
      {"another albedo texture", false, [other](DrawRecord3D& r) { r.albedo_texture = other; }},
      {"a normal texture", false, [other](DrawRecord3D& r) { r.normal_texture = other; }},
      {"nearest sampling", false, [](DrawRecord3D& r) { r.nearest = 1; }},
      {"clamped sampling", false, [](DrawRecord3D& r) { r.clamp = 1; }},
      {"another colour word", false, [](DrawRecord3D& r) { r.fragment0.set(0, 0.25f); }},
      {"the last fragment word", false, [](DrawRecord3D& r) { r.fragment0.set(140, 1.0f); }},
      {"skinned", false, [](DrawRecord3D& r) { r.palette_index = 0; }},
      {"a previous palette", false, [](DrawRecord3D& r) { r.previous_palette_index = 0; }},
      {"multimesh instances", false, [](DrawRecord3D& r) { r.instance_range = 0; }},
      {"a terrain piece", false, [](DrawRecord3D& r) { r.terrain_vertex_record = 0; }},
      {"a surface shader", false, [](DrawRecord3D& r) { r.surface_shader = 2; }},
      {"vertex hook parameters", false, [](DrawRecord3D& r) { r.surface_params_index = 0; }},
      {"PBR", false, [](DrawRecord3D& r) { r.pbr = 1; }},
  };
  for (const Case& c : cases) {
    const DrawRecord3D first = plain_record();
    DrawRecord3D next = plain_record();
    c.change(next);
    EXPECT_EQ(draws_batch_together(first, next), c.joins) << c.name;
    // Asked in both orders, because a rule that looked at only one of the two records could pass
    // one way and fail the other.
    EXPECT_EQ(draws_batch_together(next, first), c.joins) << c.name << " (reversed)";
  }
}

TEST(DrawBatch3D, PbrDrawsAlsoShareTheirPbrTexturesAndBlock) {
  DrawRecord3D first = plain_record();
  first.pbr = 1;
  const Texture* t = reinterpret_cast<const Texture*>(&first);
  // Each round copies first again and checks that the copy joins, so the refusal below comes from
  // the one field changed in that round.
  for (int k = 0; k < 5; ++k) {
    DrawRecord3D next = first;
    EXPECT_TRUE(draws_batch_together(first, next));
    if (k == 0) next.fragment2.set(4, 0.9f);
    if (k == 1) next.metallic_roughness_texture = t;
    if (k == 2) next.emission_texture = t;
    if (k == 3) next.occlusion_texture = t;
    // Offsets 4 and 188 lie far apart in the block, so a comparison that covers only its beginning
    // is caught here.
    if (k == 4) next.fragment2.set(188, 1.0f);
    EXPECT_FALSE(draws_batch_together(first, next)) << k;
  }
}

TEST(DrawBatch3D, ShadowCastersJoinInOneViewAndCutOutsShareTheirTexture) {
  ShadowDraw3D first;
  first.mesh_id = 3;
  ShadowDraw3D next = first;
  next.vertex.set(0, 4.0f);
  next.albedo_texture = reinterpret_cast<const Texture*>(&first);
  // This changes a fragment word other than the one at offset 0. With offset 0 left at its default
  // the caster is solid, so neither this word nor the texture set above may split the batch.
  next.fragment.set(4, 0.7f);
  EXPECT_TRUE(shadow_draws_batch_together(first, next)) << "a solid caster reads no texture or fragment row";
  for (int k = 0; k < 7; ++k) {
    ShadowDraw3D other = first;
    if (k == 0) other.view = 1;
    if (k == 1) other.mesh_id = 4;
    if (k == 2) other.cull = 2;
    if (k == 3) other.palette_index = 0;
    if (k == 4) other.instance_buffer = 0;
    if (k == 5) other.surface_params_index = 0;
    if (k == 6) other.lod_level = 2;
    EXPECT_FALSE(shadow_draws_batch_together(first, other)) << k;
  }
  ShadowDraw3D cut = first;
  // The word at offset 0 turns the caster into a cut-out. From here on the texture, sampler and
  // threshold word count too.
  cut.fragment.set(0, 1.0f);
  EXPECT_FALSE(shadow_draws_batch_together(first, cut)) << "solid and cut-out take different pipelines";
  ShadowDraw3D cut_next = cut;
  cut_next.vertex.set(0, 4.0f);
  EXPECT_TRUE(shadow_draws_batch_together(cut, cut_next));
  cut_next.fragment.set(4, 0.7f);
  EXPECT_FALSE(shadow_draws_batch_together(cut, cut_next)) << "another threshold";
  // Starting again from cut drops the previous change; without it the old threshold would split
  // the pair and hide a texture that is not compared.
  cut_next = cut;
  cut_next.albedo_texture = next.albedo_texture;
  EXPECT_FALSE(shadow_draws_batch_together(cut, cut_next)) << "another texture";
  cut_next = cut;
  cut_next.nearest = 1;
  EXPECT_FALSE(shadow_draws_batch_together(cut, cut_next)) << "another sampler";
}

}  // namespace
}  // namespace game
