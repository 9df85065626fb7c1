// A layered terrain's texture arrays, splat map and parameter block: the
// packing table, the reference size and its limits, the mips by filter, the
// loader's cache and the diagnostics, on small projects written here (size
// only in a tool run, read back from the GPU where a device exists).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/gpu_readback.h"
#include "assets/asset_resolver.h"
#include "assets/image_decode.h"
#include "assets/image_fixtures.h"
#include "assets/texture.h"
#include "loader/loader_test_support.h"
#include "loader/scene_loader_state.h"
#include "loader/terrain/terrain_layer_arrays.h"

namespace game {
namespace {

// Arrays keep their size only while this lives, as in a run without a GPU.
struct SizeOnlyTextures {
  // The switch is global and the destructor sets it to false whatever it was before, so two of
  // these must not overlap.
  SizeOnlyTextures() { set_textures_without_gpu(true); }
  ~SizeOnlyTextures() { set_textures_without_gpu(false); }
};

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The width is widened first, so the product is worked out in size_t. Four bytes per texel: 2 x
  // 2 gives 16.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

DecodedImage image(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {w, h, solid(w, h, r, g, b, a)}; }

// t counts texels and not bytes, row by row: texel 3 of a 2 x 2 level is bytes 12 to 15, its last.
std::vector<uint8_t> texel_of(const MipLevel& level, size_t t) {
  return {level.pixels[4 * t], level.pixels[4 * t + 1], level.pixels[4 * t + 2], level.pixels[4 * t + 3]};
}

// Gives layers with their default values and no textures, for a test to fill in. present is set by
// hand because no parser runs here.
TerrainLayeredMaterial3D layers(size_t count) {
  TerrainLayeredMaterial3D m;
  m.present = true;
  m.layers.resize(count);
  return m;
}

// Builds layer sets against the fixture's loader with textures that keep only their size. set_ and
// diag_ stay from one build to the next, which lets a test see what a failed build leaves alone.
// size_only_ is declared before set_, so the fixture lets go of its set while the switch is still
// on.
class TerrainLayersTest : public loader_test::LoaderTest {
 protected:
  void png(const std::string& path, int w, int h, uint8_t r = 10, uint8_t g = 20, uint8_t b = 30, uint8_t a = 255) {
    write(path, testkit::encode_image(solid(w, h, r, g, b, a), w, h));
  }
  // The defaults stand for linear filtering, no far splat and a terrain of 64 x 64.
  bool build(const TerrainLayeredMaterial3D& m, bool nearest = false, bool far_splat = false, float x = 64.0f,
             float z = 64.0f) {
    return build_terrain_layers(loader_, m, x, z, nearest, far_splat, set_, diag_);
  }
  // Counts the cached array pairs, one for each key made of the filter and the texture paths.
  size_t cached() { return loader_.state().terrain_layer_arrays.size(); }
  bool watched(const std::string& relative) {
    return loader_.state().file_stamps.count(resolve_project_path(relative)) != 0;
  }

  SizeOnlyTextures size_only_;
  std::shared_ptr<const TerrainLayerSet3D> set_;
  Scene3DDiag diag_;
};

TEST(TerrainLayerImages, TheSourcesFillTheirBytesAndTheRestTakeTheDefaults) {
  // A layer with only an albedo and one with only a normal map, 1024 x 1024.
  const DecodedImage albedo = image(1024, 1024, 200, 100, 50, 7);
  const DecodedImage normal = image(1024, 1024, 60, 70, 80, 90);
  // The slots are 0 albedo, 1 height, 2 normal, 3 metallic-roughness and 4 occlusion. A slot left
  // null takes the defaults.
  TerrainLayerPixels3D only_albedo, only_normal;
  only_albedo.textures[0] = &albedo;
  only_normal.textures[2] = &normal;
  // The last argument asks for mips; without it each array gets one level.
  const TerrainLayerImages3D a = pack_terrain_layer_images(only_albedo, 1024, 1024, false);
  const TerrainLayerImages3D n = pack_terrain_layer_images(only_normal, 1024, 1024, false);
  ASSERT_EQ(a.albedo_height.size(), 1u);
  // The first and the last texel, so a fill that stops short is caught.
  for (size_t t : {size_t{0}, size_t{1024 * 1024 - 1}}) {
    // The albedo's alpha of 7 is dropped, since that byte belongs to the height, whose default is
    // 128.
    EXPECT_EQ(texel_of(a.albedo_height[0], t), (std::vector<uint8_t>{200, 100, 50, 128}));
    EXPECT_EQ(texel_of(a.normal_roughness_ao[0], t), (std::vector<uint8_t>{128, 128, 255, 255}));
    EXPECT_EQ(texel_of(n.albedo_height[0], t), (std::vector<uint8_t>{255, 255, 255, 128}));
    // Only red and green of a normal map are kept; its 80 and 90 give way to the default roughness
    // and occlusion of 255.
    EXPECT_EQ(texel_of(n.normal_roughness_ao[0], t), (std::vector<uint8_t>{60, 70, 255, 255}));
  }

  // Every route of the table: height R into albedo A, roughness from the
  // metallic-roughness G, occlusion from the ao R.
  const DecodedImage c = image(2, 2, 1, 2, 3, 4), hgt = image(2, 2, 5, 6, 7, 8), nrm = image(2, 2, 9, 10, 11, 12),
                     mr = image(2, 2, 13, 14, 15, 16), ao = image(2, 2, 17, 18, 19, 20);
  TerrainLayerPixels3D all;
  // This is the slot order. The twenty source bytes all differ, so each value in the result points
  // to one source and one channel.
  const DecodedImage* sources[5] = {&c, &hgt, &nrm, &mr, &ao};
  for (int k = 0; k < 5; ++k) all.textures[k] = sources[k];
  const TerrainLayerImages3D full = pack_terrain_layer_images(all, 2, 2, true);
  EXPECT_EQ(texel_of(full.albedo_height[0], 3), (std::vector<uint8_t>{1, 2, 3, 5}));
  // 9 and 10 come from the normal, 14 from the metallic-roughness green and 17 from the occlusion
  // red.
  EXPECT_EQ(texel_of(full.normal_roughness_ao[0], 3), (std::vector<uint8_t>{9, 10, 14, 17}));
  EXPECT_EQ(full.albedo_height.size(), 2u);
  EXPECT_EQ(full.normal_roughness_ao.size(), 2u);
}

TEST(TerrainLayerImages, MipsAverageColourInLinearLightAndDataPlainly) {
  // Half black, half white columns: the 1 x 1 level of the colour is the
  // sRGB encoding of linear 0.5 (188), of the height and the normal the byte mean.
  DecodedImage stripes{2, 2, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}};
  // One picture in three roles shows that the role and not the data decides how a mip is averaged.
  TerrainLayerPixels3D p;
  p.textures[0] = &stripes;
  p.textures[1] = &stripes;
  p.textures[2] = &stripes;
  const TerrainLayerImages3D out = pack_terrain_layer_images(p, 2, 2, true);
  ASSERT_EQ(out.albedo_height.size(), 2u);
  const std::vector<uint8_t> colour = texel_of(out.albedo_height[1], 0);
  // The byte mean would be 127.5. In linear light black and white average to 0.5, which encodes to
  // about 188.
  EXPECT_NEAR(colour[0], 188, 1);
  // The alpha holds a height, so it is the plain mean (0 + 255) / 2, give or take the rounding.
  EXPECT_NEAR(colour[3], 128, 1);
  const std::vector<uint8_t> data = texel_of(out.normal_roughness_ao[1], 0);
  EXPECT_NEAR(data[0], 128, 1);
  // No roughness source was given, and the default 255 averages to itself.
  EXPECT_EQ(data[2], 255);
}

TEST(TerrainLayerParams, PackTheMaterialAndTheTerrainSize) {
  TerrainLayeredMaterial3D m = layers(2);
  m.height_blend = 0.3f;
  m.anti_tiling_hex = false;
  m.macro_variation = 0.25f;
  m.macro_scale = 20.0f;
  m.triplanar = true;
  m.triplanar_start = 30.0f;
  m.triplanar_end = 60.0f;
  TerrainLayerSpec3D& l0 = m.layers[0];
  l0.albedo_color = {0.5f, 0.5f, 0.5f, 0.2f};
  l0.roughness = 0.7f;
  l0.uv_scale = {32.0f, 16.0f};
  l0.normal_scale = 2.0f;  // no normal texture: packs 0
  l0.ao_strength = 0.5f;
  l0.slope_min = 0.0f;
  l0.slope_max = 90.0f;
  l0.has_mask = true;
  TerrainLayerSpec3D& l1 = m.layers[1];
  l1.normal_texture = "n.png";
  l1.ao_texture = "ao.png";
  l1.normal_scale = -3.0f;
  l1.ao_strength = 0.25f;
  l1.slope_min = 30.0f;
  l1.slope_max = 60.0f;
  l1.height_min = -5.0f;
  l1.height_max = 50.0f;
  l1.height_fade = 2.0f;
  l1.noise_scale = 8.0f;
  l1.noise_coverage = 0.3f;
  // Terrain 512 x 256 and splat map 64 x 32: the four numbers differ, so exchanged axes would
  // show.
  const auto p = pack_terrain_layer_params(m, 512.0f, 256.0f, 64, 32);
  struct Case {
    size_t at;
    float want;
  };
  // After 12 header floats come blocks of four floats for each of four layers, so a value of layer
  // i is at block start + 4 * i. The blocks start at 12 (colour, roughness), 28 (uv scale, normal
  // and occlusion strength), 44 (slope), 60 (height) and 76 (noise): layer 1's slope minimum of 30
  // is at 44 + 4 = 48. Layer 0 has no occlusion texture, so its strength at 31 is 0 despite the
  // 0.5 set above.
  const Case cases[] = {
      {0, 2.0f},  {1, 0.3f},  {2, 0.0f},  {3, 0.25f},          // header 0
      {4, 30.0f}, {5, 60.0f}, {6, 1.0f},  {7, 1.0f / 20.0f},   // header 1
      {8, 1.0f / 512.0f}, {9, 1.0f / 256.0f}, {10, 64.0f}, {11, 32.0f},
      {15, 0.7f}, {28, 32.0f}, {29, 16.0f}, {30, 0.0f}, {31, 0.0f},
      {34, -3.0f}, {35, 0.25f},
      {44, -1e30f}, {45, 1e30f}, {46, 5.0f}, {47, 1.0f},     // slope 0 and 90 are open
      {48, 30.0f}, {49, 60.0f}, {51, 0.0f},
      {60, -1e30f}, {61, 1e30f}, {62, 1.0f}, {63, 0.5f},
      {64, -5.0f}, {65, 50.0f}, {66, 2.0f}, {67, 0.3f},
      {76, 0.0f}, {77, 0.0f}, {80, 1.0f / 8.0f},
      // Absent layers 2 and 3.
      {20, 0.0f}, {36, 0.0f}, {52, -1e30f}, {53, 1e30f}, {54, 1.0f}, {55, 0.0f}, {72, -1e30f}, {73, 1e30f},
      {74, 1.0f}, {75, 0.0f}, {88, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(p[c.at], c.want) << "float " << c.at;
  // Colour is packed in linear light, where sRGB 0.5 is about 0.214. The float after it is the
  // roughness, not the colour's alpha of 0.2.
  for (size_t k = 12; k < 15; ++k) EXPECT_NEAR(p[k], 0.214f, 0.001f) << "linear 0.5";
  // No size, no macro variation: zeros, not infinities.
  TerrainLayeredMaterial3D plain = layers(1);
  plain.macro_scale = 20.0f;
  // Neither a width of 0 nor a depth of -1 has a usable reciprocal, so only positive sizes may be
  // inverted.
  const auto q = pack_terrain_layer_params(plain, 0.0f, -1.0f, 0, 0);
  // macro_scale is 20 here, yet 1 / 20 is not packed while the variation is off.
  EXPECT_EQ(q[7], 0.0f);
  EXPECT_EQ(q[8], 0.0f);
  EXPECT_EQ(q[9], 0.0f);
  EXPECT_EQ(q[2], 1.0f) << "hex by default";
}

TEST(TerrainLayerCacheKey, NamesTheFilterAndEveryPathOfEveryLayer) {
  TerrainLayeredMaterial3D m = layers(2);
  m.layers[0].albedo_texture = "a.png";
  m.layers[1].ao_texture = "o.png";
  // Each path has a bar in front and each layer ends in a semicolon. Empty slots keep their bar,
  // so o.png as occlusion differs from o.png as albedo; otherwise two materials could share arrays
  // packed for only one of them.
  EXPECT_EQ(terrain_layer_cache_key(m, false), "linear|a.png||||;|||||o.png;");
  EXPECT_EQ(terrain_layer_cache_key(m, true), "nearest|a.png||||;|||||o.png;");
}

TEST_F(TerrainLayersTest, LayersWithoutTexturesGiveSmallWhiteArraysWithMips) {
  // With no texture to take a size from, the arrays are 4 x 4, and their mips of 4, 2 and 1 make
  // three levels.
  ASSERT_TRUE(build(layers(3))) << diag_.code << " " << diag_.detail;
  ASSERT_TRUE(set_ && set_->arrays);
  const TerrainLayerArrays3D& a = *set_->arrays;
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.height, 4);
  EXPECT_EQ(a.mip_levels, 3);
  EXPECT_EQ(a.albedo_height->layers, 3u);
  EXPECT_EQ(a.albedo_height->levels, 3u);
  EXPECT_EQ(a.albedo_height->content, TextureContent::Color);
  EXPECT_EQ(a.normal_roughness_ao->content, TextureContent::Data);
  // The set's plain pointers lead to textures that arrays owns, so they hold only as long as
  // arrays does.
  EXPECT_EQ(set_->albedo_height_array, a.albedo_height.get());
  EXPECT_EQ(set_->normal_array, a.normal_roughness_ao.get());
  EXPECT_EQ(set_->splat_texture, nullptr);
  EXPECT_EQ(set_->splat_width, 0);
  EXPECT_EQ(set_->material.layers.size(), 3u);
  EXPECT_EQ(set_->params[0], 3.0f);
  // view() hands out the set itself through its base type, not a copy.
  EXPECT_EQ(static_cast<const TerrainLayers3D*>(set_.get()), set_->view());
}

TEST_F(TerrainLayersTest, EveryTextureTakesTheFirstOnesSize) {
  png("t/albedo.png", 1024, 1024);
  png("t/height.png", 512, 512);
  TerrainLayeredMaterial3D m = layers(2);
  m.layers[0].albedo_texture = "t/albedo.png";
  m.layers[1].height_texture = "./t/height.png";
  // Still empty at this point, and the failed build must leave it so.
  const auto before = set_;
  EXPECT_FALSE(build(m));
  EXPECT_EQ(diag_.code, "scene3d.terrain.layers.texture_size");
  // The first texture, going layer by layer, sets the size, and the later one that differs is
  // named in the key. Its path appears in the detail without the "./".
  EXPECT_EQ(diag_.key, "material.terrain_layers[1].height_texture");
  EXPECT_EQ(diag_.detail,
            "'t/height.png' is 512 x 512, but material.terrain_layers[0].albedo_texture ('t/albedo.png') is 1024 x "
            "1024: every layer texture is a layer of one texture array");
  EXPECT_EQ(diag_.fix, "resize every texture of every layer to one size (1024 x 1024)");
  EXPECT_EQ(set_, before);
  // The size check ends the build before anything is cached.
  EXPECT_EQ(cached(), 0u);

  // In the same layer too.
  TerrainLayeredMaterial3D same = layers(1);
  same.layers[0].albedo_texture = "t/albedo.png";
  same.layers[0].height_texture = "t/height.png";
  EXPECT_FALSE(build(same));
  EXPECT_EQ(diag_.key, "material.terrain_layers[0].height_texture");
}

TEST_F(TerrainLayersTest, SidesAbove2048AreRefused) {
  // Only the width is over the limit, and by one; a single side is enough for a refusal.
  png("big.png", 2049, 16);
  png("max.png", 2048, 2048);
  TerrainLayeredMaterial3D m = layers(1);
  m.layers[0].normal_texture = "big.png";
  EXPECT_FALSE(build(m));
  EXPECT_EQ(diag_.code, "scene3d.terrain.layers.texture_too_large");
  EXPECT_EQ(diag_.key, "material.terrain_layers[0].normal_texture");
  EXPECT_EQ(diag_.detail, "'big.png' is 2049 x 16 (the layers' arrays take at most 2048 per side)");
  EXPECT_EQ(diag_.fix,
            "resample every layer texture to one size of at most 2048 (512 or 1024 is plenty: the layers repeat and "
            "are hex-tiled)");
  m.layers[0].normal_texture = "max.png";
  // Exactly 2048 is accepted. Nearest filtering keeps one level, where a full chain down to 1 x 1
  // would have 12.
  ASSERT_TRUE(build(m, true)) << diag_.detail;
  EXPECT_EQ(set_->arrays->width, 2048);
  EXPECT_EQ(set_->arrays->mip_levels, 1);
}

TEST_F(TerrainLayersTest, MissingUnreadableAndOutsideTexturesAreNamed) {
  write("broken.png", "not a png");
  struct Case {
    const char* path;
    const char* detail;  // prefix
    const char* fix;
  };
  const Case cases[] = {
      {"nowhere.png", "'nowhere.png' could not be read", "check the path (a project-root-relative PNG)"},
      {"broken.png", "'broken.png': ", "save the texture as a PNG"},
      {"../outside.png", "'../outside.png' is absolute or climbs out of the project", "check the path (a project-root-relative PNG)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TerrainLayeredMaterial3D m = layers(2);
    m.layers[1].metallic_roughness_texture = c.path;
    EXPECT_FALSE(build(m));
    // The three causes share one code and key, so only the detail and the fix tell them apart.
    EXPECT_EQ(diag_.code, "scene3d.terrain.layers.texture_missing");
    EXPECT_EQ(diag_.key, "material.terrain_layers[1].metallic_roughness_texture");
    EXPECT_EQ(diag_.detail.rfind(c.detail, 0), 0u) << diag_.detail;
    EXPECT_EQ(diag_.fix, c.fix);
  }
  EXPECT_EQ(set_, nullptr);
}

TEST_F(TerrainLayersTest, TheFilterDecidesTheMipsOfArraysAndSplatMapAndTheCacheEntry) {
  png("g.png", 8, 8);
  png("splat.png", 8, 8);
  TerrainLayeredMaterial3D m = layers(1);
  m.layers[0].albedo_texture = "g.png";
  m.splat_map = "splat.png";
  ASSERT_TRUE(build(m, true)) << diag_.detail;
  EXPECT_EQ(set_->arrays->mip_levels, 1);
  EXPECT_EQ(set_->splat_width, 64) << "the loader's texture";
  EXPECT_EQ(set_->splat_height, 32);
  // The file is 8 x 8, but the block takes the 64 x 32 of the texture that the loader handed back.
  EXPECT_EQ(set_->params[10], 64.0f);
  ASSERT_FALSE(textures_.specs.empty());
  // The fixture records the texture requests. The endings of the key show that the splat map is
  // asked for as data and, under linear filtering, with mips.
  EXPECT_EQ(textures_.specs.back().key, "splat.png#data");
  // Holding the old arrays keeps their memory in use, so the comparison further down cannot be
  // misled by a reused address.
  const auto nearest_arrays = set_->arrays;

  ASSERT_TRUE(build(m, false)) << diag_.detail;
  // Four levels for 8 x 8: sides of 8, 4, 2 and 1.
  EXPECT_EQ(set_->arrays->mip_levels, 4);
  EXPECT_EQ(textures_.specs.back().key, "splat.png#data#mip");
  EXPECT_NE(set_->arrays, nearest_arrays);
  // The filter is part of the key, so the same paths have one entry for each filter.
  EXPECT_EQ(cached(), 2u);
  EXPECT_TRUE(watched("splat.png"));
  EXPECT_TRUE(watched("g.png"));
  EXPECT_EQ(set_->albedo_height_array->source, "g.png");
}

TEST_F(TerrainLayersTest, AMissingSplatMapFailsAfterTheArraysAreCachedAndTheNextBuildHitsTheCache) {
  png("g.png", 8, 8);
  png("r.png", 8, 8);
  TerrainLayeredMaterial3D m = layers(2);
  m.layers[0].albedo_texture = "g.png";
  m.layers[1].albedo_texture = "r.png";
  m.splat_map = "missing_splat.png";
  // The arrays are built and cached before the splat map is asked for, so this failure still
  // leaves an entry for the next build.
  EXPECT_FALSE(build(m));
  EXPECT_EQ(diag_.code, "scene3d.terrain.splat_map.missing");
  EXPECT_EQ(diag_.key, "material.splat_map");
  EXPECT_EQ(diag_.detail, "'missing_splat.png' could not be loaded");
  EXPECT_EQ(set_, nullptr);
  ASSERT_EQ(cached(), 1u);
  const auto arrays = loader_.state().terrain_layer_arrays.begin()->second;
  EXPECT_EQ(arrays->albedo_height->source, "g.png|r.png");

  // The layer textures are gone: only the cache can still build the set.
  std::filesystem::remove(root_ / "g.png");
  std::filesystem::remove(root_ / "r.png");
  m.splat_map.clear();
  ASSERT_TRUE(build(m, false, true, 512.0f, 256.0f)) << diag_.detail;
  // The same object, not just an equal one. Terrain size and far splat go into each set's
  // parameters and not into the key, so a change of size needs no new arrays.
  EXPECT_EQ(set_->arrays, arrays);
  EXPECT_EQ(set_->params[kTerrainFarSplatFloat], 1.0f);
  EXPECT_FLOAT_EQ(set_->params[8], 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(set_->params[9], 1.0f / 256.0f);
  EXPECT_EQ(cached(), 1u);

  // A forced reload empties the cache.
  loader_.clear_caches();
  EXPECT_EQ(cached(), 0u);
  // The same layers now fail for lack of files, which shows that the cache alone had served the
  // build before.
  EXPECT_FALSE(build(m));
  EXPECT_EQ(diag_.code, "scene3d.terrain.layers.texture_missing");
}

// The arrays on a real device: their layers and levels as packed.
class DeviceRenderer : public testkit::RecordingRenderer {
 public:
  // The renderer owns the device, so whatever was made on it must be released before the renderer
  // goes.
  std::unique_ptr<gpu::Device> device;
  gpu::Device* gpu_device() override { return device.get(); }
};

TEST_F(TerrainLayersTest, OnTheGpuTheArraysHoldThePackedLayers) {
  DeviceRenderer renderer;
  std::string error;
  renderer.device = testkit::make_test_device(error);
  if (!renderer.device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  // Undoes the fixture's setting, or the arrays would have a size but no GPU texture.
  set_textures_without_gpu(false);
  // Declared after the renderer it points to, so it is destroyed first.
  SceneLoader loader(&renderer);
  LoaderSettings settings;
  settings.workers = 0;
  ASSERT_TRUE(loader.create_asset_loader(settings));
  png("rock.png", 4, 4, 90, 80, 70, 255);
  TerrainLayeredMaterial3D m = layers(2);
  // Only layer 1 has a texture; layer 0 is filled with the defaults at the size of rock.png.
  m.layers[1].albedo_texture = "rock.png";
  ASSERT_TRUE(build_terrain_layers(loader, m, 10.0f, 10.0f, false, false, set_, diag_)) << diag_.detail;
  const TerrainLayerArrays3D& a = *set_->arrays;
  ASSERT_TRUE(a.albedo_height->has_gpu_texture());
  ASSERT_TRUE(a.normal_roughness_ao->has_gpu_texture());
  EXPECT_EQ(a.albedo_height->layers, 2u);
  EXPECT_EQ(a.albedo_height->levels, 3u);
  const auto read = [&](const Texture& t, uint32_t layer) {
    return testkit::read_level(*renderer.device, t.texture, 4, 4, 0, layer);
  };
  const std::vector<uint8_t> white = solid(4, 4, 255, 255, 255, 128);
  EXPECT_EQ(read(*a.albedo_height, 0), white);
  // The picture's alpha of 255 does not survive: the byte holds the default height of 128.
  EXPECT_EQ(read(*a.albedo_height, 1), solid(4, 4, 90, 80, 70, 128));
  EXPECT_EQ(read(*a.normal_roughness_ao, 0), solid(4, 4, 128, 128, 255, 255));
  EXPECT_EQ(read(*a.normal_roughness_ao, 1), solid(4, 4, 128, 128, 255, 255));
  // set_ belongs to the fixture and outlives the renderer of this test, so it and the loader's
  // cache let go of their textures here, while the device still exists.
  set_.reset();
  loader.clear_caches();
}

}  // namespace
}  // namespace game
