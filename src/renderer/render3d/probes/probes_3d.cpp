// The probes' records, layout and the bake's state machine over frames.
#include "renderer/render3d/probes/probes_3d.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/log.h"

namespace game {
namespace {

// The steady clock does not follow changes of the system time, so a bake's duration cannot come
// out negative.
uint64_t now_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

Probes3D::~Probes3D() { destroy(); }

// Clears only what is gathered per frame. The bake's state, cursors and textures carry over, so
// the records have to be handed in again before the layout and signature are worked out.
void Probes3D::begin_frame() {
  gi_records_.clear();
  reflection_records_.clear();
  plan_ = ProbeFramePlan{};
  capture_draws_ = 0;
  culled_small_ = 0;
}

int32_t Probes3D::reflection_count() const {
  return static_cast<int32_t>(std::min<size_t>(reflection_records_.size(), kMaxReflectionProbes3D));
}

// Rebuilds grid, bounds and atlas layout from this frame's records; only the first GI record is
// laid out. When the grid fails, the bake is marked failed and the bounds and atlas layout keep
// their previous values.
bool Probes3D::prepare_layout() {
  grid_ = ProbeGrid3D{};
  const int32_t reflections = reflection_count();
  if (!gi_records_.empty()) {
    std::string error;
    if (!ProbeGrid3D::layout(gi_records_.front(), grid_, &error)) {
      fail("ProbeGI: " + error);
      return false;
    }
  }
  bounds_ = probe_bounds(grid_, reflection_records_);
  if (reflection_records_.size() > static_cast<size_t>(kMaxReflectionProbes3D) && !reflection_limit_logged_) {
    reflection_limit_logged_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.probes.reflection_limit")
        .integer("max", kMaxReflectionProbes3D)
        .integer("probes", static_cast<int64_t>(reflection_records_.size()))
        .str("message", "more ReflectionProbe nodes than one scene bakes: the ones after the first " +
                            std::to_string(kMaxReflectionProbes3D) + " (tree order) reflect nothing")
        .str("fix", "merge neighbouring boxes into one larger probe (box_projection keeps a long room right)");
    platform::log_warning("%s", line.build().c_str());
  }
  atlas_ = layout_probe_atlas(grid_.total, reflections);
  return true;
}

namespace {

// Byte equality of two record lists (the first `count` of `now`): the frame
// usually hands in the same records as the last, and comparing them costs
// far less than hashing them. Padding that differs only costs a rehash.
template <typename Record>
bool same_records(const std::vector<Record>& last, const std::vector<Record>& now, size_t count) {
  static_assert(std::is_trivially_copyable_v<Record>, "records are plain values");
  // An empty vector may hand out a null pointer, which memcmp must not get even for zero bytes,
  // hence the count test first.
  return last.size() == count && (count == 0 || std::memcmp(last.data(), now.data(), count * sizeof(Record)) == 0);
}

}  // namespace

uint64_t Probes3D::frame_signature() {
  const size_t reflections = static_cast<size_t>(reflection_count());
  // The flag forces the first hash: two empty lists would otherwise compare equal and return a
  // signature that was never computed.
  if (!hashed_once_ || !same_records(hashed_gi_, gi_records_, gi_records_.size()) ||
      !same_records(hashed_reflections_, reflection_records_, reflections)) {
    hashed_gi_ = gi_records_;
    // Stores just the counted prefix, because same_records compares the stored size with that
    // count. Keeping all of 20 records against a count of 16 would rehash every frame.
    hashed_reflections_.assign(reflection_records_.begin(),
                               reflection_records_.begin() + static_cast<std::ptrdiff_t>(reflections));
    hashed_signature_ = probe_signature(gi_records_, reflection_records_);
    hashed_once_ = true;
  }
  return hashed_signature_;
}

// Returns true for as long as the bake is waiting to start, not just on the frame of the change. A
// new signature or force_ drops the textures and all that was derived from the old records. A
// failed bake with unchanged records returns false, so it is not retried every frame.
bool Probes3D::check_signature() {
  if (!has_records()) return false;
  const uint64_t signature = frame_signature();
  if (signature != signature_ || force_) {
    signature_ = signature;
    force_ = false;
    release_textures();
    state_ = ProbeBakeState::Waiting;
    // Lets a failure with the new records be logged again.
    unavailable_logged_ = false;
    loaded_ = false;
    key_computed_ = false;
    cache_key_ = 0;
  }
  return state_ == ProbeBakeState::Waiting;
}

// Hands out at most one piece of work a frame, a GI batch or a single reflection capture. The plan
// only describes it; the cursors move in advance_gi and advance_reflection, so a frame that does
// not call them gets the same piece again.
const ProbeFramePlan& Probes3D::plan_frame(uint64_t draws) {
  plan_ = ProbeFramePlan{};
  if (!has_records()) {
    if (state_ != ProbeBakeState::None) {
      release_textures();
      state_ = ProbeBakeState::None;
      // Forgetting the signature makes the same records bake anew when they come back, since their
      // textures are gone.
      signature_ = 0;
    }
    return plan_;
  }
  if (state_ != ProbeBakeState::Baking) return plan_;
  ++bake_frames_;
  plan_.shadow_pending = shadow_pending_;
  // Bounces count from 1, so GI is finished once bounce_ passes first_bounces(): with two bounces,
  // at 3. Reflections wait for that because their captures can then be lit by the final
  // irradiance.
  if (gi_records_.empty() || first_bounces() < bounce_) {
    if (reflection_index_ < reflection_count()) {
      plan_.reflection_capture = true;
      plan_.reflection_index = reflection_index_;
    }
  } else {
    plan_.gi_batch = true;
    plan_.first_probe = next_probe_;
    // The last batch is cut to what remains: with 100 probes, 96 done and a batch size of 8, it
    // takes 4.
    plan_.probe_count = std::min(grid_.total - next_probe_, probe_batch_size(draws));
    plan_.bounce = bounce_;
  }
  return plan_;
}

// Makes every texture the bake needs before the state turns to Baking. Once one creation fails,
// `ok` skips the later ones, and fail releases those already made.
bool Probes3D::start_bake() {
  const int32_t reflections = reflection_count();
  if (!integrate_pipeline() || (reflections > 0 && !equirect_pipeline())) {
    fail("the probes' pipelines (probes_integrate.frag / probes_equirect.frag + sky3d.vert) could not be made");
    return false;
  }
  if (config_.depth_format == gpu::TextureFormat::Invalid) {
    fail("no depth format the GPU both renders and samples");
    return false;
  }
  constexpr gpu::TextureFormat kHalf = gpu::TextureFormat::R16G16B16A16_FLOAT;
  const gpu::TextureFormat depth = config_.depth_format;
  bool ok = true;
  if (!gi_records_.empty()) {
    ok = ok && make_texture(gi_capture_, kHalf, false, kGiCaptureWidth, kGiCaptureHeight, 1, "probes gi capture");
    ok = ok && make_texture(gi_capture_depth_, depth, true, kGiCaptureWidth, kGiCaptureHeight, 1,
                            "probes gi capture depth");
  }
  if (ok && reflections > 0) {
    ok = make_texture(reflection_capture_, kHalf, false, kReflectionCaptureWidth, kReflectionCaptureHeight, 1,
                      "probes reflection capture") &&
         make_texture(reflection_capture_depth_, depth, true, kReflectionCaptureWidth, kReflectionCaptureHeight, 1,
                      "probes reflection capture depth") &&
         make_texture(equirect_textures_[0], kHalf, false, kEquirectWidth, kEquirectHeight, kEquirectLevels,
                      "probes equirect 0") &&
         make_texture(equirect_textures_[1], kHalf, false, kEquirectWidth, kEquirectHeight, kEquirectLevels,
                      "probes equirect 1");
  }
  const uint32_t shadow = static_cast<uint32_t>(std::max(config_.shadow_size, 64));
  const uint32_t aw = std::max(atlas_.width, 1u), ah = std::max(atlas_.height, 1u);
  ok = ok && make_texture(capture_shadow_, depth, true, shadow, shadow, 1, "probes capture shadow");
  ok = ok && make_texture(atlases_[0], kHalf, false, aw, ah, 1, "probes atlas 0");
  // A second atlas is needed only from the second bounce on, which reads the previous bounce while
  // writing its own.
  if (ok && first_bounces() > 1) ok = make_texture(atlases_[1], kHalf, false, aw, ah, 1, "probes atlas 1");
  if (!ok) {
    fail("a probe texture could not be created: " + config_.device->error());
    return false;
  }
  // Bounce b writes atlas (b - 1) % 2, so three bounces end in atlas 0 and two in atlas 1. Without
  // GI only atlas 0 exists.
  final_atlas_ = gi_records_.empty() ? 0 : (first_bounces() - 1) % 2;
  state_ = ProbeBakeState::Baking;
  error_.clear();
  bounce_ = 1;
  next_probe_ = 0;
  reflection_index_ = 0;
  shadow_pending_ = true;
  bake_start_ = now_ns();
  bake_frames_ = 0;
  bake_ms_ = 0.0;
  return true;
}

// The irradiance that lights the captures: none in the first bounce, the previous bounce's atlas
// in later ones, and the final atlas once GI is done. Bounce b - 1 wrote atlas (b - 2) % 2, which
// equals b % 2, so bounce 2 reads atlas 0.
gpu::Texture Probes3D::bake_output_texture() const {
  if (state_ != ProbeBakeState::Baking || gi_records_.empty()) return {};
  if (first_bounces() < bounce_) return atlases_[static_cast<size_t>(final_atlas_)].texture;
  if (bounce_ > 1) return atlases_[static_cast<size_t>(bounce_ % 2)].texture;
  return {};
}

// During GI this is the atlas bake_output_texture does not return, so no bounce samples its own
// target. Afterwards the reflection tiles go into the final atlas, beside the irradiance.
gpu::Texture Probes3D::bake_atlas_target() const {
  if (state_ != ProbeBakeState::Baking) return {};
  if (!gi_records_.empty() && bounce_ <= first_bounces()) return atlases_[static_cast<size_t>((bounce_ - 1) % 2)].texture;
  return atlases_[static_cast<size_t>(final_atlas_)].texture;
}

// Moves the cursor by the batch in plan_, so call it once per planned frame, after the batch is
// recorded. A finished pass over the grid starts the next bounce at probe 0; after the last bounce
// the bake is published here only if no reflections remain to be captured.
void Probes3D::advance_gi() {
  if (state_ != ProbeBakeState::Baking || !plan_.gi_batch) return;
  next_probe_ += plan_.probe_count;
  if (next_probe_ < grid_.total) return;
  ++bounce_;
  next_probe_ = 0;
  if (bounce_ > first_bounces() && reflection_records_.empty()) publish_bake();
}

void Probes3D::advance_reflection() {
  if (state_ != ProbeBakeState::Baking || !plan_.reflection_capture) return;
  ++reflection_index_;
  if (reflection_index_ >= reflection_count()) publish_bake();
}

// Keeps the final atlas and frees the capture targets and the other atlas, which served only the
// bounces.
void Probes3D::publish_bake() {
  ++bakes_;
  state_ = ProbeBakeState::Ready;
  bake_ms_ = static_cast<double>(now_ns() - bake_start_) / 1.0e6;
  release_capture_textures();
  release_texture(atlases_[static_cast<size_t>(1 - final_atlas_)]);
  // The flag belongs to the released texture; left set, a new atlas in its place would pass for
  // cleared.
  atlas_cleared_[static_cast<size_t>(1 - final_atlas_)] = false;
}

void Probes3D::fail(const std::string& error) {
  error_ = error;
  state_ = ProbeBakeState::Failed;
  release_textures();
  // The state and error are updated on every call, but the log line appears once until
  // check_signature resets the flag, since a bad layout can fail again each frame.
  if (unavailable_logged_) return;
  unavailable_logged_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.probes.unavailable")
      .str("error", error)
      .str("message",
           "the scene's probes could not be baked: it draws as without them (the sky / the ambient light the surfaces)")
      .str("fix",
           "rebuild the engine so build/shaders holds probes_integrate.frag / probes_equirect.frag / sky3d.vert "
           "(CMakeLists.txt compile_hlsl_shader); the probes need a GPU that renders RGBA16F and samples a depth "
           "format");
  platform::log_error("%s", line.build().c_str());
}

}  // namespace game
