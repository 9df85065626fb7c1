// Shader modules, descriptor set layouts in the layout the shaders declare,
// pipeline layouts and the graphics and compute pipelines.
#include <vector>

#include "gpu/vulkan/backend.h"

namespace game::gpu {

// Has external linkage, unlike the converters below, so other sources can use it. Values not
// listed become NEVER, which makes the comparison fail.
VkCompareOp compare_to_vk(CompareOp op) {
  switch (op) {
    case CompareOp::Less: return VK_COMPARE_OP_LESS;
    case CompareOp::Equal: return VK_COMPARE_OP_EQUAL;
    case CompareOp::LessOrEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareOp::Greater: return VK_COMPARE_OP_GREATER;
    case CompareOp::NotEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case CompareOp::GreaterOrEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case CompareOp::Always: return VK_COMPARE_OP_ALWAYS;
    default: return VK_COMPARE_OP_NEVER;
  }
}

namespace {

// Values not listed become KEEP, which leaves the stencil value unchanged.
VkStencilOp to_vk(StencilOp op) {
  switch (op) {
    case StencilOp::Zero: return VK_STENCIL_OP_ZERO;
    case StencilOp::Replace: return VK_STENCIL_OP_REPLACE;
    case StencilOp::IncrementAndClamp: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case StencilOp::DecrementAndClamp: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case StencilOp::Invert: return VK_STENCIL_OP_INVERT;
    case StencilOp::IncrementAndWrap: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case StencilOp::DecrementAndWrap: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    default: return VK_STENCIL_OP_KEEP;
  }
}

// One table serves both color and alpha factors. Values not listed become ZERO, which removes that
// term from the blend.
VkBlendFactor to_vk(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::SrcColor: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrcColor: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DstColor: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDstColor: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::ConstantColor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case BlendFactor::OneMinusConstantColor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    case BlendFactor::SrcAlphaSaturate: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    default: return VK_BLEND_FACTOR_ZERO;
  }
}

// Values not listed become ADD, the usual blend equation.
VkBlendOp to_vk(BlendOp op) {
  switch (op) {
    case BlendOp::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOp::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min: return VK_BLEND_OP_MIN;
    case BlendOp::Max: return VK_BLEND_OP_MAX;
    default: return VK_BLEND_OP_ADD;
  }
}

// The plain Byte, Short and similar formats reach the shader as integers, so its input must be
// declared as an integer type. The Norm variants arrive as floats scaled to -1..1 or 0..1. Values
// not listed become UNDEFINED, which is not usable for a vertex attribute.
VkFormat to_vk(VertexElementFormat f) {
  using V = VertexElementFormat;
  switch (f) {
    case V::Int: return VK_FORMAT_R32_SINT;
    case V::Int2: return VK_FORMAT_R32G32_SINT;
    case V::Int3: return VK_FORMAT_R32G32B32_SINT;
    case V::Int4: return VK_FORMAT_R32G32B32A32_SINT;
    case V::Uint: return VK_FORMAT_R32_UINT;
    case V::Uint2: return VK_FORMAT_R32G32_UINT;
    case V::Uint3: return VK_FORMAT_R32G32B32_UINT;
    case V::Uint4: return VK_FORMAT_R32G32B32A32_UINT;
    case V::Float: return VK_FORMAT_R32_SFLOAT;
    case V::Float2: return VK_FORMAT_R32G32_SFLOAT;
    case V::Float3: return VK_FORMAT_R32G32B32_SFLOAT;
    case V::Float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case V::Byte2: return VK_FORMAT_R8G8_SINT;
    case V::Byte4: return VK_FORMAT_R8G8B8A8_SINT;
    case V::Ubyte2: return VK_FORMAT_R8G8_UINT;
    case V::Ubyte4: return VK_FORMAT_R8G8B8A8_UINT;
    case V::Byte2Norm: return VK_FORMAT_R8G8_SNORM;
    case V::Byte4Norm: return VK_FORMAT_R8G8B8A8_SNORM;
    case V::Ubyte2Norm: return VK_FORMAT_R8G8_UNORM;
    case V::Ubyte4Norm: return VK_FORMAT_R8G8B8A8_UNORM;
    case V::Short2: return VK_FORMAT_R16G16_SINT;
    case V::Short4: return VK_FORMAT_R16G16B16A16_SINT;
    case V::Ushort2: return VK_FORMAT_R16G16_UINT;
    case V::Ushort4: return VK_FORMAT_R16G16B16A16_UINT;
    case V::Short2Norm: return VK_FORMAT_R16G16_SNORM;
    case V::Short4Norm: return VK_FORMAT_R16G16B16A16_SNORM;
    case V::Ushort2Norm: return VK_FORMAT_R16G16_UNORM;
    case V::Ushort4Norm: return VK_FORMAT_R16G16B16A16_UNORM;
    case V::Half2: return VK_FORMAT_R16G16_SFLOAT;
    case V::Half4: return VK_FORMAT_R16G16B16A16_SFLOAT;
    default: return VK_FORMAT_UNDEFINED;
  }
}

// Values not listed become a triangle list.
VkPrimitiveTopology to_vk(PrimitiveType p) {
  switch (p) {
    case PrimitiveType::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case PrimitiveType::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveType::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveType::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  }
}

// Vulkan keeps the masks per face while the caller has one pair for both, so they are passed in
// beside the face's ops. The reference is left at 0 because it is dynamic state, set while
// recording.
VkStencilOpState to_vk(const StencilOpState& s, uint8_t compare_mask, uint8_t write_mask) {
  VkStencilOpState o{};
  o.failOp = to_vk(s.fail_op);
  o.passOp = to_vk(s.pass_op);
  o.depthFailOp = to_vk(s.depth_fail_op);
  o.compareOp = compare_to_vk(s.compare_op);
  o.compareMask = compare_mask;
  o.writeMask = write_mask;
  return o;
}

}  // namespace

namespace vk {
// The descriptor set layouts in resource_layouts are not destroyed here: they come from the
// set_layouts cache and may be shared with other pipelines. Clearing the handles makes a second
// call harmless. As Vulkan requires, no pending command buffer may still use the pipeline. The
// allocator is unused, since a pipeline owns no device memory from it.
void PipelineObject::destroy(VkDevice device, MemoryAllocator&) {
  if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
  if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
  pipeline = VK_NULL_HANDLE;
  layout = VK_NULL_HANDLE;
}
}  // namespace vk

// Returns the cached layout for these counts, creating it on first use. Pipelines with equal
// counts thus share one handle, which the cache owns. Zero counts are valid and give an empty
// layout, which keeps the set numbers fixed when a stage has no resources.
VkDescriptorSetLayout Device::Impl::resource_set_layout(uint32_t s, uint32_t t, uint32_t b) {
  // Held through creation as well as lookup, so two threads asking for the same counts cannot both
  // create a layout.
  std::lock_guard<std::mutex> lock(layout_mutex);
  // The counts are packed 16 bits each under a tag of 1: s = 2, t = 1, b = 3 gives
  // 0x0001000200010003. The tag keeps these keys apart from those of uniform_set_layout, which
  // share the map. Each count must fit in 16 bits, or it would spill into its neighbour.
  uint64_t key = (uint64_t(1) << 48) | (uint64_t(s) << 32) | (uint64_t(t) << 16) | b;
  auto it = set_layouts.find(key);
  if (it != set_layouts.end()) return it->second;
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  auto add = [&](uint32_t n, VkDescriptorType type) {
    for (uint32_t i = 0; i < n; ++i) {
      VkDescriptorSetLayoutBinding lb{};
      // Numbers run on across the types, because the vector grows with each one added. For s = 2,
      // t = 1, b = 3 the samplers get 0 and 1, the image 2 and the buffers 3 to 5.
      lb.binding = static_cast<uint32_t>(bindings.size());
      lb.descriptorType = type;
      lb.descriptorCount = 1;
      // Visible to all stages, so that one cached layout can serve vertex, fragment and compute
      // use.
      lb.stageFlags = VK_SHADER_STAGE_ALL;
      bindings.push_back(lb);
    }
  };
  // The order of these three calls fixes the binding numbers that shaders must declare; swapping
  // them would break every shader that uses more than one kind.
  add(s, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  add(t, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
  add(b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
  VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  ci.bindingCount = static_cast<uint32_t>(bindings.size());
  ci.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  // A failure is not cached, so a later call with the same counts tries again.
  if (!check(vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout),
             "vkCreateDescriptorSetLayout"))
    return VK_NULL_HANDLE;
  set_layouts[key] = layout;
  return layout;
}

VkDescriptorSetLayout Device::Impl::uniform_set_layout(uint32_t count) {
  std::lock_guard<std::mutex> lock(layout_mutex);
  // Tag 2 marks uniform layouts: a count of 4 gives 0x0002000000000004, which no resource key can
  // equal while its counts fit their fields.
  uint64_t key = (uint64_t(2) << 48) | count;
  auto it = set_layouts.find(key);
  if (it != set_layouts.end()) return it->second;
  std::vector<VkDescriptorSetLayoutBinding> bindings(count);
  for (uint32_t i = 0; i < count; ++i) {
    bindings[i].binding = i;
    // The dynamic type takes the buffer offset at bind time, so new uniform data can be used by
    // binding the same set with another offset. Vulkan expects one offset per binding, in binding
    // order.
    bindings[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    bindings[i].descriptorCount = 1;
    bindings[i].stageFlags = VK_SHADER_STAGE_ALL;
  }
  VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  ci.bindingCount = count;
  ci.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  if (!check(vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout),
             "vkCreateDescriptorSetLayout"))
    return VK_NULL_HANDLE;
  set_layouts[key] = layout;
  return layout;
}

// Creates the module and keeps the resource counts beside it, since create_graphics_pipeline
// builds its set layouts from them. The counts must match what the shader code declares. On
// failure an empty handle is returned.
Shader Device::Impl::create_shader(const ShaderCreateInfo& info) {
  VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // The size is in bytes and must be a multiple of 4, and the code must be aligned for 32-bit
  // words, as SPIR-V is a stream of them.
  ci.codeSize = info.code_size;
  ci.pCode = reinterpret_cast<const uint32_t*>(info.code);
  auto s = std::make_unique<vk::ShaderObject>();
  if (!check(vkCreateShaderModule(device, &ci, nullptr, &s->module), "vkCreateShaderModule"))
    return {};
  s->stage = info.stage;
  s->entrypoint = info.entrypoint ? info.entrypoint : "main";
  s->samplers = info.num_samplers;
  s->storage_textures = info.num_storage_textures;
  s->storage_buffers = info.num_storage_buffers;
  s->uniform_buffers = info.num_uniform_buffers;
  return shaders.add(std::move(s));
}

// Builds the layout, then the fixed-function state, then the pipeline. Both shader handles must be
// valid, as they are used without a test. The Vulkan structs hold pointers to locals of this
// function, so those must stay in scope until vkCreateGraphicsPipelines has returned.
GraphicsPipeline Device::Impl::create_graphics_pipeline(const GraphicsPipelineCreateInfo& info) {
  vk::ShaderObject* vs = shaders.get(info.vertex_shader);
  vk::ShaderObject* fs = shaders.get(info.fragment_shader);
  auto p = std::make_unique<vk::PipelineObject>();
  // The last two counts are for read-write textures and buffers, which create_compute_pipeline
  // fills in; graphics stages have none.
  p->counts[0] = {vs->samplers, vs->storage_textures, vs->storage_buffers, vs->uniform_buffers, 0, 0};
  p->counts[1] = {fs->samplers, fs->storage_textures, fs->storage_buffers, fs->uniform_buffers, 0, 0};
  p->resource_layouts[0] = resource_set_layout(vs->samplers, vs->storage_textures, vs->storage_buffers);
  p->resource_layouts[1] = resource_set_layout(fs->samplers, fs->storage_textures, fs->storage_buffers);
  // The array index is the set number: 0 vertex resources, 1 vertex uniforms, 2 fragment
  // resources, 3 fragment uniforms. Shaders must declare their sets to match.
  VkDescriptorSetLayout layouts[4] = {p->resource_layouts[0], uniform_set_layout(vs->uniform_buffers),
                                      p->resource_layouts[1], uniform_set_layout(fs->uniform_buffers)};
  // Returning here leaks nothing: the layouts that were made belong to the cache, and p has no
  // Vulkan object yet.
  for (auto l : layouts)
    if (!l) return {};
  VkPipelineLayoutCreateInfo lci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  lci.setLayoutCount = 4;
  lci.pSetLayouts = layouts;
  if (!check(vkCreatePipelineLayout(device, &lci, nullptr, &p->layout), "vkCreatePipelineLayout"))
    return {};

  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vs->module;
  stages[0].pName = vs->entrypoint.c_str();
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = fs->module;
  stages[1].pName = fs->entrypoint.c_str();
  // Declared outside the block below because spec points into it, and spec is read when the
  // pipeline is created.
  std::vector<VkSpecializationMapEntry> spec_entries;
  VkSpecializationInfo spec{};
  if (info.num_fragment_constants != 0 && info.fragment_constants != nullptr) {
    for (uint32_t i = 0; i < info.num_fragment_constants; ++i) {
      // Constant id i is the i-th 32-bit word of the caller's array, so id 2 reads bytes 8 to 11.
      // The shader's constant ids must therefore count up from 0.
      spec_entries.push_back({i, static_cast<uint32_t>(i * sizeof(uint32_t)), sizeof(uint32_t)});
    }
    spec.mapEntryCount = info.num_fragment_constants;
    spec.pMapEntries = spec_entries.data();
    spec.dataSize = info.num_fragment_constants * sizeof(uint32_t);
    spec.pData = info.fragment_constants;
    // Only the fragment stage gets specialization constants; the vertex stage keeps its shader's
    // defaults.
    stages[1].pSpecializationInfo = &spec;
  }

  std::vector<VkVertexInputBindingDescription> vbind;
  std::vector<VkVertexInputAttributeDescription> vattr;
  const VertexInputState& vi = info.vertex_input_state;
  for (uint32_t i = 0; i < vi.num_vertex_buffers; ++i) {
    const auto& d = vi.vertex_buffer_descriptions[i];
    // Records which slots the pipeline reads, one bit each: slots 0 and 3 give 0b1001.
    // bind_vertex_buffers builds vertex_buffers_bound with the same numbering. Slots must be below
    // 32.
    p->vertex_slots |= 1u << d.slot;
    vbind.push_back({d.slot, d.pitch,
                     d.input_rate == VertexInputRate::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                               : VK_VERTEX_INPUT_RATE_VERTEX});
  }
  for (uint32_t i = 0; i < vi.num_vertex_attributes; ++i) {
    const auto& a = vi.vertex_attributes[i];
    // buffer_slot refers to a slot number from the bindings above, not to an index in their array.
    vattr.push_back({a.location, a.buffer_slot, to_vk(a.format), a.offset});
  }
  VkPipelineVertexInputStateCreateInfo vis{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // The pointers are taken after the vectors are complete, since a later push_back could move
  // their storage.
  vis.vertexBindingDescriptionCount = static_cast<uint32_t>(vbind.size());
  vis.pVertexBindingDescriptions = vbind.data();
  vis.vertexAttributeDescriptionCount = static_cast<uint32_t>(vattr.size());
  vis.pVertexAttributeDescriptions = vattr.data();
  VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = to_vk(info.primitive_type);
  VkPipelineViewportStateCreateInfo vps{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed here; the rectangles themselves are dynamic, so their pointers stay
  // null.
  vps.viewportCount = 1;
  vps.scissorCount = 1;
  const RasterizerState& rs = info.rasterizer_state;
  VkPipelineRasterizationStateCreateInfo ras{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  // Line fill needs a device feature. Without it the pipeline is still created, but draws filled
  // polygons.
  ras.polygonMode = rs.fill_mode == FillMode::Line && features.fillModeNonSolid ? VK_POLYGON_MODE_LINE
                                                                              : VK_POLYGON_MODE_FILL;
  ras.cullMode = rs.cull_mode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                 : rs.cull_mode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                  : VK_CULL_MODE_NONE;
  // The winding is passed on without a swap, because the negative viewport height set in
  // set_viewport already makes +y point up.
  ras.frontFace = rs.front_face == FrontFace::Clockwise ? VK_FRONT_FACE_CLOCKWISE
                                                        : VK_FRONT_FACE_COUNTER_CLOCKWISE;
  // Vulkan states this the other way round: clamping on means no clipping at the near and far
  // planes. Without the depthClamp feature it stays off, and depth is clipped whatever the caller
  // asked for.
  ras.depthClampEnable = !rs.enable_depth_clip && features.depthClamp;
  ras.depthBiasEnable = rs.enable_depth_bias;
  ras.depthBiasConstantFactor = rs.depth_bias_constant_factor;
  ras.depthBiasClamp = rs.depth_bias_clamp;
  ras.depthBiasSlopeFactor = rs.depth_bias_slope_factor;
  // Any width other than 1.0 would need the wideLines feature.
  ras.lineWidth = 1.0f;
  const MultisampleState& ms = info.multisample_state;
  // With the mask disabled all bits are set, so no sample is dropped. The one 32-bit word covers
  // sample counts up to 32.
  VkSampleMask mask = ms.enable_mask ? ms.sample_mask : 0xFFFFFFFFu;
  VkPipelineMultisampleStateCreateInfo mss{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  mss.rasterizationSamples = vk::to_vk(ms.sample_count);
  mss.pSampleMask = &mask;
  const DepthStencilState& ds = info.depth_stencil_state;
  VkPipelineDepthStencilStateCreateInfo dss{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  dss.depthTestEnable = ds.enable_depth_test;
  dss.depthWriteEnable = ds.enable_depth_write;
  dss.depthCompareOp = compare_to_vk(ds.compare_op);
  dss.stencilTestEnable = ds.enable_stencil_test;
  dss.front = to_vk(ds.front_stencil_state, ds.compare_mask, ds.write_mask);
  dss.back = to_vk(ds.back_stencil_state, ds.compare_mask, ds.write_mask);
  dss.maxDepthBounds = 1.0f;

  const GraphicsPipelineTargetInfo& ti = info.target_info;
  // Entry i of the blend and format lists describes color attachment i, so the order must be that
  // of the color targets given to begin_render.
  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> color_formats;
  for (uint32_t i = 0; i < ti.num_color_targets; ++i) {
    const auto& d = ti.color_target_descriptions[i];
    const auto& b = d.blend_state;
    VkPipelineColorBlendAttachmentState a{};
    a.blendEnable = b.enable_blend;
    a.srcColorBlendFactor = to_vk(b.src_color_blendfactor);
    a.dstColorBlendFactor = to_vk(b.dst_color_blendfactor);
    a.colorBlendOp = to_vk(b.color_blend_op);
    a.srcAlphaBlendFactor = to_vk(b.src_alpha_blendfactor);
    a.dstAlphaBlendFactor = to_vk(b.dst_alpha_blendfactor);
    a.alphaBlendOp = to_vk(b.alpha_blend_op);
    // 0xF writes all four channels. A caller's mask is passed on unconverted, so its bits must
    // follow Vulkan's: 1 red, 2 green, 4 blue, 8 alpha.
    a.colorWriteMask = b.enable_color_write_mask ? b.color_write_mask : 0xF;
    blends.push_back(a);
    color_formats.push_back(vk::format_info(d.format).vk);
    // The engine's own format is kept beside the Vulkan one, the same kind of list that
    // begin_render builds for the pass.
    p->color_formats.push_back(d.format);
  }
  VkPipelineColorBlendStateCreateInfo cbs{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  cbs.attachmentCount = static_cast<uint32_t>(blends.size());
  cbs.pAttachments = blends.data();
  // These four are left out of the pipeline and set while recording. begin_render gives each a
  // default, and binding another pipeline with the same dynamic states keeps the current values.
  VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                          VK_DYNAMIC_STATE_BLEND_CONSTANTS, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
  VkPipelineDynamicStateCreateInfo dys{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dys.dynamicStateCount = 4;
  dys.pDynamicStates = dyn;
  // Passes use dynamic rendering, so no VkRenderPass exists to supply the attachment formats. This
  // struct carries them, chained through gci.pNext.
  VkPipelineRenderingCreateInfo rci{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rci.colorAttachmentCount = static_cast<uint32_t>(color_formats.size());
  rci.pColorAttachmentFormats = color_formats.data();
  if (ti.has_depth_stencil_target) {
    const vk::FormatInfo& df = vk::format_info(ti.depth_stencil_format);
    rci.depthAttachmentFormat = df.vk;
    // The stencil format is set only for formats that have stencil, matching begin_render, which
    // attaches stencil under the same condition. Otherwise it stays UNDEFINED.
    if (df.stencil) rci.stencilAttachmentFormat = df.vk;
    p->depth_format = ti.depth_stencil_format;
  }
  p->sample_count = vk::sample_count_value(ms.sample_count);

  VkGraphicsPipelineCreateInfo gci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gci.pNext = &rci;
  gci.stageCount = 2;
  gci.pStages = stages;
  gci.pVertexInputState = &vis;
  gci.pInputAssemblyState = &ia;
  gci.pViewportState = &vps;
  gci.pRasterizationState = &ras;
  gci.pMultisampleState = &mss;
  gci.pDepthStencilState = &dss;
  gci.pColorBlendState = &cbs;
  gci.pDynamicState = &dys;
  gci.layout = p->layout;
  VkResult r = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gci, nullptr, &p->pipeline);
  if (r != VK_SUCCESS) {
    // The pipeline layout was made for this pipeline alone, so it is released here. The set
    // layouts stay in the cache for others.
    vkDestroyPipelineLayout(device, p->layout, nullptr);
    check(r, "vkCreateGraphicsPipelines");
    return {};
  }
  return graphics_pipelines.add(std::move(p));
}

// Unlike the graphics path, this takes shader code directly and makes a module that lives just for
// this call. The layout has three sets, and a failure at any step returns an empty handle.
ComputePipeline Device::Impl::create_compute_pipeline(const ComputePipelineCreateInfo& info) {
  auto p = std::make_unique<vk::PipelineObject>();
  // Compute has a single stage, so all six counts go into entry 0, with the read-write ones last.
  p->counts[0] = {info.num_samplers, info.num_readonly_storage_textures,
                  info.num_readonly_storage_buffers, info.num_uniform_buffers,
                  info.num_readwrite_storage_textures, info.num_readwrite_storage_buffers};
  p->resource_layouts[0] = resource_set_layout(info.num_samplers, info.num_readonly_storage_textures,
                                               info.num_readonly_storage_buffers);
  // Passing 0 samplers makes the read-write storage textures start at binding 0, with the buffers
  // after them: 1 texture and 2 buffers take bindings 0, 1 and 2.
  p->resource_layouts[1] = resource_set_layout(0, info.num_readwrite_storage_textures,
                                               info.num_readwrite_storage_buffers);
  // The set numbers differ from graphics: 0 read-only resources, 1 read-write resources, 2
  // uniforms.
  VkDescriptorSetLayout layouts[3] = {p->resource_layouts[0], p->resource_layouts[1],
                                      uniform_set_layout(info.num_uniform_buffers)};
  for (auto l : layouts)
    if (!l) return {};
  VkShaderModuleCreateInfo smci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  smci.codeSize = info.code_size;
  smci.pCode = reinterpret_cast<const uint32_t*>(info.code);
  VkShaderModule module = VK_NULL_HANDLE;
  if (!check(vkCreateShaderModule(device, &smci, nullptr, &module), "vkCreateShaderModule")) return {};
  VkPipelineLayoutCreateInfo lci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  lci.setLayoutCount = 3;
  lci.pSetLayouts = layouts;
  if (!check(vkCreatePipelineLayout(device, &lci, nullptr, &p->layout), "vkCreatePipelineLayout")) {
    // From here on the module exists, so each exit has to destroy it.
    vkDestroyShaderModule(device, module, nullptr);
    return {};
  }
  VkComputePipelineCreateInfo cci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  cci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  cci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  cci.stage.module = module;
  // A null entry point means "main", as in create_shader.
  cci.stage.pName = info.entrypoint ? info.entrypoint : "main";
  cci.layout = p->layout;
  VkResult r = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &cci, nullptr, &p->pipeline);
  // Vulkan does not need the module once creation has returned, so it is destroyed before the
  // result is tested, which covers success and failure alike.
  vkDestroyShaderModule(device, module, nullptr);
  if (r != VK_SUCCESS) {
    vkDestroyPipelineLayout(device, p->layout, nullptr);
    check(r, "vkCreateComputePipelines");
    return {};
  }
  return compute_pipelines.add(std::move(p));
}

}  // namespace game::gpu
