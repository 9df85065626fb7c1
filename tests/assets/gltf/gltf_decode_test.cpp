// decode_gltf_3d over files made by the test kit's glTF writer: flattening,
// winding, uv and colour rules, the warnings, and every fatal (code, message).
#include "assets/gltf/gltf_decode.h"

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "testkit/gltf_writer.h"

namespace game {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

using testkit::kTriangle;
using testkit::kUp;
using testkit::kUvs;

// Outcome of one decode. Tests stream error.message into their first assertion, so a refused file
// shows its reason instead of a bare false.
struct Decoded {
  bool ok = false;
  GltfDecoded3D result;
  AssetError error;
};

// GoogleTest builds a new fixture for each test, so files and reads start empty but carry over
// between decodes inside one test. A test that decodes more than once clears whatever must not
// leak into the next decode.
class GltfDecodeTest : public ::testing::Test {
 protected:
  // Runs the decoder over bytes held in memory, with `files` standing in for the disk. The path
  // matters even though nothing is opened there: buffer and image URIs are resolved against its
  // folder.
  Decoded decode(const std::vector<uint8_t>& bytes, const std::string& path = "model.glb") {
    Decoded d;
    // The lookup is by exact string, so a test that stores a buffer under the joined, unescaped
    // path also checks how the decoder builds that path.
    const GltfFileReader reader = [this](const std::string& p, std::vector<uint8_t>& out) {
      auto it = files.find(p);
      // A miss returns before the push_back below, so `reads` lists successful reads and not
      // attempts.
      if (it == files.end()) return false;
      out = it->second;
      reads.push_back(p);
      return true;
    };
    d.ok = decode_gltf_3d(bytes.data(), bytes.size(), path, reader, d.result, d.error);
    return d;
  }
  // Copies the characters without a terminating zero; the decoder is given the length and has to
  // stop there.
  Decoded decode_text(const std::string& text, const std::string& path = "model.gltf") {
    return decode(std::vector<uint8_t>(text.begin(), text.end()), path);
  }
  // One node drawing one mesh of the given primitives.
  static void one_node(GltfWriter& w, const std::vector<Json>& primitives, const Json& node = Json::object()) {
    // Works on a copy because the caller's node is const and may be a shared default. The
    // primitives must come from this same writer, since they hold indices into its accessors.
    Json n = node;
    n["mesh"] = w.add_mesh(primitives);
    // Registering the node as a root puts it in the scene. A node that is merely added stays out
    // of the scene's root list, which the scene tests rely on.
    w.add_root(w.add_node(n));
  }
  // Gives the message of the first warning with this code, or an empty string when there is none,
  // so comparing with "" asserts that the warning is absent.
  static std::string warning(const GltfDecoded3D& r, const std::string& code) {
    for (const GltfWarning3D& w : r.warnings)
      if (w.code == code) return w.message;
    return {};
  }

  // Keyed by the path the decoder asks for, already joined to the model's folder and unescaped,
  // such as "models/mesh%.bin".
  std::map<std::string, std::vector<uint8_t>> files;
  // Paths served by the reader, in call order; lets a test prove that a data URI causes no read.
  std::vector<std::string> reads;
};

// Exact comparisons on the returned vector work in these tests because the coordinates are small
// whole numbers, which a float holds without rounding.
Vec3d position(const GltfSurface3D& s, uint32_t i) {
  const MeshVertex3D& v = s.vertices[i];
  return {v.position[0], v.position[1], v.position[2]};
}

// The front-face normal of stored triangle t (front faces clockwise).
Vec3d front_normal(const GltfSurface3D& s, size_t t) {
  // Goes through the index list, so the result reflects the stored winding and not the order of
  // the vertices in the file.
  const Vec3d p0 = position(s, s.indices[t * 3]), p1 = position(s, s.indices[t * 3 + 1]),
              p2 = position(s, s.indices[t * 3 + 2]);
  // The operands are swapped compared with the usual counter-clockwise formula. Stored order
  // (0,0,0), (0,1,0), (1,0,0) gives (1,0,0) x (0,1,0) = (0,0,1), facing the viewer on +z who sees
  // that order as clockwise. The result is not normalised.
  return (p2 - p0).cross(p1 - p0);
}

// Instancing is flattened: each node that draws the mesh adds its own transformed copy of the
// vertices, and copies with the same material end up in one surface.
TEST_F(GltfDecodeTest, AMeshSharedByTwoNodesIsTransformedByEachAndMergedIntoOneSurface) {
  GltfWriter w;
  const int mesh = w.add_mesh({w.triangles(kTriangle, kUp)});
  w.add_root(w.add_node({{"mesh", mesh}, {"translation", {10, 0, 0}}}));
  // Added without add_root, because it must be reached through its parent; making it a root as
  // well would give it a second place in the hierarchy.
  const int child = w.add_node({{"mesh", mesh}, {"translation", {0, 4, 0}}});
  w.add_root(w.add_node({{"translation", {0, 1, 0}}, {"children", {child}}}));
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  ASSERT_EQ(d.result.surfaces.size(), 1u);
  const GltfSurface3D& s = d.result.surfaces[0];
  ASSERT_EQ(s.vertices.size(), 6u);
  // glTF's counter-clockwise 0, 1, 2 is stored as 0, 2, 1 to make front faces clockwise. The
  // second copy is the same pattern shifted by the three vertices before it.
  EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 2, 1, 3, 5, 4}));
  // Vertex 1 of the triangle is (1, 0, 0), moved by the first node's 10 along x.
  EXPECT_EQ(position(s, 1), (Vec3d{11, 0, 0}));
  EXPECT_EQ(position(s, 5), (Vec3d{0, 6, 0}));  // parent (0, 1, 0) and child (0, 4, 0)
  // An AABB is written as origin and size. The first copy reaches x = 11 and y = 0, the second
  // reaches x = 0 and y = 6, so the box starts at zero and spans 11 by 6.
  EXPECT_EQ(s.bounds, (AABB{{0, 0, 0}, {11, 6, 0}}));
  EXPECT_EQ(d.result.bounds, s.bounds);
  EXPECT_TRUE(d.result.warnings.empty());
  EXPECT_FALSE(d.result.skin);
}

// A node with a negative determinant turns triangles inside out. With x scaled by -1 the corners
// are (0,0,0), (-1,0,0), (0,1,0); keeping the usual 0, 2, 1 order would give a front normal of
// (0,0,-1) against a vertex normal on +z, so the decoder has to choose the order per node.
TEST_F(GltfDecodeTest, FrontFacesStayFrontUnderPlainAndMirroringNodes) {
  for (const Json& node : {Json{{"scale", {1, 1, 1}}}, Json{{"scale", {-1, 1, 1}}},
                           Json{{"matrix", {1, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}}}}) {
    GltfWriter w;
    // The third node uses a column-major matrix: y scaled by -2, then a move of 3 along x. It
    // checks that mirroring is detected in a matrix as well as in a scale property.
    one_node(w, {w.triangles(kTriangle, kUp)}, node);
    const Decoded d = decode(w.glb());
    ASSERT_TRUE(d.ok) << d.error.message;
    const GltfSurface3D& s = d.result.surfaces[0];
    const Vec3d face = front_normal(s, 0);
    const Vec3d n{s.vertices[0].normal[0], s.vertices[0].normal[1], s.vertices[0].normal[2]};
    // Only the sign counts, since the face normal's length follows the triangle's size: it is 2
    // under the matrix node, which doubles the triangle's height.
    EXPECT_GT(face.dot(n), 0.0) << node.dump();
    EXPECT_NEAR(n.length(), 1.0, 1e-6) << node.dump();
  }
}

// Flat shading needs one normal per triangle, so corners can't be shared and the vertices are
// written out per triangle.
TEST_F(GltfDecodeTest, WithoutNormalsEveryTriangleIsFlatShadedAndADegenerateOneGetsZeroNormals) {
  GltfWriter w;
  // Four points for two triangles. The second triangle names point 3 three times, so it has no
  // area.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5};
  one_node(w, {w.triangles(quad, {}, {}, {0, 1, 2, 3, 3, 3})});
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  const GltfSurface3D& s = d.result.surfaces[0];
  // Two triangles of three own vertices each, against four points in the file.
  ASSERT_EQ(s.vertices.size(), 6u);
  // With nothing shared, the indices simply count up.
  EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.vertices[static_cast<size_t>(i)].normal[2], 1.0f);
  // A zero-area triangle has a zero cross product. Dividing by its length would give NaN, so the
  // expected normal is exactly zero.
  for (int i = 3; i < 6; ++i)
    EXPECT_EQ(Vec3d(s.vertices[static_cast<size_t>(i)].normal[0], s.vertices[static_cast<size_t>(i)].normal[1],
                    s.vertices[static_cast<size_t>(i)].normal[2]),
              Vec3d{});
}

TEST_F(GltfDecodeTest, NonIndexedPrimitivesNeedWholeTriangles) {
  GltfWriter w;
  // Three floats make a position: 15 floats are five vertices, one short of two triangles, and 18
  // are six vertices.
  std::vector<float> five(15, 0.0f), six(18, 0.0f);
  // Spreads the corners out: the first triangle becomes (0,1,2), (3,4,5), (6,0,1), which has an
  // area.
  for (size_t i = 0; i < six.size(); ++i) six[i] = static_cast<float>(i % 7);
  // Both primitives sit in one mesh, so this also shows that a refused primitive does not take its
  // neighbour with it.
  one_node(w, {w.triangles(five), w.triangles(six)}, {{"name", "Box"}});
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_EQ(warning(d.result, "gltf.primitive.invalid"),
            "a non-indexed primitive of node 'Box' has a vertex count that is not a multiple of 3 and was skipped");
  ASSERT_EQ(d.result.surfaces.size(), 1u);
  // The six indices come from the six-vertex primitive alone.
  EXPECT_EQ(d.result.surfaces[0].indices.size(), 6u);
}

// Problems with one primitive cost a warning and not the file. The morph target case differs from
// the others: its primitives are still drawn, without the targets.
TEST_F(GltfDecodeTest, ProblemPrimitivesAreSkippedWithTheFirstMessageOfTheirCode) {
  struct Case {
    const char* name;
    // Takes the writer because building a primitive also stores accessors in it; the returned JSON
    // means nothing in another writer.
    std::function<Json(GltfWriter&)> primitive;
    const char* code;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"lines", [](GltfWriter& w) { Json p = w.triangles(kTriangle); p["mode"] = 1; return p; },
       "gltf.unsupported.primitive_mode", "a non-TRIANGLES primitive (points / lines / strip / fan) was skipped"},
      {"no position", [](GltfWriter& w) { return Json{{"attributes", {{"NORMAL", w.add_floats(kUp, "VEC3")}}}}; },
       "gltf.primitive.invalid", "a primitive of node 'n' has no POSITION and was skipped"},
      {"index count", [](GltfWriter& w) { return w.triangles(kTriangle, {}, {}, {0, 1, 2, 0}); },
       "gltf.primitive.invalid", "a primitive of node 'n' has 4 indices (not a multiple of 3) and was skipped"},
      {"index past", [](GltfWriter& w) { return w.triangles(kTriangle, {}, {}, {0, 1, 3}); },
       "gltf.primitive.invalid", "a primitive of node 'n' indexes past its vertices and was skipped"},
      {"sparse indices",
       [](GltfWriter& w) {
         // Starts from a valid index list, so the sparse block added below is the one thing that
         // can make it unreadable.
         Json p = w.triangles(kTriangle, {}, {}, {0, 1, 2});
         // The sparse block replaces entry 0 of the indices with the value 2; the views are 4
         // bytes long because each holds a single 32-bit number.
         const std::vector<uint32_t> at = {0}, value = {2};
         w.doc()["accessors"][p["indices"].get<size_t>()]["sparse"] = {
             {"count", 1},
             {"indices", {{"bufferView", w.add_view(at.data(), 4)}, {"componentType", 5125}}},
             {"values", {{"bufferView", w.add_view(value.data(), 4)}}}};
         return p;
       },
       "gltf.primitive.invalid",
       "a primitive of node 'n' has indices that could not be read (sparse or without a buffer view) and was skipped"},
      {"colour vec2",
       [](GltfWriter& w) {
         Json p = w.triangles(kTriangle);
         // Six floats read as VEC2 still give three elements, matching the vertex count, so the
         // element type is the sole mismatch.
         p["attributes"]["COLOR_0"] = w.add_floats({0, 0, 0, 0, 0, 0}, "VEC2");
         return p;
       },
       "gltf.primitive.invalid",
       "a primitive of node 'n' has a POSITION / NORMAL / TEXCOORD / COLOR_0 accessor that could not be read (wrong "
       "element type or unreadable data) and was skipped"},
      {"morph targets",
       [](GltfWriter& w) {
         Json p = w.triangles(kTriangle);
         // The target is a well-formed POSITION accessor with the mesh's vertex count, so the
         // warning is about support and not about bad data.
         p["targets"] = Json::array({{{"POSITION", w.add_floats(kTriangle, "VEC3")}}});
         return p;
       },
       "gltf.unsupported.morph_target", "morph targets ignored: the base shape is drawn"},
  };
  for (const Case& c : cases) {
    GltfWriter w;
    // The builder runs twice to put the same problem into the file twice; the single warning
    // expected below proves that repeats of a code are dropped.
    const Json bad = c.primitive(w);
    Json second = c.primitive(w);
    // Gives the second copy its own positions. In the "no position" case this repairs it, so there
    // the first copy is the one that is skipped.
    second["attributes"]["POSITION"] = w.add_floats({0, 0, 0, 2, 0, 0, 0, 2, 0}, "VEC3");
    // The healthy last primitive keeps the file drawable. Without it, a case whose primitives are
    // all skipped would fail with gltf.mesh.empty and never show its warning.
    one_node(w, {bad, second, w.triangles(kTriangle, kUp, {}, {}, -1)}, {{"name", "n"}});
    const Decoded d = decode(w.glb());
    ASSERT_TRUE(d.ok) << c.name << ": " << d.error.message;
    EXPECT_EQ(warning(d.result, c.code), c.message) << c.name;
    EXPECT_EQ(d.result.warnings.size(), 1u) << c.name;
    ASSERT_EQ(d.result.surfaces.size(), 1u) << c.name;
  }
}

TEST_F(GltfDecodeTest, ColoursClampAndUvsPassThroughTheBaseColourTextureTransform) {
  GltfWriter w;
  const int image = w.add_image_uri("tex.png");
  const int texture = w.add_texture(image);
  // The base colour factor and vertex colours follow different rules: the factor is converted from
  // linear to sRGB, vertex colours are only clamped and scaled to bytes.
  const int material = w.add_material(
      {{"pbrMetallicRoughness",
        {{"baseColorFactor", {0.5, 0.5, 0.5, 0.5}},
         {"baseColorTexture",
          {{"index", texture}, {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0.25}}, {"scale", {2, 2}}}}}}}}}}});
  w.doc()["extensionsUsed"] = {"KHR_texture_transform"};
  // Listing the extension as required checks that it counts as implemented; otherwise the decode
  // would be refused.
  w.doc()["extensionsRequired"] = {"KHR_texture_transform"};
  Json p = w.triangles(kTriangle, kUp, kUvs, {}, material);
  // Covers each clamping case: 2 is above the range, -1 below it, NAN is not a number, and 0.5
  // falls between two byte values.
  p["attributes"]["COLOR_0"] = w.add_floats({2, 0.5, -1, NAN, 0, 0, 0, 0, 1}, "VEC3");
  one_node(w, {p});
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  // The streamed warnings[0] is evaluated only when the expectation fails, so an empty list is
  // never indexed.
  EXPECT_TRUE(d.result.warnings.empty()) << d.result.warnings[0].message;
  const GltfSurface3D& s = d.result.surfaces[0];
  // 0.5 encoded as sRGB: 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354. Alpha, checked next, is not encoded
  // and stays 0.5.
  EXPECT_NEAR(s.base_color[0], 0.7354f, 1e-4);
  EXPECT_FLOAT_EQ(s.base_color[3], 0.5f);
  EXPECT_FLOAT_EQ(s.vertices[1].uv[0], 2.5f);  // (1, 0) scaled by 2, offset (0.5, 0.25)
  EXPECT_FLOAT_EQ(s.vertices[1].uv[1], 0.25f);
  const std::vector<uint8_t> c0(s.vertices[0].color, s.vertices[0].color + 4);
  const std::vector<uint8_t> c1(s.vertices[1].color, s.vertices[1].color + 4);
  // 0.5 * 255 = 127.5 rounds up to 128; sRGB encoding would have given about 188. VEC3 colours
  // have no alpha, which becomes 255.
  EXPECT_EQ(c0, (std::vector<uint8_t>{255, 128, 0, 255}));
  // NAN becomes 0. A plain min / max clamp may let it through, depending on the argument order.
  EXPECT_EQ(c1, (std::vector<uint8_t>{0, 0, 0, 255}));
  ASSERT_EQ(d.result.images.size(), 1u);
  EXPECT_EQ(d.result.images[0].file, "tex.png");
}

TEST_F(GltfDecodeTest, TexturesOnAnotherUvSetAreSampledWithTheBaseColourUv) {
  GltfWriter w;
  // One texture serves both slots below, which differ just in their texCoord.
  const int tex = w.add_texture(w.add_image_uri("a.png"));
  const int material = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", tex}}}}},
                                       {"normalTexture", {{"index", tex}, {"texCoord", 1}}}});
  // The primitive is given no uvs, so the base colour texture's TEXCOORD_0 is missing too and the
  // second warning appears beside the first.
  one_node(w, {w.triangles(kTriangle, kUp, {}, {}, material)}, {{"name", "n"}});
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_EQ(warning(d.result, "gltf.unsupported.texture_uv"),
            "a normalTexture on TEXCOORD_1 is sampled with the baseColorTexture's uv (TEXCOORD_0): one uv per surface");
  EXPECT_EQ(warning(d.result, "gltf.primitive.invalid"),
            "the base colour texture reads TEXCOORD_0, which node 'n' does not have: the texture samples one texel "
            "there");
  // A missing uv set is stored as zeros, which is why the whole surface samples a single texel.
  EXPECT_EQ(d.result.surfaces[0].vertices[0].uv[0], 0.0f);
  ASSERT_EQ(d.result.images.size(), 1u);  // one image used by two slots
  // Image fields of a surface are indices into result.images, so both slots point at entry 0.
  EXPECT_EQ(d.result.surfaces[0].normal_image, 0);
}

TEST_F(GltfDecodeTest, MaterialsGiveOneSurfaceEachAndImagesAreCompactedInUseOrder) {
  GltfWriter w;
  // No texture refers to this image, so it must be missing from the result although it comes first
  // in the file.
  const int unused = w.add_image_uri("unused.png");
  const int b = w.add_image_uri("b%20c.png");
  const int a = w.add_image_uri("../a.png");
  (void)unused;
  // Image a is third in the file but belongs to the first material drawn, so it takes index 0 in
  // the result.
  const int m0 = w.add_material({{"name", "first"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", w.add_texture(a)}}}}}});
  // The emissive factor is tiny but not zero, which is enough to keep the emissive_unused warning
  // away.
  const int m1 = w.add_material({{"name", "second"},
                                 {"doubleSided", true},
                                 {"alphaMode", "MASK"},
                                 {"alphaCutoff", 0.25},
                                 {"emissiveFactor", {0, 0, 1e-6}},
                                 {"emissiveTexture", {{"index", w.add_texture(b)}}},
                                 {"extensions", {{"KHR_materials_unlit", Json::object()},
                                                 {"KHR_materials_emissive_strength", {{"emissiveStrength", 3}}}}}});
  // The first material returns after the second. Its two primitives still share a surface, so
  // surfaces are grouped by material and ordered by first use.
  one_node(w, {w.triangles(kTriangle, kUp, kUvs, {}, m0), w.triangles(kTriangle, kUp, kUvs, {}, m1),
               w.triangles(kTriangle, kUp, kUvs, {}, m0)});
  // The folder in the path is what the image URIs are joined to: "b%20c.png" is unescaped and
  // becomes "props/b c.png".
  const Decoded d = decode(w.glb(), "props/model.glb");
  ASSERT_TRUE(d.ok) << d.error.message;
  ASSERT_EQ(d.result.surfaces.size(), 2u);
  EXPECT_EQ(d.result.surfaces[0].name, "first");
  EXPECT_EQ(d.result.surfaces[0].vertices.size(), 6u);
  const GltfSurface3D& s = d.result.surfaces[1];
  // Double-sided materials are stored as cull 2 and MASK as alpha mode 1.
  EXPECT_EQ(s.cull, 2);
  EXPECT_EQ(s.alpha_mode, 1);
  EXPECT_FLOAT_EQ(s.alpha_cutoff, 0.25f);
  EXPECT_EQ(s.unlit, 1);
  EXPECT_FLOAT_EQ(s.emissive_strength, 3.0f);
  EXPECT_TRUE(warning(d.result, "gltf.material.emissive_unused").empty());
  ASSERT_EQ(d.result.images.size(), 2u);
  EXPECT_EQ(d.result.images[0].file, "a.png");  // "props/../a.png"
  EXPECT_EQ(d.result.images[1].file, "props/b c.png");
  EXPECT_EQ(d.result.images[1].name, "b c.png");
  // The emissive texture follows its image to the compacted list: file index 1 before, and 1 again
  // after the unused image left and a.png moved ahead.
  EXPECT_EQ(s.emissive_image, 1);
}

// A material has one wrap mode for both axes, so clamping is kept only when both axes ask for it.
// The other combinations fall back to repeating and say so.
TEST_F(GltfDecodeTest, SamplersAndEmissiveTexturesWarnAboutWhatIsLost) {
  struct Case {
    int wrap_s, wrap_t;
    uint8_t clamp;
    // Empty when the sampler can be represented exactly, which then asserts that no sampler
    // warning was given.
    const char* sampler_warning;
  };
  // glTF uses the OpenGL constants: 33071 is CLAMP_TO_EDGE, 33648 MIRRORED_REPEAT and 10497
  // REPEAT. In the second row the axes differ as well, yet the mirroring message is the one
  // reported.
  const std::vector<Case> cases = {
      {33071, 33071, 1, ""},
      {33071, 33648, 0, "MIRRORED_REPEAT wrap is drawn as REPEAT"},
      {10497, 33071, 0,
       "one CLAMP_TO_EDGE axis and one REPEAT axis are drawn as REPEAT on both (one wrap mode per material)"},
  };
  for (const Case& c : cases) {
    GltfWriter w;
    const int image = w.add_image_uri("x.png");
    // 9728 is NEAREST, checked below through `nearest`.
    const int tex = w.add_texture(image, w.add_sampler(9728, c.wrap_s, c.wrap_t));
    // No emissiveFactor is written, so glTF's default of zero applies and multiplies the texture
    // away.
    const int m = w.add_material({{"name", "glow"},
                                  {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", tex}}}}},
                                  {"emissiveTexture", {{"index", tex}}}});
    one_node(w, {w.triangles(kTriangle, kUp, kUvs, {}, m)});
    const Decoded d = decode(w.glb());
    ASSERT_TRUE(d.ok) << d.error.message;
    const GltfSurface3D& s = d.result.surfaces[0];
    EXPECT_EQ(s.clamp, c.clamp);
    EXPECT_EQ(s.nearest, 1);
    EXPECT_EQ(warning(d.result, "gltf.unsupported.sampler"), c.sampler_warning);
    EXPECT_EQ(warning(d.result, "gltf.material.emissive_unused"),
              "material 'glow' has an emissiveTexture but emissiveFactor [0, 0, 0] (glTF's default): it emits "
              "nothing (write emissiveFactor [1, 1, 1] in the file to use the texture)");
  }
}

TEST_F(GltfDecodeTest, ImagesKeepTheirBytesNamesAndTypes) {
  GltfWriter w;
  // These bytes are no real PNG: the decoder is expected to hand image data on untouched, without
  // looking inside.
  const std::vector<uint8_t> png = {1, 2, 3, 4, 5};
  const int in_buffer = w.add_image_bytes(png, "image/png");
  const int data = w.add_image_uri("data:image/jpeg;base64," + testkit::base64_encode({9, 8, 7}));
  // A data URI with an empty payload is still an image of its own; it must not be mistaken for a
  // missing file.
  const int empty = w.add_image_uri("data:image/png;base64,");
  // The slots decide the order in the result: base colour, then metallic-roughness, then
  // occlusion.
  const int m = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", w.add_texture(in_buffer)}}},
                                                          {"metallicRoughnessTexture", {{"index", w.add_texture(data)}}}}},
                                {"occlusionTexture", {{"index", w.add_texture(empty)}}}});
  // Named through the document; the first image has no name and falls back to its position,
  // "images[0]".
  w.doc()["images"][static_cast<size_t>(empty)]["name"] = "blank";
  one_node(w, {w.triangles(kTriangle, kUp, kUvs, {}, m)});
  const Decoded d = decode(w.glb());
  ASSERT_TRUE(d.ok) << d.error.message;
  ASSERT_EQ(d.result.images.size(), 3u);
  EXPECT_EQ(d.result.images[0].bytes, png);
  EXPECT_EQ(d.result.images[0].name, "images[0]");
  EXPECT_EQ(d.result.images[1].bytes, (std::vector<uint8_t>{9, 8, 7}));
  EXPECT_EQ(d.result.images[1].mime_type, "image/jpeg");
  // The flag tells an embedded image that happens to be empty from one that refers to a file.
  EXPECT_EQ(d.result.images[2].embedded, 1);
  EXPECT_TRUE(d.result.images[2].bytes.empty());
  EXPECT_EQ(d.result.images[2].name, "blank");
}

TEST_F(GltfDecodeTest, BuffersAreReadBesideTheFileThroughTheReader) {
  GltfWriter w;
  one_node(w, {w.triangles(kTriangle, kUp)});
  // In the URI below, %25 stands for a percent sign. It must be unescaped exactly once and then
  // joined to "models/".
  files["models/mesh%.bin"] = w.bin();
  files["models/mesh%.bin"].push_back(0);  // longer than byteLength: cut
  Decoded d = decode_text(w.gltf_text("mesh%25.bin"), "models/a.gltf");
  ASSERT_TRUE(d.ok) << d.error.message;
  // One entry also shows that the buffer is read a single time.
  EXPECT_EQ(reads, (std::vector<std::string>{"models/mesh%.bin"}));
  // The same buffer as a data URI reads nothing.
  reads.clear();
  d = decode_text(w.gltf_embedded());
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(d.result.surfaces[0].vertices.size(), 3u);
}

TEST_F(GltfDecodeTest, FatalProblemsGiveTheirCodeAndMessage) {
  // A valid one-triangle model. Each case that starts from it adds one defect, so the error can be
  // traced to that defect.
  auto base = [](GltfWriter& w) { one_node(w, {w.triangles(kTriangle, kUp)}); };
  struct Case {
    const char* name;
    // Builds the model and may also fill the reader's files, for cases that need a buffer on the
    // side.
    std::function<std::vector<uint8_t>(std::map<std::string, std::vector<uint8_t>>& files)> bytes;
    const char* code;
    const char* message;
  };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::vector<Case> cases = {
      {"buffer outside the project",
       [&](auto&) { GltfWriter w; base(w); return text(w.gltf_text("../x.bin")); }, "gltf.parse.failed",
       "a buffer could not be loaded (cgltf: file_not_found): '../x.bin'"},
      {"buffer missing", [&](auto&) { GltfWriter w; base(w); return text(w.gltf_text("x.bin")); },
       "gltf.parse.failed", "a buffer could not be loaded (cgltf: file_not_found): 'x.bin'"},
      {"buffer short",
       [&](auto& f) {
         GltfWriter w;
         base(w);
         // Four bytes less than the byteLength in the JSON. Unlike a longer file, which is cut, a
         // shorter one is refused.
         f["x.bin"] = std::vector<uint8_t>(w.bin().begin(), w.bin().end() - 4);
         return text(w.gltf_text("x.bin"));
       },
       "gltf.parse.failed", "a buffer could not be loaded (cgltf: data_too_short): 'x.bin'"},
      {"draco required",
       [&](auto&) {
         GltfWriter w;
         base(w);
         // KHR_texture_transform is implemented and so must not appear in the message; the other
         // two are listed in file order.
         w.doc()["extensionsRequired"] = {"KHR_texture_transform", "KHR_draco_mesh_compression", "EXT_x"};
         return w.glb();
       },
       "gltf.extension.required",
       "the file requires extension(s) the importer does not implement: KHR_draco_mesh_compression (draco-compressed "
       "primitives are skipped (re-export without compression)); EXT_x (an extension Tavric does not know: whatever "
       "it adds is lost) (glTF 2.0: extensionsRequired must be refused; docs/gltf-support.md)"},
      {"no triangles reachable",
       [&](auto&) {
         GltfWriter w;
         w.add_mesh({w.triangles(kTriangle)});
         w.add_node({{"mesh", 0}});
         // The mesh and its node exist, but the scene lists no nodes, so the walk from the scene
         // never finds them.
         w.doc()["scenes"] = Json::array({{{"nodes", Json::array()}}});
         return w.glb();
       },
       "gltf.mesh.empty", "no TRIANGLES primitive with POSITION is reachable from the default scene"},
      {"bad index", [&](auto&) { GltfWriter w; base(w); w.doc()["nodes"][0]["mesh"] = 5; return w.glb(); },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      // the default scene: out of range, and forms the parser would drop or cut to scene 0
      {"scene 5", [&](auto&) { GltfWriter w; base(w); w.doc()["scene"] = 5; return w.glb(); }, "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"scene beyond any integer",
       [&](auto&) {
         GltfWriter w;
         base(w);
         // Too large for an integer type. The two cases after it are subtler: 4294967296 cut to 32
         // bits and 0.5 cut to a whole number both become 0, which would silently draw a valid
         // scene.
         w.doc()["scene"] = 123456789012345678901234567890.0;
         return w.glb();
       },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"scene 2^32", [&](auto&) { GltfWriter w; base(w); w.doc()["scene"] = 4294967296u; return w.glb(); },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"scene 0.5", [&](auto&) { GltfWriter w; base(w); w.doc()["scene"] = 0.5; return w.glb(); }, "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"node cycle",
       [&](auto&) {
         // base() has made node 0, so the two nodes added here are 1 and 2, each the other's
         // child. The scene does not reach them, and the file is refused all the same.
         GltfWriter w;
         base(w);
         w.add_node({{"children", {2}}});
         w.add_node({{"children", {1}}});
         return w.glb();
       },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"a cycle closing a long chain",
       [&](auto&) {
         GltfWriter w;
         base(w);
         // Nodes 1 .. 40, each the parent of the next; the last one's child is node 1.
         for (int i = 1; i <= 40; ++i) w.add_node({{"children", {i < 40 ? i + 1 : 1}}});
         return w.glb();
       },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"two parents",
       [&](auto&) {
         // Nodes 1 and 2 both claim node 0. glTF node hierarchies are strict trees, so a node may
         // have one parent at most.
         GltfWriter w;
         base(w);
         w.add_node({{"children", {0}}});
         w.add_node({{"children", {0}}});
         return w.glb();
       },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"count beyond the buffer",
       [&](auto&) { GltfWriter w; base(w); w.doc()["accessors"][0]["count"] = 4; return w.glb(); },
       "gltf.parse.failed",
       "the file failed validation (cgltf: invalid_gltf): an accessor, buffer view or index is out of range"},
      {"truncated glb",
       [&](auto&) {
         GltfWriter w;
         base(w);
         // A GLB header states the total length, so cutting the end afterwards makes the data
         // shorter than its own header says.
         std::vector<uint8_t> b = w.glb();
         b.resize(b.size() - 10);
         return b;
       },
       "gltf.parse.failed", "not a glTF 2.0 / GLB file (cgltf: data_too_short)"},
      {"not json", [&](auto&) { return text("this is not a model at all"); }, "gltf.parse.failed",
       "not a glTF 2.0 / GLB file (cgltf: invalid_json)"},
      {"glTF 1.0", [&](auto&) { return text(R"({"asset": {"version": "1.0"}})"); }, "gltf.parse.failed",
       "not a glTF 2.0 / GLB file (cgltf: legacy_gltf (glTF 1.0))"},
  };
  for (const Case& c : cases) {
    // Several cases name their buffer x.bin; without this, one that needs it missing could find
    // the file of an earlier case.
    files.clear();
    // Must run before decode, because it may put the buffer into `files` that the reader then
    // looks up.
    const std::vector<uint8_t> bytes = c.bytes(files);
    // The path ends in .gltf even for GLB bytes, and those cases still get past parsing: the
    // format is told from the content.
    const Decoded d = decode(bytes, "model.gltf");
    EXPECT_FALSE(d.ok) << c.name;
    EXPECT_EQ(d.error.code, c.code) << c.name;
    EXPECT_EQ(d.error.message, c.message) << c.name;
  }
}

TEST_F(GltfDecodeTest, ScenesChooseTheRootsAndUsedExtensionsAndCamerasWarn) {
  GltfWriter w;
  const int mesh = w.add_mesh({w.triangles(kTriangle, kUp)});
  // Neither node is registered as a root, so the file has no scene and both are drawn: 2 x 3
  // vertices.
  w.add_node({{"mesh", mesh}});
  w.add_node({{"mesh", mesh}, {"translation", {0, 0, 5}}});
  // No node uses this camera; it is counted from the file's list.
  w.doc()["cameras"] = Json::array({{{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 0.1}}}}});
  // Extensions that are used but not required cost a warning at most. Of these three, the message
  // names just the lights, since the other two are implemented.
  w.doc()["extensionsUsed"] = {"KHR_materials_unlit", "KHR_lights_punctual", "KHR_texture_transform"};
  const Decoded d = decode(w.glb());  // no scenes: every root node
  ASSERT_TRUE(d.ok) << d.error.message;
  EXPECT_EQ(d.result.surfaces[0].vertices.size(), 6u);
  EXPECT_EQ(warning(d.result, "gltf.unsupported.camera"),
            "1 camera(s) ignored: the scene's Camera3D is the only camera");
  EXPECT_EQ(warning(d.result, "gltf.unsupported.extension"),
            "drawn without extension(s): KHR_lights_punctual: the file's lights are not created (place "
            "DirectionalLight3D / OmniLight3D / SpotLight3D nodes in the scene) (docs/gltf-support.md)");
}

// Calls the reading step directly, without a model around it.
TEST(GltfReadFile, NormalisesReadsAndCutsToTheExpectedSize) {
  std::map<std::string, std::vector<uint8_t>> files = {{"a/b.bin", {1, 2, 3, 4}}};
  const GltfFileReader reader = [&](const std::string& p, std::vector<uint8_t>& out) {
    auto it = files.find(p);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  };
  GltfReadContext context;
  // The context keeps a pointer, so the reader has to outlive it.
  context.reader = &reader;
  std::vector<uint8_t> out;
  // "a/./c/../b.bin" must become "a/b.bin" before the reader sees it, as that is the one key in
  // the map. Four bytes are there and two are asked for, so the rest is cut.
  EXPECT_EQ(gltf_read_file(context, "a/./c/../b.bin", 2, out), GltfResult::Success);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
  // An expected size of 0 means unknown: the whole file is returned.
  EXPECT_EQ(gltf_read_file(context, "a/b.bin", 0, out), GltfResult::Success);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(gltf_read_file(context, "a/b.bin", 5, out), GltfResult::DataTooShort);
  EXPECT_EQ(gltf_read_file(context, "a//missing.bin", 0, out), GltfResult::FileNotFound);
  // The failed path is kept in its normalised form, with the double slash reduced, ready for the
  // error message.
  EXPECT_EQ(context.failed_path, "a/missing.bin");
  EXPECT_STREQ(gltf_result_name(9), "legacy_gltf (glTF 1.0)");
  // A number without a name gives a fixed text, so building an error message works for any result.
  EXPECT_STREQ(gltf_result_name(42), "unknown");
}

}  // namespace
}  // namespace game
