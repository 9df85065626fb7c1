// Terrain drawing on the headless device with the build's shaders: what a
// draw request counts and queues (handles, cell size, outside pieces, the
// ring's culling, shadow copies), the terrain shaders' one-time failure, the
// layered material's sampler bindings, pipeline slots across a sample-count
// change and the "terrain" statistics.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "../render3d_fixture.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

// Holds the steps the tests below share: start sets up r3d, terrain uploads a flat region, begin
// opens a frame and its scene, request makes a draw request with defaults, and terrain_stats and
// terrain_draws read back the outcome. The order matters: a request made with no scene open is not
// counted, and begin starts the counts and the piece records again from zero.
class Render3DTerrainDrawTest : public testkit3d::HeadlessRender3DTest {
 protected:
  // A non-null name makes that one shader unavailable to the setup; the default leaves the set
  // whole.
  void start(const std::string* missing_shader = nullptr) {
    r3d.setup(testkit3d::headless_setup(device.get(), missing_shader));
  }
  // One region of flat height 1 at the origin; the data bounds as given.
  int terrain(const std::array<int64_t, 4>& bounds) {
    // 16 cells need 17 corner samples a side, so 289 heights. The upload description carries only
    // a pointer to them, which is why they sit in a member and not in a local.
    heights.assign(17 * 17, 1.0f);
    TerrainUploadDesc3D desc;
    desc.region_size = 16;
    desc.regions.push_back({0, 0, heights.data(), nullptr});
    desc.min_height = 0.0f;
    desc.max_height = 2.0f;
    // The bounds are passed apart from the region: pieces are kept or dropped by these numbers, so
    // one 16-cell region can stand in for a terrain of any extent.
    desc.data_bounds = bounds;
    return r3d.create_terrain(desc);
  }
  // A camera `height` metres above (x, z), looking down at a slant.
  bool begin(double x, double z, double height = 20.0, FrameLightSet3D lights = {}) {
    r3d.begin_frame();
    // The target lies 10 m ahead on the ground, so the height sets the slant: from 20 m the view
    // dips about 63 degrees, from 200 m about 87, almost straight down. The aspect of 1 fits the
    // 32 x 32 viewport.
    const RenderView3D view(Transform3D::looking_at({x, height, z}, {x, 0.0, z - 10.0}),
                            Mat4d::perspective(60.0, 1.0, 0.05, 5000.0), false, 0.05f, 5000.0f);
    return r3d.begin_scene(view, EnvironmentSettings{}, lights, {0, 0, 32, 32}, 0.0);
  }
  nlohmann::json terrain_stats() const {
    std::ostringstream out;
    out << '{';
    r3d.write_scene3d_stats(out);
    out << '}';
    std::string text = out.str();
    text.erase(1, 1);  // the member starts with its comma
    // A key that is absent gives null here, which equals no number, so a statistic that vanished
    // fails its check instead of reading as zero.
    return nlohmann::json::parse(text)["scene3d"]["terrain"];
  }
  TerrainDraw3D request(int handle) const {
    TerrainDraw3D d = init_terrain_draw_params();
    d.handle = handle;
    return d;
  }
  size_t terrain_draws() const {
    size_t n = 0;
    // A negative record index marks a draw that is not terrain, so ordinary meshes in the same
    // list stay out of the count.
    for (const DrawRecord3D& r : r3d.draws()) n += r.terrain_vertex_record >= 0 ? 1 : 0;
    return n;
  }

  std::vector<float> heights;
};

// Minimum corner, then maximum corner, in cells. Two million cells a side reach past the whole
// default clipmap around the origin, so no piece counts as outside.
constexpr std::array<int64_t, 4> kHuge{-1000000, -1000000, 1000000, 1000000};

TEST_F(Render3DTerrainDrawTest, HandlesCellSizeAndDestructionDecideWhatIsCountedAndQueued) {
  start();
  const int handle = terrain(kHuge);
  ASSERT_GT(handle, 0);
  const int gone = terrain(kHuge);
  r3d.destroy_terrain(gone);

  ASSERT_TRUE(begin(0.5, 0.5));
  r3d.draw_terrain(request(gone));
  // Valid handles are above 0, so 0 names no terrain. It has to be turned away like the destroyed
  // handle, before the request is counted.
  r3d.draw_terrain(request(0));
  nlohmann::json s = terrain_stats();
  EXPECT_EQ(s["draws"], 0) << "an unknown handle is not a request";
  EXPECT_EQ(s["pieces"], 0);

  TerrainDraw3D flat = request(handle);
  // Unlike a bad handle, a zero cell size on a living terrain counts as a request; it ends before
  // pieces are laid out or their meshes built.
  flat.cell_size = 0.0f;
  r3d.draw_terrain(flat);
  s = terrain_stats();
  EXPECT_EQ(s["draws"], 1);
  EXPECT_EQ(s["pieces"], 0);
  EXPECT_TRUE(r3d.draws().empty());
  EXPECT_EQ(r3d.terrain_renderer().cached_piece_sizes(), 0u) << "no piece meshes for a request that draws nothing";

  // A terrain destroyed after its draw takes its queued pieces along.
  ASSERT_TRUE(begin(0.5, 0.5));
  r3d.draw_terrain(request(handle));
  ASSERT_GT(terrain_draws(), 0u);
  const int other = terrain(kHuge);
  r3d.draw_terrain(request(other));
  const size_t both = terrain_draws();
  r3d.destroy_terrain(handle);
  // Both terrains have the same bounds, defaults and camera, so they queue equally many pieces: if
  // the first queued 40, both make 80 and 40 must remain. The loop that follows shows the
  // remainder belongs to the terrain still alive.
  EXPECT_EQ(terrain_draws(), both / 2);
  for (const DrawRecord3D& r : r3d.draws()) EXPECT_EQ(r.terrain_vertex_textures, r3d.find_terrain(other));

  // Outside an open scene nothing is counted at all.
  r3d.begin_frame();
  r3d.draw_terrain(request(other));
  EXPECT_EQ(terrain_stats()["draws"], 0);
}

TEST_F(Render3DTerrainDrawTest, TheDefaultClipmapOverALargeTerrainHasNoPieceOutside) {
  start();
  const int handle = terrain(kHuge);
  ASSERT_TRUE(begin(0.5, 0.5));
  r3d.draw_terrain(request(handle));
  const nlohmann::json s = terrain_stats();
  EXPECT_EQ(s["draws"], 1);
  // Seven levels of 12 blocks and 4 fix-ups make 112; level 0 adds 4 centre blocks and the cross,
  // 117; the six levels below the last add two trims and a ring each, 18 more, 135 in all.
  EXPECT_EQ(s["pieces"], 135);
  EXPECT_EQ(s["outside"], 0);
  EXPECT_EQ(s["drawn"].get<int>() + s["culled"].get<int>(), 135);
  EXPECT_GT(s["drawn"].get<int>(), 0);
  EXPECT_GT(s["culled"].get<int>(), 0) << "the pieces behind the camera are culled";
  EXPECT_EQ(terrain_draws(), s["drawn"].get<size_t>());
  // Culled pieces have a record too, so this count is larger than the number of draws. A draw
  // finds its own through terrain_vertex_record.
  EXPECT_EQ(r3d.terrain_renderer().piece_uniforms().size(), 135u) << "one record for every piece inside the data";
  // The pieces share the draw transform and material: equal blocks, their own
  // bounds and record index.
  const DrawRecord3D* first = nullptr;
  for (const DrawRecord3D& r : r3d.draws()) {
    // The stitching ring has its own cull mode, 2, whatever the material says, so its draws are
    // left out of the comparison.
    if (r.cull != 0) continue;
    if (first == nullptr) {
      first = &r;
      continue;
    }
    EXPECT_EQ(std::memcmp(r.vertex0.f.data(), first->vertex0.f.data(), 144), 0);
    EXPECT_EQ(std::memcmp(r.vertex1.f.data(), first->vertex1.f.data(), 128), 0);
    EXPECT_EQ(std::memcmp(r.fragment0.f.data(), first->fragment0.f.data(), 144), 0);
    EXPECT_NE(r.terrain_vertex_record, first->terrain_vertex_record);
    EXPECT_NE(std::memcmp(r.world_bounds, first->world_bounds, sizeof r.world_bounds), 0);
  }
  ASSERT_NE(first, nullptr);
  // Vertex counts of the default clipmap: per level 12 blocks, 4 fix-ups,
  // plus at level 0 the four centre blocks and the cross, and every level
  // but the last the two trims and the ring.
  const uint64_t a = 48;
  // With a = 48 a block has 49 x 49 = 2401 vertices, a fix-up 98 and the cross 388; the two trims
  // have 778 together and the ring 776. The total is 7 * 29204 + 9604 + 388 + 6 * 1554 = 223744.
  const uint64_t block = (a + 1) * (a + 1), fix = 2 * a + 2, cross = 8 * a + 4;
  const uint64_t trims = (8 * a + 6) + (8 * a + 4), ring = 16 * a + 8;
  EXPECT_EQ(s["vertices"].get<uint64_t>(), 7 * (12 * block + 4 * fix) + 4 * block + cross + 6 * (trims + ring));
  EXPECT_LT(s["vertices_drawn"].get<uint64_t>(), s["vertices"].get<uint64_t>());

  // A second frame starts from zero and empties the records.
  ASSERT_TRUE(begin(0.5, 0.5));
  EXPECT_EQ(terrain_stats()["pieces"], 0);
  EXPECT_TRUE(r3d.terrain_renderer().piece_uniforms().empty());
}

TEST_F(Render3DTerrainDrawTest, PiecesBeyondASmallTerrainAreDroppedBeforeCulling) {
  start();
  const int handle = terrain({0, 0, 256, 256});
  ASSERT_TRUE(begin(128.5, 128.5));
  r3d.draw_terrain(request(handle));
  nlohmann::json s = terrain_stats();
  const int outside = s["outside"];
  EXPECT_EQ(s["pieces"], 135);
  EXPECT_GT(outside, 0);
  EXPECT_LT(outside, 135);
  EXPECT_EQ(s["drawn"].get<int>() + s["culled"].get<int>() + outside, 135);
  // A piece outside the data gets no record, while a culled one keeps its record: the bounds test
  // comes first.
  EXPECT_EQ(r3d.terrain_renderer().piece_uniforms().size(), static_cast<size_t>(135 - outside));
  // The pieces kept are exactly those whose square meets the 256 x 256 cells.
  int touching = 0;
  for (const TerrainPiece3D& p : r3d.terrain_renderer().pieces()) {
    // A piece spans its width times its step in cells: 48 wide at step 4 from 100, it ends at 292.
    // The comparison below includes the edges, so a piece that starts exactly at 256 still counts
    // as touching.
    const int64_t x1 = p.origin_x + p.width * p.step, z1 = p.origin_z + p.height * p.step;
    touching += std::max<int64_t>(p.origin_x, 0) <= std::min<int64_t>(x1, 256) &&
                        std::max<int64_t>(p.origin_z, 0) <= std::min<int64_t>(z1, 256)
                    ? 1
                    : 0;
  }
  EXPECT_EQ(touching, 135 - outside);

  // Far from the data every piece is outside and nothing is queued.
  ASSERT_TRUE(begin(100000.5, 100000.5));
  r3d.draw_terrain(request(handle));
  s = terrain_stats();
  EXPECT_EQ(s["outside"], 135);
  // Each piece is counted under one heading. Those dropped by the bounds never reach the frustum
  // test, so none shows up as culled although the camera sees few of them.
  EXPECT_EQ(s["culled"], 0);
  EXPECT_EQ(terrain_draws(), 0u);
}

TEST_F(Render3DTerrainDrawTest, TheStitchingRingIsDrawnUnculledWhateverTheMaterial) {
  start();
  const int handle = terrain(kHuge);
  for (uint8_t cull : {uint8_t{0}, uint8_t{1}}) {
    // The exact ring count below needs both rings to survive the culling, hence the high camera
    // over a small clipmap of three levels.
    ASSERT_TRUE(begin(0.5, 0.5, 200.0));
    TerrainDraw3D d = request(handle);
    d.piece_size = 8;
    d.level_count = 3;
    d.material.cull = cull;
    r3d.draw_terrain(d);
    const std::array<int, kTerrainPieceKinds>* meshes = r3d.terrain_renderer().piece_meshes(r3d, 8);
    ASSERT_NE(meshes, nullptr);
    int rings = 0, others = 0;
    for (const DrawRecord3D& r : r3d.draws()) {
      // Index 6 of the per-size mesh table is the ring, so a draw's mesh id tells rings from the
      // other kinds.
      if (r.mesh_id == static_cast<uint32_t>((*meshes)[6])) {
        ++rings;
        EXPECT_EQ(r.cull, 2);
      } else {
        ++others;
        EXPECT_EQ(r.cull, cull);
      }
      EXPECT_NE(r.terrain_vertex_textures, nullptr);
    }
    EXPECT_EQ(rings, 2) << "levels 0 and 1 have a ring";
    EXPECT_GT(others, 0);
  }
}

// Over a flat region with a cliff near one corner, a layered material with
// triplanar sides from 20 degrees: the pieces away from the cliff drop the
// sides, those whose normals can reach it keep them (drawn whole: no decal
// reaches them), and without triplanar on the material no draw drops them.
TEST_F(Render3DTerrainDrawTest, PiecesAwayFromACliffDropTheTriplanarSidesThoseAtItKeepThem) {
  start();
  heights.assign(17 * 17, 1.0f);
  for (int z = 0; z <= 16; ++z) {
    // Rows run along z. The first three rows rise from 1 at x = 11 to 6 at x = 12, a step of 5
    // within one cell and far steeper than the 20 degrees at which the sides begin.
    for (int x = 12; x <= 16; ++x) heights[static_cast<size_t>(z * 17 + x)] = z <= 2 ? 6.0f : 1.0f;
  }
  TerrainUploadDesc3D desc;
  desc.region_size = 16;
  desc.regions.push_back({0, 0, heights.data(), nullptr});
  desc.max_height = 6.0f;
  desc.data_bounds = {0, 0, 16, 16};
  const int handle = r3d.create_terrain(desc);
  ASSERT_GT(handle, 0);
  TerrainLayers3D layers;
  layers.params[0] = 1.0f;
  layers.params[4] = 20.0f;
  layers.params[5] = 40.0f;
  for (float on : {1.0f, 0.0f}) {
    SCOPED_TRACE(on > 0.0f ? "triplanar on" : "triplanar off");
    // The draw takes a pointer to layers, so the struct must outlive it; changing this switch
    // between rounds is enough for the next request to see it.
    layers.params[6] = on;
    // From 30 m up the upper edge of the view dips about 42 degrees and meets the ground some 34 m
    // ahead, near z = -4. The cliff at z = 0 to 2 is therefore in view and its pieces are not
    // culled.
    ASSERT_TRUE(begin(8.5, 30.0, 30.0));
    TerrainDraw3D d = request(handle);
    d.piece_size = 8;
    d.level_count = 2;
    d.material.terrain_layers = &layers;
    r3d.draw_terrain(d);
    const int part_mesh = r3d.terrain_renderer().block_part_mesh(r3d, 8);
    int parts = 0, flat_parts = 0, flat_whole = 0, steep_whole = 0;
    for (const DrawRecord3D& r : r3d.draws()) {
      if (r.terrain_vertex_record < 0) continue;
      // A block drawn in parts uses a mesh of its own. Parts are tallied apart so that the sum
      // below can show that each block here was drawn whole.
      if (r.mesh_id == static_cast<uint32_t>(part_mesh)) {
        ++parts;
        flat_parts += r.terrain_flat;
      } else if (r.terrain_flat != 0) {
        ++flat_whole;
        // The material's cull mode is 0 and the ring's is 2, so a flat draw with 0 cannot be a
        // ring.
        EXPECT_TRUE(r.cull == 0) << "the ring never drops them";
      } else {
        ++steep_whole;
      }
    }
    EXPECT_EQ(parts + flat_parts, 0);
    if (on > 0.0f) {
      EXPECT_GT(flat_whole, 0);
      EXPECT_EQ(r3d.terrain_renderer().counters().flat_draws, static_cast<uint64_t>(flat_whole));
    } else {
      EXPECT_EQ(flat_whole, 0);
    }
    // This holds in both rounds: with triplanar off no draw is marked flat, so all the terrain
    // draws land in this tally.
    EXPECT_GT(steep_whole, 0) << "the pieces at the cliff keep the sides";
  }
}

TEST_F(Render3DTerrainDrawTest, PiecesOfferShadowCopiesToTheCascadesUnlessTheMaterialCastsNone) {
  start();
  const int handle = terrain(kHuge);
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.shadow = 1;
  lights.directional.shadow_mode = 2;
  lights.directional.basis = Basis::looking_at(Vec3d{0.2, -1.0, 0.1}.normalized());
  // The direction is read back from the basis, so the two cannot disagree.
  lights.directional.direction = -lights.directional.basis.z_axis;
  for (uint8_t casts : {uint8_t{1}, uint8_t{0}}) {
    ASSERT_TRUE(begin(0.5, 0.5, 20.0, lights));
    TerrainDraw3D d = request(handle);
    d.material.casts_shadows = casts;
    r3d.draw_terrain(d);
    const uint64_t copies = terrain_stats()["shadow_draws"];
    // The statistic must match the queue itself, also when the material casts nothing and both are
    // zero.
    EXPECT_EQ(copies, r3d.shadow_draws().size());
    if (casts == 0) {
      EXPECT_EQ(copies, 0u);
      continue;
    }
    EXPECT_GT(copies, 0u);
    for (const ShadowDraw3D& s : r3d.shadow_draws()) {
      EXPECT_GE(s.terrain_vertex_record, 0);
      // Views 0 to 3 are the cascades of the directional light.
      EXPECT_LT(s.view, 4) << "cascades only: no positional light";
      EXPECT_EQ(s.terrain_vertex_textures, r3d.find_terrain(handle));
    }
  }
}

TEST_F(Render3DTerrainDrawTest, MissingTerrainShadersAreReportedOnceAndTheCaptureStillGetsItsMeshes) {
  // The capture has to exist before the setup and the draws, or the one log line could be missed.
  testkit::LogCapture logs;
  const std::string missing = "shadow3d_terrain.vert";
  start(&missing);
  const int handle = terrain(kHuge);
  MeshVertex3D v[3];
  v[1].position[0] = 1.0f;
  v[2].position[2] = 1.0f;
  const uint32_t idx[3] = {0, 1, 2};
  const uint32_t coarse = static_cast<uint32_t>(r3d.create_mesh_3d(v, 3, idx, 3));
  gpu::TextureCreateInfo t;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::ColorTarget | gpu::TextureUsage::Sampler;
  t.width = t.height = 32;
  color = device->create_texture(t);

  // A probe bake waits for a camera frame and records the next one.
  bool recorded = false;
  for (int frame = 0; frame < 3 && !recorded; ++frame) {
    ASSERT_TRUE(begin(0.5, 0.5));
    r3d.submit_probe_gi(ProbeGIRecord3D{});
    if (r3d.probe_capture_recording()) {
      TerrainDraw3D d = request(handle);
      // The terrain's own pieces cannot be drawn here, yet the capture takes these plain meshes.
      // The id 9999 belongs to no mesh and is skipped without dropping the valid one beside it.
      d.capture_meshes = {coarse, 9999};
      r3d.draw_terrain(d);
      ASSERT_EQ(r3d.probe_capture().draws.size(), 1u) << "the one capture mesh that exists";
      EXPECT_EQ(r3d.probe_capture().draws[0].mesh_id, coarse);
      recorded = true;
    } else {
      r3d.draw_terrain(request(handle));
    }
    Frame3DFeatures f;
    // Each round runs its frame through to the end, so the waiting bake can move on to recording
    // in a later one.
    r3d.prepare_frame_resources(f, color, 32, 32);
    r3d.finish_scene_pass();
  }
  EXPECT_TRUE(recorded);
  EXPECT_EQ(logs.count("render3d.terrain.shaders_unavailable"), 1);
  for (const std::string& m : logs.messages()) {
    if (m.find("render3d.terrain.shaders_unavailable") == std::string::npos) continue;
    const nlohmann::json line = nlohmann::json::parse(m);
    EXPECT_EQ(line["mesh3d_terrain_vert"], true);
    EXPECT_EQ(line["mesh3d_terrain_motion_vert"], true);
    // One missing shader of the three is enough to stop all terrain drawing, the colour pass
    // included, and the log line tells which one it was.
    EXPECT_EQ(line["shadow3d_terrain_vert"], false);
    EXPECT_EQ(line["message"], "Terrain3D is not drawn");
  }
  EXPECT_TRUE(r3d.terrain_renderer().shaders_failed());
  EXPECT_EQ(terrain_draws(), 0u);
  // One and not the number of rounds: each begin resets the count, and each round makes one
  // request.
  EXPECT_EQ(terrain_stats()["draws"], 1) << "requests are still counted";
  EXPECT_EQ(terrain_stats()["pieces"], 0);
}

TEST_F(Render3DTerrainDrawTest, ASampleCountChangeRebuildsOnlyTheColourPipelines) {
  start();
  ASSERT_TRUE(r3d.ensure_core_resources());
  // The seventh argument selects the terrain pipeline; the comparison below changes that one alone
  // and must get a different pipeline.
  gpu::GraphicsPipeline colour = r3d.mesh_pipeline(0, false, false, 0, false, false, true, false);
  gpu::GraphicsPipeline shadow = r3d.shadow_pipeline(0, false, false, 0, true, false);
  ASSERT_TRUE(colour);
  ASSERT_TRUE(shadow);
  EXPECT_EQ(r3d.terrain_renderer().color_pipeline_count(), 1u);
  EXPECT_FALSE(colour == r3d.mesh_pipeline(0, false, false, 0, false, false, false, false))
      << "terrain draws have pipelines of their own";

  TargetFormats3D formats{gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureFormat::Invalid, r3d.depth_format(),
                          gpu::SampleCount::x4};
  r3d.set_target_formats(formats);
  EXPECT_EQ(r3d.terrain_renderer().color_pipeline_count(), 0u);
  // The slot is looked at before a pipeline is requested again, since a request could fill an
  // emptied slot and hide that it had been dropped.
  EXPECT_TRUE(*r3d.terrain_renderer().shadow_slot(0) == shadow) << "the shadow pipeline is kept";
  // Dropped colour pipelines are built again on demand, which brings the count from 0 back to 1.
  EXPECT_TRUE(r3d.mesh_pipeline(0, false, false, 0, false, false, true, false));
  EXPECT_EQ(r3d.terrain_renderer().color_pipeline_count(), 1u);
  EXPECT_TRUE(r3d.shadow_pipeline(0, false, false, 0, true, false) == shadow);
}

TEST_F(Render3DTerrainDrawTest, AFrameWithoutTerrainsReportsElevenZeros) {
  start();
  ASSERT_TRUE(begin(0.0, 0.0));
  std::ostringstream out;
  out << '{';
  r3d.write_scene3d_stats(out);
  out << '}';
  // The raw text is searched because parsing would lose the order of the members. The leading
  // brace and comma also pin that the member before it is closed.
  EXPECT_NE(out.str().find("},\"terrain\":{\"terrains\":0,\"regions\":0,\"gpu_bytes\":0,\"draws\":0,\"pieces\":0,"
                           "\"outside\":0,\"culled\":0,\"drawn\":0,\"vertices\":0,\"vertices_drawn\":0,"
                           "\"shadow_draws\":0}"),
            std::string::npos)
      << out.str();
}

// The layered material's fragment bindings: the standard ones moved into
// their slots, the arrays and the splat map, and the sixteenth binding only
// above the lowest tier.
TEST(TerrainLayerBindings, SlotsFollowTheLayeredShaderAndTheTierSetsTheCount) {
  gpu::TextureSamplerBinding standard[13];
  // Made-up handles with the distinct ids 100 to 112, so a slot's texture tells which standard
  // binding it came from. No device is needed.
  for (uint32_t i = 0; i < 13; ++i) standard[i] = {gpu::Texture{100 + i, 1}, gpu::Sampler{1, 1}};
  Texture albedo, normal, splat;
  albedo.texture = gpu::Texture{200, 1};
  normal.texture = gpu::Texture{201, 1};
  splat.texture = gpu::Texture{202, 1};
  TerrainLayers3D layers;
  layers.albedo_height_array = &albedo;
  layers.normal_array = &normal;
  DrawRecord3D draw;
  draw.terrain_layers = &layers;
  const gpu::Sampler material{7, 1}, linear{8, 1};
  const gpu::Texture fallback{300, 1};

  gpu::TextureSamplerBinding b[16];
  EXPECT_EQ(TerrainRenderer3D::layer_bindings(draw, standard, material, linear, fallback, false, b), 15u);
  EXPECT_EQ(TerrainRenderer3D::layer_bindings(draw, standard, material, linear, fallback, true, b), 16u);
  // Index is the layered slot, value the standard binding; 99 marks slots filled from elsewhere.
  // Slot 12 takes binding 9 and so must hold texture 109, slot 5 takes binding 12, and standard
  // binding 5 is not carried over.
  const uint32_t from_standard[16] = {0, 1, 2, 3, 4, 12, 6, 7, 8, 99, 99, 99, 9, 10, 11, 99};
  for (uint32_t slot = 0; slot < 16; ++slot) {
    if (from_standard[slot] == 99) continue;
    EXPECT_TRUE(b[slot].texture == standard[from_standard[slot]].texture) << "slot " << slot;
  }
  EXPECT_TRUE(b[9].texture == albedo.texture && b[9].sampler == material);
  EXPECT_TRUE(b[10].texture == normal.texture && b[10].sampler == material);
  // The splat map is optional, unlike the two arrays: without it the slot gets the fallback, so
  // the count of bindings stays the same.
  EXPECT_TRUE(b[11].texture == fallback && b[11].sampler == linear) << "no splat map: the default texture";
  EXPECT_TRUE(b[15].texture == fallback && b[15].sampler == linear);
  layers.splat_texture = &splat;
  TerrainRenderer3D::layer_bindings(draw, standard, material, linear, fallback, true, b);
  EXPECT_TRUE(b[11].texture == splat.texture);

  // Either array missing: nothing is bound and the draw is skipped.
  layers.normal_array = nullptr;
  EXPECT_EQ(TerrainRenderer3D::layer_bindings(draw, standard, material, linear, fallback, true, b), 0u);
  layers.normal_array = &normal;
  layers.albedo_height_array = nullptr;
  EXPECT_EQ(TerrainRenderer3D::layer_bindings(draw, standard, material, linear, fallback, true, b), 0u);
  // The made-up handles are cleared before the textures go out of scope, so none is left in them
  // when they are destroyed.
  albedo.texture = {};
  normal.texture = {};
  splat.texture = {};
}

}  // namespace
}  // namespace game
