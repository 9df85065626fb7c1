// The default scene's node tree flattened into the surfaces: each node's
// primitives transformed by its world transform, one uv set per surface,
// flat shading where the file gives no normals.
#include <cmath>

#include "assets/gltf/gltf_internal.h"
#include "core/math/quat.h"
#include "core/mesh_append_3d.h"

namespace game::gltf {

namespace {

// Walks the node tree of the chosen scene and appends its triangles to surfaces shared by
// material. Control starts in flatten_scene, which carries a world transform down an explicit
// stack and hands a mesh's primitives to flatten_primitive. There the attributes are checked and
// read into temporary arrays, one uv set is picked and the indices are validated. Vertices,
// indices and influences reach the surface after those checks, so a skipped primitive leaves no
// partial geometry. Accessor, material and node indices are used without a range check, which
// relies on validate_model having passed first.
Transform3D local_transform(const tinygltf::Node& node) {
  // A full matrix wins, and the separate translation, rotation and scale are then not looked at.
  if (node.matrix.size() == 16) return transform_from_gltf_matrix(node.matrix.data());
  Transform3D t;
  Vec3d scale{1.0, 1.0, 1.0};
  if (node.scale.size() == 3) scale = {node.scale[0], node.scale[1], node.scale[2]};
  if (node.rotation.size() == 4) {
    Quat q{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A quaternion of zero or non-finite length cannot be normalised, so the basis keeps its
    // default instead of filling with NaN. A slightly off one such as (0, 0, 0, 2) becomes (0, 0,
    // 0, 1).
    if (len > 0.0 && std::isfinite(len)) {
      q = Quat{q.x / len, q.y / len, q.z / len, q.w / len};
      t.basis = Basis::from_quat(q);
    }
  }
  // Scale stands on the right, so it acts on the vertex before the rotation does. The other order
  // would stretch along the parent's axes.
  t.basis = t.basis * Basis::from_scale(scale);
  if (node.translation.size() == 3) t.origin = {node.translation[0], node.translation[1], node.translation[2]};
  return t;
}

// The accessor of an attribute when it exists with `count` elements.
const tinygltf::Accessor* attribute(const tinygltf::Model& model, const tinygltf::Primitive& p, const std::string& name,
                                    size_t count) {
  auto it = p.attributes.find(name);
  if (it == p.attributes.end()) return nullptr;
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(it->second)];
  // A count mismatch is treated like a missing attribute, because the readers below index all
  // arrays with the same vertex number. Twenty normals for 24 positions therefore give flat
  // shading, not a skipped primitive.
  return a.count == count ? &a : nullptr;
}

// One texture of a material with the uv set it really reads, after any override by its transform.
struct TextureView {
  const char* name;
  int set;
  UvTransform transform;
};

void add_view(std::vector<TextureView>& views, const char* name, int index, int tex_coord,
              const tinygltf::ExtensionMap& extensions) {
  if (index < 0) return;
  TextureView v{name, tex_coord, read_uv_transform(extensions)};
  // The transform extension may name its own texCoord, which replaces the one on the texture
  // reference. UvTransform's equality leaves tex_coord out, so set has to hold the final value for
  // the comparison in flatten_primitive.
  if (v.transform.present && v.transform.tex_coord >= 0) v.set = v.transform.tex_coord;
  views.push_back(v);
}

// Maps 0..1 to a byte with rounding: 0.5 gives 127.5 and so 128. Values outside the range are
// clamped, but NaN and both infinities become 0, since lround has no usable result for NaN.
unsigned char color_channel(float c) {
  if (!std::isfinite(c)) return 0;
  return static_cast<unsigned char>(std::lround(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f));
}

// Appends one primitive of one node to the surface of its material, or adds a warning and returns
// when its data cannot be used. The steps that write geometry come last, so a new check belongs
// above them. Influences and vertices of a skinned surface are parallel arrays and must grow by
// the same number in the same order.
void flatten_primitive(const tinygltf::Model& model, GltfSkinImport3D& skins, int node_index,
                       const tinygltf::Primitive& prim, const Transform3D& world, SurfaceBuilder& builder,
                       std::vector<GltfWarning3D>& warnings) {
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(node_index)];
  const std::string label = "node '" + node.name + "'";
  // Mode -1 is accepted as triangles too.
  if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) {
    add_gltf_warning(warnings, "gltf.unsupported.primitive_mode",
                     "a non-TRIANGLES primitive (points / lines / strip / fan) was skipped");
    return;
  }
  if (prim.extensions.count("KHR_draco_mesh_compression")) return;
  if (!prim.targets.empty())
    add_gltf_warning(warnings, "gltf.unsupported.morph_target", "morph targets ignored: the base shape is drawn");
  auto pos_it = prim.attributes.find("POSITION");
  // Past this point n is at least 1, so the arrays sized from it are never empty.
  if (pos_it == prim.attributes.end() || model.accessors[static_cast<size_t>(pos_it->second)].count == 0) {
    add_gltf_warning(warnings, "gltf.primitive.invalid", "a primitive of " + label + " has no POSITION and was skipped");
    return;
  }
  const tinygltf::Accessor& position = model.accessors[static_cast<size_t>(pos_it->second)];
  const size_t n = position.count;
  const tinygltf::Accessor* normal = attribute(model, prim, "NORMAL", n);
  const tinygltf::Accessor* color = attribute(model, prim, "COLOR_0", n);
  const uint8_t skin_mode = node_skin_mode(skins, node_index);
  std::vector<SkinInfluence3D> influences;
  if (skin_mode != 0) {
    std::string reason;
    if (!read_skin_influences(skins, node_index, prim, n, influences, reason)) {
      add_gltf_warning(warnings, "gltf.primitive.invalid", "a primitive of " + label + " " + reason + " and was skipped");
      return;
    }
  }
  // A skinned node's vertices stay in bind space; its joints place them.
  const Transform3D t = skin_mode == 1 ? Transform3D{} : world;
  // The reference points into a vector that a later surface_for_material call may reallocate. It
  // stays valid here because that method is not called again before this function returns.
  GltfSurface3D& surface = builder.surface_for_material(prim.material, !influences.empty());

  std::vector<TextureView> views;
  if (prim.material >= 0) {
    const tinygltf::Material& m = model.materials[static_cast<size_t>(prim.material)];
    const auto& pbr = m.pbrMetallicRoughness;
    add_view(views, "baseColorTexture", pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord,
             pbr.baseColorTexture.extensions);
    add_view(views, "normalTexture", m.normalTexture.index, m.normalTexture.texCoord, m.normalTexture.extensions);
    add_view(views, "metallicRoughnessTexture", pbr.metallicRoughnessTexture.index,
             pbr.metallicRoughnessTexture.texCoord, pbr.metallicRoughnessTexture.extensions);
    add_view(views, "occlusionTexture", m.occlusionTexture.index, m.occlusionTexture.texCoord,
             m.occlusionTexture.extensions);
    add_view(views, "emissiveTexture", m.emissiveTexture.index, m.emissiveTexture.texCoord,
             m.emissiveTexture.extensions);
  }
  // The first texture present decides the uv for the whole surface, and the order of the add_view
  // calls above makes that the base colour texture whenever there is one.
  const TextureView* uv_view = views.empty() ? nullptr : &views[0];
  for (size_t i = 1; i < views.size(); ++i) {
    const bool other_transform = !(views[i].transform == uv_view->transform);
    // A texture that agrees in both set and transform needs no warning. If the base colour reads
    // set 0 and the occlusion texture set 1, the occlusion texture is sampled with set 0 and the
    // warning says so.
    if (views[i].set == uv_view->set && !other_transform) continue;
    add_gltf_warning(warnings, "gltf.unsupported.texture_uv",
                     std::string("a ") + views[i].name + " on TEXCOORD_" + std::to_string(views[i].set) +
                         (other_transform ? " with its own KHR_texture_transform" : "") + " is sampled with the " +
                         uv_view->name + "'s uv (TEXCOORD_" + std::to_string(uv_view->set) + "): one uv per surface");
  }
  const int uv_set = uv_view ? uv_view->set : 0;
  const tinygltf::Accessor* uv = attribute(model, prim, "TEXCOORD_" + std::to_string(uv_set), n);
  if (uv_view && !uv)
    add_gltf_warning(warnings, "gltf.primitive.invalid",
                     "the base colour texture reads TEXCOORD_" + std::to_string(uv_set) + ", which " + label +
                         " does not have: the texture samples one texel there");

  std::vector<float> positions, normals, uvs, colors;
  uint32_t color_components = 4;
  if (color) color_components = component_count(color->type);
  // Absent optional attributes count as readable, while a present one that fails to read rejects
  // the whole primitive. COLOR_0 may have 3 or 4 components and no other number.
  const bool readable = read_accessor_floats(model, position, 3, positions) &&
                        (!normal || read_accessor_floats(model, *normal, 3, normals)) &&
                        (!uv || read_accessor_floats(model, *uv, 2, uvs)) &&
                        (!color || ((color_components == 3 || color_components == 4) &&
                                    read_accessor_floats(model, *color, color_components, colors)));
  if (!readable) {
    add_gltf_warning(warnings, "gltf.primitive.invalid",
                     "a primitive of " + label +
                         " has a POSITION / NORMAL / TEXCOORD / COLOR_0 accessor that could not be read (wrong "
                         "element type or unreadable data) and was skipped");
    return;
  }

  std::vector<MeshVertex3D> verts(n);
  // Stays null without a transform, so that plain uvs pass through without any arithmetic.
  const UvTransform* uvt = uv_view && uv_view->transform.present ? &uv_view->transform : nullptr;
  const double cr = uvt ? std::cos(uvt->rotation) : 1.0, sr = uvt ? std::sin(uvt->rotation) : 0.0;
  for (size_t i = 0; i < n; ++i) {
    MeshVertex3D& v = verts[i];
    for (int c = 0; c < 3; ++c) {
      v.position[c] = positions[i * 3 + static_cast<size_t>(c)];
      v.normal[c] = normal ? normals[i * 3 + static_cast<size_t>(c)] : 0.0f;
    }
    double u = uv ? uvs[i * 2] : 0.0, w = uv ? uvs[i * 2 + 1] : 0.0;
    if (uvt) {
      // Scale is applied first, then rotation in radians, then offset. With scale 1, offset 0 and
      // a rotation of a quarter turn, uv (1, 0) becomes (0, -1). Both results go to temporaries
      // because the second line still needs the old u.
      const double u2 = cr * uvt->scale[0] * u + sr * uvt->scale[1] * w + uvt->offset[0];
      const double w2 = -sr * uvt->scale[0] * u + cr * uvt->scale[1] * w + uvt->offset[1];
      u = u2;
      w = w2;
    }
    v.uv[0] = static_cast<float>(u);
    v.uv[1] = static_cast<float>(w);
    if (color) {
      for (uint32_t c = 0; c < color_components; ++c) v.color[c] = color_channel(colors[i * color_components + c]);
      // Three-component colours carry no alpha, so the vertex is made opaque.
      if (color_components == 3) v.color[3] = 255;
    }
  }

  std::vector<uint32_t> indices;
  if (prim.indices >= 0) {
    const tinygltf::Accessor& ia = model.accessors[static_cast<size_t>(prim.indices)];
    const size_t m = ia.count;
    if (m % 3 != 0) {
      add_gltf_warning(warnings, "gltf.primitive.invalid",
                       "a primitive of " + label + " has " + std::to_string(m) +
                           " indices (not a multiple of 3) and was skipped");
      return;
    }
    if (!read_accessor_indices(model, ia, indices) || indices.size() < m) {
      add_gltf_warning(warnings, "gltf.primitive.invalid",
                       "a primitive of " + label +
                           " has indices that could not be read (sparse or without a buffer view) and was skipped");
      return;
    }
    for (uint32_t index : indices) {
      // The append and the flat-shading path use these values to address vertices, so a single
      // index at or past n drops the whole primitive before anything is written.
      if (index >= n) {
        add_gltf_warning(warnings, "gltf.primitive.invalid",
                         "a primitive of " + label + " indexes past its vertices and was skipped");
        return;
      }
    }
  } else {
    if (n % 3 != 0) {
      add_gltf_warning(warnings, "gltf.primitive.invalid",
                       "a non-indexed primitive of " + label +
                           " has a vertex count that is not a multiple of 3 and was skipped");
      return;
    }
    indices.resize(n);
    // Without an index list the vertices are already in triangle order, so 0, 1, 2 and so on lets
    // both forms share the code below.
    for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
  }
  // Reverses the winding of each triangle: file order 0, 1, 2 becomes 0, 2, 1. The face normal
  // further down depends on this swap, so the two must change together.
  for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);

  if (normal) {
    // Straight into the surface: the same as through a fresh part.
    surface.influences.insert(surface.influences.end(), influences.begin(), influences.end());
    append_transformed_3d({surface.vertices, surface.indices, surface.bounds}, verts.data(), verts.size(),
                          indices.data(), indices.size(), t);
    return;
  }
  // Without normals the primitive goes through a temporary part first. Face normals are then
  // computed from the positions after the transform, so a non-uniform scale is already accounted
  // for.
  std::vector<MeshVertex3D> part_vertices;
  std::vector<uint32_t> part_indices;
  AABB part_bounds;
  append_transformed_3d({part_vertices, part_indices, part_bounds}, verts.data(), verts.size(), indices.data(),
                        indices.size(), t);
  {
    std::vector<MeshVertex3D> flat;
    // Corners can no longer be shared, since neighbouring faces need different normals. A quad of
    // 4 vertices and 6 indices becomes 6 vertices, and the loop below pushes 6 influences in that
    // same corner order.
    flat.reserve(part_indices.size());
    // Part vertex k is source vertex k, so its influence is influences[k].
    if (!influences.empty())
      for (size_t i = 0; i + 2 < part_indices.size(); i += 3)
        for (size_t c = 0; c < 3; ++c) surface.influences.push_back(influences[part_indices[i + c]]);
    for (size_t i = 0; i + 2 < part_indices.size(); i += 3) {
      MeshVertex3D c[3] = {part_vertices[part_indices[i]], part_vertices[part_indices[i + 1]],
                           part_vertices[part_indices[i + 2]]};
      const Vec3d p0{c[0].position[0], c[0].position[1], c[0].position[2]};
      const Vec3d p1{c[1].position[0], c[1].position[1], c[1].position[2]};
      const Vec3d p2{c[2].position[0], c[2].position[1], c[2].position[2]};
      // The operands are in reverse order to match the swapped winding. For file corners (0,0,0),
      // (1,0,0), (0,1,0), p1 is the third and p2 the second, so the product is (1,0,0) x (0,1,0) =
      // (0,0,1).
      Vec3d fn = (p2 - p0).cross(p1 - p0);
      const double len = fn.length();
      // A triangle with no area gets a zero normal, which avoids a division by zero.
      fn = len > 0.0 && std::isfinite(len) ? fn / len : Vec3d{};
      for (MeshVertex3D& v : c) {
        v.normal[0] = static_cast<float>(fn.x);
        v.normal[1] = static_cast<float>(fn.y);
        v.normal[2] = static_cast<float>(fn.z);
        flat.push_back(v);
      }
    }
    part_vertices = std::move(flat);
    // The vertices now lie in corner order, so the old indices no longer fit and are replaced by
    // their own positions.
    for (size_t i = 0; i < part_indices.size(); ++i) part_indices[i] = static_cast<uint32_t>(i);
  }
  // The identity is needed because the part already holds transformed positions. Passing t again
  // would apply it twice.
  append_transformed_3d({surface.vertices, surface.indices, surface.bounds}, part_vertices.data(),
                        part_vertices.size(), part_indices.data(), part_indices.size(), Transform3D{});
}

}  // namespace

void flatten_scene(const tinygltf::Model& model, GltfSkinImport3D& skins, SurfaceBuilder& surfaces,
                   std::vector<GltfWarning3D>& warnings) {
  std::vector<int> roots;
  if (model.defaultScene >= 0) {
    roots = model.scenes[static_cast<size_t>(model.defaultScene)].nodes;
  } else if (!model.scenes.empty()) {
    roots = model.scenes[0].nodes;
  } else {
    // With no scene at all, the roots are the nodes that no other node lists as a child.
    std::vector<bool> child(model.nodes.size(), false);
    for (const tinygltf::Node& node : model.nodes)
      for (int c : node.children) child[static_cast<size_t>(c)] = true;
    for (size_t i = 0; i < model.nodes.size(); ++i)
      if (!child[i]) roots.push_back(static_cast<int>(i));
  }
  std::vector<std::pair<int, Transform3D>> stack;
  // Pushed in reverse so that the stack yields file order. For roots 2 and 5, node 5 goes in
  // first, and node 2 with its whole subtree is handled before it.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.emplace_back(*it, Transform3D{});
  // Ends because a validated node tree has no cycles and no node with two parents. The explicit
  // stack keeps a deep tree from using up the call stack.
  while (!stack.empty()) {
    // Copies the entry, since pop_back on the next line destroys it.
    const auto [index, parent] = stack.back();
    stack.pop_back();
    const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
    const Transform3D world = parent * local_transform(node);
    if (node.mesh >= 0)
      for (const tinygltf::Primitive& prim : model.meshes[static_cast<size_t>(node.mesh)].primitives)
        flatten_primitive(model, skins, index, prim, world, surfaces, warnings);
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.emplace_back(*it, world);
  }
}

}  // namespace game::gltf
