// A mesh node's `mesh` value and the reduced material block of a glTF mesh:
// which keys the file decides, which the shading model refuses, and the
// order in which problems are found.
#include "scene3d/materials/gltf_material_block.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "renderer/render3d/pipelines/shader_stems.h"
#include "scene3d/meshes/mesh_instance_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// A string is judged by its ending alone, dot included and case ignored: ".glb" passes with
// nothing before it, while "glb" and "tree.gltf.bak" are refused. An object takes the other route
// and is read as an inline primitive, which leaves is_gltf at 0.
TEST(GltfMaterialBlock, MeshPathKey) {
  const std::string fix =
      "name a glTF 2.0 file (\"mesh\": \"assets/lantern.glb\") or write an inline primitive {\"primitive\": "
      "\"box\", \"size\": [1, 1, 1]}";
  struct Case {
    const char* value;
    bool ok;
    bool gltf;
    // An empty detail skips the whole diagnostic check, so accepted rows say nothing about d.
    const char* detail;  // of a refused path
  };
  const Case cases[] = {
      {R"("assets/Lantern.GLB")", true, true, ""},
      {R"("assets/tree.gltf")", true, true, ""},
      {R"("assets/tree.GlTf")", true, true, ""},
      {R"(".glb")", true, true, ""},
      {R"("assets/tree.obj")", false, false, "'mesh' \"assets/tree.obj\" is not a .glb / .gltf path"},
      {R"("")", false, false, "'mesh' \"\" is not a .glb / .gltf path"},
      {R"("glb")", false, false, "'mesh' \"glb\" is not a .glb / .gltf path"},
      {R"("tree.gltf.bak")", false, false, "'mesh' \"tree.gltf.bak\" is not a .glb / .gltf path"},
      {R"({"primitive": "sphere", "radius": 2})", true, false, ""},
  };
  for (const Case& c : cases) {
    MeshSpec3D spec;
    // The spec starts out as if it had held another glTF mesh. A row then passes only when the
    // reader sets or clears both fields itself; with a default spec, a reader that forgot to clear
    // them would go unnoticed.
    spec.gltf_path = "stale.glb";
    spec.is_gltf = 1;
    Scene3DDiag d;
    EXPECT_EQ(read_mesh_path_key(Json::parse(c.value), spec, d), c.ok) << c.value;
    EXPECT_EQ(spec.is_gltf, c.gltf ? 1 : 0) << c.value;
    if (c.gltf) {
      // Case is ignored for the ending only. The stored path must keep "assets/Lantern.GLB" as it
      // is, because on a case-sensitive file system a lowered path names a different file.
      EXPECT_EQ(spec.gltf_path, Json::parse(c.value).get<std::string>()) << "kept as written";
    }
    // This covers primitives and refused paths alike: after a refusal the old path must be gone
    // too, not just is_gltf.
    if (!c.gltf) {
      EXPECT_EQ(spec.gltf_path, "") << c.value;
    }
    if (*c.detail) {
      EXPECT_EQ(d.code, "scene3d.mesh.invalid");
      EXPECT_EQ(d.key, "mesh");
      EXPECT_EQ(d.detail, c.detail);
      EXPECT_EQ(d.fix, fix);
    }
  }
  // An object is the primitive reader's, its result and its diagnostic.
  MeshSpec3D spec;
  Scene3DDiag d;
  ASSERT_TRUE(read_mesh_path_key(Json::parse(R"({"primitive": "sphere", "radius": 2})"), spec, d));
  EXPECT_EQ(spec.primitive.kind, 2);
  // No height is written in the block, so it follows from the radius: 2 x 2 = 4.
  EXPECT_EQ(spec.primitive.sphere_height, 4.0f);
  // The zero in the middle of size makes the box invalid. The primitive's own key comes back under
  // the mesh prefix, as "mesh.size".
  EXPECT_FALSE(read_mesh_path_key(Json::parse(R"({"primitive": "box", "size": [1, 0, 1]})"), spec, d));
  EXPECT_EQ(d.key, "mesh.size");
  // A value that is neither a string nor an object gets the message about objects, not the one
  // about .glb / .gltf paths.
  EXPECT_FALSE(read_mesh_path_key(Json::parse("3"), spec, d));
  EXPECT_EQ(d.detail, "'mesh' must be an object, got 3");
}

TEST(GltfMaterialBlock, RefusedAndAcceptedKeys) {
  // Expected for keys the file owns in both models, such as albedo_texture, whose two rows differ
  // only in pbr. The text is compared in full, so this copy has to follow when the list of
  // accepted keys in the message changes.
  const std::string owned_fix =
      "set it in the glTF material (baseColorTexture / normalTexture / its sampler's magFilter / doubleSided / "
      "alphaMode / alphaCutoff); on a glTF mesh `material` takes only albedo_color (a tint), unshaded, uv_scale, "
      "blend_mode, uv_offset, uv_scroll, normal_scale (x the file's), specular, roughness, wet_response, "
      "disable_fog, backlight and thin_occluder";
  // Expected for metallic and roughness in a pbr project. Its list leaves out specular and
  // roughness, since a pbr project refuses both on a glTF mesh.
  const std::string pbr_owned_fix =
      "set it in the glTF material (Blender: the Principled BSDF's Metallic / Roughness / Emission, then "
      "re-export); on a glTF mesh `material` takes only albedo_color (a tint), unshaded, uv_scale, blend_mode, "
      "uv_offset, uv_scroll, normal_scale (x the file's), wet_response, disable_fog, backlight and thin_occluder";
  struct Case {
    const char* block;
    bool pbr;
    const char* code;  // empty: accepted
    const char* key;
    // These two are std::string so that a row can hold either a literal or one of the shared texts
    // above.
    std::string detail;  // empty: not checked
    std::string fix;     // empty: not checked
  };
  // The same key can be refused for different reasons: metallic is file-owned under pbr but
  // needs_pbr under lambert, and roughness is accepted under lambert only. With unshaded, specular
  // 0.5 conflicts while 0 passes, so the value decides there and not the presence of the key. An
  // additive blend_mode is enough to refuse thin_occluder, as it makes the surface a blended one.
  const Case cases[] = {
      {R"({"metallic": 1})", true, "scene3d.material.gltf_owned", "material.metallic",
       "'material.metallic' is decided per surface by the glTF file (its pbrMetallicRoughness / emissive / "
       "occlusionTexture)",
       pbr_owned_fix},
      {R"({"metallic": 1})", false, "scene3d.metallic.needs_pbr", "material.metallic",
       "'material.metallic' is a PBR (metallic-roughness) input, but project.json rendering.shading_model is "
       "\"lambert\" (the default)",
       "add \"shading_model\": \"pbr\" to project.json \"rendering\" (a glTF mesh then draws with its file's "
       "metallic / roughness / emission / occlusion), or remove 'material.metallic'"},
      {R"({"roughness": 0.3})", false, "", "", "", ""},
      {R"({"roughness": 0.3})", true, "scene3d.material.gltf_owned", "material.roughness", "", pbr_owned_fix},
      {R"({"specular": 0.5})", false, "", "", "", ""},
      {R"({"specular": 0.5})", true, "scene3d.specular.pbr", "material.specular",
       "'material.specular' is the HD-2D Look highlight (a Blinn-Phong strength); a \"pbr\" project lights a glTF "
       "mesh with its file's metallic / roughness",
       "remove it (plan D3): the file's roughnessFactor / metallicFactor decide the highlight"},
      {R"({"albedo_texture": "a.png"})", false, "scene3d.material.gltf_owned", "material.albedo_texture",
       "'material.albedo_texture' is decided per surface by the glTF file", owned_fix},
      {R"({"albedo_texture": "a.png"})", true, "scene3d.material.gltf_owned", "material.albedo_texture", "",
       owned_fix},
      {R"({"cull": "none"})", false, "scene3d.material.gltf_owned", "material.cull", "", owned_fix},
      {R"({"normal_texture": "n.png"})", true, "scene3d.material.gltf_owned", "material.normal_texture", "", ""},
      // Keys are walked in ascending order: the first bad one is reported.
      {R"({"transparency": "blend", "ao_texture": "ao.png"})", true, "scene3d.material.gltf_owned",
       "material.ao_texture", "", ""},
      {R"({"zz_gloss": 1, "cull": "front"})", false, "scene3d.material.gltf_owned", "material.cull", "", ""},
      {R"({"zz_gloss": 1})", false, "scene3d.material.invalid", "material.zz_gloss",
       "'zz_gloss' is not a key of a glTF mesh's material block",
       "use one of: albedo_color (tint), unshaded, uv_scale, blend_mode, uv_offset, uv_scroll, normal_scale, "
       "specular, roughness, wet_response, disable_fog, shader, shader_params, backlight, thin_occluder"},
      // The walk runs before any value is read.
      {R"({"albedo_color": "red", "metallic": 1})", true, "scene3d.material.gltf_owned", "material.metallic", "", ""},
      {R"({"unshaded": true, "specular": 0.5})", false, "scene3d.specular.conflict", "material.specular",
       "'material.specular' changes how the surfaces take light, but 'material.unshaded' is true (an unshaded "
       "surface takes no light)",
       "remove 'material.specular' or \"unshaded\": true"},
      {R"({"unshaded": true, "specular": 0})", false, "", "", "", ""},
      {R"({"unshaded": true, "wet_response": 0.2})", true, "scene3d.wet_response.conflict", "material.wet_response",
       "", ""},
      {R"({"albedo_color": [1, 1, 1, 1.2]})", false, "scene3d.material.invalid", "material.albedo_color",
       "'material.albedo_color' must be [r, g, b, a] (sRGB tint, a in 0..1), got [1,1,1,1.2]",
       "fix material.albedo_color ([r, g, b, a] (sRGB tint, a in 0..1))"},
      {R"({"uv_scale": [1]})", false, "scene3d.material.invalid", "material.uv_scale", "",
       "fix material.uv_scale ([u, v] finite numbers)"},
      {R"({"normal_scale": 17})", false, "scene3d.material.invalid", "material.normal_scale", "", ""},
      {R"({"disable_fog": "no"})", false, "scene3d.material.invalid", "material.disable_fog", "",
       "fix material.disable_fog (true or false (true = the surfaces take no fog))"},
      {R"({"backlight": [0.2, 0.4, 0.1, 1]})", false, "scene3d.backlight.needs_pbr", "material.backlight", "", ""},
      {R"({"blend_mode": "additive", "thin_occluder": true})", true, "scene3d.thin_occluder.conflict",
       "material.thin_occluder", "", ""},
      {R"({"thin_occluder": true})", true, "", "", "", ""},
      {R"({"shader": "project/moss.frag"})", false, "scene3d.shader.needs_pbr", "material.shader", "", ""},
      {R"("assets/stone.material3d.json")", false, "scene3d.material.invalid", "material",
       "'material' must be an object, got \"assets/stone.material3d.json\"",
       "on a glTF mesh write {\"albedo_color\": [r, g, b, a], \"unshaded\": false, \"uv_scale\": [u, v]}"},
  };
  for (const Case& c : cases) {
    // Both objects are new for each row. The code and key checks below run for accepted rows too
    // and expect empty strings, which a diagnostic left from the row before would break.
    GltfMaterialTint3D tint;
    Scene3DDiag d;
    // Several blocks appear once per model, so the block text alone would not tell which row
    // failed.
    const std::string where = std::string(c.block) + (c.pbr ? " (pbr)" : " (lambert)");
    EXPECT_EQ(parse_gltf_material_block(Json::parse(c.block), tint, d, c.pbr), *c.code == '\0') << where;
    EXPECT_EQ(d.code, c.code) << where;
    EXPECT_EQ(d.key, c.key) << where;
    if (!c.detail.empty()) {
      EXPECT_EQ(d.detail, c.detail) << where;
    }
    if (!c.fix.empty()) {
      EXPECT_EQ(d.fix, c.fix) << where;
    }
  }
}

TEST(GltfMaterialBlock, TheTintTakesEveryReadValue) {
  GltfMaterialTint3D tint;
  Scene3DDiag d;
  // This block has to be read as lambert: specular and roughness are both refused when pbr is
  // true.
  ASSERT_TRUE(parse_gltf_material_block(
      Json::parse(R"({"albedo_color": [0.5, 1, 1, 0.5], "uv_scale": [2, 2], "blend_mode": "screen",
                      "uv_offset": [0.5, 0], "uv_scroll": [0, 1], "normal_scale": 2, "specular": 0.4,
                      "roughness": 0.2, "wet_response": 0.5, "disable_fog": true})"),
      tint, d, false))
      << d.detail;
  EXPECT_EQ(tint.albedo_color, (Color{0.5f, 1, 1, 0.5f}));
  EXPECT_EQ(tint.uv_scale, (Vec2{2, 2}));
  // "screen" is stored as 3; the suffix keeps the comparison unsigned.
  EXPECT_EQ(tint.blend_mode, 3u);
  EXPECT_EQ(tint.uv_offset, (Vec2{0.5f, 0}));
  EXPECT_EQ(tint.uv_scroll, (Vec2{0, 1}));
  EXPECT_EQ(tint.normal_scale, 2.0f);
  EXPECT_EQ(tint.specular, 0.4f);
  EXPECT_EQ(tint.roughness, 0.2f);
  EXPECT_EQ(tint.wet_response, 0.5f);
  EXPECT_TRUE(tint.disable_fog);

  // The same tint is passed again on purpose, still filled from the first read, to show that a
  // read does not build on old values. pbr is now true because shader and backlight are refused
  // without it.
  ASSERT_TRUE(parse_gltf_material_block(
      Json::parse(R"({"shader": "project/gltf_moss.frag", "shader_params": [[1, 2]], "backlight": [0.1, 0.2, 0.3, 1]})"),
      tint, d, true));
  // The id is compared with a second interning of the same path, so the test does not depend on
  // which number the stem was given.
  EXPECT_EQ(tint.shader.shader_id, intern_shader_stem("project/gltf_moss.frag"));
  // shader_params is a list of rows: [[1, 2]] puts 2 in row 0, component 1. In the settings
  // checked below the same number is found at params[1], in a flat array.
  EXPECT_EQ(tint.shader.shader_params[0][1], 2.0f);
  MeshMaterialSettings3D settings;
  apply_gltf_material_tint(tint, settings);
  EXPECT_EQ(settings.shader.id, tint.shader.shader_id);
  EXPECT_EQ(settings.shader.params[1], 2.0f);
  EXPECT_EQ(settings.backlight_color[2], 0.3f);
  // The first read left (0.5, 1, 1, 0.5) in the tint and the second block names no albedo_color.
  // White here means that the old colour did not survive into the settings.
  EXPECT_EQ(settings.albedo_color, (Color{1, 1, 1, 1})) << "a new read starts from the defaults";
}

}  // namespace
}  // namespace game
