/*
 * Compares the five entries of a StageTable and turns them into pipeline slots, report text and a
 * consistency verdict. Slot sharing and the consistency check both look at a stage's format and
 * encoding together. The name lookups return static strings, which stage_table_text joins in stage
 * order. Only assign_pipeline_slots writes to the table, so it has to run again after a format or
 * encoding changes; the rest work from their arguments alone.
 */
#include "renderer/graph/render_stages.h"

namespace game {

using gpu::TextureFormat;

const char* render_stage_name(RenderStage stage) {
  switch (stage) {
    case RenderStage::Scene: return "scene";
    case RenderStage::Composite: return "composite";
    case RenderStage::UiOffscreen: return "ui_offscreen";
    case RenderStage::Display: return "display";
    case RenderStage::Swapchain: return "swapchain";
  }
  // Reached only by a value cast from outside the enum, since each named stage returns above.
  return "unknown";
}

const char* texture_format_name(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8G8B8A8_UNORM: return "rgba8_unorm";
    case TextureFormat::R10G10B10A2_UNORM: return "rgb10a2_unorm";
    case TextureFormat::B8G8R8A8_UNORM: return "bgra8_unorm";
    case TextureFormat::R16G16B16A16_FLOAT: return "rgba16_float";
    case TextureFormat::R11G11B10_UFLOAT: return "r11g11b10_ufloat";
    case TextureFormat::R8G8B8A8_UNORM_SRGB: return "rgba8_unorm_srgb";
    case TextureFormat::B8G8R8A8_UNORM_SRGB: return "bgra8_unorm_srgb";
    default: return "other";
  }
}

const char* stage_encoding_name(StageEncoding encoding) {
  switch (encoding) {
    case StageEncoding::Linear: return "linear";
    case StageEncoding::SrgbEncoded: return "srgb_encoded";
  }
  return "unknown";
}

// Old slots are overwritten, not read. With stage pairs A, B, A, B, C the slots become 0, 1, 0, 1,
// 2 and slot_count 3, so slots stay dense from 0.
void assign_pipeline_slots(StageTable& table) {
  uint8_t next = 0;
  for (int i = 0; i < kRenderStageCount; ++i) {
    StageFormat& s = table.stages[i];
    bool shared = false;
    for (int j = 0; j < i; ++j) {
      const StageFormat& e = table.stages[j];
      if (e.format == s.format && e.encoding == s.encoding) {
        // Stage j is before i, so its slot is already final in this run.
        s.format_slot = e.format_slot;
        shared = true;
        break;
      }
    }
    if (!shared) s.format_slot = next++;
  }
  table.slot_count = next;
}

std::string stage_table_text(const StageTable& table) {
  std::string out;
  for (int i = 0; i < kRenderStageCount; ++i) {
    if (i) out += ' ';
    out += render_stage_name(static_cast<RenderStage>(i));
    out += '=';
    out += texture_format_name(table.stages[i].format);
    out += '/';
    out += stage_encoding_name(table.stages[i].encoding);
  }
  return out;
}

// Its own inverse: applying it twice gives back the starting format.
TextureFormat twin_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8G8B8A8_UNORM: return TextureFormat::B8G8R8A8_UNORM;
    case TextureFormat::B8G8R8A8_UNORM: return TextureFormat::R8G8B8A8_UNORM;
    case TextureFormat::R8G8B8A8_UNORM_SRGB: return TextureFormat::B8G8R8A8_UNORM_SRGB;
    case TextureFormat::B8G8R8A8_UNORM_SRGB: return TextureFormat::R8G8B8A8_UNORM_SRGB;
    default: return format;
  }
}

// A default-constructed table returns 0, because Invalid falls into the default case. rgb10a2 has
// a report name above but fails here too.
int first_inconsistent_stage(const StageTable& table) {
  for (int i = 0; i < kRenderStageCount; ++i) {
    const StageFormat& s = table.stages[i];
    bool ok = false;
    switch (s.format) {
      case TextureFormat::R8G8B8A8_UNORM:
      case TextureFormat::B8G8R8A8_UNORM: ok = s.encoding == StageEncoding::SrgbEncoded; break;
      case TextureFormat::R8G8B8A8_UNORM_SRGB:
      case TextureFormat::B8G8R8A8_UNORM_SRGB: ok = s.encoding == StageEncoding::Linear; break;
      case TextureFormat::R16G16B16A16_FLOAT:
      case TextureFormat::R11G11B10_UFLOAT: ok = true; break;
      default: ok = false; break;
    }
    if (!ok) return i;
  }
  return -1;
}

bool is_float_scene_format(TextureFormat format) {
  return format == TextureFormat::R16G16B16A16_FLOAT || format == TextureFormat::R11G11B10_UFLOAT;
}

}  // namespace game
