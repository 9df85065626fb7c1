// Retargeting a clip library onto another skeleton: a 60-bone humanoid
// library of 20 clips of 2 s (every bone turning, 30 keys a second, two
// unmapped twist bones per side folded into their children) onto a 60-bone
// target of other names and proportions. Measures the parse of the file,
// one clip-set build (what a player pays once per set) and a cache hit
// (every further player of the same set). The machine's load average is
// reported with each run: compare ratios within one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim3d/anim_library_3d.h"
#include "assets/gltf/gltf_decode.h"
#include "scene3d/skeleton/bone_map_3d.h"
#include "scene3d/skeleton/humanoid_profile_3d.h"
#include "testkit/gltf_writer.h"

namespace {

using namespace game;
using Json = nlohmann::json;

// Generates a humanoid clip library as an in-memory GLB, parses it back, and retargets it onto a
// second generated skeleton. The two skeletons share only the humanoid profile: each has a bone
// map that ties profile slots to its own prefixed bone names, and the clip-set build works from
// those maps. A single fixture holds the bytes, skins and maps, and all three benchmarks read it.
// The build and cache benchmarks differ mainly in whether they pass a new library object or the
// same one again.
constexpr int kClips = 20;
constexpr float kClipSeconds = 2.0f;
constexpr int kKeys = 61;  // 30 a second over 2 s, both ends
const char* const kTwists[] = {"LeftUpperArm", "RightUpperArm", "LeftUpperLeg", "RightUpperLeg"};

// Reads the first field, the one-minute average. It returns 0 when the file cannot be opened or
// parsed, so a reported 0 can also mean that no figure was available.
double load_average() {
  double one = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0.0;
    std::fclose(f);
  }
  return one;
}

// name, parent index, local translation
struct Bone {
  std::string name;
  // Index into the same bone list, or -1 for a root.
  int parent;
  Vec3d translation;
};

// The profile's 56 bones plus a twist bone under each upper limb (the limb's
// child hangs under the twist).
std::vector<Bone> library_bones() {
  const auto& profile = humanoid_profile();
  std::vector<Bone> out;
  // Both tables turn a profile index into an output index. The two drift apart because each twist
  // bone takes a slot of its own; -1 means not placed, or no twist.
  std::vector<int> at(profile.size(), -1);
  std::vector<int> twist_at(profile.size(), -1);
  auto is_twisted = [](const std::string& name) {
    for (const char* twist : kTwists) {
      if (name == twist) return true;
    }
    return false;
  };
  for (size_t i = 0; i < profile.size(); ++i) {
    const int p = humanoid_parent_index(static_cast<int32_t>(i));
    int parent = -1;
    // Prefers the parent's twist bone, so a limb runs upper bone, twist, lower bone. This needs
    // the profile to list parents before children, since a parent not yet placed would still read
    // -1 here.
    if (p >= 0) parent = twist_at[static_cast<size_t>(p)] >= 0 ? twist_at[static_cast<size_t>(p)] : at[static_cast<size_t>(p)];
    const auto& o = profile[i].rest_origin;
    at[i] = static_cast<int>(out.size());
    out.push_back({std::string("L_") + profile[i].name, parent, {o[0], o[1], o[2]}});
    if (is_twisted(profile[i].name)) {
      twist_at[i] = static_cast<int>(out.size());
      // The child keeps its full profile offset under the twist, so it ends up 0.05 further along
      // the limb's y axis than in the profile.
      out.push_back({std::string("L_") + profile[i].name + "Twist", at[i], {0, 0.05, 0}});
    }
  }
  return out;
}

std::vector<uint8_t> library_glb(const std::vector<Bone>& bones) {
  testkit::GltfWriter w;
  // Nodes are added in bone order, and the code below uses bone indices as node indices for roots,
  // children, joints and channel targets.
  for (const Bone& b : bones) {
    w.add_node({{"name", b.name}, {"translation", {b.translation.x, b.translation.y, b.translation.z}}});
  }
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].parent < 0) {
      w.add_root(static_cast<int>(i));
    } else {
      // glTF stores children on the parent, so the parent index is turned round here. The JSON
      // library creates the array on the first push_back.
      w.doc()["nodes"][static_cast<size_t>(bones[i].parent)]["children"].push_back(i);
    }
  }
  std::vector<float> binds;
  std::vector<int> joints;
  for (size_t i = 0; i < bones.size(); ++i) {
    joints.push_back(static_cast<int>(i));
    // An identity matrix reads the same in row and column order, so glTF's column-major layout
    // makes no difference.
    const std::vector<float> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    binds.insert(binds.end(), m.begin(), m.end());
  }
  w.doc()["skins"] = Json::array({{{"joints", joints}, {"inverseBindMatrices", w.add_floats(binds, "MAT4")}}});
  std::vector<float> times;
  // Dividing by kKeys - 1 puts key 60 at exactly 2 s and spaces the keys 1/30 s apart.
  for (int k = 0; k < kKeys; ++k) times.push_back(kClipSeconds * static_cast<float>(k) / (kKeys - 1));
  Json animations = Json::array();
  for (int c = 0; c < kClips; ++c) {
    // One time accessor per clip, shared by all of that clip's samplers.
    const int input = w.add_floats(times, "SCALAR");
    Json samplers = Json::array();
    Json channels = Json::array();
    for (size_t b = 0; b < bones.size(); ++b) {
      std::vector<float> values;
      for (int k = 0; k < kKeys; ++k) {
        const double a = 0.4 * std::sin(0.3 * k + static_cast<double>(b) + c);
        values.insert(values.end(), {static_cast<float>(std::sin(a / 2)), 0.0f, 0.0f, static_cast<float>(std::cos(a / 2))});
      }
      samplers.push_back({{"input", input}, {"output", w.add_floats(values, "VEC4")}, {"interpolation", "LINEAR"}});
      // The channel refers to the sampler just pushed, so the sampler has to go in first.
      channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", b}, {"path", "rotation"}}}});
    }
    std::vector<float> bob;
    // One translation track per clip, on node 1, beside the rotations: y moves between 0.72 and
    // 0.78. With 60 bones that makes 61 channels a clip.
    for (int k = 0; k < kKeys; ++k) bob.insert(bob.end(), {0.0f, 0.75f + 0.03f * std::sin(0.5f * k), 0.0f});
    samplers.push_back({{"input", input}, {"output", w.add_floats(bob, "VEC3")}, {"interpolation", "LINEAR"}});
    channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", 1}, {"path", "translation"}}}});
    animations.push_back({{"name", "clip" + std::to_string(c)}, {"samplers", samplers}, {"channels", channels}});
  }
  w.doc()["animations"] = animations;
  return w.glb();
}

// The profile's bones under other names, 10% taller, four extra leaves:
// 60 bones.
std::shared_ptr<SkinData3D> target_skin() {
  auto skin = std::make_shared<SkinData3D>();
  const auto& profile = humanoid_profile();
  for (size_t i = 0; i < profile.size(); ++i) {
    SkinBone3D b;
    b.name = std::string("T_") + profile[i].name;
    // The profile's parent index can be used unchanged because bones are pushed in profile order
    // with nothing in between.
    b.parent = humanoid_parent_index(static_cast<int32_t>(i));
    const auto& o = profile[i].rest_origin;
    b.rest.translation = Vec3d{o[0], o[1], o[2]} * 1.1;
    // Rest rotations cycle through 0, 0.05, 0.1, 0.15 and 0.2 rad about y, while the library's
    // nodes have none, so the two rest poses differ in orientation as well as size.
    b.rest.rotation = Quat::from_axis_angle({0, 1, 0}, 0.05 * static_cast<double>(i % 5));
    skin->bones.push_back(b);
  }
  // Appended after the profile's bones so that the indices above stay equal to profile indices. No
  // map entry names these leaves.
  for (int i = 0; i < 4; ++i) skin->bones.push_back({"T_Extra" + std::to_string(i), 6, {{0, 0.05, 0}, {}, {1, 1, 1}}});
  return skin;
}

// Fills each profile slot by looking up prefix plus profile name in the skin. The skin must
// already hold its bones under those names, because valid is set whatever find_bone returned.
std::shared_ptr<BoneMap3D> map_by_prefix(const SkinData3D& skin, const std::string& prefix) {
  auto map = std::make_shared<BoneMap3D>();
  const auto& profile = humanoid_profile();
  for (size_t i = 0; i < profile.size(); ++i) {
    map->bones[i] = prefix + profile[i].name;
    map->bone_indices[i] = skin.find_bone(map->bones[i]);
  }
  map->valid = true;
  return map;
}

struct Fixture {
  std::vector<uint8_t> bytes;
  std::shared_ptr<SkinData3D> library_skin = std::make_shared<SkinData3D>();
  std::shared_ptr<BoneMap3D> library_map;
  std::shared_ptr<SkinData3D> target = target_skin();
  // Reads *target while the members are being initialised, so it must stay declared after target.
  std::shared_ptr<BoneMap3D> target_map = map_by_prefix(*target, "T_");

  Fixture() {
    const std::vector<Bone> bones = library_bones();
    bytes = library_glb(bones);
    std::vector<GltfWarning3D> warnings;
    AssetError error;
    // A failed parse is reported on stderr and does not stop the fixture from being built.
    if (!parse_gltf_clip_library(bytes.data(), bytes.size(), "anim/library.glb", {}, *library_skin, warnings, error)) {
      std::fprintf(stderr, "library parse failed: %s\n", error.message.c_str());
    }
    // Has to follow the parse, which fills the bones that the map looks up by name.
    library_map = map_by_prefix(*library_skin, "L_");
  }
  // Returns a new object on each call, while the skin and bone map behind it stay shared. That
  // gives a caller a library with a fresh identity without parsing again.
  std::shared_ptr<const AnimLibrary3D> library() const {
    auto l = std::make_shared<AnimLibrary3D>();
    l->path = "anim/library.glb";
    l->name = "library";
    l->skin = library_skin;
    l->bone_map = library_map;
    return l;
  }
};

// Built on the first call and kept until exit. The benchmarks fetch it before their loops, so
// building it is not timed.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_ParseClipLibrary(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    // Fresh outputs for each parse, so no iteration adds to the results of the one before.
    // Creating and freeing them is part of the measured time.
    SkinData3D skin;
    std::vector<GltfWarning3D> warnings;
    AssetError error;
    benchmark::DoNotOptimize(
        parse_gltf_clip_library(f.bytes.data(), f.bytes.size(), "anim/library.glb", {}, skin, warnings, error));
  }
  state.counters["bones"] = static_cast<double>(f.library_skin->bones.size());
  state.counters["clips"] = static_cast<double>(f.library_skin->clips.size());
  state.counters["loadavg"] = load_average();
}
BENCHMARK(BM_ParseClipLibrary)->Unit(benchmark::kMillisecond);

// A new library object each time: the cache cannot answer.
void BM_ClipSetBuild(benchmark::State& state) {
  const Fixture& f = fixture();
  int32_t kind = -1;
  for (auto _ : state) {
    // The set is released at the end of each iteration, so the time includes freeing it and
    // creating the small library object.
    const auto set = load_anim_library(f.target, "chars/hero.glb", f.target_map, {f.library()});
    kind = set->libraries.back().kind;
    benchmark::DoNotOptimize(set->skin->clips.size());
  }
  // Shows which path the build took: at 0, the timing is not that of a retarget.
  state.counters["retargeted"] = kind == kClipSourceRetargeted ? 1 : 0;
  state.counters["loadavg"] = load_average();
}
BENCHMARK(BM_ClipSetBuild)->Unit(benchmark::kMillisecond);

// A second player of a set some player still holds.
void BM_ClipSetCacheHit(benchmark::State& state) {
  const Fixture& f = fixture();
  // Made once, so each lookup passes the same library object, unlike the build benchmark.
  const std::vector<std::shared_ptr<const AnimLibrary3D>> libs = {f.library()};
  // The first load does the build outside the loop, and holding its result keeps the set alive for
  // the lookups.
  const auto held = load_anim_library(f.target, "chars/hero.glb", f.target_map, libs);
  for (auto _ : state) {
    benchmark::DoNotOptimize(load_anim_library(f.target, "chars/hero.glb", f.target_map, libs).get());
  }
  state.counters["loadavg"] = load_average();
}
BENCHMARK(BM_ClipSetCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
