#pragma once
// Vocabulary of the GPU layer: handles, enums and the settings records that
// create objects and describe passes. Shaped like SDL3's GPU interface so the
// renderer reads the same; no Vulkan or SDL header is needed to use it.
#include <cstddef>
#include <cstdint>

namespace game::gpu {

// A GPU object is named by an index and a generation. A released object's
// slot gets a new generation, so a stale handle is detected, never followed.
template <typename Tag>
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0: the null handle
  explicit operator bool() const { return generation != 0; }
  bool operator==(const Handle&) const = default;
};

using Texture = Handle<struct TextureTag>;
using Buffer = Handle<struct BufferTag>;
using TransferBuffer = Handle<struct TransferBufferTag>;
using Sampler = Handle<struct SamplerTag>;
using Shader = Handle<struct ShaderTag>;
using GraphicsPipeline = Handle<struct GraphicsPipelineTag>;
using ComputePipeline = Handle<struct ComputePipelineTag>;
using Fence = Handle<struct FenceTag>;

// Recording objects: owned by the device, valid from acquire/begin to
// submit/end. Opaque to callers.
struct CommandBuffer;
struct RenderPass;
struct ComputePass;
struct CopyPass;

// Texture formats, numbered as SDL3 numbers them so messages that print a
// format number stay the same.
enum class TextureFormat : uint32_t {
  Invalid = 0,
  A8_UNORM, R8_UNORM, R8G8_UNORM, R8G8B8A8_UNORM, R16_UNORM, R16G16_UNORM,
  R16G16B16A16_UNORM, R10G10B10A2_UNORM, B5G6R5_UNORM, B5G5R5A1_UNORM, B4G4R4A4_UNORM,
  B8G8R8A8_UNORM,  // 12
  BC1_RGBA_UNORM, BC2_RGBA_UNORM, BC3_RGBA_UNORM, BC4_R_UNORM, BC5_RG_UNORM, BC7_RGBA_UNORM,
  BC6H_RGB_FLOAT, BC6H_RGB_UFLOAT,
  R8_SNORM, R8G8_SNORM, R8G8B8A8_SNORM, R16_SNORM, R16G16_SNORM, R16G16B16A16_SNORM,
  R16_FLOAT, R16G16_FLOAT, R16G16B16A16_FLOAT,  // 29
  R32_FLOAT, R32G32_FLOAT, R32G32B32A32_FLOAT,
  R11G11B10_UFLOAT,  // 33
  R8_UINT, R8G8_UINT, R8G8B8A8_UINT, R16_UINT, R16G16_UINT, R16G16B16A16_UINT,
  R32_UINT, R32G32_UINT, R32G32B32A32_UINT,
  R8_INT, R8G8_INT, R8G8B8A8_INT, R16_INT, R16G16_INT, R16G16B16A16_INT,
  R32_INT, R32G32_INT, R32G32B32A32_INT,
  R8G8B8A8_UNORM_SRGB,  // 52
  B8G8R8A8_UNORM_SRGB,  // 53
  BC1_RGBA_UNORM_SRGB, BC2_RGBA_UNORM_SRGB, BC3_RGBA_UNORM_SRGB, BC7_RGBA_UNORM_SRGB,
  D16_UNORM, D24_UNORM, D32_FLOAT, D24_UNORM_S8_UINT, D32_FLOAT_S8_UINT,
  Count
};

enum class TextureType : uint8_t { Tex2D, Tex2DArray, Tex3D, Cube, CubeArray };

using TextureUsageFlags = uint32_t;
namespace TextureUsage {
inline constexpr TextureUsageFlags Sampler = 1u << 0;
inline constexpr TextureUsageFlags ColorTarget = 1u << 1;
inline constexpr TextureUsageFlags DepthStencilTarget = 1u << 2;
inline constexpr TextureUsageFlags GraphicsStorageRead = 1u << 3;
inline constexpr TextureUsageFlags ComputeStorageRead = 1u << 4;
inline constexpr TextureUsageFlags ComputeStorageWrite = 1u << 5;
inline constexpr TextureUsageFlags ComputeStorageSimultaneousReadWrite = 1u << 6;
}  // namespace TextureUsage

enum class SampleCount : uint8_t { x1, x2, x4, x8 };

using BufferUsageFlags = uint32_t;
namespace BufferUsage {
inline constexpr BufferUsageFlags Vertex = 1u << 0;
inline constexpr BufferUsageFlags Index = 1u << 1;
inline constexpr BufferUsageFlags Indirect = 1u << 2;
inline constexpr BufferUsageFlags GraphicsStorageRead = 1u << 3;
inline constexpr BufferUsageFlags ComputeStorageRead = 1u << 4;
inline constexpr BufferUsageFlags ComputeStorageWrite = 1u << 5;
}  // namespace BufferUsage

enum class TransferBufferUsage : uint8_t { Upload, Download };

using ShaderFormatFlags = uint32_t;
namespace ShaderFormat {
inline constexpr ShaderFormatFlags SPIRV = 1u << 1;  // the only one this layer takes
}

enum class ShaderStage : uint8_t { Vertex, Fragment };

enum class LoadOp : uint8_t { Load, Clear, DontCare };
enum class StoreOp : uint8_t { Store, DontCare, Resolve, ResolveAndStore };

enum class IndexElementSize : uint8_t { Bits16, Bits32 };

enum class PrimitiveType : uint8_t { TriangleList, TriangleStrip, LineList, LineStrip, PointList };
enum class FillMode : uint8_t { Fill, Line };
enum class CullMode : uint8_t { None, Front, Back };
enum class FrontFace : uint8_t { CounterClockwise, Clockwise };

enum class CompareOp : uint8_t {
  Invalid, Never, Less, Equal, LessOrEqual, Greater, NotEqual, GreaterOrEqual, Always
};
enum class StencilOp : uint8_t {
  Invalid, Keep, Zero, Replace, IncrementAndClamp, DecrementAndClamp, Invert,
  IncrementAndWrap, DecrementAndWrap
};

enum class BlendOp : uint8_t { Invalid, Add, Subtract, ReverseSubtract, Min, Max };
enum class BlendFactor : uint8_t {
  Invalid, Zero, One, SrcColor, OneMinusSrcColor, DstColor, OneMinusDstColor,
  SrcAlpha, OneMinusSrcAlpha, DstAlpha, OneMinusDstAlpha, ConstantColor,
  OneMinusConstantColor, SrcAlphaSaturate
};
using ColorComponentFlags = uint8_t;
namespace ColorComponent {
inline constexpr ColorComponentFlags R = 1, G = 2, B = 4, A = 8, All = 15;
}

enum class VertexElementFormat : uint8_t {
  Invalid, Int, Int2, Int3, Int4, Uint, Uint2, Uint3, Uint4, Float, Float2, Float3, Float4,
  Byte2, Byte4, Ubyte2, Ubyte4, Byte2Norm, Byte4Norm, Ubyte2Norm, Ubyte4Norm,
  Short2, Short4, Ushort2, Ushort4, Short2Norm, Short4Norm, Ushort2Norm, Ushort4Norm,
  Half2, Half4
};
enum class VertexInputRate : uint8_t { Vertex, Instance };

enum class Filter : uint8_t { Nearest, Linear };
enum class SamplerMipmapMode : uint8_t { Nearest, Linear };
enum class SamplerAddressMode : uint8_t { Repeat, MirroredRepeat, ClampToEdge };

enum class PresentMode : uint8_t { Vsync, Immediate, Mailbox };
enum class SwapchainComposition : uint8_t { SDR, SDRLinear, HDRExtendedLinear, HDR10_ST2084 };

struct FColor {
  float r = 0, g = 0, b = 0, a = 0;
};

// ---- creation records ----------------------------------------------------

struct TextureCreateInfo {
  TextureType type = TextureType::Tex2D;
  TextureFormat format = TextureFormat::R8G8B8A8_UNORM;
  TextureUsageFlags usage = TextureUsage::Sampler;
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t layer_count_or_depth = 1;  // layers (6 for a cube) or depth of a 3D texture
  uint32_t num_levels = 1;
  SampleCount sample_count = SampleCount::x1;
  const char* label = nullptr;
};

struct BufferCreateInfo {
  BufferUsageFlags usage = BufferUsage::Vertex;
  uint32_t size = 0;
  const char* label = nullptr;
};

struct TransferBufferCreateInfo {
  TransferBufferUsage usage = TransferBufferUsage::Upload;
  uint32_t size = 0;
};

struct SamplerCreateInfo {
  Filter min_filter = Filter::Nearest;
  Filter mag_filter = Filter::Nearest;
  SamplerMipmapMode mipmap_mode = SamplerMipmapMode::Nearest;
  SamplerAddressMode address_mode_u = SamplerAddressMode::Repeat;
  SamplerAddressMode address_mode_v = SamplerAddressMode::Repeat;
  SamplerAddressMode address_mode_w = SamplerAddressMode::Repeat;
  float mip_lod_bias = 0;
  float max_anisotropy = 1;
  CompareOp compare_op = CompareOp::Never;
  float min_lod = 0;
  float max_lod = 0;
  bool enable_anisotropy = false;
  bool enable_compare = false;
};

// SPIR-V resource layout the shaders declare (one descriptor set per kind):
//   vertex:   set 0 = samplers, storage textures, storage buffers; set 1 = uniform buffers
//   fragment: set 2 = samplers, storage textures, storage buffers; set 3 = uniform buffers
//   compute:  set 0 = samplers, read-only storage textures, read-only storage buffers;
//             set 1 = read-write storage textures, read-write storage buffers;
//             set 2 = uniform buffers
// Bindings inside a set are numbered from 0 in that order.
struct ShaderCreateInfo {
  const uint8_t* code = nullptr;
  size_t code_size = 0;
  const char* entrypoint = "main";
  ShaderFormatFlags format = ShaderFormat::SPIRV;
  ShaderStage stage = ShaderStage::Vertex;
  uint32_t num_samplers = 0;
  uint32_t num_storage_textures = 0;
  uint32_t num_storage_buffers = 0;
  uint32_t num_uniform_buffers = 0;
};

struct VertexBufferDescription {
  uint32_t slot = 0;
  uint32_t pitch = 0;
  VertexInputRate input_rate = VertexInputRate::Vertex;
  uint32_t instance_step_rate = 0;  // ignored (always 1), as in SDL
};

struct VertexAttribute {
  uint32_t location = 0;
  uint32_t buffer_slot = 0;
  VertexElementFormat format = VertexElementFormat::Float2;
  uint32_t offset = 0;
};

struct VertexInputState {
  const VertexBufferDescription* vertex_buffer_descriptions = nullptr;
  uint32_t num_vertex_buffers = 0;
  const VertexAttribute* vertex_attributes = nullptr;
  uint32_t num_vertex_attributes = 0;
};

struct StencilOpState {
  StencilOp fail_op = StencilOp::Keep;
  StencilOp pass_op = StencilOp::Keep;
  StencilOp depth_fail_op = StencilOp::Keep;
  CompareOp compare_op = CompareOp::Always;
};

struct ColorTargetBlendState {
  BlendFactor src_color_blendfactor = BlendFactor::One;
  BlendFactor dst_color_blendfactor = BlendFactor::Zero;
  BlendOp color_blend_op = BlendOp::Add;
  BlendFactor src_alpha_blendfactor = BlendFactor::One;
  BlendFactor dst_alpha_blendfactor = BlendFactor::Zero;
  BlendOp alpha_blend_op = BlendOp::Add;
  ColorComponentFlags color_write_mask = ColorComponent::All;
  bool enable_blend = false;
  bool enable_color_write_mask = false;  // false: write every channel
};

struct ColorTargetDescription {
  TextureFormat format = TextureFormat::Invalid;
  ColorTargetBlendState blend_state{};
};

struct GraphicsPipelineTargetInfo {
  const ColorTargetDescription* color_target_descriptions = nullptr;
  uint32_t num_color_targets = 0;
  TextureFormat depth_stencil_format = TextureFormat::Invalid;
  bool has_depth_stencil_target = false;
};

struct RasterizerState {
  FillMode fill_mode = FillMode::Fill;
  CullMode cull_mode = CullMode::None;
  FrontFace front_face = FrontFace::CounterClockwise;
  float depth_bias_constant_factor = 0;
  float depth_bias_clamp = 0;
  float depth_bias_slope_factor = 0;
  bool enable_depth_bias = false;
  bool enable_depth_clip = true;
};

struct MultisampleState {
  SampleCount sample_count = SampleCount::x1;
  uint32_t sample_mask = 0;  // 0: all samples
  bool enable_mask = false;
};

struct DepthStencilState {
  CompareOp compare_op = CompareOp::Less;
  StencilOpState back_stencil_state{};
  StencilOpState front_stencil_state{};
  uint8_t compare_mask = 0xFF;
  uint8_t write_mask = 0xFF;
  bool enable_depth_test = false;
  bool enable_depth_write = false;
  bool enable_stencil_test = false;
};

struct GraphicsPipelineCreateInfo {
  Shader vertex_shader{};
  Shader fragment_shader{};
  VertexInputState vertex_input_state{};
  PrimitiveType primitive_type = PrimitiveType::TriangleList;
  RasterizerState rasterizer_state{};
  MultisampleState multisample_state{};
  DepthStencilState depth_stencil_state{};
  GraphicsPipelineTargetInfo target_info{};
  // 32-bit specialisation constants of the fragment shader, constant_id i =
  // fragment_constants[i]; a shader picks its variant at pipeline creation.
  const uint32_t* fragment_constants = nullptr;
  uint32_t num_fragment_constants = 0;
  const char* label = nullptr;
};

struct ComputePipelineCreateInfo {
  const uint8_t* code = nullptr;
  size_t code_size = 0;
  const char* entrypoint = "main";
  ShaderFormatFlags format = ShaderFormat::SPIRV;
  uint32_t num_samplers = 0;
  uint32_t num_readonly_storage_textures = 0;
  uint32_t num_readonly_storage_buffers = 0;
  uint32_t num_readwrite_storage_textures = 0;
  uint32_t num_readwrite_storage_buffers = 0;
  uint32_t num_uniform_buffers = 0;
  // The SPIR-V module's own local size decides; these are only checked to
  // be non-zero.
  uint32_t threadcount_x = 1;
  uint32_t threadcount_y = 1;
  uint32_t threadcount_z = 1;
};

// ---- pass records ---------------------------------------------------------

struct ColorTargetInfo {
  Texture texture{};
  uint32_t mip_level = 0;
  uint32_t layer_or_depth_plane = 0;
  FColor clear_color{};
  LoadOp load_op = LoadOp::Load;
  StoreOp store_op = StoreOp::Store;
  Texture resolve_texture{};
  uint32_t resolve_mip_level = 0;
  uint32_t resolve_layer = 0;
  bool cycle = false;  // a busy texture is replaced by a fresh one (contents discarded)
  bool cycle_resolve_texture = false;
};

struct DepthStencilTargetInfo {
  Texture texture{};
  float clear_depth = 1;
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::DontCare;
  LoadOp stencil_load_op = LoadOp::DontCare;
  StoreOp stencil_store_op = StoreOp::DontCare;
  bool cycle = false;
  uint8_t clear_stencil = 0;
};

struct Viewport {
  float x = 0, y = 0, w = 0, h = 0, min_depth = 0, max_depth = 1;
};

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct BufferBinding {
  Buffer buffer{};
  uint32_t offset = 0;
};

struct TextureSamplerBinding {
  Texture texture{};
  Sampler sampler{};
  // Reads an 8-bit sRGB colour target's stored (encoded) bytes as UNORM,
  // without the decode; other textures ignore it. For passes that only
  // move already-encoded bytes on.
  bool encoded_bytes = false;
};

struct StorageTextureReadWriteBinding {
  Texture texture{};
  uint32_t mip_level = 0;
  uint32_t layer = 0;
  bool cycle = false;
};

struct StorageBufferReadWriteBinding {
  Buffer buffer{};
  bool cycle = false;
};

struct TextureTransferInfo {
  TransferBuffer transfer_buffer{};
  uint32_t offset = 0;
  uint32_t pixels_per_row = 0;  // 0: tightly packed (the region's width)
  uint32_t rows_per_layer = 0;  // 0: tightly packed (the region's height)
};

struct TextureRegion {
  Texture texture{};
  uint32_t mip_level = 0;
  uint32_t layer = 0;
  uint32_t x = 0, y = 0, z = 0;
  uint32_t w = 0, h = 0, d = 1;
};

struct TextureLocation {
  Texture texture{};
  uint32_t mip_level = 0;
  uint32_t layer = 0;
  uint32_t x = 0, y = 0, z = 0;
};

struct TransferBufferLocation {
  TransferBuffer transfer_buffer{};
  uint32_t offset = 0;
};

struct BufferRegion {
  Buffer buffer{};
  uint32_t offset = 0;
  uint32_t size = 0;
};

// The indirect command layout, as the GPU reads it from an indirect buffer.
struct IndexedIndirectDrawCommand {
  uint32_t num_indices, num_instances, first_index;
  int32_t vertex_offset;
  uint32_t first_instance;
};

}  // namespace game::gpu
