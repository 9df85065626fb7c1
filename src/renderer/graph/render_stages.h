#pragma once
// The five render stages every frame goes through ("scene", "composite",
// "ui_offscreen", "display", "swapchain"), each with a colour format and an
// encoding, and the format slots that pipeline caches are indexed by.
#include <array>
#include <cstdint>
#include <string>

#include "gpu/types.h"

namespace game {

enum class RenderStage : uint8_t { Scene = 0, Composite, UiOffscreen, Display, Swapchain };
inline constexpr int kRenderStageCount = 5;

// 0: shaders write linear values (the format or a later stage encodes);
// 1: shaders write sRGB-encoded values into a unorm or float target.
enum class StageEncoding : uint8_t { Linear = 0, SrgbEncoded = 1 };

struct StageFormat {
  gpu::TextureFormat format = gpu::TextureFormat::Invalid;
  StageEncoding encoding = StageEncoding::SrgbEncoded;
  uint8_t format_slot = 0;
};

struct StageTable {
  std::array<StageFormat, kRenderStageCount> stages{};
  uint8_t slot_count = 1;

  StageFormat& operator[](RenderStage s) { return stages[static_cast<size_t>(s)]; }
  const StageFormat& operator[](RenderStage s) const { return stages[static_cast<size_t>(s)]; }
};

const char* render_stage_name(RenderStage stage);
// The report names of colour formats; "other" for the rest.
const char* texture_format_name(gpu::TextureFormat format);
const char* stage_encoding_name(StageEncoding encoding);
// Stage 0 takes slot 0; each later stage the slot of the first earlier stage
// with the same (format, encoding), else the next new one.
void assign_pipeline_slots(StageTable& table);
// "scene=rgba16_float/linear composite=... swapchain=...".
std::string stage_table_text(const StageTable& table);
// rgba8 <-> bgra8 (unorm and srgb); other formats unchanged.
gpu::TextureFormat twin_format(gpu::TextureFormat format);
// Whether the format can hold the encoding: unorm 8-bit needs srgb_encoded,
// the _srgb formats need linear, the float formats take either; any other
// format is inconsistent. Returns the first stage that breaks it, or -1.
int first_inconsistent_stage(const StageTable& table);
bool is_float_scene_format(gpu::TextureFormat format);

}  // namespace game
