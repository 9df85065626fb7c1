/*
 * Holds the data side of a pipeline build, so that a worker can do it without the caller's stack.
 * store copies a description and its arrays by value, and materialize later hands out a
 * description whose pointers lead into that copy. SharedFragment3D lets several builds share one
 * compile through a once flag. The remaining functions turn the pipeline index and draw flags into
 * names, keys and blend states; they share one numbering, with 0-2 for opaque culling and 3 +
 * blend * 3 + cull for blended draws.
 */
#include "renderer/render3d/pipelines/pipeline_recipe_3d.h"

#include <algorithm>

namespace game {

void PipelineCreateInfo3D::store(const gpu::GraphicsPipelineCreateInfo& source) {
  info = source;
  const gpu::VertexInputState& in = source.vertex_input_state;
  const uint32_t nb = std::min<uint32_t>(in.num_vertex_buffers, 2);
  const uint32_t na = std::min<uint32_t>(in.num_vertex_attributes, 10);
  const uint32_t nt = std::min<uint32_t>(source.target_info.num_color_targets, 2);
  for (uint32_t i = 0; i < nb && in.vertex_buffer_descriptions != nullptr; ++i) buffers[i] = in.vertex_buffer_descriptions[i];
  for (uint32_t i = 0; i < na && in.vertex_attributes != nullptr; ++i) attributes[i] = in.vertex_attributes[i];
  for (uint32_t i = 0; i < nt && source.target_info.color_target_descriptions != nullptr; ++i) {
    targets[i] = source.target_info.color_target_descriptions[i];
  }
  // A null array forces its count to 0, so a description never claims entries that were not
  // copied.
  info.vertex_input_state.num_vertex_buffers = in.vertex_buffer_descriptions != nullptr ? nb : 0;
  info.vertex_input_state.num_vertex_attributes = in.vertex_attributes != nullptr ? na : 0;
  info.target_info.num_color_targets = source.target_info.color_target_descriptions != nullptr ? nt : 0;
  // The fragment constants (the feature set of the mesh shaders) are copied.
  const uint32_t nc = source.fragment_constants != nullptr ? std::min<uint32_t>(source.num_fragment_constants, 4) : 0;
  for (uint32_t i = 0; i < nc; ++i) constants[i] = source.fragment_constants[i];
  // The other array pointers in info still lead to the caller's memory, so info must not be used
  // directly; materialize replaces them.
  info.fragment_constants = nullptr;
  info.num_fragment_constants = nc;
  label = source.label != nullptr ? source.label : "";
}

// The result borrows this object's arrays and label text: it is valid only while this object
// lives, stays in place and is not stored into again.
gpu::GraphicsPipelineCreateInfo PipelineCreateInfo3D::materialize(gpu::Shader vertex, gpu::Shader fragment) const {
  gpu::GraphicsPipelineCreateInfo out = info;
  out.vertex_shader = vertex;
  out.fragment_shader = fragment;
  out.vertex_input_state.vertex_buffer_descriptions = buffers.data();
  out.vertex_input_state.vertex_attributes = attributes.data();
  out.target_info.color_target_descriptions = info.target_info.num_color_targets != 0 ? targets.data() : nullptr;
  out.fragment_constants = info.num_fragment_constants != 0 ? constants.data() : nullptr;
  out.label = label.c_str();
  return out;
}

gpu::Shader SharedFragment3D::shader() {
  std::call_once(once_, [this] {
    if (!job_) return;
    if (job_->shader) {
      compiled_ = job_->shader;
    } else if (job_->compile) {
      compiled_ = job_->compile();
    }
    // Set after a failed compile too: ready means the attempt was made, not that a shader exists.
    // With no job it stays false.
    ready_.store(true);
  });
  return compiled_;
}

std::string pipeline_kind_name(uint32_t index, bool skinned, bool instanced, bool clipmap, bool clustered,
                               bool motion) {
  static const char* const kCull[3] = {"back", "front", "none"};
  static const char* const kBlend[4] = {"normal", "additive", "multiply", "screen"};
  std::string name;
  if (index < 3) {
    name = std::string("opaque/") + kCull[index];
  } else {
    // Index 10 gives (10 - 3) / 3 = 2 and (10 - 3) % 3 = 1, hence "blend:multiply/front".
    const uint32_t blend = std::min<uint32_t>((index - 3) / 3, 3);
    name = std::string("blend:") + kBlend[blend] + "/" + kCull[(index - 3) % 3];
  }
  if (skinned) name += " skinned";
  if (instanced) name += " instanced";
  if (clipmap) name += " clipmap";
  if (clustered) name += " clustered";
  if (motion) name += " motion";
  return name;
}

namespace {
std::string insert_before_frag(const std::string& stem, const char* part) {
  static const std::string kFrag = ".frag";
  // A stem without the suffix, the empty one included, comes back as it is, so callers can still
  // test for empty.
  if (stem.size() < kFrag.size() || stem.compare(stem.size() - kFrag.size(), kFrag.size(), kFrag) != 0) return stem;
  return stem.substr(0, stem.size() - kFrag.size()) + part + kFrag;
}
}  // namespace

std::string clustered_stem(const std::string& stem) { return insert_before_frag(stem, ".clustered"); }
std::string motion_stem(const std::string& stem) { return insert_before_frag(stem, ".motion"); }

uint64_t pipeline_kind_key(uint32_t index, bool pbr, bool skinned, bool instanced, bool terrain, bool prepass,
                           bool shadow, uint16_t stem_id) {
  // Index 4 with pbr and skinned gives 0x304; stem id 2 adds 0x20000. The key stays within 32
  // bits, which leaves the upper half free for a caller's own bits.
  uint64_t k = index & 0xFFu;
  if (pbr || stem_id != 0) k |= 1u << 8;
  if (skinned) k |= 1u << 9;
  if (instanced) k |= 1u << 10;
  if (terrain) k |= 1u << 11;
  if (prepass) k |= 1u << 12;
  if (shadow) k |= 1u << 13;
  k |= static_cast<uint64_t>(stem_id) << 16;
  return k;
}

gpu::ColorTargetDescription color_target_for_blend(gpu::TextureFormat format, bool blended, uint32_t mode) {
  using F = gpu::BlendFactor;
  gpu::ColorTargetDescription d;
  d.format = format;
  if (!blended) return d;
  gpu::ColorTargetBlendState& b = d.blend_state;
  b.enable_blend = true;
  b.color_blend_op = b.alpha_blend_op = gpu::BlendOp::Add;
  switch (mode) {
    case 1:  // additive
      // Adds the source weighted by its alpha and leaves the target's alpha untouched.
      b.src_color_blendfactor = F::SrcAlpha;
      b.dst_color_blendfactor = F::One;
      b.src_alpha_blendfactor = F::Zero;
      b.dst_alpha_blendfactor = F::One;
      break;
    case 2:  // multiply
      // Result is dst * (src + 1 - alpha), so a source of zero colour and zero alpha changes
      // nothing.
      b.src_color_blendfactor = F::DstColor;
      b.dst_color_blendfactor = F::OneMinusSrcAlpha;
      b.src_alpha_blendfactor = F::One;
      b.dst_alpha_blendfactor = F::OneMinusSrcAlpha;
      break;
    case 3:  // screen
      // Result is src + dst * (1 - src): black leaves the target as it is, white gives white.
      b.src_color_blendfactor = F::One;
      b.dst_color_blendfactor = F::OneMinusSrcColor;
      b.src_alpha_blendfactor = F::One;
      b.dst_alpha_blendfactor = F::OneMinusSrcAlpha;
      break;
    default:  // normal
      b.src_color_blendfactor = F::SrcAlpha;
      b.dst_color_blendfactor = F::OneMinusSrcAlpha;
      b.src_alpha_blendfactor = F::One;
      b.dst_alpha_blendfactor = F::OneMinusSrcAlpha;
      break;
  }
  return d;
}

}  // namespace game
