// Textures of a small project, loose and inside game.pak, loaded through the
// asynchronous loader onto a headless GPU and read back level by level.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "assets/asset_loader.h"
#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/texture.h"
#include "assets/typed_requests.h"
#include "gpu_readback.h"
#include "image_fixtures.h"
#include "resolver_fixture.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using testkit::encode_image;
using testkit::ImageFormat;

// One variant of a texture. The same file with another content or mip setting is a separate
// texture with its own key.
struct Asset {
  std::string path;
  TextureContent content;
  bool mips;
};

// Builds the project, the pack and a headless device anew for each test, and offers helpers to
// request a texture and compare it with a direct decode.
class TextureLoadingTest : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    std::string error;
    device = testkit::make_test_device(error);
    // Skipping in SetUp also keeps the test body from running, so the tests can use `device`
    // without a null check.
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
    write("project/project.json", R"({"main_scene":"scenes/main.json","loader":{"workers":2}})");
    write("project/images/hero.png", encode_image(testkit::pattern_rgba(13, 7, 1), 13, 7));
    write("project/images/sky.jpg", encode_image(testkit::gradient_rgba(16, 16), 16, 16, ImageFormat::Jpeg));
    write("project/images/icon.svg", testkit::two_colour_svg(12, 6));
    write("project/images/tiles.png", encode_image(testkit::pattern_rgba(16, 8, 2, true), 16, 8));
    write("project/images/normal.png", encode_image(testkit::pattern_rgba(9, 9, 3), 9, 9));
    write_pak(pak(), {{"packed/coin.png", encode_image(testkit::pattern_rgba(5, 5, 4), 5, 5)},
                      {"packed/photo.jpg", encode_image(testkit::gradient_rgba(24, 8), 24, 8, ImageFormat::Jpeg)},
                      {"packed/badge.svg", testkit::two_colour_svg(10, 10)},
                      {"packed/wall.png", encode_image(testkit::pattern_rgba(32, 16, 5), 32, 16)}});
    use_roots({pak()});
    // Taken after the pack is mounted, because requests read through this snapshot. A test that
    // writes more files calls use_roots and takes a new snapshot before it requests them.
    snapshot = current_asset_snapshot();
  }

  // The order matters: tests pick out entries by position (0 the hero PNG, 2 and 8 the SVGs, 9 the
  // wall with mips), and the expected load order is a list of these positions.
  static std::vector<Asset> project_assets() {
    return {{"images/hero.png", TextureContent::Color, false},
            {"images/sky.jpg", TextureContent::Color, false},
            {"images/icon.svg", TextureContent::Color, false},
            {"images/tiles.png", TextureContent::Color, true},
            {"images/normal.png", TextureContent::Data, true},
            {"images/hero.png", TextureContent::PremultipliedColor, false},
            {"packed/coin.png", TextureContent::Color, false},
            {"packed/photo.jpg", TextureContent::Data, false},
            {"packed/badge.svg", TextureContent::Color, false},
            {"packed/wall.png", TextureContent::Color, true}};
  }

  // What the scene loader builds: the key carries the variant.
  static TextureRequest request_for(const Asset& a) {
    TextureRequest r;
    // For example, normal.png as data with mips gets "images/normal.png#data#mip", while a plain
    // colour texture keeps its bare path.
    r.key = a.path + (a.content == TextureContent::Data                 ? "#data"
                      : a.content == TextureContent::PremultipliedColor ? "#pma"
                                                                        : "") +
            (a.mips ? "#mip" : "");
    r.path = a.path;
    r.resolved_path = a.path;
    r.content = a.content;
    r.mips = a.mips;
    r.version = asset_stamp(a.path);
    return r;
  }

  // A higher priority loads earlier; equal ones load in the order they were requested.
  uint64_t request(AssetLoader& loader, const Asset& a, int32_t priority = 0) {
    return loader.request(make_texture_spec(request_for(a), snapshot, device.get()), priority);
  }

  // The texture on the GPU holds exactly the levels the decoder produces.
  void expect_matches_decode(const Asset& a, const Texture& t) {
    AssetError error;
    // Decodes the file a second time, directly and from the same request and snapshot. Comparing
    // with this result instead of the source pixels lets lossy JPEGs and rasterised SVGs match
    // byte for byte.
    auto want = decode_texture(request_for(a), *snapshot, error);
    ASSERT_TRUE(want) << error.message;
    EXPECT_EQ(t.width, want->width) << a.path;
    EXPECT_EQ(t.height, want->height) << a.path;
    // ASSERT, because the loop below indexes the decoded levels by the texture's own count.
    ASSERT_EQ(t.levels, want->levels.size()) << a.path;
    for (uint32_t i = 0; i < t.levels; ++i) {
      const MipLevel& level = want->levels[i];
      EXPECT_EQ(testkit::read_level(*device, t.texture, level.width, level.height, i), level.pixels)
          << a.path << " level " << i;
    }
    // The source is the full key with its variant suffix, not just the path.
    EXPECT_EQ(t.source, request_for(a).key);
    EXPECT_EQ(device->texture_format(t.texture), texture_format_for(want->content)) << a.path;
  }

  // A raw pointer to the device goes into every request, so it has to outlive the loaders. It
  // does: they are locals of the test bodies, and the fixture's members are destroyed later.
  std::unique_ptr<gpu::Device> device;
  std::shared_ptr<const AssetReadSnapshot> snapshot;
};

// The worker count picks the mode: 0 leaves all work to pump() on the calling thread, and -1 lets
// the loader choose a number. The two MB budgets may be fractions, which is how tests set limits
// of a few hundred bytes.
LoaderSettings settings(int32_t workers, double budget_ms = 2, double budget_mb = 32, double memory_mb = 512) {
  LoaderSettings s;
  s.workers = workers;
  s.upload_budget_ms = budget_ms;
  s.upload_budget_mb = budget_mb;
  s.memory_budget_mb = memory_mb;
  return s;
}

TEST_F(TextureLoadingTest, EveryTextureLooseAndPackedMatchesItsDecode) {
  AssetLoader loader(settings(-1));
  EXPECT_GE(loader.worker_count(), 1);
  std::vector<uint64_t> handles;
  for (const Asset& a : project_assets()) handles.push_back(request(loader, a));
  // Blocks until all handles have finished, so each status below is final.
  loader.wait(handles);
  const std::vector<Asset> assets = project_assets();
  for (size_t i = 0; i < assets.size(); ++i) {
    // Handle i belongs to asset i because project_assets() returns the same order on each call.
    ASSERT_EQ(loader.status(handles[i]), kAssetReady) << assets[i].path << ": " << loader.error(handles[i]).message;
    auto t = loader.get_result<Texture>(handles[i]);
    ASSERT_TRUE(t);
    expect_matches_decode(assets[i], *t);
  }
  // The PNGs hold the very pixels that were written; mips follow the chain.
  auto hero = loader.get_result<Texture>(handles[0]);
  // PNG is lossless, so this compares with the generated pixels and does not depend on the decoder
  // that expect_matches_decode relies on.
  EXPECT_EQ(testkit::read_level(*device, hero->texture, 13, 7), testkit::pattern_rgba(13, 7, 1));
  auto wall = loader.get_result<Texture>(handles[9]);
  // 32 x 16 halves to 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1: six levels counting the first. Level
  // 4, read next, is the 2 x 1 one.
  EXPECT_EQ(wall->levels, 6u);
  const auto wall_px = testkit::pattern_rgba(32, 16, 5);
  EXPECT_EQ(testkit::read_level(*device, wall->texture, 2, 1, 4),
            generate_mip_chain_srgb(wall_px.data(), 32, 16)[4].pixels);
  // The SVGs rasterise at their intrinsic size.
  EXPECT_EQ(loader.get_result<Texture>(handles[2])->width, 12);
  EXPECT_EQ(loader.get_result<Texture>(handles[8])->height, 10);
  for (uint64_t h : handles) loader.release(h);
}

TEST_F(TextureLoadingTest, OneKeySharesOneTextureAndVariantsDoNot) {
  AssetLoader loader(settings(2));
  const Asset colour{"images/hero.png", TextureContent::Color, false};
  const uint64_t a = request(loader, colour);
  // The same key again while the first request is still outstanding: it must join that load
  // instead of starting another.
  const uint64_t b = request(loader, colour);
  const uint64_t data = request(loader, {"images/hero.png", TextureContent::Data, false});
  const uint64_t mip = request(loader, {"images/hero.png", TextureContent::Color, true});
  loader.wait({a, b, data, mip});
  EXPECT_EQ(loader.get(a), loader.get(b));
  EXPECT_NE(loader.get(a), loader.get(data));
  EXPECT_NE(loader.get(a), loader.get(mip));
  // Four requests but three keys: colour, data, and colour with mips.
  EXPECT_EQ(loader.resident_list().size(), 3u);
  // A loaded texture can also be found by its cache key, without a handle.
  EXPECT_EQ(loader.find_resident_any(texture_cache_key("images/hero.png#data")), loader.get(data));
}

TEST_F(TextureLoadingTest, MissingAndBrokenFilesFailWithTheirCodes) {
  write("project/images/broken.png", "not a png");
  // broken.png was written after SetUp, so the roots and the snapshot are renewed before it is
  // requested.
  use_roots({pak()});
  snapshot = current_asset_snapshot();
  AssetLoader loader(settings(1));
  const uint64_t missing = request(loader, {"images/none.png", TextureContent::Color, false});
  const uint64_t broken = request(loader, {"images/broken.png", TextureContent::Color, false});
  loader.wait({missing, broken});
  EXPECT_EQ(loader.error(missing).code, "texture.file.missing");
  // The pack was searched too, and the message says so.
  EXPECT_EQ(loader.error(missing).message,
            "'images/none.png' could not be read (not in pack '" + pak() + "', nor in the loose folders)");
  EXPECT_EQ(loader.error(broken).code, "texture.decode.failed");
  // Read from the loose folder: no pack is named.
  EXPECT_EQ(loader.error(broken).message.rfind("'images/broken.png': not an image SDL_image reads", 0), 0u)
      << loader.error(broken).message;
}

TEST_F(TextureLoadingTest, WithoutWorkersTheMainThreadLoadsDeterministically) {
  // A zero time budget: each pump decodes one job and finalizes one load,
  // in priority order, the same in every run.
  std::vector<std::vector<size_t>> runs;
  for (int run = 0; run < 2; ++run) {
    // No workers and a time budget of zero: pump() still has to make progress, but by the smallest
    // step.
    AssetLoader loader(settings(0, 0.0));
    const std::vector<Asset> assets = project_assets();
    std::vector<uint64_t> handles;
    for (size_t i = 0; i < assets.size(); ++i)
      handles.push_back(request(loader, assets[i], static_cast<int32_t>((i * 7) % 5)));
    // Requesting only queues; without workers nothing is decoded before the first pump.
    for (uint64_t h : handles) EXPECT_EQ(loader.status(h), kAssetQueued);
    std::vector<size_t> order;
    std::vector<bool> seen(handles.size(), false);
    for (size_t frame = 0; frame < assets.size(); ++frame) {
      loader.pump();
      size_t ready_now = 0;
      for (size_t i = 0; i < handles.size(); ++i) {
        // A texture stays ready once loaded, so `seen` keeps it from being counted again in later
        // frames.
        if (!seen[i] && loader.status(handles[i]) == kAssetReady) {
          seen[i] = true;
          order.push_back(i);
          ++ready_now;
        }
      }
      // Exactly one per pump: none would mean a stalled frame, two that the zero budget was
      // ignored.
      EXPECT_EQ(ready_now, 1u) << "frame " << frame;
    }
    EXPECT_TRUE(loader.is_idle());
    for (size_t i = 0; i < assets.size(); ++i) expect_matches_decode(assets[i], *loader.get_result<Texture>(handles[i]));
    runs.push_back(order);
  }
  // Compares the two runs first, then the order itself, so a repeatable but wrong order fails too.
  EXPECT_EQ(runs[0], runs[1]);
  // Priorities 0,2,4,1,3,0,2,4,1,3 by request: the 4s first, oldest first.
  EXPECT_EQ(runs[0], (std::vector<size_t>{2, 7, 4, 9, 1, 6, 3, 8, 0, 5}));
}

TEST_F(TextureLoadingTest, TheUploadBudgetSpreadsUploadsOverFrames) {
  // 16 x 8 RGBA is 512 bytes; a budget of 1200 bytes takes two a frame.
  AssetLoader loader(settings(0, 1e6, 1200.0 / 1048576.0));
  // The loader already exists at this point, which is fine: it reads through the snapshot passed
  // with each request, and that is renewed below.
  write("project/a.png", encode_image(testkit::pattern_rgba(16, 8, 11), 16, 8));
  write("project/b.png", encode_image(testkit::pattern_rgba(16, 8, 12), 16, 8));
  write("project/c.png", encode_image(testkit::pattern_rgba(16, 8, 13), 16, 8));
  use_roots({pak()});
  snapshot = current_asset_snapshot();
  std::vector<uint64_t> handles;
  for (const char* p : {"a.png", "b.png", "c.png"}) handles.push_back(request(loader, {p, TextureContent::Color, false}));
  // The time budget of 1e6 ms leaves bytes as the only limit. All three files are decoded in this
  // pump; two uploads take 1024 bytes, and a third would make 1536, above 1200, so "c" waits in
  // the decoded state.
  loader.pump();
  EXPECT_EQ(loader.status(handles[0]), kAssetReady);
  EXPECT_EQ(loader.status(handles[1]), kAssetReady);
  EXPECT_EQ(loader.status(handles[2]), kAssetDecoded);
  // The byte budget starts again with each pump, so "c" now fits.
  loader.pump();
  EXPECT_EQ(loader.status(handles[2]), kAssetReady);
}

TEST_F(TextureLoadingTest, UnheldTexturesAreEvictedOverTheMemoryBudget) {
  testkit::LogCapture log;
  // Each 16 x 8 texture holds 512 bytes on the GPU; room for two.
  AssetLoader loader(settings(0, 1e6, 32, 1100.0 / 1048576.0));
  for (const char* p : {"a.png", "b.png", "c.png"})
    write(std::string("project/") + p, encode_image(testkit::pattern_rgba(16, 8, 21), 16, 8));
  use_roots({pak()});
  snapshot = current_asset_snapshot();
  // Weak pointers let the test see a texture go without keeping it alive.
  std::vector<std::weak_ptr<Texture>> textures;
  for (const char* p : {"a.png", "b.png", "c.png"}) {
    const uint64_t h = request(loader, {p, TextureContent::Color, false});
    loader.pump();
    textures.push_back(loader.get_result<Texture>(h));
    // With the handle released, the texture stays resident but may be evicted. "a" and "b"
    // together take 1024 of the 1100 bytes; "c" would make 1536, so one has to go.
    loader.release(h);
  }
  // "a" was used longest ago: it is gone, GPU texture and all.
  EXPECT_TRUE(textures[0].expired());
  EXPECT_FALSE(textures[1].expired());
  EXPECT_FALSE(textures[2].expired());
  EXPECT_EQ(loader.resident_bytes(), 1024u);
  // Evicting unheld textures is normal work and logs nothing.
  EXPECT_EQ(log.count("loader.memory_budget_mb.exceeded"), 0);
  // Three held textures cannot be evicted: one warning line.
  std::vector<std::shared_ptr<Texture>> held;
  for (const char* p : {"a.png", "b.png", "c.png"}) {
    // These handles are not released, so in the end all three textures are held: 1536 bytes
    // against a budget of 1100.
    const uint64_t h = request(loader, {p, TextureContent::Color, false});
    loader.pump();
    held.push_back(loader.get_result<Texture>(h));
  }
  // One more pump while still over the budget: the warning must not be repeated.
  loader.pump();
  EXPECT_EQ(log.count("loader.memory_budget_mb.exceeded"), 1);
}

}  // namespace
}  // namespace game
