/*
 * Holds the fixed list of glTF features and extensions with how far each is read, and answers
 * questions about extensions from it. The list is built on the first request and shared by all
 * later ones. Lookups by name go through one search that sees extension rows only; the support
 * test and the loss note are both derived from its result. Kinds and statuses are plain strings
 * compared exactly, so a new row has to spell them like the existing ones.
 */
#include "assets/gltf/gltf_support_table.h"

namespace game {

namespace {

// Builds the rows in the order in which readers of the table will meet them. Nothing is sorted or
// checked for duplicates: of two extension rows with the same name, the search would return the
// first.
std::vector<GltfSupportEntry> build_table() {
  // Fixes the kind to "feature". find_gltf_support_row skips such rows, so they serve only readers
  // of the whole table.
  auto f = [](const char* name, const char* status, const char* note) {
    return GltfSupportEntry{name, "feature", status, note};
  };
  // Fixes the kind to "extension", which is what makes a row reachable by name.
  auto e = [](const char* name, const char* status, const char* note) {
    return GltfSupportEntry{name, "extension", status, note};
  };
  // Supported rows carry an empty note and the others say what is lost, since
  // gltf_extension_loss_note hands the text out unchanged. Several notes quote warning codes, such
  // as gltf.unsupported.skin_influences, and the joint limit is written as a number instead of
  // being taken from kMaxSkinJoints. Such text has to be edited by hand when the importer changes.
  return {
      f("mesh.triangles", "supported", ""),
      f("mesh.other_modes", "unsupported",
        "points / lines / strips / fans are skipped (gltf.unsupported.primitive_mode)"),
      f("node.hierarchy", "partial",
        "the default scene's node tree is flattened into the mesh (one MeshInstance3D; nodes do not become scene "
        "nodes)"),
      f("accessor.sparse", "supported", ""),
      f("attribute.normal", "supported", ""),
      f("attribute.color_0", "supported", ""),
      f("attribute.tangent", "unsupported",
        "tangents are ignored: the normal map's frame comes from the screen derivatives (no visible loss for most "
        "assets; mirrored UV seams may differ)"),
      f("attribute.texcoord_sets", "partial",
        "one uv per surface: the base colour texture's set (textures on another TEXCOORD / with their own "
        "KHR_texture_transform are sampled with it, gltf.unsupported.texture_uv)"),
      f("material.pbr_metallic_roughness", "supported", ""),
      f("material.normal_texture", "supported", ""),
      f("material.occlusion_texture", "supported", ""),
      f("material.emissive", "supported", ""),
      f("material.alpha_mode", "supported", ""),
      f("material.double_sided", "supported", ""),
      f("sampler.filter", "partial",
        "magFilter NEAREST = point sampling, anything else = trilinear + anisotropy 4 (plain trilinear on a "
        "software rasteriser; minFilter is not read)"),
      f("sampler.wrap", "partial",
        "one wrap per material: CLAMP_TO_EDGE only when both axes are; MIRRORED_REPEAT draws as REPEAT "
        "(gltf.unsupported.sampler)"),
      f("image.png_jpeg", "supported", ""),
      f("skin", "supported", ""),
      f("skin.influences", "partial",
        "JOINTS_0 / WEIGHTS_0 = 4 influences (weights renormalised to 1); JOINTS_1 / WEIGHTS_1 are ignored "
        "(gltf.unsupported.skin_influences)"),
      f("skin.joint_limit", "partial",
        "at most 128 joint palette entries per file (gltf.skin.too_many_joints rejects it)"),
      f("animation", "supported", ""),
      f("animation.weights", "unsupported", "morph target weight channels are ignored (gltf.unsupported.morph_target)"),
      f("morph_target", "unsupported", "the base shape is drawn"),
      f("camera", "unsupported", "the scene's Camera3D is the only camera"),
      f("mesh.lod_generation", "supported", ""),
      e("KHR_materials_emissive_strength", "supported", ""),
      e("KHR_materials_unlit", "supported", ""),
      e("KHR_texture_transform", "partial",
        "baked into the surface's uv: one transform per surface (the base colour texture's)"),
      e("KHR_lights_punctual", "unsupported",
        "the file's lights are not created (place DirectionalLight3D / OmniLight3D / SpotLight3D nodes in the "
        "scene)"),
      e("KHR_materials_clearcoat", "unsupported", "the clear coat layer is not drawn"),
      e("KHR_materials_transmission", "unsupported", "the surface is not see-through (draws as the base material)"),
      e("KHR_materials_volume", "unsupported", "no volume absorption"),
      e("KHR_materials_ior", "unsupported", "the dielectric F0 stays 0.04 (ior 1.5)"),
      e("KHR_materials_specular", "unsupported",
        "the specular strength / colour stays glTF's default (F0 0.04, white)"),
      e("KHR_materials_sheen", "unsupported", "no sheen (cloth) layer"),
      e("KHR_materials_iridescence", "unsupported", "no thin-film iridescence"),
      e("KHR_materials_anisotropy", "unsupported", "the highlight stays isotropic"),
      e("KHR_materials_dispersion", "unsupported", "no dispersion"),
      e("KHR_materials_diffuse_transmission", "unsupported",
        "no diffuse transmission read from the file (the node's material.backlight lets light through every "
        "surface, godot's back lighting: docs/gltf-support.md)"),
      e("KHR_materials_variants", "unsupported", "only the default material of each primitive is drawn"),
      e("KHR_materials_pbrSpecularGlossiness", "unsupported",
        "the spec-gloss material is not converted: the core pbrMetallicRoughness (or glTF's default material) "
        "draws instead"),
      e("KHR_draco_mesh_compression", "unsupported",
        "draco-compressed primitives are skipped (re-export without compression)"),
      e("KHR_mesh_quantization", "unsupported",
        "not verified: quantized attributes may be misread (re-export with float attributes)"),
      e("KHR_texture_basisu", "unsupported",
        "KTX2 / Basis textures are not loaded (the core PNG / JPEG source is used if present)"),
      e("EXT_texture_webp", "unsupported",
        "WebP textures are not loaded (the core PNG / JPEG source is used if present)"),
      e("EXT_meshopt_compression", "unsupported", "meshopt-compressed buffers are not decoded"),
      e("EXT_mesh_gpu_instancing", "unsupported", "only the node's own mesh is drawn (no instances)"),
      e("KHR_animation_pointer", "unsupported", "the animations are not played"),
      e("MSFT_lod", "unsupported",
        "the file's own LOD meshes are not used (the node draws its full mesh); generate levels with the model's "
        "<model>.import.json {\"meshes\": {\"generate_lods\": true}}"),
  };
}

}  // namespace

const std::vector<GltfSupportEntry>& gltf_support_table() {
  // A function-local static is initialised once, even when several threads make the first call.
  // The vector is const and never resized, so pointers to its rows stay valid after the call.
  static const std::vector<GltfSupportEntry> table = build_table();
  return table;
}

// The result points into the shared table; the caller must not free it.
const GltfSupportEntry* find_gltf_support_row(const std::string& name) {
  // A linear scan over a few dozen rows. The kind is compared as well, so asking for "camera",
  // which is a feature row, finds nothing.
  for (const GltfSupportEntry& row : gltf_support_table())
    if (row.kind == "extension" && row.name == name) return &row;
  return nullptr;
}

// An unknown name gives false, the same as a row marked unsupported. KHR_texture_transform is
// partial and gives true.
bool is_gltf_extension_supported(const std::string& name) {
  const GltfSupportEntry* row = find_gltf_support_row(name);
  // Compares against "unsupported" alone, so any other status text, a misspelt one included,
  // counts as supported.
  return row && row->status != "unsupported";
}

// An empty result means a row exists and nothing is lost, as for KHR_materials_unlit. A partial
// extension passes is_gltf_extension_supported and still has a note here, so the two answers have
// to be read together.
std::string gltf_extension_loss_note(const std::string& name) {
  if (const GltfSupportEntry* row = find_gltf_support_row(name)) return row->note;
  return "an extension Tavric does not know: whatever it adds is lost";
}

}  // namespace game
