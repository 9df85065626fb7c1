#pragma once
// game::RenderGraph: the per-frame frame graph. Every GPU step of a frame is
// declared as a pass naming the resources it reads and writes; compile checks
// the declarations, culls passes whose results nobody needs and records each
// resource's first and last user; execute runs the surviving passes strictly
// in declaration order. The graph owns no GPU memory: transient and history
// textures come from the allocator the renderer supplies. Two-frame
// histories (".previous" / ".current") live across frames inside the graph.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gpu/types.h"

namespace game {

// Pooled render-target kinds; 15 and above: not pooled.
enum RenderTargetPoolKind : uint8_t {
  kPoolPostDisplay = 0,
  kPoolBackdropBlurA = 1,
  kPoolBackdropBlurB = 2,
  kPoolUiBlurA = 3,
  kPoolUiBlurB = 4,
  kPoolBloomLevel = 5,
  kPoolScreenPostComposite = 6,
  kPoolScreenPostImage = 7,
  kPoolDisplay = 8,
  kPoolUiLayer = 9,
  kPoolAboveUi = 10,
  kPoolDofCoc = 11,
  kPoolHistory = 12,
  kPoolScene3dMotion = 13,
  kPoolFxaaColor = 14,
  kPoolNone = 15,
};

// Three bytes naming a renderer texture. Categories: 1 scene, 2 composite,
// 3 window capture, 4 swapchain, 5 UI group, 6 pooled (pool, index),
// 7 shadow map, 8 shadow atlas; 0 none.
struct RenderTextureRef {
  uint8_t category = 0;
  uint8_t pool = 0;
  uint8_t index = 0;
  constexpr bool operator==(const RenderTextureRef&) const = default;
};
std::string texture_ref_name(const RenderTextureRef& ref);
const char* render_target_pool_name(uint8_t pool);

struct RGSize {
  uint8_t mode = 0;  // 0 fixed, 1 scene, 2 window, 3 image
  uint8_t downscale = 0;
  uint32_t width = 0;
  uint32_t height = 0;

  struct Extents {
    uint32_t scene_w = 0, scene_h = 0;
    uint32_t window_w = 0, window_h = 0;
    uint32_t image_w = 0, image_h = 0;
  };
  void resolve(const Extents& extents, uint32_t& w, uint32_t& h) const;
};
std::string rg_size_label(const RGSize& size);

struct RGTextureDesc {
  uint8_t stage = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Invalid;
  bool depth = false;
  RGSize size{};
  uint8_t samples = 1;
  uint8_t pool = kPoolNone;
  uint8_t pool_index = 0;
};

enum RGKind : uint8_t { kRGImported = 0, kRGTransient = 1, kRGPersistent = 2, kRGHistory = 3 };
const char* rg_kind_name(uint8_t kind);

struct RGResource {
  std::string name;
  uint8_t kind = kRGTransient;
  RGTextureDesc desc{};
  uint32_t width = 0;
  uint32_t height = 0;
  bool output = false;
  gpu::Texture texture{};
  gpu::Buffer buffer{};
  uint32_t buffer_bytes = 0;
  bool is_buffer = false;
  bool read_only = false;
  int32_t first_pass = -1;
  int32_t last_pass = -1;
};

struct RGPass {
  const char* name = "";  // a static string: stored, never copied
  int32_t index = -1;
  std::vector<int32_t> reads;
  std::vector<int32_t> writes;
  bool side_effect = false;
  std::vector<std::string> internal;
  std::function<void()> execute;
  bool culled = false;
};

struct RGHistoryHandles {
  int32_t previous = -1;
  int32_t current = -1;
  bool valid = false;
};

class RenderGraph {
 public:
  using TextureAllocator = std::function<gpu::Texture(const RGResource&)>;
  using TextureRelease = std::function<void(const RGResource&)>;
  using PassHook = std::function<void(const RGPass&, size_t)>;
  // Depth format names for the dump (the 3D renderer's); null: "other".
  using DepthFormatName = const char* (*)(gpu::TextureFormat);

  void begin_frame(const RGSize::Extents& extents, TextureAllocator allocator);
  int32_t import_texture(std::string name, gpu::Texture texture, const RGTextureDesc& desc, bool output);
  int32_t import_buffer(std::string name, gpu::Buffer buffer, uint32_t bytes, bool output);
  int32_t create_transient(std::string name, const RGTextureDesc& desc);
  int32_t create_persistent(std::string name, gpu::Texture texture, const RGTextureDesc& desc);
  RGHistoryHandles declare_history(std::string name, const RGTextureDesc& desc);
  void add_pass(RGPass pass);
  // True when the declarations have no errors; the passes run either way.
  bool compile();
  void execute(const PassHook& hook = {});
  void release_stale_histories(const TextureRelease& release);

  const RGResource* resource(int32_t handle) const;
  gpu::Texture resource_texture(int32_t handle) const;
  size_t pass_count() const { return passes_.size(); }
  const std::vector<RGPass>& passes() const { return passes_; }
  const std::vector<std::string>& errors() const { return errors_; }
  uint64_t frame() const { return frame_; }
  const std::map<std::string, uint64_t>& pass_runs() const { return pass_runs_; }
  // Compact JSON of the last frame's graph, keys in ascending order.
  std::string dump_json() const;
  void set_depth_format_name(DepthFormatName fn) { depth_format_name_ = fn; }

 private:
  struct HistoryEntry {
    std::string name;
    RGTextureDesc desc{};
    uint32_t width = 0, height = 0;
    gpu::Texture textures[2]{};
    uint8_t parity = 0;
    uint64_t last_declared_frame = 0;
    uint64_t last_written_frame = 0;
  };
  int32_t add_resource(RGResource r);
  bool valid_handle(int32_t h) const { return h >= 0 && static_cast<size_t>(h) < resources_.size(); }
  static std::string pass_label(const RGPass& pass);

  RGSize::Extents extents_{};
  TextureAllocator allocator_;
  std::vector<RGResource> resources_;
  std::vector<RGPass> passes_;
  std::vector<std::string> errors_;
  std::vector<HistoryEntry> histories_;
  std::vector<int32_t> history_of_resource_;
  uint64_t frame_ = 0;
  bool compiled_ = false;
  std::map<std::string, uint64_t> pass_runs_;
  uint64_t pass_runs_frame_ = 0;
  DepthFormatName depth_format_name_ = nullptr;
};

}  // namespace game
