// The LOD step of the mesh job over a throw-away project: the sidecar's
// verdict, the first bake and its log line, the cache on the next load,
// every kind of stale or damaged cache baked again, writes refused under a
// pak, skinned meshes posed, and parallel bakes of one mesh.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/gltf/lod_cache.h"
#include "assets/gltf/mesh_lod_bake.h"
#include "lod_test_meshes.h"
#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// The three paths belong together: the sidecar lies beside the mesh with .glb replaced by
// .import.json, and the cache repeats the mesh's path under generated/lods with the extension
// .lods. No test writes x.glb itself, since the bake gets the bytes and the decoded surfaces from
// memory.
constexpr const char* kMesh = "assets/props/x.glb";
constexpr const char* kSidecar = "assets/props/x.import.json";
constexpr const char* kCache = "generated/lods/assets/props/x.lods";

// Each test gets a fresh folder as both loose root and project root, and a mesh held in memory.
// Tests change decoded_, source_ or snapshot_ and call bake() again, which stands for another load
// of the same path.
class MeshLodBakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path()).string() + "/";
    snapshot_.loose_roots = {root_};
    snapshot_.project_root = root_;
    const lod_test::Surface ball = lod_test::sphere(16, 32);
    GltfSurface3D s;
    s.vertices = ball.vertices;
    s.indices = ball.indices;
    // Two equal surfaces, so that a result or cache holding only the first one is noticed.
    decoded_.surfaces = {s, s};
  }

  struct Bake {
    bool ok;
    LodBakeResult result;
    std::string code, message;
  };
  // Runs the job on a result already filled with a wrong source and five surfaces, so a test can
  // see that the job resets the record instead of adding to it.
  Bake bake(const std::string& path = kMesh) {
    Bake b;
    b.result.source = "stale";
    b.result.surfaces.resize(5);
    b.ok = bake_mesh_lods(snapshot_, path, source_.data(), source_.size(), decoded_, b.result, b.code, b.message);
    return b;
  }
  std::vector<uint8_t> cache_bytes(const std::string& rel = kCache) const {
    const std::string text = testkit::read_file(fs::path(root_) / rel);
    return {text.begin(), text.end()};
  }
  void write_cache(const std::vector<uint8_t>& bytes) const {
    dir_.write(kCache, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<nlohmann::json> baked_lines(const testkit::LogCapture& log) const {
    std::vector<nlohmann::json> out;
    for (const std::string& m : log.messages()) {
      // With exceptions turned off, text that is not JSON gives a discarded value; is_object() is
      // false for it and the message is skipped.
      const nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
      if (j.is_object() && j.value("event", "") == "mesh_lod.baked") out.push_back(j);
    }
    return out;
  }

  testkit::TempDir dir_;
  std::string root_;
  AssetReadSnapshot snapshot_;
  GltfDecoded3D decoded_;
  std::vector<uint8_t> source_ = {'g', 'l', 'T', 'F', 2, 0, 0, 0};
};

TEST_F(MeshLodBakeTest, NoSidecarOrLevelsOffTouchesNoCache) {
  // The row without a sidecar has to come first, as later rows leave their file in the folder. The
  // cast gives the list a single element type.
  for (const char* sidecar : {static_cast<const char*>(nullptr), "{}", R"({"meshes": {"generate_lods": false}})",
                              R"({"lods": {"normal_merge_angle": 30}})"}) {
    if (sidecar) dir_.write(kSidecar, sidecar);
    const Bake b = bake();
    EXPECT_TRUE(b.ok) << (sidecar ? sidecar : "none");
    EXPECT_FALSE(b.result.generate_lods);
    EXPECT_EQ(b.result.source, "");
    EXPECT_TRUE(b.result.surfaces.empty());  // the stale record was reset
    EXPECT_FALSE(fs::exists(fs::path(root_) / "generated"));
  }
  // The extension is replaced, not extended.
  dir_.write("assets/props/x.glb.import.json", R"({"meshes": {"generate_lods": true}})");
  // Only x.glb.import.json is left now, and it turns levels on, so an empty source shows that this
  // name is not looked up.
  fs::remove(fs::path(root_) / kSidecar);
  EXPECT_EQ(bake().result.source, "");
}

TEST_F(MeshLodBakeTest, BrokenSidecarsFailTheMeshNamingTheFile) {
  struct Case {
    const char* text;
    const char* code;
    const char* message;
  };
  // Comments in the JSON count as a syntax error, whose message names just the file. Text that
  // parses but breaks a rule gives the path, the problem and then the fix in brackets.
  const Case cases[] = {
      {"{\"meshes\": {\"generate_lods\": true}, // levels\n}", "mesh_import.file.invalid",
       "'assets/props/x.import.json' is not valid JSON"},
      {"[]", "mesh_import.file.invalid",
       "'assets/props/x.import.json': the import sidecar must be a JSON object (write {\"meshes\": "
       "{\"generate_lods\": true}})"},
      {R"({"meshes": {"generate_lods": "yes"}})", "mesh_import.generate_lods.invalid",
       "'assets/props/x.import.json': 'meshes.generate_lods' must be true or false, got \"yes\" (write "
       "\"generate_lods\": true)"},
  };
  // The brackets balance, so the text is well-formed and only its depth of 100000 arrays can make
  // it count as invalid JSON.
  const std::string deep = "{\"meshes\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const Case& c : cases) {
    dir_.write(kSidecar, c.text);
    const Bake b = bake();
    EXPECT_FALSE(b.ok) << c.text;
    EXPECT_EQ(b.code, c.code) << c.text;
    EXPECT_EQ(b.message, c.message) << c.text;
  }
  dir_.write(kSidecar, deep);  // nested past any reader's limit: refused, not a stack overflow
  const Bake b = bake();
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.message, "'assets/props/x.import.json' is not valid JSON");
}

TEST_F(MeshLodBakeTest, TheFirstLoadBakesAndWritesTheCacheTheSecondReadsIt) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  testkit::LogCapture log;
  const Bake first = bake();
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_TRUE(first.result.generate_lods);
  EXPECT_EQ(first.result.source, "baked");
  EXPECT_TRUE(first.result.cache_written);
  EXPECT_GT(first.result.bake_ms, 0.0);
  ASSERT_EQ(first.result.surfaces.size(), 2u);
  EXPECT_FALSE(first.result.surfaces[0].levels.empty());
  const auto lines = baked_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["path"], kMesh);
  EXPECT_EQ(lines[0]["surfaces"], 2);
  EXPECT_EQ(lines[0]["cache"], kCache);
  EXPECT_EQ(lines[0]["cache_written"], true);
  EXPECT_TRUE(lines[0]["ms"].is_number());
  // The members in the line's own order; the milliseconds with two decimals.
  EXPECT_TRUE(std::regex_match(log.messages().back(),
                               std::regex(std::string("\\{\"event\":\"mesh_lod\\.baked\",\"path\":\"") + kMesh +
                                          "\",\"surfaces\":2,\"ms\":[0-9]+\\.[0-9]{2},\"cache\":\"" + kCache +
                                          "\",\"cache_written\":true\\}")))
      << log.messages().back();
  // Kept to show below that a load served from the cache leaves the file byte for byte as it was.
  const std::vector<uint8_t> written = cache_bytes();
  EXPECT_FALSE(written.empty());

  log.clear();
  const Bake second = bake();
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(second.result.source, "cache");
  EXPECT_EQ(second.result.bake_ms, 0.0);
  EXPECT_FALSE(second.result.cache_written);
  EXPECT_TRUE(baked_lines(log).empty());
  ASSERT_EQ(second.result.surfaces.size(), 2u);
  EXPECT_EQ(second.result.surfaces[1].indices, first.result.surfaces[1].indices);
  EXPECT_EQ(cache_bytes(), written);
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The inputs do not change between bakes, so each repaired cache has to equal the first one
// exactly; this relies on the bake giving the same bytes again for the same mesh.
TEST_F(MeshLodBakeTest, StaleOrDamagedCachesAreBakedAgainAndRewritten) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  ASSERT_TRUE(bake().result.cache_written);
  const std::vector<uint8_t> good = cache_bytes();
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
  };
  // The edits go to fixed byte offsets, so a change of the cache layout has to move them too, or a
  // row would damage another field than its name says. Flipping one bit near the end keeps the
  // size as it was, which leaves only the content to show the damage.
  const Case cases[] = {
      {"one byte appended", [](auto& b) { b.push_back(0); }},
      {"truncated", [](auto& b) { b.resize(b.size() / 2); }},
      {"65 levels", [](auto& b) { b[28] = 65; }},
      {"version 1 (before the checksum)", [](auto& b) { b[4] = 1; }},
      {"version 3", [](auto& b) { b[4] = 3; }},
      {"an index changed", [](auto& b) { b[b.size() - 12] ^= 1; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    write_cache(bytes);
    const Bake b = bake();
    EXPECT_EQ(b.result.source, "baked") << c.name;
    EXPECT_TRUE(b.result.cache_written) << c.name;
    EXPECT_EQ(cache_bytes(), good) << c.name;
  }
}

// Each change is followed by two bakes: the first has to miss, the second has to hit, which shows
// that the cache was rewritten under the new key.
TEST_F(MeshLodBakeTest, AnotherAngleOrSourceByteMissesTheCache) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  ASSERT_EQ(bake().result.source, "baked");
  ASSERT_EQ(bake().result.source, "cache");
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}, "lods": {"normal_merge_angle": 35}})");
  EXPECT_EQ(bake().result.source, "baked");
  EXPECT_EQ(bake().result.source, "cache");
  source_[7] = 1;
  EXPECT_EQ(bake().result.source, "baked");
  EXPECT_EQ(bake().result.source, "cache");
}

TEST_F(MeshLodBakeTest, UnderAPakLevelsComeButNothingIsWritten) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  // A listed pak is enough to refuse the write, although the project root is still set; the levels
  // are then used from memory.
  snapshot_.paks.push_back({"game.pak", nullptr});
  testkit::LogCapture log;
  const Bake b = bake();
  EXPECT_EQ(b.result.source, "baked");
  EXPECT_FALSE(b.result.surfaces[0].levels.empty());
  EXPECT_FALSE(b.result.cache_written);
  EXPECT_FALSE(fs::exists(fs::path(root_) / "generated"));
  ASSERT_EQ(baked_lines(log).size(), 1u);
  EXPECT_EQ(baked_lines(log)[0]["cache_written"], false);

  // The pak is taken away first, so the empty project root is the only reason left to refuse. The
  // sidecar is still found through the loose root.
  snapshot_.paks.clear();
  snapshot_.project_root.clear();  // no project root known: refused as well
  EXPECT_FALSE(bake().result.cache_written);
  EXPECT_FALSE(fs::exists(fs::path(root_) / "generated"));
}

TEST_F(MeshLodBakeTest, SkinnedMeshesArePosedByTheirSkinsRestPose) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  decoded_.surfaces.resize(1);
  const LodBakeResult plain = bake().result;
  auto skin = std::make_shared<SkinData3D>();
  SkinBone3D bone;
  // The scale of 10 enlarges the rest pose, and the simplifier's error is in mesh units, so the
  // first level's error has to grow tenfold as well.
  bone.rest.scale = Vec3d{10.0, 10.0, 10.0};
  skin->bones = {bone};
  SkinJoint3D joint;
  joint.bone = 0;
  skin->joints = {joint};
  decoded_.skin = skin;
  source_[7] = 9;  // a skinned file is another file
  decoded_.surfaces[0].influences.resize(decoded_.surfaces[0].vertices.size());
  for (SkinInfluence3D& s : decoded_.surfaces[0].influences) s.weights[0] = 1.0f;
  const LodBakeResult posed = bake().result;
  ASSERT_EQ(posed.source, "baked");
  ASSERT_FALSE(posed.surfaces[0].levels.empty());
  EXPECT_NEAR(posed.surfaces[0].levels[0].error / plain.surfaces[0].levels[0].error, 10.0, 0.5);
}

TEST_F(MeshLodBakeTest, ParallelBakesOfOneMeshNeverShareATemporaryFile) {
  dir_.write(kSidecar, R"({"meshes": {"generate_lods": true}})");
  // Each round deletes the cache so that the six bakes race to create it; several rounds make a
  // clash more likely to show.
  for (int round = 0; round < 4; ++round) {
    fs::remove_all(fs::path(root_) / "generated");
    std::vector<Bake> bakes(6);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so its elements stay put. b is a
    // reference, so the capture reaches the element and not the loop variable.
    for (Bake& b : bakes) threads.emplace_back([&] { b = bake(); });
    for (std::thread& t : threads) t.join();
    for (const Bake& b : bakes) {
      EXPECT_TRUE(b.result.source == "cache" || b.result.cache_written) << "round " << round;
    }
    std::vector<SurfaceLods> out;
    // The key has to be built from what the job used: the same bytes and surfaces, levels on, and
    // 20 as the angle the sidecar leaves out.
    const uint64_t hash = mesh_lod_content_hash(source_.data(), source_.size(), decoded_.surfaces, {true, 20.0f});
    const std::vector<SurfaceCounts> counts(2, {static_cast<uint32_t>(decoded_.surfaces[0].vertices.size()),
                                                static_cast<uint32_t>(decoded_.surfaces[0].indices.size())});
    EXPECT_TRUE(read_lod_cache(cache_bytes(), hash, counts, out));
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(root_) / "generated/lods/assets/props")) {
      EXPECT_EQ(e.path().filename(), "x.lods");
    }
  }
}

TEST_F(MeshLodBakeTest, APathWithQuotesLogsValidJson) {
  // Unescaped quotes would make the log line invalid JSON; baked_lines() would then skip it and
  // the size check would fail.
  const std::string path = "assets/props/say \"hi\".glb";
  dir_.write("assets/props/say \"hi\".import.json", R"({"meshes": {"generate_lods": true}})");
  testkit::LogCapture log;
  ASSERT_EQ(bake(path).result.source, "baked");
  const auto lines = baked_lines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["path"], path);
  EXPECT_EQ(lines[0]["cache"], "generated/lods/assets/props/say \"hi\".lods");
}

}  // namespace
}  // namespace game
