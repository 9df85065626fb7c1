// Every index the file writes must name something, every accessor must fit
// in its buffer view and every view in its buffer, and the nodes must form
// a forest. Only then does the import look anything up.
#include "assets/gltf/gltf_internal.h"

namespace game::gltf {

namespace {

// The sign is tested before the cast, which would turn a negative index into a huge one.
template <typename T>
bool in_range(int index, const std::vector<T>& list) {
  return index >= 0 && static_cast<size_t>(index) < list.size();
}
// Only -1 means "not given"; any other negative index is an error.
template <typename T>
bool optional_in_range(int index, const std::vector<T>& list) {
  return index == -1 || in_range(index, list);
}

// Subtracts instead of adding, because offset + length could wrap around. Offset 10 and length 5
// in size 12 fail, as 5 > 2.
bool fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// Checks an accessor against its buffer views only. That those views lie inside their buffers is
// established earlier by validate_model. An accessor without a view passes, since glTF defines its
// values as zeros.
bool valid_accessor(const tinygltf::Model& model, const tinygltf::Accessor& a) {
  const size_t csize = component_size(a.componentType);
  const size_t comps = component_count(a.type);
  if (csize == 0 || comps == 0) return false;
  const size_t element = csize * comps;
  if (a.bufferView != -1) {
    if (!in_range(a.bufferView, model.bufferViews)) return false;
    const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(a.bufferView)];
    // A stride of 0 means tightly packed elements.
    const size_t stride = v.byteStride ? v.byteStride : element;
    if (a.count > 0) {
      if (a.byteOffset > v.byteLength) return false;
      const size_t room = v.byteLength - a.byteOffset;
      // The last element needs only its own size, not a full stride: three elements of 12 bytes at
      // stride 16 need 2 * 16 + 12 = 44 bytes. The division comes first so that the multiplication
      // cannot overflow.
      if (a.count - 1 > room / stride || (a.count - 1) * stride + element > room) return false;
    }
  }
  if (a.sparse.isSparse) {
    const auto& sp = a.sparse;
    // The negative test has to precede the cast. A sparse accessor cannot replace more elements
    // than it has.
    if (sp.count < 0 || static_cast<size_t>(sp.count) > a.count) return false;
    if (!in_range(sp.indices.bufferView, model.bufferViews) || !in_range(sp.values.bufferView, model.bufferViews))
      return false;
    const size_t isize = component_size(sp.indices.componentType);
    if (isize == 0 || sp.indices.byteOffset < 0 || sp.values.byteOffset < 0) return false;
    const size_t m = static_cast<size_t>(sp.count);
    const auto& iv = model.bufferViews[static_cast<size_t>(sp.indices.bufferView)];
    const auto& vv = model.bufferViews[static_cast<size_t>(sp.values.bufferView)];
    // The first test bounds m before it is multiplied. Indices and values are both measured as
    // tightly packed.
    if (m > 0 && (m > (size_t{1} << 40) / element ||
                  !fits(static_cast<size_t>(sp.indices.byteOffset), m * isize, iv.byteLength) ||
                  !fits(static_cast<size_t>(sp.values.byteOffset), m * element, vv.byteLength)))
      return false;
  }
  return true;
}

bool valid_texture_ref(const tinygltf::Model& model, int index) { return optional_in_range(index, model.textures); }

// Checks the references of each node, then the shape of the hierarchy. The import climbs from
// child to parent without a step limit, so a cycle accepted here would make it loop forever.
bool valid_nodes(const tinygltf::Model& model) {
  const size_t n = model.nodes.size();
  std::vector<int> parent(n, -1);
  for (size_t i = 0; i < n; ++i) {
    const tinygltf::Node& node = model.nodes[i];
    if (!optional_in_range(node.mesh, model.meshes) || !optional_in_range(node.skin, model.skins) ||
        !optional_in_range(node.camera, model.cameras))
      return false;
    if (!node.matrix.empty() && node.matrix.size() != 16) return false;
    for (int c : node.children) {
      // Rejects a second parent as well as a child listed twice by the same node.
      if (!in_range(c, model.nodes) || parent[static_cast<size_t>(c)] != -1) return false;
      parent[static_cast<size_t>(c)] = static_cast<int>(i);
    }
  }
  // With one parent each, a cycle is a parent chain that comes back to a
  // node of the same walk. Each walk stops at a node an earlier walk cleared,
  // so a deep hierarchy costs one visit per node, not its depth per node.
  constexpr int kCleared = -2;
  std::vector<int> walk(n, -1);  // the walk that reached the node, or kCleared
  for (size_t i = 0; i < n; ++i) {
    int p = static_cast<int>(i);
    while (p != -1 && walk[static_cast<size_t>(p)] != kCleared) {
      // If nodes 0 and 1 are each other's child, walk 0 marks 0, then 1, then meets 0 again with
      // its own number and fails. A node that is its own child fails on the second step.
      if (walk[static_cast<size_t>(p)] == static_cast<int>(i)) return false;
      walk[static_cast<size_t>(p)] = static_cast<int>(i);
      p = parent[static_cast<size_t>(p)];
    }
    // Goes over the same chain again to clear it, so a later walk that joins it stops there.
    for (p = static_cast<int>(i); p != -1 && walk[static_cast<size_t>(p)] != kCleared;
         p = parent[static_cast<size_t>(p)])
      walk[static_cast<size_t>(p)] = kCleared;
  }
  return true;
}

}  // namespace

// Stops at the first violation and gives no reason. The buffers must already be loaded, as the
// views are measured against their actual data.
bool validate_model(const tinygltf::Model& model) {
  for (const tinygltf::BufferView& v : model.bufferViews) {
    if (!in_range(v.buffer, model.buffers)) return false;
    if (!fits(v.byteOffset, v.byteLength, model.buffers[static_cast<size_t>(v.buffer)].data.size())) return false;
    // 0 means no stride was given; otherwise glTF allows 4 to 252 bytes.
    if (v.byteStride != 0 && (v.byteStride < 4 || v.byteStride > 252)) return false;
  }
  for (const tinygltf::Accessor& a : model.accessors)
    if (!valid_accessor(model, a)) return false;
  for (const tinygltf::Image& image : model.images)
    if (!optional_in_range(image.bufferView, model.bufferViews)) return false;
  for (const tinygltf::Texture& t : model.textures)
    if (!optional_in_range(t.source, model.images) || !optional_in_range(t.sampler, model.samplers)) return false;
  for (const tinygltf::Material& m : model.materials) {
    if (!valid_texture_ref(model, m.pbrMetallicRoughness.baseColorTexture.index) ||
        !valid_texture_ref(model, m.pbrMetallicRoughness.metallicRoughnessTexture.index) ||
        !valid_texture_ref(model, m.normalTexture.index) || !valid_texture_ref(model, m.occlusionTexture.index) ||
        !valid_texture_ref(model, m.emissiveTexture.index))
      return false;
  }
  for (const tinygltf::Mesh& mesh : model.meshes) {
    for (const tinygltf::Primitive& p : mesh.primitives) {
      if (!optional_in_range(p.indices, model.accessors) || !optional_in_range(p.material, model.materials))
        return false;
      // An attribute that is listed must name an accessor, so -1 is refused here, while indices
      // and material may be absent.
      for (const auto& [name, accessor] : p.attributes)
        if (!in_range(accessor, model.accessors)) return false;
      for (const auto& target : p.targets)
        for (const auto& [name, accessor] : target)
          if (!in_range(accessor, model.accessors)) return false;
    }
  }
  for (const tinygltf::Skin& skin : model.skins) {
    if (!optional_in_range(skin.inverseBindMatrices, model.accessors) || !optional_in_range(skin.skeleton, model.nodes))
      return false;
    for (int j : skin.joints)
      if (!in_range(j, model.nodes)) return false;
  }
  // Both accessors of a sampler are mandatory. The target node of a channel may be missing, and
  // import_clip skips such a channel.
  for (const tinygltf::Animation& anim : model.animations) {
    for (const tinygltf::AnimationSampler& s : anim.samplers)
      if (!in_range(s.input, model.accessors) || !in_range(s.output, model.accessors)) return false;
    for (const tinygltf::AnimationChannel& c : anim.channels)
      if (!in_range(c.sampler, anim.samplers) || !optional_in_range(c.target_node, model.nodes)) return false;
  }
  for (const tinygltf::Scene& scene : model.scenes)
    for (int n : scene.nodes)
      if (!in_range(n, model.nodes)) return false;
  if (!optional_in_range(model.defaultScene, model.scenes)) return false;
  return valid_nodes(model);
}

}  // namespace game::gltf
