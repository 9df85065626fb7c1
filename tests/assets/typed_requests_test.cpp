/*
 * Builds asset specs for textures, pixels, height maps, density maps and meshes, and checks what
 * the loader does with them. The specs carry a key, a version and the decode step; the loader
 * turns a spec into a handle whose status, result or error is then queried. The loaders have no
 * workers, so a request stays queued until wait() or pump() runs it, which makes the status checks
 * repeatable. The files come from a temporary directory that the snapshot names as its only loose
 * root.
 */
#include "assets/typed_requests.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets/asset_read.h"
#include "assets/test_pack_writer.h"
#include "image_fixtures.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

class TypedRequestsTest : public ::testing::Test {
 protected:
  // The root is made canonical in case the temporary directory is reached through a symbolic link,
  // and it ends in a slash because file names are appended to it directly. The image is 3 x 2 with
  // 16-bit samples, including the largest value, 65535.
  void SetUp() override {
    const std::string root = std::filesystem::canonical(dir_.path()).string() + "/";
    auto snapshot = std::make_shared<AssetReadSnapshot>();
    snapshot->loose_roots = {root};
    snapshot_ = snapshot;
    testkit::write_bytes(root + "maps/h.png", testkit::encode_png16({0, 1000, 2000, 65535, 7, 8}, 3, 2));
    testkit::write_bytes(root + "model.gltf", "{}");
  }
  // With no threads of its own the loader cannot advance a request behind the test's back.
  LoaderSettings no_workers() const {
    LoaderSettings s;
    s.workers = 0;
    return s;
  }

  testkit::TempDir dir_;
  SnapshotRef snapshot_;
};

TEST_F(TypedRequestsTest, KeysKindsAndResidency) {
  TextureRequest request{"ui/a.png#data#mip", "./ui/a.png", "ui/a.png", "", TextureContent::Data, true, 77};
  struct Case {
    AssetSpec spec;
    std::string key, kind, source;
    uint64_t version;
    bool resident, finalize;
  };
  // The key prefix keeps loads of one file apart: maps/h.png appears under three keys, one per
  // kind. The texture's key is built from the request's first string and its source is the second,
  // so the leading ./ shows in the source alone. The version is passed through unchanged.
  const std::vector<Case> cases = {
      {make_texture_spec(request, snapshot_, nullptr), "tex:ui/a.png#data#mip", "texture", "./ui/a.png", 77, true,
       true},
      {make_pixels_spec("maps/h.png", 5, snapshot_), "pixels:maps/h.png", "pixels", "maps/h.png", 5, false, false},
      {make_heightmap_spec("maps/h.png", 5, snapshot_), "heightmap:maps/h.png", "heightmap", "maps/h.png", 5, false,
       false},
      {make_density_map_spec("maps/h.png", 5, snapshot_), "density:maps/h.png", "density_map", "maps/h.png", 5, true,
       true},
      {make_mesh_spec("model.gltf", 9, true, snapshot_, nullptr, nullptr), "mesh:model.gltf", "mesh", "model.gltf", 9,
       true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.spec.key, c.key);
    EXPECT_EQ(c.spec.kind, c.kind) << c.key;
    EXPECT_EQ(c.spec.source, c.source) << c.key;
    EXPECT_EQ(c.spec.version, c.version) << c.key;
    EXPECT_EQ(c.spec.resident, c.resident) << c.key;
    EXPECT_EQ(static_cast<bool>(c.spec.finalize), c.finalize) << c.key;
    EXPECT_TRUE(c.spec.decode) << c.key;
  }
  EXPECT_EQ(texture_cache_key("inline-svg:<svg/>"), "tex:inline-svg:<svg/>");
  EXPECT_EQ(mesh_cache_key("a.glb"), "mesh:a.glb");
}

TEST_F(TypedRequestsTest, PixelsAndHeightmapsAreTwoLoadsThatDoNotStayResident) {
  AssetLoader loader(no_workers());
  const uint64_t pixels = loader.request(make_pixels_spec("maps/h.png", 1, snapshot_), 0);
  const uint64_t heights = loader.request(make_heightmap_spec("maps/h.png", 1, snapshot_), 0);
  loader.wait({pixels, heights});
  auto image = loader.get_result<DecodedImage>(pixels);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  auto map = loader.get_result<HeightmapImage>(heights);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->samples, (std::vector<uint16_t>{0, 1000, 2000, 65535, 7, 8}));
  // The results were shared out above, but neither spec is resident, so releasing both handles
  // leaves nothing in the loader's resident list.
  loader.release(pixels);
  loader.release(heights);
  EXPECT_TRUE(loader.resident_list().empty());
  // Nothing resident: the file is decoded again.
  const uint64_t again = loader.request(make_pixels_spec("maps/h.png", 1, snapshot_), 0);
  // Queued, not ready, proves that the earlier decode was not reused; compare the density map in
  // the next test, which is ready at once.
  EXPECT_EQ(loader.status(again), kAssetQueued);
}

TEST_F(TypedRequestsTest, DensityMapsStayResidentAtFourBytesASample) {
  AssetLoader loader(no_workers());
  const uint64_t h = loader.request(make_density_map_spec("maps/h.png", 1, snapshot_), 0);
  loader.pump();
  ASSERT_EQ(loader.status(h), kAssetReady);
  auto map = loader.get_result<HeightmapImage>(h);
  // Sample 3 is 65535, which normalises to 65535 / 65535 = 1. The 16-bit samples are dropped, so
  // only the floats count towards the size.
  EXPECT_FLOAT_EQ(map->normalized[3], 1.0f);
  EXPECT_TRUE(map->samples.empty());
  loader.release(h);
  ASSERT_EQ(loader.resident_list().size(), 1u);
  // 3 x 2 samples at four bytes each make 24 bytes, still held after the release.
  EXPECT_EQ(loader.resident_list()[0].bytes, 6u * 4);
  const uint64_t again = loader.request(make_density_map_spec("maps/h.png", 1, snapshot_), 0);
  EXPECT_EQ(loader.status(again), kAssetReady);
  // A missing density map reports the height-map code.
  const uint64_t missing = loader.request(make_density_map_spec("maps/none.png", 1, snapshot_), 0);
  loader.wait({missing});
  EXPECT_EQ(loader.error(missing).code, "heightmap.file.missing");
}

TEST_F(TypedRequestsTest, MeshesCountOnlyTheirImagesAgainstTheUploadBudget) {
  GltfDecoded3D none;
  EXPECT_EQ(mesh_decoded_size(none), 0u);
  GltfDecoded3D two;
  auto image = std::make_shared<DecodedTexture>();
  image->levels = {MipLevel{2, 2, std::vector<uint8_t>(16)}, MipLevel{1, 1, std::vector<uint8_t>(4)}};
  two.decoded_images[{true, TextureContent::Color, 0}] = image;
  two.decoded_images[{false, TextureContent::Data, 1}] = image;
  // One image holds 16 + 4 = 20 bytes. It is stored under two keys and counted once per key, so
  // sharing the pointer does not lower the total: 2 * 20 = 40.
  EXPECT_EQ(mesh_decoded_size(two), 40u);
  AssetSpec spec = make_mesh_spec("model.gltf", 1, false, snapshot_, nullptr, nullptr);
  EXPECT_EQ(spec.decoded_size(&two), 40u);
  // The fixture's "{}" is no glTF file: the import refuses it.
  AssetLoader loader(no_workers());
  const uint64_t h = loader.request(std::move(spec), 0);
  loader.wait({h});
  EXPECT_EQ(loader.error(h).code, "gltf.parse.failed");
}

// A null snapshot is no error while the spec is built; it surfaces when the load runs, under the
// code of the kind that was asked for.
TEST_F(TypedRequestsTest, ASpecWithoutASnapshotFailsAsAMissingFile) {
  AssetLoader loader(no_workers());
  TextureRequest request{"a.png", "a.png", "a.png", "", TextureContent::Color, false, 1};
  const uint64_t t = loader.request(make_texture_spec(request, nullptr, nullptr), 0);
  const uint64_t p = loader.request(make_pixels_spec("a.png", 1, nullptr), 0);
  loader.wait({t, p});
  EXPECT_EQ(loader.error(t).code, "texture.file.missing");
  EXPECT_EQ(loader.error(p).code, "pixels.file.missing");
}

}  // namespace
}  // namespace game
