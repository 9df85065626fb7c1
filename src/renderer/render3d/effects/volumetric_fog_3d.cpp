/*
 * Computes volumetric fog in a 3D froxel grid with compute passes: density, an optional two-step
 * filter, and integration into the volume that result_texture hands out. A frame goes begin_frame,
 * choose_tier, ensure_volumes, store_frame_uniforms, then the passes in that order, where filter
 * and integration refuse to run if the step before them did not. Two density volumes swap roles
 * from frame to frame, so the density pass can read the previous frame's output. That history
 * holds only while the grid stays the same and the density pass ran in the frame before.
 */
#include "renderer/render3d/effects/volumetric_fog_3d.h"

#include <array>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/effects/effect_stats_writer.h"
#include "renderer/render3d/effects/fog_volumes_3d.h"

namespace game {
namespace {

constexpr EffectUnavailableLine kLine{
    "render3d.volumetric_fog.unavailable",
    "the volumetric fog cannot run on this device: the 3D world is drawn with the analytic environment.fog only",
    "rebuild the engine so build/shaders holds volumetric_fog_density / volumetric_fog_filter / "
    "volumetric_fog_integrate (.comp, CMakeLists.txt compile_hlsl_compute_shader)"};

constexpr std::array<const char*, VolumetricFog3D::kVolumeCount> kVolumeNames = {
    "volfog.density[0]", "volfog.density[1]", "volfog.filter[0]", "volfog.filter[1]", "volfog.fog"};

gpu::SamplerCreateInfo clamp_sampler(gpu::Filter filter) {
  gpu::SamplerCreateInfo s;
  s.min_filter = s.mag_filter = filter;
  s.mipmap_mode = gpu::SamplerMipmapMode::Nearest;
  s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
  return s;
}

}  // namespace

VolumetricFog3D::VolumetricFog3D() : EffectModule3D(kLine) {}

VolumetricFog3D::~VolumetricFog3D() { destroy(); }

// Must run while the module still has its device: configure and destroy both call it before they
// change or drop that device. Without a device the handles are only cleared.
void VolumetricFog3D::release_own() {
  release_volumes();
  gpu::Device* d = device();
  if (d != nullptr) {
    if (placeholder_) d->release_buffer(placeholder_);
    if (stand_in_) d->release_texture(stand_in_);
    if (stand_in_sampler_) d->release_sampler(stand_in_sampler_);
  }
  placeholder_ = {};
  stand_in_ = {};
  stand_in_sampler_ = {};
  history_reset_ = true;
  format_checked_ = false;
  enabled_ = active_ = false;
  temporal_frame_ = 0;
  volumes_.clear();
}

void VolumetricFog3D::configure(VolumetricFogConfig config) {
  release_own();
  EffectModuleConfig3D shared;
  shared.device = config.device;
  shared.compute_loader = config.compute_loader;
  shared.tiers = config.tiers;
  configure_module(std::move(shared));
  config_ = std::move(config);
}

void VolumetricFog3D::destroy() {
  release_own();
  destroy_module();
  config_ = VolumetricFogConfig{};
}

void VolumetricFog3D::begin_frame() {
  // Taken before the flag is cleared below; ensure_volumes needs to know whether the last frame
  // wrote density before it reuses that volume as history.
  density_ran_last_ = density_ran_;
  begin_module_frame();
  density_ran_ = integrate_ran_ = false;
  filter_run_ = 0;
  enabled_ = active_ = false;
  volumes_.clear();
  injected_ = dropped_ = 0;
}

// Logs one line when fog volumes were submitted while the scene's volumetric fog is off and they
// go unused. unused_warned_ keeps it from repeating each frame.
void VolumetricFog3D::check_volumes_unused(bool frame_active) {
  if (!frame_active || volumes_.empty() || environment_.enabled || unused_warned_) return;
  unused_warned_ = true;
  platform::log_warning("%s", fog_volumes_unused_line(volumes_.size()).c_str());
}

void VolumetricFog3D::gather_volumes(const Vec3d& camera, const std::array<Plane, 6>& planes,
                                     const Vec3d& render_origin, const ColorConverter3D& convert,
                                     VolumetricFogUniforms& block) {
  const FogVolumeGather3D g =
      gather_fog_volumes(volumes_, camera, planes, environment_.length, render_origin, convert, block);
  injected_ = g.injected;
  dropped_ = g.dropped;
  if (dropped_ > 0 && !limit_warned_) {
    limit_warned_ = true;
    platform::log_warning("%s", fog_volume_limit_line(g.in_view, g.dropped).c_str());
  }
}

// enabled_ records the scene's wish and active_ whether the fog can run, so the stats can show a
// fog that was wanted but refused.
bool VolumetricFog3D::choose_tier(const VolumetricFogSettings& fog) {
  environment_ = fog;
  enabled_ = active_ = fog.enabled;
  if (!enabled_) return false;
  if (!tier_allows("volumetric_fog", "environment.volumetric_fog",
                   "drawn with the analytic environment.fog only (declare one for the web's look)")) {
    active_ = false;
    return false;
  }
  if (unavailable()) {
    active_ = false;
    set_reason(kEffectReasonUnavailable);
  }
  return active_;
}

// Provides a small 3D texture and its sampler whether or not the fog is active. Each is kept once
// made, and a failed one is tried again on the next call.
bool VolumetricFog3D::ensure_stand_in() {
  if (stand_in_ && stand_in_sampler_) return true;
  gpu::Device* d = device();
  if (d == nullptr) return false;
  if (!stand_in_sampler_) stand_in_sampler_ = d->create_sampler(clamp_sampler(gpu::Filter::Linear));
  if (!stand_in_) {
    gpu::TextureCreateInfo t;
    t.type = gpu::TextureType::Tex3D;
    t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
    t.usage = gpu::TextureUsage::Sampler;
    t.label = "volumetric fog stand-in";
    stand_in_ = d->create_texture(t);
    if (!stand_in_) {
      platform::log_error(
          "[render3d] the volumetric fog's 1x1x1 stand-in (RGBA16F 3D, sampled) cannot be made: %s",
          d->error().c_str());
    }
  }
  return stand_in_ && stand_in_sampler_;
}

bool VolumetricFog3D::ensure_pipelines() {
  if (!ensure_sampler(kLinear, clamp_sampler(gpu::Filter::Linear))) return false;
  if (!ensure_sampler(kNearest, clamp_sampler(gpu::Filter::Nearest))) return false;
  // pass_density always binds two storage buffers; this one fills a slot for which the frame has
  // no cluster buffer.
  if (!placeholder_) {
    gpu::BufferCreateInfo b;
    b.usage = gpu::BufferUsage::ComputeStorageRead;
    b.size = 64;
    b.label = "volfog.placeholder";
    placeholder_ = device()->create_buffer(b);
    if (!placeholder_) {
      mark_unavailable("buffer", "CreateGPUBuffer: " + device()->error());
      return false;
    }
  }
  if (!ensure_pipeline(kDensityPipe, kFogDensityShader)) return false;
  if (!ensure_pipeline(kIntegratePipe, kFogIntegrateShader)) return false;
  // The filter shader is requested only when the settings use it, so a missing one does not stop
  // unfiltered fog.
  if (config_.settings.use_filter && !ensure_pipeline(kFilterPipe, kFogFilterShader)) return false;
  return true;
}

gpu::Texture VolumetricFog3D::create_volume_texture(const FroxelGrid& grid, const char* name) {
  gpu::TextureCreateInfo t;
  t.type = gpu::TextureType::Tex3D;
  t.format = gpu::TextureFormat::R16G16B16A16_FLOAT;
  t.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite;
  t.width = std::max(grid.x, 1u);
  t.height = std::max(grid.y, 1u);
  t.layer_count_or_depth = std::max(grid.z, 1u);
  return create_texture(name, t);
}

// Clearing the grid and density_ran_last_ along with the textures makes the next ensure_volumes
// rebuild them and start without history.
void VolumetricFog3D::release_volumes() {
  for (gpu::Texture& t : volumes_tex_) release_texture(t);
  grid_ = {};
  history_valid_ = false;
  density_ran_last_ = false;
}

bool VolumetricFog3D::fail_volumes() {
  release_volumes();
  active_ = false;
  set_reason(kEffectReasonUnavailable);
  return false;
}

// Prepares pipelines and volumes and decides whether last frame's density is usable. Call it once
// per frame, after begin_frame: a second call would swap the density volumes again.
bool VolumetricFog3D::ensure_volumes(const FroxelGrid& grid) {
  if (!active_) {
    release_volumes();
    // The volumes are gone, so the first frame after the fog returns must not look for history.
    history_reset_ = true;
    return false;
  }
  bool ok = device() != nullptr && !unavailable();
  if (ok) {
    if (!format_checked_) {
      // Once per configuration: a failed test is not repeated.
      format_checked_ = true;
      if (!device()->texture_supports_format(gpu::TextureFormat::R16G16B16A16_FLOAT, gpu::TextureType::Tex3D,
                                             gpu::TextureUsage::Sampler | gpu::TextureUsage::ComputeStorageWrite)) {
        mark_unavailable("format", "r16g16b16a16_float 3D cannot be written by a compute pass and sampled here");
        return false;
      }
    }
    ok = ensure_pipelines();
  }
  if (!ok) {
    active_ = false;
    if (*reason() == '\0' || unavailable()) set_reason(kEffectReasonUnavailable);
    return false;
  }
  // The filter volumes are left out of this test and made on their own below, so creating them
  // does not throw away the density history.
  const bool kept = grid == grid_ && volumes_tex_[kDensity0] && volumes_tex_[kDensity1] && volumes_tex_[kFog];
  if (!kept) {
    release_volumes();
    grid_ = grid;
    for (Volume v : {kDensity0, kDensity1, kFog}) {
      volumes_tex_[v] = create_volume_texture(grid, kVolumeNames[v]);
      if (!volumes_tex_[v]) return fail_volumes();
    }
  }
  if (config_.settings.use_filter && !volumes_tex_[kFilter0]) {
    for (Volume v : {kFilter0, kFilter1}) {
      volumes_tex_[v] = create_volume_texture(grid_, kVolumeNames[v]);
      if (!volumes_tex_[v]) return fail_volumes();
    }
  }
  // Swaps the two density volumes: if the last frame wrote index 0, this one writes index 1 and
  // reads 0 as history. Otherwise the index and the frame count restart at 0 and history is off,
  // because the last frame left nothing usable for this grid.
  if (kept && density_ran_last_ && !history_reset_) {
    history_valid_ = true;
    ++temporal_frame_;
    density_index_ = 1 - density_index_;
  } else {
    history_valid_ = false;
    density_index_ = 0;
    temporal_frame_ = 0;
  }
  history_reset_ = false;
  return true;
}

// view_ becomes previous_view_ only after pass_density is recorded, so the previous view belongs
// to the density volume that serves as history.
void VolumetricFog3D::store_frame_uniforms(const VolumetricFogUniforms& block, const FogViewState& view) {
  uniforms_ = block;
  view_ = view;
}

// Density and DensityHistory follow density_index_, so the same name refers to a different texture
// after each swap.
gpu::Texture VolumetricFog3D::volume(FogVolume3D which) const {
  switch (which) {
    case FogVolume3D::Density: return volumes_tex_[density_index_ == 0 ? kDensity0 : kDensity1];
    case FogVolume3D::DensityHistory: return volumes_tex_[density_index_ == 0 ? kDensity1 : kDensity0];
    case FogVolume3D::Filter0: return volumes_tex_[kFilter0];
    case FogVolume3D::Filter1: return volumes_tex_[kFilter1];
    case FogVolume3D::Fog: return volumes_tex_[kFog];
  }
  return {};
}

bool VolumetricFog3D::pass_density(gpu::CommandBuffer* cb, gpu::Texture shadow_map, bool shadow_map_present,
                                   gpu::TextureSamplerBinding atlas, gpu::Buffer cluster_a, gpu::Buffer cluster_b) {
  density_ran_ = false;
  if (cb == nullptr || !active_ || !pipeline(kDensityPipe) || !volumes_tex_[kDensity0] || !shadow_map) return false;
  // With no real shadow map this value, which write_stats reports as the sun's cascades, goes to
  // zero; the given texture is still bound because the slot must be filled.
  if (!shadow_map_present) uniforms_.set(220, 0.0f);
  const bool clustered = cluster_a && cluster_b;
  // Light mode: 2 needs both cluster buffers, 1 means the value at 44 is above zero, 0 means
  // neither. With only one cluster buffer the mode falls back to 1 or 0 and the other slot gets
  // the placeholder.
  uniforms_.set(28, clustered ? 2.0f : (uniforms_.at(44) > 0.0f ? 1.0f : 0.0f));
  const gpu::StorageTextureReadWriteBinding storage[1] = {{volume(FogVolume3D::Density), 0, 0, false}};
  const gpu::TextureSamplerBinding samplers[3] = {
      {volume(FogVolume3D::DensityHistory), sampler(kLinear)}, {shadow_map, sampler(kNearest)}, atlas};
  const gpu::Buffer buffers[2] = {cluster_a ? cluster_a : placeholder_, cluster_b ? cluster_b : placeholder_};
  EffectComputePass p;
  p.name = "volfog.density";
  p.pipeline = pipeline(kDensityPipe);
  p.storage_textures = storage;
  p.samplers = samplers;
  p.storage_buffers = buffers;
  p.uniforms = uniforms_.data();
  p.uniform_size = kFogUniformBytes;
  p.groups_x = work_groups(grid_.x, 4);
  p.groups_y = work_groups(grid_.y, 4);
  p.groups_z = work_groups(grid_.z, 4);
  if (!run_compute_pass(cb, true, p, density_ran_)) return false;
  groups_[0] = {p.groups_x, p.groups_y, p.groups_z};
  ++frames_;
  previous_view_ = view_;
  return true;
}

// The index must equal filter_run_, so step 0 runs first, step 1 second, and neither twice in a
// frame. Step 0 reads the density and writes kFilter0; step 1 reads kFilter0 and writes kFilter1,
// so no step samples the volume it writes.
bool VolumetricFog3D::pass_filter(gpu::CommandBuffer* cb, int32_t index) {
  if (cb == nullptr || !active_ || !density_ran_ || !pipeline(kFilterPipe) || index != filter_run_ ||
      index < 0 || index > 1 || !volumes_tex_[kFilter1]) {
    return false;
  }
  const gpu::StorageTextureReadWriteBinding storage[1] = {{volumes_tex_[index == 0 ? kFilter0 : kFilter1], 0, 0, false}};
  const gpu::TextureSamplerBinding samplers[1] = {
      {index == 0 ? volume(FogVolume3D::Density) : volumes_tex_[kFilter0], sampler(kNearest)}};
  const FogPassUniforms u = make_fog_pass_uniforms(uniforms_, index);
  EffectComputePass p;
  p.name = "volfog.filter";
  p.pipeline = pipeline(kFilterPipe);
  p.storage_textures = storage;
  p.samplers = samplers;
  p.uniforms = u.data();
  p.uniform_size = kFogPassBytes;
  p.groups_x = work_groups(grid_.x, 4);
  p.groups_y = work_groups(grid_.y, 4);
  p.groups_z = work_groups(grid_.z, 4);
  bool ran = false;
  p.quiet = true;
  if (!run_compute_pass(cb, true, p, ran)) return false;
  groups_[1] = {p.groups_x, p.groups_y, p.groups_z};
  ++filter_run_;
  return true;
}

// Reads kFilter1 when the filter is on and demands both filter steps, since kFilter1 would
// otherwise hold an older frame; without the filter it reads this frame's density.
bool VolumetricFog3D::pass_integrate(gpu::CommandBuffer* cb) {
  integrate_ran_ = false;
  const bool filtered = config_.settings.use_filter;
  if (cb == nullptr || !active_ || !density_ran_ || !pipeline(kIntegratePipe) || !volumes_tex_[kFog] ||
      (filtered && filter_run_ != 2)) {
    return false;
  }
  const gpu::StorageTextureReadWriteBinding storage[1] = {{volumes_tex_[kFog], 0, 0, false}};
  const gpu::TextureSamplerBinding samplers[1] = {
      {filtered ? volumes_tex_[kFilter1] : volume(FogVolume3D::Density), sampler(kNearest)}};
  const FogPassUniforms u = make_fog_pass_uniforms(uniforms_, -1);
  EffectComputePass p;
  p.name = "volfog.integrate";
  p.pipeline = pipeline(kIntegratePipe);
  p.storage_textures = storage;
  p.samplers = samplers;
  p.uniforms = u.data();
  p.uniform_size = kFogPassBytes;
  p.groups_x = work_groups(grid_.x, 8);
  p.groups_y = work_groups(grid_.y, 8);
  // One group in depth: each group handles its 8 x 8 tile of columns through the whole grid.
  p.groups_z = 1;
  p.quiet = true;
  if (!run_compute_pass(cb, true, p, integrate_ran_)) return false;
  groups_[2] = {p.groups_x, p.groups_y, p.groups_z};
  return true;
}

gpu::Texture VolumetricFog3D::result_texture() const {
  if (!active_ || !density_ran_ || !integrate_ran_) return {};
  if (config_.settings.use_filter && filter_run_ != 2) return {};
  return volumes_tex_[kFog];
}

// The 8 is the size in bytes of an RGBA16F texel. A 64 x 64 x 64 grid holds 262144 cells, so with
// the two filter volumes it comes to 262144 * 8 * 5 = 10485760 bytes. The cast comes first so the
// product is computed in 64 bits.
uint64_t VolumetricFog3D::bytes() const {
  const uint64_t n = volumes_tex_[kFog] && volumes_tex_[kFilter0] ? 5 : (volumes_tex_[kFog] ? 3 : 0);
  return static_cast<uint64_t>(grid_.x) * grid_.y * grid_.z * 8u * n;
}

// The uniforms keep the last stored block, so blend, lights and the sun's values are replaced by
// 0, false or "none" when this frame has no result.
void VolumetricFog3D::write_stats(std::ostream& out) const {
  const bool ready = static_cast<bool>(result_texture());
  const VolumetricFogSettings& e = environment_;
  EffectStatsWriter w(out, "volumetric_fog", enabled_, ready, reason());
  const std::array<float, 3> albedo = {e.albedo.r, e.albedo.g, e.albedo.b};
  const std::array<float, 3> emission = {e.emission.r, e.emission.g, e.emission.b};
  w.number("density", e.density)
      .numbers("albedo", albedo)
      .numbers("emission", emission)
      .number("emission_energy", e.emission_energy)
      .number("anisotropy", e.anisotropy)
      .number("length", e.length)
      .number("detail_spread", e.detail_spread)
      .number("ambient_inject", e.ambient_inject)
      .number("sky_affect", e.sky_affect);
  const std::array<float, 3> jitter = {uniforms_.at(128), uniforms_.at(132), uniforms_.at(136)};
  w.begin_object("temporal_reprojection")
      .boolean("enabled", e.temporal_reprojection_enabled)
      .number("amount", e.temporal_reprojection_amount)
      .boolean("history_valid", ready && history_valid_)
      .number("blend", ready ? uniforms_.at(24) : 0.0f)
      .integer("frame", static_cast<int64_t>(uniforms_.at(140)))
      .numbers("jitter", jitter)
      .end_object();
  const std::array<int64_t, 3> grid = {grid_.x, grid_.y, grid_.z};
  w.integers("grid", grid)
      .integer("volume_size", config_.settings.volume_size)
      .integer("volume_depth", config_.settings.volume_depth)
      .boolean("use_filter", config_.settings.use_filter)
      .integer("filter_ran", filter_run_);
  w.begin_object("volumes")
      .integer("submitted", static_cast<int64_t>(volumes_.size()))
      .integer("injected", injected_)
      .integer("dropped", dropped_)
      .integer("max", kFogVolumeLimit)
      .end_object();
  // The mode is stored as a float of 0, 1 or 2, so thresholds halfway between them pick the name
  // without an exact comparison.
  const float mode = uniforms_.at(28);
  w.text("lights", !ready ? "none" : (mode > 1.5f ? "clustered" : (mode > 0.5f ? "forward" : "none")));
  w.begin_object("sun")
      .boolean("active", ready && uniforms_.at(204) > 0.5f)
      .integer("cascades", ready ? static_cast<int64_t>(uniforms_.at(220)) : 0)
      .end_object();
  w.integer("bytes", static_cast<int64_t>(bytes())).integer("frames", static_cast<int64_t>(frames_));
}

}  // namespace game
