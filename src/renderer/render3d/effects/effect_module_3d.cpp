/*
 * Holds the steps a derived effect module runs to get its GPU objects and record its compute
 * passes. Configuring first drops what the previous device made, then samplers and pipelines are
 * created on first request and kept by slot number. A failure in the format test or in creating an
 * object goes through mark_unavailable, which sets a latch that blocks further creation until the
 * module is configured or destroyed again. The per-frame tier decision reads the same latch, so
 * one failure keeps the effects off in later frames too.
 */
#include "renderer/render3d/effects/effect_module_3d.h"

#include <algorithm>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"

namespace game {

const char* effect_format_name(gpu::TextureFormat format) {
  switch (format) {
    case gpu::TextureFormat::R32_FLOAT: return "r32_float";
    case gpu::TextureFormat::R8_UNORM: return "r8_unorm";
    case gpu::TextureFormat::R8G8B8A8_UNORM: return "rgba8_unorm";
    case gpu::TextureFormat::R16G16B16A16_FLOAT: return "rgba16_float";
    default: return "?";
  }
}

// Only pipelines and samplers are freed here, through the configured device, which must still
// exist unless destroy_module ran before. Textures from create_texture are not tracked, so the
// derived module has to release them itself.
EffectModule3D::~EffectModule3D() { release_shared_objects(); }

void EffectModule3D::mark_unavailable(std::string_view what, std::string_view detail) {
  // The latch limits the log to one line per configuration. The steps after this block run on
  // every call, because begin_module_frame clears the reason each frame.
  if (!unavailable_) {
    const std::string line = JsonLine::in_order()
                                 .str("code", line_.code)
                                 .str("what", what)
                                 .str("detail", detail)
                                 .str("message", line_.message)
                                 .str("fix", std::string(line_.fix) + "; " + kComputeCapsHint)
                                 .build();
    platform::log_error("%s", line.c_str());
    unavailable_ = true;
    ++unavailable_lines_;
  }
  switch_off_effects();
  reason_ = kEffectReasonUnavailable;
}

void EffectModule3D::release_shared_objects() {
  if (config_.device != nullptr) {
    for (gpu::ComputePipeline p : pipelines_) {
      if (p) config_.device->release_compute_pipeline(p);
    }
    for (gpu::Sampler s : samplers_) {
      if (s) config_.device->release_sampler(s);
    }
  }
  pipelines_.clear();
  samplers_.clear();
}

void EffectModule3D::configure_module(EffectModuleConfig3D config) {
  // Must come before the assignment: the held handles belong to the old device and can only be
  // released while config_ still points to it.
  destroy_module();
  config_ = std::move(config);
}

void EffectModule3D::destroy_module() {
  release_shared_objects();
  config_ = EffectModuleConfig3D{};
  // unavailable_lines_ is not reset along with the latch, so it counts across configurations.
  unavailable_ = false;
  formats_tested_ = false;
  reason_ = kEffectReasonNone;
}

bool EffectModule3D::tier_allows(const char* feature, const char* environment_key, const char* instead) {
  if (config_.tiers == nullptr || config_.tiers->allows(feature)) return true;
  config_.tiers->note_shortfall(feature, environment_key, instead);
  reason_ = kEffectReasonTier;
  return false;
}

bool EffectModule3D::choose_effect_tier(const char* feature, const char* environment_key, const char* instead) {
  // The tier is asked first, so a module that is both disallowed and latched reports "tier".
  if (!tier_allows(feature, environment_key, instead)) return false;
  if (unavailable_) {
    reason_ = kEffectReasonUnavailable;
    return false;
  }
  return true;
}

bool EffectModule3D::check_formats(std::span<const EffectFormatTest> tests, std::string_view detail_suffix) {
  if (config_.device == nullptr) return false;
  // Later calls answer from the shared latch, so a sampler or pipeline failure after a passed
  // format test also turns this false.
  if (formats_tested_) return !unavailable_;
  formats_tested_ = true;
  for (const EffectFormatTest& t : tests) {
    if (!config_.device->texture_supports_format(t.format, t.type, t.usage)) {
      mark_unavailable("format", std::string(effect_format_name(t.format)) + std::string(detail_suffix));
      return false;
    }
  }
  return true;
}

bool EffectModule3D::ensure_sampler(size_t slot, const gpu::SamplerCreateInfo& info) {
  if (slot < samplers_.size() && samplers_[slot]) return true;
  if (unavailable_ || config_.device == nullptr) return false;
  // Slots may be filled in any order: asking for slot 2 first gives size 3 with 0 and 1 null, and
  // release skips null entries.
  if (slot >= samplers_.size()) samplers_.resize(slot + 1);
  samplers_[slot] = config_.device->create_sampler(info);
  if (samplers_[slot]) return true;
  mark_unavailable("sampler", "CreateGPUSampler: " + config_.device->error());
  return false;
}

gpu::Sampler EffectModule3D::sampler(size_t slot) const {
  return slot < samplers_.size() ? samplers_[slot] : gpu::Sampler{};
}

bool EffectModule3D::ensure_pipeline(size_t slot, const std::string& stem) {
  if (slot < pipelines_.size() && pipelines_[slot]) return true;
  if (unavailable_ || config_.device == nullptr) return false;
  if (slot >= pipelines_.size()) pipelines_.resize(slot + 1);
  std::string error;
  if (config_.compute_loader) pipelines_[slot] = config_.compute_loader(stem, error);
  if (pipelines_[slot]) return true;
  // An empty error means there is no loader, or that the loader failed without giving a text.
  mark_unavailable(stem, error.empty() ? std::string("no compute loader") : error);
  return false;
}

gpu::ComputePipeline EffectModule3D::pipeline(size_t slot) const {
  return slot < pipelines_.size() ? pipelines_[slot] : gpu::ComputePipeline{};
}

gpu::Texture EffectModule3D::create_texture(const char* name, gpu::TextureCreateInfo info) {
  if (unavailable_ || config_.device == nullptr) return {};
  // A size divided down to 0 for a tiny target still yields a valid 1-texel side.
  info.width = std::max(info.width, 1u);
  info.height = std::max(info.height, 1u);
  info.label = name;
  const gpu::Texture t = config_.device->create_texture(info);
  if (!t) mark_unavailable(name, "CreateGPUTexture: " + config_.device->error());
  return t;
}

void EffectModule3D::release_texture(gpu::Texture& texture) {
  if (texture && config_.device != nullptr) config_.device->release_texture(texture);
  // Cleared even without a device, so a repeated call does nothing.
  texture = {};
}

bool EffectModule3D::run_compute_pass(gpu::CommandBuffer* cb, bool ready, const EffectComputePass& pass, bool& ran) {
  // Cleared before any early return, so a flag left from an earlier frame cannot make a dependent
  // pass read stale output.
  ran = false;
  if (cb == nullptr || !ready || !pass.pipeline || config_.device == nullptr) return false;
  // Bindings are checked before the pass begins, so a missing one leaves nothing recorded in the
  // command buffer.
  for (const gpu::StorageTextureReadWriteBinding& b : pass.storage_textures) {
    if (!b.texture) return false;
  }
  for (const gpu::TextureSamplerBinding& b : pass.samplers) {
    if (!b.texture || !b.sampler) return false;
  }
  gpu::ComputePass* cp = gpu::begin_compute_pass(cb, pass.storage_textures.data(),
                                                 static_cast<uint32_t>(pass.storage_textures.size()), nullptr, 0);
  if (cp == nullptr) {
    if (pass.quiet) return false;
    platform::log_error("[render3d] BeginGPUComputePass (%s): %s", pass.name, config_.device->error().c_str());
    return false;
  }
  gpu::bind_compute_pipeline(cp, pass.pipeline);
  if (!pass.samplers.empty()) {
    gpu::bind_compute_samplers(cp, 0, pass.samplers.data(), static_cast<uint32_t>(pass.samplers.size()));
  }
  if (!pass.storage_buffers.empty()) {
    gpu::bind_compute_storage_buffers(cp, 0, pass.storage_buffers.data(),
                                      static_cast<uint32_t>(pass.storage_buffers.size()));
  }
  if (pass.uniforms != nullptr && pass.uniform_size > 0) {
    // Uniforms are pushed on the command buffer, not the pass, and must precede the dispatch that
    // reads them.
    gpu::push_compute_uniform_data(cb, 0, pass.uniforms, pass.uniform_size);
  }
  gpu::dispatch_compute(cp, pass.groups_x, pass.groups_y, pass.groups_z);
  gpu::end_compute_pass(cp);
  ran = true;
  return true;
}

}  // namespace game
