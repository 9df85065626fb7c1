// The skeletal side of the glTF import over small files from the test kit's
// writer: bones and rest poses, the shared joint palette, influences and
// rigid followers, animation channels into clips, and clip libraries.
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "assets/gltf/gltf_decode.h"
#include "testkit/gltf_writer.h"

namespace game {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;
using testkit::kTriangle;
using testkit::kUp;

// Sixteen floats in glTF's column-major order, so the translation sits in elements 12 to 14.
std::vector<float> translation_matrix(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Four joint numbers per vertex, stored as unsigned bytes (5121). The element count is size / 4,
// so the list must hold whole groups of four.
int add_joints_u8(GltfWriter& w, const std::vector<uint8_t>& joints) {
  const int view = w.add_view(joints.data(), joints.size());
  return w.add_accessor(view, 5121, joints.size() / 4, "VEC4");
}

// Appends a skin and returns its index. The number of matrices is deliberately not compared with
// the joints, which lets a test write a skin with too few of them.
int add_skin(GltfWriter& w, const std::vector<int>& joints, const std::vector<std::vector<float>>& matrices) {
  Json skin = {{"joints", joints}};
  // No matrices means the property is left out altogether, which glTF defines as identity for each
  // joint.
  if (!matrices.empty()) {
    std::vector<float> flat;
    for (const auto& m : matrices) flat.insert(flat.end(), m.begin(), m.end());
    skin["inverseBindMatrices"] = w.add_floats(flat, "MAT4");
  }
  if (!w.doc().contains("skins")) w.doc()["skins"] = Json::array();
  w.doc()["skins"].push_back(skin);
  return static_cast<int>(w.doc()["skins"].size()) - 1;
}

// A triangle primitive with skinning data. The joint numbers are positions in the skin's joint
// list, not node indices. kUp holds normals for three vertices, so the other arrays have to
// describe three as well.
Json skinned(GltfWriter& w, const std::vector<float>& positions, const std::vector<uint8_t>& joints,
             const std::vector<float>& weights) {
  Json p = w.triangles(positions, kUp);
  p["attributes"]["JOINTS_0"] = add_joints_u8(w, joints);
  p["attributes"]["WEIGHTS_0"] = w.add_floats(weights, "VEC4");
  return p;
}

// A channel of `animation` (created on first use) on `node`.
void add_channel(GltfWriter& w, int animation, int node, const char* path, const std::vector<float>& times,
                 const std::vector<float>& values, const char* type, const char* interpolation = "LINEAR") {
  // Reading a missing key creates a null value, which turns into an array at the first push_back.
  // The loop below also fills any gap up to the wanted animation.
  Json& list = w.doc()["animations"];
  while (static_cast<int>(list.size()) <= animation) list.push_back({{"samplers", Json::array()}, {"channels", Json::array()}});
  Json& a = list[static_cast<size_t>(animation)];
  const int input = w.add_floats(times, "SCALAR");
  const int output = w.add_floats(values, type);
  // Each channel gets its own sampler, pushed first so that size() - 1 below is its index.
  a["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", interpolation}});
  a["channels"].push_back({{"sampler", a["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
}

// spine (node 0) under hips (node 1, a root): hips rests at (0, 1, 0), the
// spine 1 m above it. Their inverse binds undo those global positions.
struct Skeleton {
  // Both fields are node indices, -1 until add_skeleton fills them.
  int spine = -1;
  int hips = -1;
};
// The child has to be added first because the parent's children list needs its index. That puts
// spine before hips in the file, an order the bones must not copy.
Skeleton add_skeleton(GltfWriter& w) {
  Skeleton s;
  s.spine = w.add_node({{"name", "spine"}, {"translation", {0, 1, 0}}});
  s.hips = w.add_node({{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {s.spine}}});
  w.add_root(s.hips);
  return s;
}
// In the order hips, spine. The spine's global height is 1 + 1 = 2, hence -2. A skin that lists
// its joints the other way round must swap the matrices too.
const std::vector<std::vector<float>> kBinds = {translation_matrix(0, -1, 0), translation_matrix(0, -2, 0)};

struct Decoded {
  bool ok = false;
  GltfDecoded3D result;
  AssetError error;
};

// Decodes the writer's GLB, which carries its buffer inside.
Decoded decode(const GltfWriter& w) {
  Decoded d;
  const std::vector<uint8_t> bytes = w.glb();
  // Refuses each request, so a test here can't quietly depend on an outside file.
  const GltfFileReader reader = [](const std::string&, std::vector<uint8_t>&) { return false; };
  d.ok = decode_gltf_3d(bytes.data(), bytes.size(), "model.glb", reader, d.result, d.error);
  return d;
}

// First message with the code, or an empty string, which tests use to assert that there was no
// such warning.
std::string warning(const std::vector<GltfWarning3D>& list, const std::string& code) {
  for (const GltfWarning3D& w : list)
    if (w.code == code) return w.message;
  return {};
}

// Counts repeats, which the function above would hide because it stops at the first match.
size_t count_code(const std::vector<GltfWarning3D>& list, const std::string& code) {
  size_t n = 0;
  for (const GltfWarning3D& w : list) n += w.code == code;
  return n;
}

// Finds the first surface of the wanted kind; having influences is what marks a surface as
// skinned. The pointer leads into `r` and is valid as long as that is; null means there is no such
// surface.
const GltfSurface3D* surface(const GltfDecoded3D& r, bool skinned) {
  for (const GltfSurface3D& s : r.surfaces)
    if (s.influences.empty() != skinned) return &s;
  return nullptr;
}

TEST(GltfSkins, ASkinnedFileKeepsBindSpaceVerticesApartFromStaticOnesAndBoundsItsJoints) {
  GltfWriter w;
  const Skeleton sk = add_skeleton(w);
  // Listed as hips, spine to match kBinds, although the nodes are in the opposite order.
  const int skin = add_skin(w, {sk.hips, sk.spine}, kBinds);
  // Three vertices: hips only, half and half, spine only.
  const std::vector<float> positions = {0, 1, 0, 1, 1.5f, 0, 0, 2, 0};
  // The node's move of 10 is a trap: glTF ignores the transform of a node that draws a skinned
  // mesh, because the joints place it.
  const int body = w.add_node({{"name", "body"},
                               {"translation", {10, 0, 0}},
                               {"skin", skin},
                               {"mesh", w.add_mesh({skinned(w, positions, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},
                                                            {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0})})}});
  w.add_root(body);
  // The same move on a mesh without a skin does apply, so the two surfaces can be told apart by x.
  const int rock = w.add_node({{"name", "rock"}, {"translation", {10, 0, 0}}, {"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}});
  w.add_root(rock);
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok) << d.error.message;
  ASSERT_TRUE(d.result.skin);
  const SkinData3D& s = *d.result.skin;
  // Parents first: hips before spine although spine comes first in the file.
  ASSERT_EQ(s.bones.size(), 2u);
  // A parent has to come before its children so that global poses can be built in a single pass.
  EXPECT_EQ(s.bones[0].name, "hips");
  EXPECT_EQ(s.bones[0].parent, -1);
  EXPECT_EQ(s.bones[1].name, "spine");
  EXPECT_EQ(s.bones[1].parent, 0);
  // A rest pose is relative to the parent: 1 above the hips, not the global 2.
  EXPECT_EQ(s.bones[1].rest.translation, (Vec3d{0, 1, 0}));

  ASSERT_EQ(d.result.surfaces.size(), 2u);
  // The two meshes must not merge, as their vertices are in different spaces.
  const GltfSurface3D* moving = surface(d.result, true);
  const GltfSurface3D* still = surface(d.result, false);
  ASSERT_TRUE(moving && still);
  ASSERT_EQ(moving->influences.size(), 3u);
  EXPECT_EQ(moving->vertices[1].position[0], 1.0f);  // bind space: not moved by the node
  EXPECT_EQ(still->vertices[1].position[0], 11.0f);  // world space
  // The unweighted slots take the first positive influence's joint.
  const SkinInfluence3D& first = moving->influences[0];
  EXPECT_EQ(std::vector<int>(first.joints, first.joints + 4), (std::vector<int>{0, 0, 0, 0}));
  const SkinInfluence3D& half = moving->influences[1];
  EXPECT_EQ(std::vector<int>(half.joints, half.joints + 4), (std::vector<int>{0, 1, 0, 0}));
  // The middle vertex is shared equally, so its second slot keeps the spine's half.
  EXPECT_FLOAT_EQ(half.weights[1], 0.5f);

  ASSERT_EQ(s.joints.size(), 2u);
  EXPECT_EQ(s.joints[0].bone, 0);
  // The palette takes the file's inverse bind matrix as it is: it undoes the hips' height of 1.
  EXPECT_EQ(s.joints[0].inverse_bind.origin, (Vec3d{0, -1, 0}));
  // has_bounds tells a joint that some vertex follows from one without vertices, whose box would
  // mean nothing.
  ASSERT_TRUE(s.joints[0].has_bounds && s.joints[1].has_bounds);
  // Origin and size in bind space: y runs from 1 to 1.5. The half-weighted vertex counts for both
  // joints, so the two boxes overlap there.
  EXPECT_EQ(s.joints[0].bounds, (AABB{{0, 1, 0}, {1, 0.5, 0}}));  // vertices 0 and 1
  EXPECT_EQ(s.joints[1].bounds, (AABB{{0, 1.5, 0}, {1, 0.5, 0}}));  // vertices 1 and 2
  EXPECT_TRUE(d.result.warnings.empty()) << d.result.warnings[0].message;

  // The rest pose's skinning matrices are the identity: bind space is where
  // the vertices rest.
  std::vector<Transform3D> globals;
  std::vector<float> m;
  // Order matters: local poses become global ones, and the skinning matrices are built from those.
  // For the spine that is a move up by 2 after the inverse bind's move down by 2.
  s.compute_global_poses(s.rest_pose(), globals);
  s.compute_skinning_matrices(globals, m);
  // A skinning matrix is 12 floats, three rows of four, so i % 12 walks through each matrix in
  // turn.
  const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < m.size(); ++i) EXPECT_NEAR(m[i], identity[i % 12], 1e-6) << i;
}

// The palette is shared by the whole file, and an entry is a bone with its inverse bind matrix.
// Matrices that differ by rounding count as equal, while a real difference needs an entry of its
// own.
TEST(GltfSkins, SkinsBindingTheSameBonesWithTheSameMatricesShareOnePaletteEntryPerBone) {
  const struct {
    // 5e-7 still changes the stored float next to -1, so that row tests the tolerance and not
    // plain equality. 1e-3 lies beyond it.
    float second_offset;  // how far the second skin's hips matrix moves
    size_t entries;
  } cases[] = {{0.0f, 2}, {5e-7f, 2}, {1e-3f, 3}};
  for (const auto& c : cases) {
    GltfWriter w;
    const Skeleton sk = add_skeleton(w);
    const int a = add_skin(w, {sk.hips, sk.spine}, kBinds);
    // The same two bones in reverse order, with the matrices reversed to match, so sharing can't
    // work by comparing joint numbers.
    const int b = add_skin(w, {sk.spine, sk.hips}, {kBinds[1], translation_matrix(0, -1 + c.second_offset, 0)});
    // Both joints carry weight on each vertex, because a joint that no vertex uses gets no palette
    // entry.
    const std::vector<uint8_t> both = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
    const std::vector<float> halves = {0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0};
    w.add_root(w.add_node({{"skin", a}, {"mesh", w.add_mesh({skinned(w, kTriangle, both, halves)})}}));
    w.add_root(w.add_node({{"skin", b}, {"mesh", w.add_mesh({skinned(w, kTriangle, both, halves)})}}));
    const Decoded d = decode(w);
    ASSERT_TRUE(d.ok) << d.error.message;
    // In the last row the spine is still shared and only the hips are doubled: hips, spine and
    // moved hips make 3.
    EXPECT_EQ(d.result.skin->joints.size(), c.entries) << c.second_offset;
    const GltfSurface3D* s = surface(d.result, true);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->influences.size(), 6u);  // both nodes merged into one skinned surface
    // The second skin's joint 0 is the spine: the palette's entry 1.
    EXPECT_EQ(s->influences[3].joints[0], 1) << c.second_offset;
  }
}

// Rigid followers become skinned vertices too, with full weight on one joint, so a hat moves with
// the animation without having a skin itself.
TEST(GltfSkins, AMeshUnderABoneWithoutASkinFollowsThatBoneRigidly) {
  GltfWriter w;
  const Skeleton sk = add_skeleton(w);
  const int skin = add_skin(w, {sk.hips, sk.spine}, kBinds);
  w.add_root(w.add_node({{"skin", skin},
                         {"mesh", w.add_mesh({skinned(w, kTriangle, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                                                      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})})}}));
  // A hat on the spine (a grandchild of it, so the walk goes up to the bone).
  const int hat = w.add_node({{"name", "hat"}, {"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}});
  // The pivot is neither a bone nor a mesh. Its offset of 1 along z must still reach the hat's
  // vertices.
  const int pivot = w.add_node({{"translation", {0, 0, 1}}, {"children", {hat}}});
  // The spine was written without children, so the pivot is attached afterwards through the
  // document.
  w.doc()["nodes"][static_cast<size_t>(sk.spine)]["children"] = Json::array({pivot});
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok) << d.error.message;
  const SkinData3D& s = *d.result.skin;
  const GltfSurface3D* moving = surface(d.result, true);
  ASSERT_TRUE(moving);
  ASSERT_EQ(moving->influences.size(), 6u);
  // The hat (flattened first, under the skeleton's root) is bound to the
  // spine with the inverse of its global rest: the pair the skin binds, so
  // the skin's spine joint shares its entry.
  const SkinInfluence3D& v = moving->influences[0];
  ASSERT_LT(v.joints[0], s.joints.size());
  EXPECT_EQ(s.joints[v.joints[0]].bone, s.find_bone("spine"));
  // Unused slots repeat the joint in use, so they never name an unrelated entry.
  EXPECT_EQ(std::vector<int>(v.joints, v.joints + 4), std::vector<int>(4, v.joints[0]));
  EXPECT_EQ(std::vector<float>(v.weights, v.weights + 4), (std::vector<float>{1, 0, 0, 0}));
  // The last skinned vertex follows the spine through the skin, and lands on the same entry as the
  // hat.
  EXPECT_EQ(moving->influences[5].joints[0], v.joints[0]);
  // Hips and spine; the hat adds nothing.
  EXPECT_EQ(s.joints.size(), 2u);
  // Its vertices are placed where the rest pose puts them.
  EXPECT_EQ(moving->vertices[1].position[0], 1.0f);
  // Vertex (1, 0, 0) plus the pivot's (0, 0, 1) plus the spine's global (0, 2, 0) gives (1, 2, 1).
  EXPECT_EQ(moving->vertices[1].position[1], 2.0f);
  EXPECT_EQ(moving->vertices[1].position[2], 1.0f);
}

TEST(GltfSkins, AVertexWithoutPositiveWeightFollowsItsFirstJointWithOneWarningPerFile) {
  GltfWriter w;
  const Skeleton sk = add_skeleton(w);
  const int skin = add_skin(w, {sk.hips, sk.spine}, kBinds);
  const std::vector<uint8_t> joints = {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  // Vertex 0 has no weight at all, vertex 1 has just a negative one, and vertex 2 adds up to 4
  // instead of 1.
  const std::vector<float> weights = {0, 0, 0, 0, 0, -1, 0, 0, 2, 2, 0, 0};
  // Two primitives with the same problem make four such vertices, yet one warning is expected.
  const int mesh = w.add_mesh({skinned(w, kTriangle, joints, weights), skinned(w, kTriangle, joints, weights)});
  w.add_root(w.add_node({{"name", "body"}, {"skin", skin}, {"mesh", mesh}}));
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_EQ(count_code(d.result.warnings, "gltf.skin.invalid"), 1u);
  EXPECT_EQ(warning(d.result.warnings, "gltf.skin.invalid"),
            "a vertex of node 'body' has no positive weight: it follows its first joint");
  const GltfSurface3D* s = surface(d.result, true);
  ASSERT_TRUE(s);
  // Read from the result instead of assumed, because palette numbers depend on the order in which
  // joints are first used.
  const int spine_entry = s->influences[0].joints[0];
  // at() throws on an index past the palette, so a wrong entry fails the test instead of reading
  // beyond the vector.
  EXPECT_EQ(d.result.skin->joints.at(static_cast<size_t>(spine_entry)).bone, d.result.skin->find_bone("spine"));
  for (size_t v : {0u, 1u}) {
    EXPECT_EQ(std::vector<int>(s->influences[v].joints, s->influences[v].joints + 4),
              std::vector<int>(4, spine_entry))
        << v;
    // The fallback gives the vertex full weight; with a sum of zero it would collapse to one point
    // when skinned.
    EXPECT_EQ(s->influences[v].weights[0], 1.0f) << v;
  }
  // 2 / (2 + 2).
  EXPECT_EQ(s->influences[2].weights[0], 0.5f);  // renormalised
}

// A joint index that carries weight and points past the skin can't be repaired, so the primitive
// goes. Unusable bind matrices have a sensible default, so the mesh stays.
TEST(GltfSkins, BadInfluencesSkipThePrimitiveAndBadInverseBindsFallBackToIdentity) {
  const struct {
    const char* what;
    // Four numbers per vertex; the skin in each case has two joints, so 0 and 1 are valid.
    std::vector<uint8_t> joints;
    bool weights;
    const char* message;  // of gltf.primitive.invalid, empty when the primitive stays
  } cases[] = {
      {"joint past the skin", {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, true,
       "a primitive of node 'body' has a JOINTS_0 index (5) outside its skin's 2 joints and was skipped"},
      {"no weights", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false,
       "a primitive of node 'body' has a skin but no JOINTS_0 / WEIGHTS_0 of its vertex count and was skipped"},
      // An index with zero weight is never looked up.
      {"unweighted index past the skin", {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, ""},
  };
  for (const auto& c : cases) {
    GltfWriter w;
    const Skeleton sk = add_skeleton(w);
    const int skin = add_skin(w, {sk.hips, sk.spine}, kBinds);
    Json p = w.triangles(kTriangle, kUp);
    p["attributes"]["JOINTS_0"] = add_joints_u8(w, c.joints);
    // Left out in the second case: joints without weights are refused, not guessed.
    if (c.weights) p["attributes"]["WEIGHTS_0"] = w.add_floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    w.add_root(w.add_node({{"name", "body"}, {"skin", skin}, {"mesh", w.add_mesh({p})}}));
    // The body's one primitive is skipped in two of the cases, and the rock keeps the file from
    // being empty then.
    w.add_root(w.add_node({{"name", "rock"}, {"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}}));
    const Decoded d = decode(w);
    ASSERT_TRUE(d.ok) << c.what << ": " << d.error.message;
    // An empty expected message asserts that the primitive was accepted without a complaint.
    EXPECT_EQ(warning(d.result.warnings, "gltf.primitive.invalid"), c.message) << c.what;
  }

  // Fewer matrices than joints: identity for every joint of that skin.
  GltfWriter w;
  const Skeleton sk = add_skeleton(w);
  // One matrix for two joints.
  const int skin = add_skin(w, {sk.hips, sk.spine}, {kBinds[0]});
  w.add_root(w.add_node({{"skin", skin},
                         {"mesh", w.add_mesh({skinned(w, kTriangle, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                                                      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0})})}}));
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_EQ(warning(d.result.warnings, "gltf.skin.invalid"),
            "skins[0]: inverseBindMatrices is not MAT4 / has fewer matrices than joints (identity used)");
  // The vertices follow joint 1 alone, so the palette holds the spine and leaves the hips out.
  ASSERT_EQ(d.result.skin->joints.size(), 1u);
  // A default Transform3D is the identity.
  EXPECT_EQ(d.result.skin->joints[0].inverse_bind, Transform3D{});
}

// Tests both sides of the limit. Exceeding it fails the whole file, where most other skin problems
// cost a warning.
TEST(GltfSkins, APaletteOf129EntriesFailsTheFileAnd128Pass) {
  for (const size_t count : {128u, 129u}) {
    GltfWriter w;
    std::vector<int> bones;
    for (size_t i = 0; i < count; ++i) {
      // Separate roots with distinct names and places, so each one is a bone of its own.
      const int n = w.add_node({{"name", "b" + std::to_string(i)}, {"translation", {static_cast<double>(i), 0, 0}}});
      w.add_root(n);
      bones.push_back(n);
    }
    // One vertex per joint, padded to whole triangles.
    const size_t vertices = (count + 2) / 3 * 3;
    std::vector<float> positions(vertices * 3, 0.0f), weights(vertices * 4, 0.0f), normals;
    std::vector<uint8_t> joints(vertices * 4, 0);
    std::vector<uint32_t> indices;
    for (size_t v = 0; v < vertices; ++v) {
      positions[v * 3] = static_cast<float>(v);
      // Full weight in the first slot, for the padding vertex as well.
      weights[v * 4] = 1.0f;
      indices.push_back(static_cast<uint32_t>(v));
    }
    // Runs to count, not to vertices, so a padding vertex keeps joint 0 and does not ask for one
    // more entry.
    for (size_t v = 0; v < count; ++v) joints[v * 4] = static_cast<uint8_t>(v % 256);
    // Without matrices the inverse binds are all identity, but the entries still differ by bone
    // and can't be shared.
    const int skin = add_skin(w, bones, {});
    // u8 joints hold 0..255: the 129th vertex reads joint 128.
    Json p = w.triangles(positions, {}, {}, indices);
    p["attributes"]["JOINTS_0"] = add_joints_u8(w, joints);
    p["attributes"]["WEIGHTS_0"] = w.add_floats(weights, "VEC4");
    w.add_root(w.add_node({{"skin", skin}, {"mesh", w.add_mesh({p})}}));
    const Decoded d = decode(w);
    if (count == 128) {
      ASSERT_TRUE(d.ok) << d.error.message;
      EXPECT_EQ(d.result.skin->joints.size(), 128u);
      // The last joint has a box, so the last palette entry was really reached by its vertex.
      EXPECT_TRUE(d.result.skin->joints[127].has_bounds);
      // The rest of the loop body describes the failure at 129.
      continue;
    }
    ASSERT_FALSE(d.ok);
    EXPECT_EQ(d.error.code, "gltf.skin.too_many_joints");
    EXPECT_EQ(d.error.message,
              "the file's skins need 129 joint palette entries (the limit is 128: joints of every skin + every bone "
              "a rigid mesh follows)");
    // A refused file must not leave a half-built skin behind.
    EXPECT_FALSE(d.result.skin);
  }
}

TEST(GltfSkins, RestPosesDecomposeMatricesAndNormaliseRotations) {
  GltfWriter w;
  // A mirroring matrix: x scaled by -2, the others by 2, moved to (3, 4, 5).
  const int mirrored = w.add_node({{"name", "mirrored"}, {"matrix", {-2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1}}});
  // A rotation of length zero can't be normalised; the identity is expected in its place.
  const int zero = w.add_node({{"name", "zero"}, {"rotation", {0, 0, 0, 0}}});
  // Length sqrt(8), so normalising gives 2 / sqrt(8) = sqrt(0.5) for z and w.
  const int scaled = w.add_node({{"name", "long"}, {"rotation", {0, 0, 2, 2}}});
  for (int n : {mirrored, zero, scaled}) w.add_root(n);
  // No mesh uses this skin, yet its joints become bones.
  add_skin(w, {mirrored, zero, scaled}, {});
  // A file needs something to draw before it can be decoded at all.
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}}));
  const Decoded d = decode(w);
  ASSERT_TRUE(d.ok) << d.error.message;
  const SkinData3D& s = *d.result.skin;
  std::vector<Transform3D> globals;
  // An empty pose list leaves the bones at rest, so the globals of these roots are their own rest
  // poses.
  s.compute_global_poses({}, globals);
  const Transform3D& t = globals[static_cast<size_t>(s.find_bone("mirrored"))];
  EXPECT_EQ(t.origin, (Vec3d{3, 4, 5}));
  // Compares the rebuilt matrix and not the separate parts: a mirror can be split in several ways,
  // such as a minus on another axis together with a rotation.
  EXPECT_NEAR(t.basis.x_axis.x, -2, 1e-12);
  EXPECT_NEAR(t.basis.y_axis.y, 2, 1e-12);
  EXPECT_NEAR(t.basis.z_axis.z, 2, 1e-12);
  EXPECT_EQ(s.bones[static_cast<size_t>(s.find_bone("zero"))].rest.rotation, Quat::identity());
  const Quat q = s.bones[static_cast<size_t>(s.find_bone("long"))].rest.rotation;
  EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-12);
  // A mesh outside every bone stays static.
  EXPECT_FALSE(surface(d.result, true));
}

// One animated node ("arm", a child of "root") and one static mesh.
struct ClipFile {
  GltfWriter w;
  // Node index of the child, the target of the tests' channels.
  int arm = -1;
  // There is no skin here. The bones come from the animation channels, and a parent is taken in
  // along with its animated child.
  ClipFile() {
    arm = w.add_node({{"name", "arm"}});
    const int root = w.add_node({{"name", "root"}, {"children", {arm}}});
    w.add_root(root);
    w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}}));
  }
};

// Identity quaternions: each fourth float, the w, is 1. The argument counts floats and not keys,
// so a test can ask for an amount that does not fit its key times.
std::vector<float> rotation_keys(size_t floats) {
  std::vector<float> v(floats, 0.0f);
  for (size_t i = 3; i < floats; i += 4) v[i] = 1.0f;
  return v;
}

// A bad channel costs its track and a warning. The clip itself stays, even when that leaves it
// without tracks.
TEST(GltfSkins, AnimationChannelsAreCheckedBeforeTheyBecomeTracks) {
  // The beginning shared by several messages; the cases add the count their interpolation calls
  // for.
  const std::string counted =
      "animation 'clip' channel 0 ('arm'): the key times are empty / not strictly increasing / negative, or the "
      "output count does not match (";
  const struct {
    const char* what;
    const char* path;
    std::vector<float> times;
    std::vector<float> values;
    const char* type;
    const char* interpolation;
    // The cubic cases differ in this way: CUBICSPLINE stores an in-tangent, a value and an
    // out-tangent per key, so 5 rotation keys need 5 x 3 x 4 = 60 floats. 20 would be right for
    // LINEAR.
    std::string message;  // of gltf.animation.invalid, empty when the track is kept
  } cases[] = {
      {"cubic rotation, 5 keys, 60 floats", "rotation", {0, 1, 2, 3, 4}, rotation_keys(60), "VEC4", "CUBICSPLINE", ""},
      {"cubic rotation, 5 keys, 20 floats", "rotation", {0, 1, 2, 3, 4}, rotation_keys(20), "VEC4", "CUBICSPLINE",
       counted + "3 x the key count): skipped"},
      {"linear translation", "translation", {0, 0.5f}, {0, 0, 0, 1, 1, 1}, "VEC3", "LINEAR", ""},
      {"repeated key time", "translation", {0, 0.5f, 0.5f}, std::vector<float>(9, 0.0f), "VEC3", "LINEAR",
       counted + "the key count): skipped"},
      {"negative key time", "translation", {-0.1f, 0.5f}, std::vector<float>(6, 0.0f), "VEC3", "STEP",
       counted + "the key count): skipped"},
      {"rotation as VEC3", "rotation", {0, 1}, std::vector<float>(6, 0.0f), "VEC3", "LINEAR",
       "animation 'clip' channel 0 ('arm'): the sampler's input is not SCALAR / its output is not VEC4 (or "
       "unreadable): skipped"},
  };
  for (const auto& c : cases) {
    ClipFile f;
    // The clip's one channel, so the track count below is either 1 or 0.
    add_channel(f.w, 0, f.arm, c.path, c.times, c.values, c.type, c.interpolation);
    f.w.doc()["animations"][0]["name"] = "clip";
    const Decoded d = decode(f.w);
    ASSERT_TRUE(d.ok) << c.what << ": " << d.error.message;
    ASSERT_TRUE(d.result.skin) << c.what;
    const SkinData3D& s = *d.result.skin;
    ASSERT_EQ(s.clips.size(), 1u) << c.what;
    EXPECT_EQ(warning(d.result.warnings, "gltf.animation.invalid"), c.message) << c.what;
    EXPECT_EQ(s.clips[0].tracks.size(), c.message.empty() ? 1u : 0u) << c.what;
    if (c.message.empty()) {
      // A clip lasts until its last key, here 4 or 0.5.
      EXPECT_EQ(s.clips[0].duration, c.times.back()) << c.what;
      EXPECT_EQ(s.clips[0].tracks[0].bone, s.find_bone("arm")) << c.what;
    }
  }
}

TEST(GltfSkins, ClipsNormaliseLinearRotationsSkipRepeatedChannelsAndWarnAboutMorphWeights) {
  ClipFile f;
  // The first key is all zeros and becomes the identity; the second has length 5 and becomes (0,
  // 0, 0.6, 0.8).
  add_channel(f.w, 0, f.arm, "rotation", {0, 1}, {0, 0, 0, 0, 0, 0, 3, 4}, "VEC4");
  // Animates the same node and path again. The first channel wins, and this one's end at 2 has no
  // effect.
  add_channel(f.w, 0, f.arm, "rotation", {0, 2}, rotation_keys(8), "VEC4");
  add_channel(f.w, 0, f.arm, "scale", {0, 3}, {1, 1, 1, 2, 2, 2}, "VEC3", "STEP");
  // Morph weights are not imported, so this makes no track and gives a warning of its own.
  add_channel(f.w, 0, f.arm, "weights", {0, 1}, {0, 1}, "SCALAR");
  const Decoded d = decode(f.w);
  ASSERT_TRUE(d.ok) << d.error.message;
  const SkinClip3D& clip = d.result.skin->clips.at(0);
  // An animation without a name is called after its position in the file.
  EXPECT_EQ(clip.name, "animation_0");
  EXPECT_EQ(clip.identifier, "animation_0");
  // The longest kept track decides: the rotation ends at 1 and the scale at 3.
  EXPECT_EQ(clip.duration, 3.0f);
  ASSERT_EQ(clip.tracks.size(), 2u);
  EXPECT_EQ(clip.tracks[0].values, (std::vector<float>{0, 0, 0, 1, 0, 0, 0.6f, 0.8f}));
  // Path 2 is scale and interpolation 1 is STEP.
  EXPECT_EQ(clip.tracks[1].path, 2);
  EXPECT_EQ(clip.tracks[1].interpolation, 1);
  EXPECT_EQ(warning(d.result.warnings, "gltf.animation.invalid"),
            "animation 'animation_0' channel 1 ('arm') animates a node / path an earlier channel already does (glTF "
            "allows one per animation): skipped");
  EXPECT_EQ(warning(d.result.warnings, "gltf.unsupported.morph_target"),
            "morph target weight channels ignored: the base shape is drawn");
  // The animated node and its parent are the bones; the mesh beside them
  // stays static.
  EXPECT_EQ(d.result.skin->bones.size(), 2u);
  // Parent before child, though the arm comes first in the file.
  EXPECT_EQ(d.result.skin->bones[0].name, "root");
  EXPECT_FALSE(surface(d.result, true));
}

TEST(GltfSkins, NamesThatBecomeOneIdentifierWarnAndBothClipsStay) {
  ClipFile f;
  add_channel(f.w, 0, f.arm, "translation", {0, 1}, std::vector<float>(6, 0.0f), "VEC3");
  add_channel(f.w, 1, f.arm, "translation", {0, 1}, std::vector<float>(6, 0.0f), "VEC3");
  add_channel(f.w, 2, f.arm, "translation", {0, 1}, std::vector<float>(6, 0.0f), "VEC3");
  // A space, a hyphen and a double space all turn into one underscore, so three different names
  // meet in Run_Fast.
  f.w.doc()["animations"][0]["name"] = "Run Fast";
  f.w.doc()["animations"][1]["name"] = "Run-Fast";
  f.w.doc()["animations"][2]["name"] = "Run  Fast";
  const Decoded d = decode(f.w);
  ASSERT_TRUE(d.ok) << d.error.message;
  const std::vector<SkinClip3D>& clips = d.result.skin->clips;
  ASSERT_EQ(clips.size(), 3u);
  for (const SkinClip3D& c : clips) EXPECT_EQ(c.identifier, "Run_Fast") << c.name;
  // The original name is kept beside the identifier, so the clips can still be told apart.
  EXPECT_EQ(clips[1].name, "Run-Fast");
  // Three clips collide but the file gets one warning, which names the first two.
  EXPECT_EQ(count_code(d.result.warnings, "gltf.animation.name_collision"), 1u);
  EXPECT_EQ(warning(d.result.warnings, "gltf.animation.name_collision"),
            "animations 'Run Fast' and 'Run-Fast' both become Anim.<asset>.Run_Fast: the later one cannot be loaded "
            "(rename one action / NLA track in Blender before exporting)");
}

struct Library {
  bool ok = false;
  SkinData3D library;
  std::vector<GltfWarning3D> warnings;
  AssetError error;
};

// Reads a file for its bones and clips alone. The files are given by path, as in the reader's
// other uses.
Library read_library(const std::vector<uint8_t>& bytes, const std::map<std::string, std::vector<uint8_t>>& files = {},
                     const std::string& path = "anims/moves.glb") {
  Library l;
  // Starts with leftover bones so that the tests notice if the parser adds to old contents instead
  // of replacing them.
  l.library.bones.resize(3);  // emptied first
  // Holds `files` by reference, which is enough because the reader is used within this call.
  const GltfFileReader reader = [&files](const std::string& p, std::vector<uint8_t>& out) {
    auto it = files.find(p);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  };
  l.ok = parse_gltf_clip_library(bytes.data(), bytes.size(), path, reader, l.library, l.warnings, l.error);
  return l;
}

// A clip library needs no mesh, unlike a model: a skin or an animated node is sufficient.
TEST(GltfSkins, AnimatedNodesWithoutASkinAreAClipLibraryAndAFileWithNeitherIsNot) {
  GltfWriter w;
  const int arm = w.add_node({{"name", "arm"}});
  w.add_root(w.add_node({{"name", "root"}, {"children", {arm}}}));
  add_channel(w, 0, arm, "translation", {0, 2}, std::vector<float>(6, 1.0f), "VEC3");
  w.doc()["animations"][0]["name"] = "wave";
  // External buffer beside the file, read through the reader.
  const std::string text = w.gltf_text("moves.bin");
  // The file lies in anims/, so the buffer URI "moves.bin" has to be looked up as
  // "anims/moves.bin".
  const Library l = read_library(std::vector<uint8_t>(text.begin(), text.end()),
                                 {{"anims/moves.bin", w.bin()}}, "anims/moves.gltf");
  ASSERT_TRUE(l.ok) << l.error.message;
  ASSERT_EQ(l.library.bones.size(), 2u);
  // The parent was not animated itself but is kept as bone 0, because the arm's pose is relative
  // to it.
  EXPECT_EQ(l.library.bones[1].name, "arm");
  ASSERT_EQ(l.library.clips.size(), 1u);
  EXPECT_EQ(l.library.clips[0].identifier, "wave");
  EXPECT_EQ(l.library.clips[0].duration, 2.0f);

  // The same text without its buffer. The message gives the joined path, not the bare URI.
  const Library missing = read_library(std::vector<uint8_t>(text.begin(), text.end()), {}, "anims/moves.gltf");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error.code, "gltf.parse.failed");
  EXPECT_EQ(missing.error.message, "a buffer could not be loaded (cgltf: file_not_found): 'anims/moves.bin'");

  // A valid model with a mesh but nothing that could move, which is an error for a library.
  GltfWriter still;
  still.add_root(still.add_node({{"name", "prop"}, {"mesh", still.add_mesh({still.triangles(kTriangle, kUp)})}}));
  const Library none = read_library(still.glb());
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.error.code, "gltf.skeleton.none");
  EXPECT_EQ(none.error.message, "the file has no skin and no node animation (nothing to use as a clip library)");
  // The three leftover bones are gone even though the call failed.
  EXPECT_TRUE(none.library.bones.empty());

  const std::string junk = "not a model";
  const Library bad = read_library(std::vector<uint8_t>(junk.begin(), junk.end()));
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.code, "gltf.parse.failed");
}

}  // namespace
}  // namespace game
