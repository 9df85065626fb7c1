// The GPU culling of multimesh instances in the renderer: the frame's
// entries, commands and jobs, the culling buffers and their growth, the
// compute pass "multimesh.cull" and the "gpu_cull" statistics.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

// A steady clock does not step backwards, so the CPU times added up in the statistics cannot go
// negative.
double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first character alone decides: unset, empty, "0" and "0x" leave compute on, while "1" denies
// it, and so does "false". The variable is read when a pipeline has to be made, so a change has no
// effect on one that already exists.
bool compute_denied() {
  const char* v = std::getenv("TAVRIC_DEBUG_DENY_COMPUTE");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// The smallest sizes in bytes. The upload minimum is the sum of the entry and command minimums,
// 65536 + 16384 = 81920, because one upload buffer carries both lists.
constexpr uint64_t kEntryMinimum = 65536, kCommandMinimum = 16384, kOutputMinimum = 1048576,
                   kUploadMinimum = 81920;

// The largest buffer of a usage: the layer's 32-bit sizes, and the storage
// range for a buffer a shader binds whole.
uint64_t buffer_limit(bool storage) {
  return storage ? kCullStorageRange3D : uint64_t{std::numeric_limits<uint32_t>::max()};
}

// The capacity to create, or 0 when even that could not be bound. Growth
// stops at the limit: a need that fits is never refused for the step.
uint64_t capacity_within(uint32_t capacity, uint64_t needed, uint64_t minimum, bool storage) {
  const uint64_t limit = buffer_limit(storage);
  // Zero stands for "cannot be made" and both grow functions treat it as a failure, so a real
  // capacity must not be zero.
  if (needed > limit) return 0;
  // The need is already known to fit, so cutting the grown size down to the limit cannot cut below
  // the need.
  return std::min(grown_capacity(capacity, needed, minimum), limit);
}

}  // namespace

// The switch takes effect in begin_multimesh_cull_frame, which reads the wish again. A frame
// already begun keeps its active flag. Turning it on clears just the "off" reason: "tier" or
// "unavailable" stands until the next frame works it out anew.
void Render3D::set_multimesh_gpu_cull(bool on) {
  cull_.wanted = on;
  // Said at once, so that a check before the next frame gives the reason.
  if (!on) {
    cull_.status = "off";
  } else if (cull_.status == "off") {
    cull_.status.clear();
  }
}

// Starts a frame's lists and must run before any entry is registered. An empty status afterwards
// means that culling is active.
void Render3D::begin_multimesh_cull_frame() {
  MultiMeshCullState3D& c = cull_;
  // The lists of the last dispatched frame move to kept, where verify_multimesh_cull can still
  // find them. This has to come before the clearing and before dispatched is reset. A frame that
  // dispatched nothing leaves the older kept lists alone.
  if (c.dispatched) std::swap(c.frame, c.kept);
  c.frame.entries.clear();
  c.frame.commands.clear();
  c.frame.jobs.clear();
  c.frame.output_total = 0;
  c.entry_map.clear();
  c.active = c.dispatched = false;
  c.stats = MultiMeshCullStats3D{};
  c.status.clear();
  // The first reason that applies is the one reported: the switch, then the tier, then a failed
  // setup or no device. The failed flag outlives the frame, so a broken setup is not tried again
  // until release_multimesh_cull clears it.
  if (!c.wanted) {
    c.status = "off";
  } else if (setup_.tiers != nullptr && !setup_.tiers->allows("multimesh_gpu_cull")) {
    c.status = "tier";
  } else if (c.failed || setup_.device == nullptr) {
    c.status = "unavailable";
  } else {
    c.active = true;
  }
}

// Makes the pipeline on first need. A failure is remembered, so the log line comes once and not
// for each chunk of each frame.
bool Render3D::ensure_multimesh_cull_pipeline() {
  MultiMeshCullState3D& c = cull_;
  if (c.pipeline) return true;
  if (c.failed) return false;
  std::string error;
  if (compute_denied()) {
    error = "TAVRIC_DEBUG_DENY_COMPUTE is set";
  } else if (setup_.compute_pipeline) {
    c.pipeline = setup_.compute_pipeline("multimesh_cull.comp", error);
  }
  if (c.pipeline) return true;
  if (error.empty()) error = "no compute loader";
  c.failed = true;
  // With active off, later register_cull_entry calls of this frame stop at their first test.
  c.active = false;
  c.status = "unavailable";
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.multimesh.cull_unavailable")
      .str("error", error)
      .str("message",
           "the MultiMeshInstance3D GPU culling could not be set up: the chunks draw whole (the vertex shader drops "
           "what is out of its band; the same picture, more GPU work)")
      .str("fix",
           "rebuild the engine so build/shaders holds multimesh_cull.comp (CMakeLists.txt "
           "compile_hlsl_compute_shader); `tavric --render-caps --json` says whether compute works on this device");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// Returns the index of the entry for this range and band, or -1 when the chunk does not take part
// in the culling. An entry may serve several draws, since a repeated key gives back the same
// index.
int32_t Render3D::register_cull_entry(int32_t multimesh_id, const MultiMeshSet3D& set, const Transform3D& transform,
                                      const MultiMeshDrawArgs3D& args, const AABB& mesh_bounds, double sway_reach) {
  MultiMeshCullState3D& c = cull_;
  // The pipeline test stands last on purpose: a frame without a cullable chunk never loads the
  // shader.
  if (!c.active || !set.cull_capable || args.count == 0 || !ensure_multimesh_cull_pipeline()) return -1;
  const auto start = Clock::now();
  MultiMeshCullLists3D& f = c.frame;
  const CullEntryKey3D key{multimesh_id, args.first, cull_band_key(args.begin), cull_band_key(args.end)};
  auto found = c.entry_map.find(key);
  if (found != c.entry_map.end()) {
    // Another mesh drawn over the same instances shares the entry, so the bounds are widened to
    // cover it too. The transform, count and sway reach remain those of the first call.
    grow_cull_entry(f.entries[static_cast<size_t>(found->second)], mesh_bounds);
    c.stats.ms += elapsed_ms(start);
    return found->second;
  }
  const std::array<double, 12> doubles = transform_doubles(transform);
  // Comparing with the last job alone keeps the entries of a job contiguous, so that a first entry
  // and a count describe them. Chunks of sets A, A, B, A give three jobs: first 0 count 2, first 2
  // count 1, first 3 count 1. The test for an empty list comes first because job_transform still
  // holds a value from an earlier frame.
  if (f.jobs.empty() || f.jobs.back().multimesh_id != multimesh_id || c.job_transform != doubles) {
    MultiMeshCullJob3D job;
    job.multimesh_id = multimesh_id;
    job.instances = set.buffer;
    // The number of entries so far is the index the next entry will get, so the job must be made
    // before that entry is pushed.
    job.uniforms = make_cull_uniforms(transform, frame_env_.camera.camera.origin, frame_env_.planes, frame_env_.origin,
                                      static_cast<uint32_t>(f.entries.size()));
    f.jobs.push_back(job);
    c.job_transform = doubles;
  }
  const int32_t index = static_cast<int32_t>(f.entries.size());
  f.entries.push_back(make_cull_entry(args.first, args.count, args, mesh_bounds, sway_reach));
  ++f.jobs.back().uniforms.entry_count;
  c.entry_map.emplace(key, index);
  c.stats.ms += elapsed_ms(start);
  return index;
}

// Adds one indexed draw to an entry; side 0 is the camera and any other value the shadow. Returns
// the command's index, or -1 for a bad entry or when all four slots of the side are taken.
int32_t Render3D::add_cull_command(int32_t entry, int32_t side, uint32_t index_count, uint32_t first_index) {
  MultiMeshCullLists3D& f = cull_.frame;
  if (entry < 0 || static_cast<size_t>(entry) >= f.entries.size()) return -1;
  MultiMeshCullEntry3D& e = f.entries[static_cast<size_t>(entry)];
  int32_t* slots = side == 0 ? e.camera_commands : e.shadow_commands;
  // Slots fill from the front and -1 marks a free one, so a first slot of -1 means that the side
  // is unused. compare_cull_side relies on this.
  int32_t* free_slot = std::find(slots, slots + 4, -1);
  if (free_slot == slots + 4) return -1;
  int32_t& base = side == 0 ? e.camera_base : e.shadow_base;
  // Output space is reserved once a side, with room for every instance of the entry to pass; the
  // other commands of the side share it. For an entry of 100 instances at output_total 0, two
  // camera commands and then a shadow one give camera_base 0, shadow_base 100 and a total of 200.
  if (base == -1) {
    base = static_cast<int32_t>(f.output_total);
    f.output_total += e.count;
  }
  // The index is taken before the insertion, which adds the five words of an indexed indirect
  // draw. The second word, the instance count, starts at 0 and gets its value from the compute
  // pass.
  const int32_t index = static_cast<int32_t>(f.command_count());
  f.commands.insert(f.commands.end(), {index_count, 0u, first_index, 0u, 0u});
  *free_slot = index;
  return index;
}

// Keeps the buffer if its capacity will do, otherwise replaces it. The old contents are not
// copied, which suits the culling because its lists are uploaded again each frame. On failure the
// handle is empty and the capacity 0, so a later call starts from nothing.
bool Render3D::grow_gpu_buffer(gpu::Buffer& buffer, uint32_t& capacity, uint64_t needed, uint64_t minimum,
                               gpu::BufferUsageFlags usage, const char* label) {
  gpu::Device* device = setup_.device;
  // Any compute storage usage brings in the tighter storage range, even when the buffer is also an
  // indirect or a vertex buffer.
  const bool storage = (usage & (gpu::BufferUsage::ComputeStorageRead | gpu::BufferUsage::ComputeStorageWrite)) != 0;
  const uint64_t wanted = capacity_within(capacity, needed, minimum, storage);
  if (buffer && wanted == capacity) return true;
  if (buffer) device->release_buffer(buffer);
  buffer = {};
  capacity = 0;
  if (wanted == 0) return false;
  gpu::BufferCreateInfo info;
  info.usage = usage;
  info.size = static_cast<uint32_t>(wanted);
  info.label = label;
  buffer = device->create_buffer(info);
  capacity = buffer ? static_cast<uint32_t>(wanted) : 0;
  return static_cast<bool>(buffer);
}

// The same growth for the CPU side of the upload, which no shader binds, so the 32-bit size is its
// one limit.
bool Render3D::grow_upload_buffer(gpu::TransferBuffer& buffer, uint32_t& capacity, uint64_t needed,
                                  uint64_t minimum) {
  gpu::Device* device = setup_.device;
  const uint64_t wanted = capacity_within(capacity, needed, minimum, false);
  if (buffer && wanted == capacity) return true;
  if (buffer) device->release_transfer_buffer(buffer);
  buffer = {};
  capacity = 0;
  if (wanted == 0) return false;
  gpu::TransferBufferCreateInfo info;
  info.usage = gpu::TransferBufferUsage::Upload;
  info.size = static_cast<uint32_t>(wanted);
  buffer = device->create_transfer_buffer(info);
  capacity = buffer ? static_cast<uint32_t>(wanted) : 0;
  return static_cast<bool>(buffer);
}

// Sizes the buffers for the finished lists, so it belongs after the last add_cull_command and
// before multimesh_cull_pass. Without reserved output there is nothing to cull, and that returns
// false without counting as a failure.
bool Render3D::prepare_multimesh_cull_buffers() {
  MultiMeshCullState3D& c = cull_;
  gpu::Device* device = setup_.device;
  const MultiMeshCullLists3D& f = c.frame;
  if (device == nullptr || !c.pipeline || f.output_total == 0) return false;
  // In 64 bits: a frame past the buffer limits fails here, never wraps
  // into a short buffer that the shader would overrun.
  const uint64_t entry_bytes = uint64_t{f.entries.size()} * kCullEntryBytes3D;
  const uint64_t command_bytes = uint64_t{f.command_count()} * kCullCommandBytes3D;
  const uint64_t output_bytes = uint64_t{f.output_total} * sizeof(MultiMeshGpuInstance3D);
  // Old errors are cleared so that the text read below belongs to these creations. If it is still
  // empty, a size was refused before the device was asked.
  device->clear_error();
  bool ok = grow_gpu_buffer(c.entry_buffer, c.entry_capacity, entry_bytes, kEntryMinimum,
                            gpu::BufferUsage::ComputeStorageRead, "multimesh.entries");
  ok = ok && grow_gpu_buffer(c.command_buffer, c.command_capacity, command_bytes, kCommandMinimum,
                             gpu::BufferUsage::Indirect | gpu::BufferUsage::ComputeStorageWrite, "multimesh.args");
  ok = ok && grow_gpu_buffer(c.output_buffer, c.output_capacity, output_bytes, kOutputMinimum,
                             gpu::BufferUsage::Vertex | gpu::BufferUsage::ComputeStorageWrite,
                             "multimesh.instances");
  ok = ok && grow_upload_buffer(c.upload, c.upload_capacity, entry_bytes + command_bytes, kUploadMinimum);
  if (ok) return true;
  std::string error = device->error();
  if (error.empty()) error = "past the GPU buffer limits";
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.multimesh.cull_unavailable")
      .str("error", "buffer creation (" + std::to_string(entry_bytes) + " + " + std::to_string(command_bytes) + " + " +
                        std::to_string(output_bytes) + " bytes): " + error)
      .str("message", "this frame's MultiMeshInstance3D chunks draw whole")
      .str("fix", "an engine / device limit: report it with the scene (inspect-render-stats scene3d.multimesh.gpu_cull)");
  platform::log_error("%s", line.build().c_str());
  // The release resets failed to false, so the flag must be set after it. In the other order the
  // next frame would try the same creation again.
  release_multimesh_cull();
  c.failed = true;
  c.status = "unavailable";
  return false;
}

// Records the upload and the culling into the frame's command buffer. On every early return
// dispatched stays false, and culled_draw then gives null for all draws.
bool Render3D::multimesh_cull_pass(gpu::CommandBuffer* cb) {
  MultiMeshCullState3D& c = cull_;
  c.dispatched = false;
  gpu::Device* device = setup_.device;
  MultiMeshCullLists3D& f = c.frame;
  if (cb == nullptr || device == nullptr || !c.active || f.entries.empty() || !c.pipeline || !c.entry_buffer ||
      !c.command_buffer || !c.output_buffer || !c.upload) {
    return false;
  }
  const auto start = Clock::now();
  const uint32_t entry_bytes = static_cast<uint32_t>(f.entries.size() * kCullEntryBytes3D);
  const uint32_t command_bytes = static_cast<uint32_t>(f.command_count() * kCullCommandBytes3D);
  auto* mapped = static_cast<uint8_t*>(device->map_transfer_buffer(c.upload, true));
  if (mapped == nullptr) {
    platform::log_error("[render3d] multimesh.cull map: %s", device->error().c_str());
    return false;
  }
  // The upload buffer holds the entries and, straight after them, the commands; the copies below
  // use entry_bytes as the source offset of the second part.
  std::memcpy(mapped, f.entries.data(), entry_bytes);
  if (command_bytes > 0) std::memcpy(mapped + entry_bytes, f.commands.data(), command_bytes);
  device->unmap_transfer_buffer(c.upload);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(copy, {c.upload, 0}, {c.entry_buffer, 0, entry_bytes}, true);
  if (command_bytes > 0) gpu::upload_to_buffer(copy, {c.upload, entry_bytes}, {c.command_buffer, 0, command_bytes}, true);
  gpu::end_copy_pass(copy);
  // The commands were uploaded just now and their index counts must survive into the draw, while
  // nothing in the output from before is needed.
  const gpu::StorageBufferReadWriteBinding rw[2] = {{c.output_buffer, true}, {c.command_buffer, false}};
  gpu::ComputePass* pass = gpu::begin_compute_pass(cb, nullptr, 0, rw, 2);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPUComputePass (multimesh.cull): %s", device->error().c_str());
    return false;
  }
  gpu::bind_compute_pipeline(pass, c.pipeline);
  record_cull_dispatches(pass, cb, f.jobs, c.entry_buffer, nullptr);
  gpu::end_compute_pass(pass);
  // Set once everything is recorded: it opens culled_draw and makes the next frame keep these
  // lists.
  c.dispatched = true;
  c.stats.entries = f.entries.size();
  c.stats.dispatches = f.jobs.size();
  c.stats.commands = f.command_count();
  c.stats.out_slots = f.output_total;
  c.stats.ms += elapsed_ms(start);
  return true;
}

// Shared by the frame's pass and the verification, so both run the same dispatches. A null usable
// list means that every job runs; otherwise it needs one flag a job.
void Render3D::record_cull_dispatches(gpu::ComputePass* pass, gpu::CommandBuffer* cb,
                                      const std::vector<MultiMeshCullJob3D>& jobs, gpu::Buffer entries,
                                      const std::vector<bool>* usable) {
  for (size_t j = 0; j < jobs.size(); ++j) {
    const MultiMeshCullJob3D& job = jobs[j];
    if (job.uniforms.entry_count == 0 || (usable != nullptr && !(*usable)[j])) continue;
    const gpu::Buffer readonly[2] = {job.instances, entries};
    gpu::bind_compute_storage_buffers(pass, 0, readonly, 2);
    // A job past the workgroup limit goes in pieces, each naming its first entry.
    for (uint32_t done = 0; done < job.uniforms.entry_count; done += kCullMaxGroups3D) {
      // One workgroup handles one entry. If the limit were 65535, a job of 70000 entries starting
      // at 10 would go as 65535 from entry 10 and 4465 from entry 65545. The uniforms are pushed
      // before each dispatch because each piece has its own range.
      MultiMeshCullUniforms3D u = job.uniforms;
      u.first_entry += done;
      u.entry_count = std::min(kCullMaxGroups3D, job.uniforms.entry_count - done);
      gpu::push_compute_uniform_data(cb, 0, &u, sizeof(u));
      gpu::dispatch_compute(pass, u.entry_count, 1, 1);
    }
  }
}

// Drops the GPU objects and also clears failed, so a later frame may set the culling up again. The
// wish, the status and the CPU lists stay.
void Render3D::release_multimesh_cull() {
  MultiMeshCullState3D& c = cull_;
  if (gpu::Device* device = setup_.device) {
    device->release_buffer(c.entry_buffer);
    device->release_buffer(c.command_buffer);
    device->release_buffer(c.output_buffer);
    device->release_transfer_buffer(c.upload);
    device->release_compute_pipeline(c.pipeline);
  }
  c.entry_buffer = c.command_buffer = c.output_buffer = {};
  c.upload = {};
  c.pipeline = {};
  c.entry_capacity = c.command_capacity = c.output_capacity = c.upload_capacity = 0;
  c.active = c.dispatched = c.failed = false;
}

// Null means that this draw has no culled version to use, either because the frame was not
// dispatched or because the index is out of range. The pointer leads into the draws vector and
// lasts until that changes.
const MultiMeshDraw3D* Render3D::culled_draw(int32_t index) const {
  if (!cull_.dispatched || index < 0 || static_cast<size_t>(index) >= multimesh_.draws.size()) return nullptr;
  return &multimesh_.draws[static_cast<size_t>(index)];
}

void Render3D::write_gpu_cull_stats(std::ostream& out) const {
  const MultiMeshCullState3D& c = cull_;
  const MultiMeshCullStats3D& s = c.stats;
  // The text begins with a comma, so it has to follow another member of an open JSON object.
  // "active" reports a recorded dispatch, not the active flag.
  out << ",\"gpu_cull\":{\"enabled\":" << (c.wanted ? "true" : "false")
      << ",\"active\":" << (c.dispatched ? "true" : "false");
  if (!c.status.empty()) out << ",\"reason\":\"" << c.status << '"';
  // out_bytes is the capacity of the output buffer, which can be larger than what the out_slots of
  // this frame fill.
  out << ",\"entries\":" << s.entries << ",\"dispatches\":" << s.dispatches << ",\"commands\":" << s.commands
      << ",\"out_slots\":" << s.out_slots << ",\"out_bytes\":" << c.output_capacity
      << ",\"camera_draws\":" << s.camera_draws << ",\"shadow_draws\":" << s.shadow_draws
      << ",\"plain_draws\":" << s.plain_draws << ",\"cpu_ms\":" << s.ms << '}';
}

}  // namespace game
