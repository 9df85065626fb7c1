// The fragment shader feature sets: what a frame's environment block
// switches on, what one draw keeps of it (its words, the lights that reach
// its bounds), the lamp bands and which set can stand in for another.
#include <gtest/gtest.h>

#include "assets/texture.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/pipelines/shader_features_3d.h"
#include "renderer/render3d/terrain/terrain_draw_3d.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {
namespace {

// Float index of environment rest row `row`, lane `lane`.
uint32_t rest(uint32_t row, uint32_t lane) { return 224 + row * 4 + lane; }
// Float index of forward light row `row` of light `i`.
uint32_t light(uint32_t row, uint32_t i, uint32_t lane) { return 64 + (row * 8 + i) * 4 + lane; }

TEST(ShaderFeatures3D, TheFrameBlockSwitchesEachFeatureOn) {
  struct Case {
    const char* name;
    uint32_t index;
    float value;
    bool clustered;
    uint32_t expect;
  };
  const Case cases[] = {
      {"forward decals", rest(307, 1), 2.0f, false, kShaderDecals},
      {"clustered decal lists", rest(394, 3), 40.0f, true, kShaderDecals},
      {"decal lists on a forward frame are not read", rest(394, 3), 40.0f, false, 0},
      {"reflection boxes", rest(251, 0), 1.0f, false, kShaderProbes},
      {"occlusion result", rest(235, 0), 1.0f, false, kShaderScreenEffects},
      {"reflection result", rest(235, 3), 1.0f, false, kShaderScreenEffects},
      {"positional atlas", rest(26, 0), 0.001f, false, kShaderPositionalShadows},
      {"depth fog", 7, 1.0f, false, kShaderFog | kShaderDepthFog},
      {"height fog", 21, 0.5f, false, kShaderFog | kShaderDepthFog},
      {"aerial perspective", rest(240, 3), 1.0f, false, kShaderFog | kShaderAerial},
      {"volumetric fog", rest(246, 3), 1.0f, false, kShaderFog | kShaderVolumetricFog},
  };
  const EnvironmentBlock3D empty;
  EXPECT_EQ(frame_shader_features(empty, false), kShaderLit | kShaderCutout | kShaderHighlight)
      << "lit, no lamps, nothing else";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentBlock3D b;
    b.f[c.index] = c.value;
    const uint32_t lit = kShaderLit | kShaderCutout | kShaderHighlight;
    const uint32_t base = c.clustered ? with_lamp_band(lit | kShaderLampKinds, 8) : lit;
    EXPECT_EQ(frame_shader_features(b, c.clustered), base | c.expect);
  }
  // Each fog part alone: a set with all of them draws a frame with one, not
  // the other way round.
  const uint32_t all_fog = kShaderLit | kShaderFog | kShaderFogParts;
  for (uint32_t part : {kShaderDepthFog, kShaderAerial, kShaderVolumetricFog}) {
    EXPECT_TRUE(shader_features_cover(all_fog, kShaderLit | kShaderFog | part));
    EXPECT_FALSE(shader_features_cover(kShaderLit | kShaderFog | (kShaderFogParts & ~part), kShaderLit | kShaderFog | part));
  }
  // A probe grid needs all three counts.
  EnvironmentBlock3D grid;
  grid.f[rest(249, 0)] = grid.f[rest(249, 1)] = 2.0f;
  EXPECT_EQ(frame_shader_features(grid, false) & kShaderProbes, 0u);
  grid.f[rest(249, 2)] = 2.0f;
  EXPECT_EQ(frame_shader_features(grid, false) & kShaderProbes, kShaderProbes);
}

TEST(ShaderFeatures3D, LampCountsRoundUpToBandsAndCoverOnlyUpwards) {
  const uint32_t counts[9] = {0, 1, 2, 4, 4, 8, 8, 8, 8};
  for (uint32_t lights = 0; lights <= 8; ++lights) {
    EnvironmentBlock3D b;
    b.f[0] = static_cast<float>(lights);
    EXPECT_EQ(shader_lamp_limit(frame_shader_features(b, false)), counts[lights]) << lights;
  }
  EXPECT_EQ(shader_lamp_limit(kShaderAllFeatures), 8u);
  // The kinds of the frame's lights, counted up to its light count.
  EnvironmentBlock3D kinds;
  kinds.f[0] = 2.0f;
  kinds.f[light(3, 2, 1)] = 1.0f;  // a spot past the count
  EXPECT_EQ(frame_shader_features(kinds, false) & kShaderLampKinds, kShaderOmniLamps);
  kinds.f[light(3, 1, 1)] = 1.0f;
  EXPECT_EQ(frame_shader_features(kinds, false) & kShaderLampKinds, kShaderLampKinds);
  kinds.f[light(3, 0, 1)] = 1.0f;
  EXPECT_EQ(frame_shader_features(kinds, false) & kShaderLampKinds, kShaderSpotLamps);
  const uint32_t four = with_lamp_band(kShaderLit | kShaderFog, 4);
  EXPECT_TRUE(shader_features_cover(kShaderAllFeatures, four));
  EXPECT_TRUE(shader_features_cover(with_lamp_band(kShaderLit | kShaderFog, 8), four));
  EXPECT_FALSE(shader_features_cover(with_lamp_band(kShaderLit | kShaderFog, 2), four)) << "walks too few lights";
  EXPECT_FALSE(shader_features_cover(with_lamp_band(kShaderLit, 8), four)) << "has no fog";
  EXPECT_TRUE(shader_features_cover(four, with_lamp_band(kShaderLit, 0)));
}

// A frame with three forward lights along x at 0, 10 and 20 (range 2), the
// middle one with an atlas slot, the last a spot; every feature on.
struct LampFrame {
  EnvironmentBlock3D block;
  uint32_t frame = 0;
  LampFrame() {
    block.f[0] = 3.0f;
    block.f[rest(26, 0)] = 0.001f;
    for (uint32_t i = 0; i < 3; ++i) {
      block.f[light(0, i, 0)] = 10.0f * static_cast<float>(i);
      block.f[light(0, i, 3)] = 0.5f;
      block.f[light(4, i, 0)] = 1.0f;  // cull mask: layer 1
    }
    block.f[light(3, 1, 2)] = 1.0f;  // slot 0 + 1
    block.f[light(3, 2, 1)] = 1.0f;  // spot
    frame = with_lamp_band(kShaderLit | kShaderCutout | kShaderNormalMap | kShaderDecals | kShaderProbes | kShaderScreenEffects |
                               kShaderPositionalShadows | kShaderFog | kShaderLampKinds,
                           3);
  }
};

TEST(ShaderFeatures3D, ADrawKeepsItsOwnFeaturesAndTheLightsThatReachIt) {
  const LampFrame lamps;
  struct Case {
    const char* name;
    double x;                                          // the 1 m box's minimum x
    float unshaded, decal, normal, screen, layers;     // the draw's words
    uint32_t lamp_limit;
    uint32_t has, lacks;
    uint32_t kinds;
  };
  const uint32_t lit_set = kShaderLit | kShaderProbes | kShaderFog;
  const Case cases[] = {
      {"at the first light", 0.5, 0, 1, 1, 1, 1, 1, lit_set | kShaderDecals | kShaderNormalMap | kShaderScreenEffects,
       kShaderPositionalShadows, kShaderOmniLamps},
      {"at the shadowed middle light", 9.5, 0, 0, 0, 0, 1, 2, lit_set | kShaderPositionalShadows,
       kShaderDecals | kShaderNormalMap | kShaderScreenEffects, kShaderOmniLamps},
      {"at the third light, a spot", 19.0, 0, 0, 0, 0, 1, 4, lit_set, kShaderPositionalShadows, kShaderSpotLamps},
      {"between the lights", 4.0, 0, 0, 0, 0, 1, 0, lit_set, kShaderPositionalShadows, 0},
      {"off the lights' layer", 9.5, 0, 0, 0, 0, 2, 0, lit_set, kShaderPositionalShadows, 0},
      {"unshaded", 9.5, 1, 1, 1, 1, 1, 0, kShaderDecals | kShaderFog,
       kShaderLit | kShaderProbes | kShaderNormalMap | kShaderScreenEffects | kShaderPositionalShadows, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawRecord3D r;
    r.fragment0.set(64, c.unshaded);
    r.fragment0.set(108, c.decal);
    r.fragment0.set(112, c.normal);
    r.fragment0.set(132, c.screen);
    r.fragment0.set(60, c.layers);
    const double lo[3] = {c.x, -0.5, -0.5}, size[3] = {1.0, 1.0, 1.0};
    const uint32_t f = draw_shader_features(lamps.frame, lamps.block, r, lo, size, false);
    EXPECT_EQ(shader_lamp_limit(f), c.lamp_limit);
    EXPECT_EQ(f & kShaderLampKinds, c.kinds) << "the kinds of the lights that reach it";
    EXPECT_EQ(f & c.has, c.has);
    EXPECT_EQ(f & c.lacks, 0u);
    EXPECT_TRUE(shader_features_cover(lamps.frame, f)) << "the frame's set covers every draw of it";
    // A clustered draw walks its cluster's list: the lights stay as the frame has them.
    const uint32_t clustered = draw_shader_features(lamps.frame, lamps.block, r, lo, size, true);
    EXPECT_EQ(clustered & kShaderPositionalShadows, c.unshaded >= 1.0f ? 0u : kShaderPositionalShadows);
    EXPECT_EQ(clustered & kShaderLampKinds, c.unshaded >= 1.0f ? 0u : kShaderLampKinds);
  }
  {
    // A box from the middle light to the spot: both kinds, so the shader tests each row's flag.
    DrawRecord3D r;
    r.fragment0.set(60, 1.0f);
    const double lo[3] = {11.0, -0.5, -0.5}, size[3] = {8.0, 1.0, 1.0};
    EXPECT_EQ(draw_shader_features(lamps.frame, lamps.block, r, lo, size, false) & kShaderLampKinds, kShaderLampKinds);
  }
  // Only a lambert draw of no highlight strength drops the highlight; the
  // other shaders read the word as something else.
  struct Shine {
    const char* name;
    float strength;
    uint8_t pbr;
    int32_t terrain;
    bool keeps;
  };
  const Shine shines[] = {
      {"matte lambert", 0, 0, -1, false},
      {"shiny lambert", 0.5f, 0, -1, true},
      {"pbr", 0, 1, -1, true},
      {"terrain", 0, 0, 0, true},
  };
  for (const Shine& c : shines) {
    SCOPED_TRACE(c.name);
    DrawRecord3D r;
    r.fragment0.set(116, c.strength);
    r.pbr = c.pbr;
    r.terrain_vertex_record = c.terrain;
    const double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    EXPECT_EQ((draw_shader_features(lamps.frame | kShaderHighlight, lamps.block, r, lo, size, false) &
               kShaderHighlight) != 0,
              c.keeps);
  }
  // Only alpha-tested and fading draws keep the code that discards.
  struct Cut {
    const char* name;
    float alpha_test, fade_word;  // fragment block 0 at 68, vertex block 1 at 76
    bool unshaded, keeps;
  };
  const Cut cuts[] = {
      {"opaque", 0, 0, false, false},
      {"flat shaded, not fading", 0, 1, false, false},
      {"alpha-tested", 1, 0, false, true},
      {"fading out two sixteenths", 0, 4, false, true},
      {"fading in", 0, 64, false, true},
      {"unshaded alpha-tested", 1, 0, true, true},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    DrawRecord3D r;
    r.fragment0.set(68, c.alpha_test);
    r.fragment0.set(64, c.unshaded ? 1.0f : 0.0f);
    r.vertex1.set(76, c.fade_word);
    const double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    EXPECT_EQ((draw_shader_features(lamps.frame, lamps.block, r, lo, size, false) & kShaderCutout) != 0, c.keeps);
  }
}

TEST(ShaderFeatures3D, ALayeredTerrainsDrawsKeepOnlyItsLayersAndPaths) {
  struct Case {
    const char* name;
    float layers, hex, triplanar, macro;
    int noisy_layer;  // a masked layer with a noise scale, -1 none
    bool noise_unmasked;  // the noise scale on a layer without a mask
    uint32_t expect;
  };
  const uint32_t two = 1u << kShaderTerrainLayerShift, three = 3u << kShaderTerrainLayerShift;
  const Case cases[] = {
      {"one plain layer", 1, 0, 0, 0, -1, false, 0},
      {"no layers counts as one", 0, 0, 0, 0, -1, false, 0},
      {"two layers", 2, 0, 0, 0, -1, false, two},
      {"four layers", 4, 0, 0, 0, -1, false, kShaderTerrainLayerMask},
      {"hex", 3, 1, 0, 0, -1, false, three | kShaderTerrainHex},
      {"triplanar", 1, 0, 1, 0, -1, false, kShaderTerrainTriplanar},
      {"macro", 1, 0, 0, 0.3f, -1, false, kShaderTerrainMacro},
      {"noise on a masked layer", 2, 0, 0, 0, 1, false, two | kShaderTerrainNoise},
      {"noise past the layer count", 2, 0, 0, 0, 2, false, two},
      {"noise without a mask", 2, 0, 0, 0, 1, true, two},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainLayers3D layers;
    float* p = layers.params.data();
    p[0] = c.layers;
    p[2] = c.hex;
    p[3] = c.macro;
    p[6] = c.triplanar;
    if (c.noisy_layer >= 0) {
      p[44 + 4 * c.noisy_layer + 3] = c.noise_unmasked ? 0.0f : 1.0f;
      p[76 + 4 * c.noisy_layer] = 0.25f;
    }
    EXPECT_EQ(terrain_shader_features(p), c.expect);
    // A terrain draw takes them in place of the frame's; other draws take none.
    DrawRecord3D terrain;
    terrain.terrain_vertex_record = 0;
    terrain.terrain_layers = &layers;
    const double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
    const EnvironmentBlock3D block;
    const uint32_t frame = kShaderLit | kShaderTerrainBits;
    EXPECT_EQ(draw_shader_features(frame, block, terrain, lo, size, false) & kShaderTerrainBits, c.expect);
    // A piece below the triplanar start drops only the sides.
    terrain.terrain_flat = 1;
    EXPECT_EQ(draw_shader_features(frame, block, terrain, lo, size, false) & kShaderTerrainBits,
              c.expect & ~kShaderTerrainTriplanar);
    DrawRecord3D mesh;
    mesh.terrain_layers = &layers;
    EXPECT_EQ(draw_shader_features(frame, block, mesh, lo, size, false) & kShaderTerrainBits, 0u);
  }
  // A terrain draw without a layer view keeps every path; fewer layers are
  // covered by more, never the other way.
  DrawRecord3D bare;
  bare.terrain_vertex_record = 0;
  const double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
  EXPECT_EQ(draw_shader_features(kShaderLit, EnvironmentBlock3D{}, bare, lo, size, false) & kShaderTerrainBits,
            kShaderTerrainBits);
  EXPECT_TRUE(shader_features_cover(kShaderLit | three, kShaderLit | two));
  EXPECT_FALSE(shader_features_cover(kShaderLit | two, kShaderLit | three));
}

TEST(ShaderFeatures3D, AWaterSurfacesDrawsKeepOnlyItsRipplePath) {
  struct Case {
    const char* name;
    float strength;
    bool map;
    uint32_t expect;
  };
  const Case cases[] = {
      {"procedural ripples", 0.5f, false, kShaderWaterProcedural},
      {"a ripple map", 0.5f, true, kShaderWaterRippleMap},
      {"no ripple strength", 0.0f, true, 0},
      {"a negative strength counts as none", -1.0f, false, 0},
  };
  Texture map;
  const double lo[3] = {0, 0, 0}, size[3] = {1, 1, 1};
  const uint32_t frame = kShaderLit | kShaderFog | kShaderWaterBits;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaterSurfaceState water;
    water.settings.ripple_strength = c.strength;
    water.ripple_texture = c.map ? &map : nullptr;
    DrawRecord3D r;
    r.water_surface = &water;
    const uint32_t f = draw_shader_features(frame, EnvironmentBlock3D{}, r, lo, size, false);
    EXPECT_EQ(f & kShaderWaterBits, c.expect);
    EXPECT_EQ(f & kShaderFog, kShaderFog) << "the frame's own bits stay";
    EXPECT_EQ(with_water_features(kShaderAllFeatures, &water) & kShaderWaterBits, c.expect);
  }
  // Other draws take no water bits.
  EXPECT_EQ(draw_shader_features(frame, EnvironmentBlock3D{}, DrawRecord3D{}, lo, size, false) & kShaderWaterBits, 0u);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A probe grid of 3 x 2 x 3 probes 2 m apart from the origin (coverage
// strictly between x and z -2 and 6, y -2 and 4) and one reflection box
// around (0, 0, 20), 2 m each way.
struct ProbeFrame {
  EnvironmentBlock3D block;
  ProbeFrame(bool grid, bool box) {
    if (grid) {
      for (uint32_t k = 0; k < 3; ++k) block.f[rest(248, k)] = 2.0f;
      block.f[rest(249, 0)] = block.f[rest(249, 2)] = 3.0f;
      block.f[rest(249, 1)] = 2.0f;
    }
    if (box) {
      block.f[rest(251, 0)] = 1.0f;
      block.f[rest(259, 0)] = block.f[rest(260, 1)] = block.f[rest(261, 2)] = 1.0f;
      block.f[rest(261, 3)] = -20.0f;
      for (uint32_t k = 0; k < 3; ++k) block.f[rest(262, k)] = 2.0f;
    }
  }
};

TEST(ShaderFeatures3D, ADrawReadsOnlyTheProbePartsThatReachIt) {
  const uint32_t frame = kShaderLit | kShaderProbes | kShaderFog;
  struct Case {
    const char* name;
    bool grid, box;
    double x, z;  // the 1 m box's minimum corner (y from 0)
    bool swaying;
    uint32_t probe_bits;  // kShaderProbes and its narrowings
  };
  const uint32_t probes = kShaderProbes;
  const Case cases[] = {
      {"in the grid, no box near", true, true, 1.0, 1.0, false, probes | kShaderNoProbeBoxes},
      {"just inside the grid's low edge", true, false, -2.9, 1.0, false, probes | kShaderNoProbeBoxes},
      {"just outside the grid's low edge", true, false, -3.1, 1.0, false, 0},
      {"just inside the grid's high edge", true, false, 5.9, 5.9, false, probes | kShaderNoProbeBoxes},
      {"just outside the grid's high edge", true, false, 1.0, 6.1, false, 0},
      {"in the reflection box only", true, true, -0.5, 19.5, false, probes | kShaderNoProbeGrid},
      {"touching the box's near face", false, true, -0.5, 17.1, false, probes | kShaderNoProbeGrid},
      {"short of the box", false, true, -0.5, 16.9, false, 0},
      {"at the grid's far corner, boxes far off", true, true, 5.5, 5.5, false, probes | kShaderNoProbeBoxes},
      {"swaying, out of both", true, true, 30.0, 30.0, true, probes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeFrame probe_frame(c.grid, c.box);
    DrawRecord3D r;
    r.fragment0.set(60, 1.0f);
    r.swaying = c.swaying ? 1 : 0;
    const double lo[3] = {c.x, 0.0, c.z}, size[3] = {1.0, 1.0, 1.0};
    const uint32_t f = draw_shader_features(frame, probe_frame.block, r, lo, size, false);
    EXPECT_EQ(f & (kShaderProbes | kShaderNoProbeGrid | kShaderNoProbeBoxes), c.probe_bits);
    EXPECT_TRUE(shader_features_cover(frame, f)) << "the frame's set draws every draw of it";
    if ((f & (kShaderNoProbeGrid | kShaderNoProbeBoxes)) != 0) {
      EXPECT_FALSE(shader_features_cover(f, frame)) << "a narrowed set reads less than the frame's";
    }
    EXPECT_EQ(draw_shader_features(frame, probe_frame.block, r, lo, size, true) & kShaderNoProbeBoxes,
              f & kShaderNoProbeBoxes)
        << "clustered draws narrow alike";
  }
  // A tall box reaching up into the grid from below keeps it.
  const ProbeFrame grid(true, false);
  DrawRecord3D r;
  r.fragment0.set(60, 1.0f);
  const double lo[3] = {1.0, -10.0, 1.0}, size[3] = {1.0, 8.5, 1.0};
  EXPECT_NE(draw_shader_features(frame, grid.block, r, lo, size, false) & kShaderProbes, 0u);
  const double below[3] = {1.0, -10.0, 1.0}, short_size[3] = {1.0, 7.9, 1.0};
  EXPECT_EQ(draw_shader_features(frame, grid.block, r, below, short_size, false) & kShaderProbes, 0u);
  // An unshaded draw reads no probes either way.
  DrawRecord3D unshaded;
  unshaded.fragment0.set(64, 1.0f);
  const double in[3] = {1.0, 0.0, 1.0}, one[3] = {1.0, 1.0, 1.0};
  EXPECT_EQ(draw_shader_features(frame, grid.block, unshaded, in, one, false) &
                (kShaderProbes | kShaderNoProbeGrid | kShaderNoProbeBoxes),
            0u);
}

TEST(ShaderFeatures3D, ANarrowedSetCoversOnlyWhatItStillReads) {
  const uint32_t base = kShaderLit | kShaderFog;
  struct Case {
    const char* name;
    uint32_t have, want;
    bool covers;
  };
  const Case cases[] = {
      {"no grid for a draw reading it", base | kShaderProbes | kShaderNoProbeGrid, base | kShaderProbes, false},
      {"no boxes for a draw reading them", base | kShaderProbes | kShaderNoProbeBoxes, base | kShaderProbes, false},
      {"no grid for a draw reading no probes", base | kShaderProbes | kShaderNoProbeGrid, base, true},
      {"the whole look-up for a narrowed draw", base | kShaderProbes, base | kShaderProbes | kShaderNoProbeGrid, true},
      {"the cluster's list for a draw of the forward rows", with_lamp_band(base | kShaderLampKinds, 8),
       with_lamp_band(base | kShaderOmniLamps | kShaderForwardLampRows, 2), true},
      {"the forward rows for a draw of the cluster's list", with_lamp_band(base | kShaderLampKinds | kShaderForwardLampRows, 8),
       with_lamp_band(base | kShaderLampKinds, 8), false},
      {"fewer forward rows", with_lamp_band(base | kShaderLampKinds | kShaderForwardLampRows, 1),
       with_lamp_band(base | kShaderOmniLamps | kShaderForwardLampRows, 2), false},
      {"the full shader for anything", kShaderAllFeatures,
       with_lamp_band(base | kShaderProbes | kShaderNoProbeGrid | kShaderForwardLampRows, 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shader_features_cover(c.have, c.want), c.covers);
  }
}

// A draw only a clustered decal sends to the clustered shaders takes the
// forward rows' lights as a forward draw would; one a light beyond the rows
// may reach walks its cluster's list.
TEST(ShaderFeatures3D, ADecalOnlyClusteredDrawLightsFromTheForwardRows) {
  const LampFrame lamps;
  const uint32_t clustered_frame = with_lamp_band(lamps.frame, 8);
  struct Case {
    const char* name;
    double x;
    uint32_t lamp_limit, kinds;
    bool shadowed;
  };
  const Case cases[] = {
      {"at the first light", 0.5, 1, kShaderOmniLamps, false},
      {"at the shadowed middle light", 9.5, 2, kShaderOmniLamps, true},
      {"at the spot", 19.0, 4, kShaderSpotLamps, false},
      {"between the lights", 4.0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawRecord3D r;
    r.fragment0.set(60, 1.0f);
    r.fragment0.set(108, 1.0f);  // receives decals
    const double lo[3] = {c.x, -0.5, -0.5}, size[3] = {1.0, 1.0, 1.0};
    const uint32_t rows = clustered_draw_shader_features(clustered_frame, lamps.block, r, lo, size, false, false);
    EXPECT_NE(rows & kShaderForwardLampRows, 0u);
    EXPECT_NE(rows & kShaderDecals, 0u);
    EXPECT_EQ(shader_lamp_limit(rows), c.lamp_limit);
    EXPECT_EQ(rows & kShaderLampKinds, c.kinds);
    EXPECT_EQ((rows & kShaderPositionalShadows) != 0, c.shadowed);
    EXPECT_EQ(rows & ~kShaderForwardLampRows,
              draw_shader_features(clustered_frame, lamps.block, r, lo, size, false))
        << "the forward draw's own set";
    const uint32_t lists = clustered_draw_shader_features(clustered_frame, lamps.block, r, lo, size, true, false);
    EXPECT_EQ(lists & kShaderForwardLampRows, 0u);
    EXPECT_EQ(lists & kShaderLampKinds, kShaderLampKinds);
    EXPECT_TRUE(shader_features_cover(lists, rows)) << "the cluster's list lights it the same";
    EXPECT_FALSE(shader_features_cover(rows, lists));
    // The set its kind is warmed with (the frame's forward rows) covers it.
    EXPECT_TRUE(shader_features_cover(lamps.frame | kShaderForwardLampRows, rows));
    // A frame that bins its decals leaves the forward slots out; a draw
    // that takes no decals has nothing to leave out.
    const uint32_t binned = clustered_draw_shader_features(clustered_frame, lamps.block, r, lo, size, false, true);
    EXPECT_EQ(binned, rows | kShaderClusterDecalsOnly);
    EXPECT_TRUE(shader_features_cover(rows, binned));
    EXPECT_FALSE(shader_features_cover(binned, rows)) << "it walks no forward slot";
    DrawRecord3D no_decals = r;
    no_decals.fragment0.set(108, 0.0f);
    EXPECT_EQ(clustered_draw_shader_features(clustered_frame, lamps.block, no_decals, lo, size, false, true) &
                  kShaderClusterDecalsOnly,
              0u);
  }
}

}  // namespace
}  // namespace game
