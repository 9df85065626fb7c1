// The check of the GPU culling against the CPU: the last culled frame's
// dispatches re-run on a command buffer of their own, read back with the
// instance streams, and compared instance by instance with the rule.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "gpu/commands.h"
#include "gpu/device.h"
#include "renderer/device/compute_pipelines.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the buffers of one verification and releases them on every way out of the function. The
// device must be set before the first buffer is made, as the destructor does nothing without it.
struct VerifyBuffers3D {
  gpu::Device* device = nullptr;
  gpu::Buffer entries{}, commands{}, output{};
  gpu::TransferBuffer upload{}, download{};
  ~VerifyBuffers3D() {
    if (device == nullptr) return;
    device->release_buffer(entries);
    device->release_buffer(commands);
    device->release_buffer(output);
    device->release_transfer_buffer(upload);
    device->release_transfer_buffer(download);
  }
};

// Where a set's instances lie in the read-back: offset is in bytes from the start of the streams
// part, not of the whole buffer.
struct Stream {
  gpu::Buffer buffer{};
  uint32_t count = 0;
  uint64_t offset = 0;
};

// The read-back of a side's command, or 0 past the read-back.
uint32_t command_count_at(const uint8_t* commands, size_t command_total, int32_t c) {
  if (c < 0 || static_cast<size_t>(c) >= command_total) return 0;
  uint32_t n = 0;
  // The 4 skips the index count and lands on the instance count. With five 32-bit words a command,
  // command 2 has its count at byte 2 * 20 + 4 = 44.
  std::memcpy(&n, commands + static_cast<size_t>(c) * kCullCommandBytes3D + 4, 4);
  return n;
}

}  // namespace

// Compares one side of an entry in two steps: first the counts, then, if no instance was
// ambiguous, the records themselves. The cpu list holds stream indices in ascending order.
void compare_cull_side(const char* name, const int32_t slots[4], int32_t base, const std::vector<uint32_t>& cpu,
                       uint64_t ambiguous, const MultiMeshCullEntry3D& entry, int32_t entry_index,
                       const CullReadBack3D& back, CullSideTotals3D& totals, CullReport3D& report) {
  if (slots[0] == -1) return;
  const uint64_t n = cpu.size();
  const uint32_t g = command_count_at(back.commands, back.command_count, slots[0]);
  totals.gpu += g;
  totals.cpu += n;
  totals.ambiguous += ambiguous;
  // Counts may differ by as many instances as were too close to call. With 10 on the CPU, 12 on
  // the GPU and 1 ambiguous, the difference of 2 is a mismatch; with 2 ambiguous it passes. The
  // larger is chosen first because the values are unsigned.
  bool mismatch = ambiguous < (n > g ? n - g : g - n);
  // The commands of a side draw the same surviving instances, so each used slot must show the same
  // count as the first.
  for (int s = 1; s < 4; ++s) {
    if (slots[s] != -1 && command_count_at(back.commands, back.command_count, slots[s]) != g) mismatch = true;
  }
  if (mismatch) {
    ++report.mismatched_entries;
    // Details are kept for the first eight mismatches, while the counter goes on.
    if (report.mismatches.size() < 8) {
      report.mismatches.push_back(CullMismatch3D{ambiguous, entry.count, n, entry.first, g, entry_index, name});
    }
    return;
  }
  // An ambiguous instance may rightly be in one list and not in the other, which would shift all
  // records after it. Without any, the counts are equal here and a record by record comparison
  // makes sense.
  if (ambiguous != 0) return;
  ++report.order_checked;
  // Output record base + i must equal, byte for byte, the stream's instance cpu[i]. This also
  // proves that the GPU kept the order of the instances. One difference is enough, so a side adds
  // at most one to order_mismatches.
  for (size_t i = 0; i < cpu.size(); ++i) {
    const uint64_t record = static_cast<uint64_t>(base) + i;
    if (base < 0 || record >= back.output_count || back.instance(cpu[i]) == nullptr ||
        std::memcmp(back.output + record * sizeof(MultiMeshGpuInstance3D), back.instance(cpu[i]),
                    sizeof(MultiMeshGpuInstance3D)) != 0) {
      ++report.order_mismatches;
      break;
    }
  }
}

// Blocks until the GPU has finished. True means that the check ran, not that it found no
// differences: those are in the report. False means that there was nothing to check or that a GPU
// step failed, with the reason in error.
bool Render3D::verify_multimesh_cull(std::string& report_text, std::string& error) {
  gpu::Device* device = setup_.device;
  if (device == nullptr) {
    error = "no GPU";
    return false;
  }
  const MultiMeshCullState3D& c = cull_;
  // Between the cull pass and the start of the next frame the current lists are the culled ones;
  // at other times the kept lists are.
  const MultiMeshCullLists3D& lists = c.dispatched ? c.frame : c.kept;
  if (!c.pipeline || lists.entries.empty()) {
    const std::string reason =
        !c.status.empty() ? c.status : (lists.entries.empty() ? "no MultiMeshInstance3D chunk drawn" : "?");
    error = "no frame culled on the GPU yet (" + reason + "): nothing to verify";
    return false;
  }
  const auto start = Clock::now();
  // One stream a set the jobs name; a job whose set is gone or re-made is unusable.
  std::map<int32_t, Stream> streams;
  std::vector<bool> usable(lists.jobs.size(), false);
  uint64_t stream_bytes = 0;
  for (size_t j = 0; j < lists.jobs.size(); ++j) {
    const MultiMeshCullJob3D& job = lists.jobs[j];
    auto set = multimesh_.sets.find(job.multimesh_id);
    // A set made anew has another buffer than the one the job recorded, so the job's handle must
    // not be bound again. Such jobs are left out of the dispatches and reported as skipped.
    if (set == multimesh_.sets.end() || set->second.buffer != job.instances) continue;
    usable[j] = true;
    if (streams.count(job.multimesh_id) != 0) continue;
    // Jobs that share a set share one stream. Sets of 100 and 50 instances get the offsets 0 and
    // 100 times the instance size, and the running total ends at 150 times that size.
    streams[job.multimesh_id] = Stream{set->second.buffer, set->second.count, stream_bytes};
    stream_bytes += uint64_t{set->second.count} * sizeof(MultiMeshGpuInstance3D);
  }
  // In 64 bits: a read-back past the GPU layer's sizes is refused, not wrapped.
  const uint64_t entry_bytes = uint64_t{lists.entries.size()} * kCullEntryBytes3D;
  const uint64_t command_bytes = uint64_t{lists.command_count()} * kCullCommandBytes3D;
  // At least 16 bytes, since a buffer of size zero cannot be made even when no output was
  // reserved.
  const uint64_t output_bytes = std::max<uint64_t>(uint64_t{lists.output_total} * sizeof(MultiMeshGpuInstance3D), 16);
  // The download holds the commands, then the output, then the streams. The copies and the
  // pointers taken after the mapping must keep to this order.
  const uint64_t download_bytes = command_bytes + output_bytes + std::max<uint64_t>(stream_bytes, 16);
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  if (entry_bytes > kCullStorageRange3D || command_bytes > kCullStorageRange3D || output_bytes > kCullStorageRange3D ||
      entry_bytes + command_bytes > limit || download_bytes > limit) {
    error = "setup failed: the read-back (" + std::to_string(download_bytes) + " bytes) passes the GPU buffer limits";
    return false;
  }
  VerifyBuffers3D b;
  b.device = device;
  device->clear_error();
  gpu::BufferCreateInfo info;
  info.usage = gpu::BufferUsage::ComputeStorageRead;
  info.size = static_cast<uint32_t>(entry_bytes);
  info.label = "verify.entries";
  // The check works in buffers of its own, so the frame's command and output buffers keep their
  // contents.
  b.entries = device->create_buffer(info);
  info.usage = gpu::BufferUsage::ComputeStorageWrite;
  info.size = static_cast<uint32_t>(std::max<uint64_t>(command_bytes, 16));
  info.label = "verify.commands";
  b.commands = device->create_buffer(info);
  info.size = static_cast<uint32_t>(output_bytes);
  info.label = "verify.output";
  b.output = device->create_buffer(info);
  gpu::TransferBufferCreateInfo t;
  t.usage = gpu::TransferBufferUsage::Upload;
  t.size = static_cast<uint32_t>(entry_bytes + command_bytes);
  b.upload = device->create_transfer_buffer(t);
  t.usage = gpu::TransferBufferUsage::Download;
  t.size = static_cast<uint32_t>(download_bytes);
  b.download = device->create_transfer_buffer(t);
  // The upload is mapped when all five buffers exist, so one test of cb below covers a failed
  // creation, mapping or command buffer.
  auto* up = b.entries && b.commands && b.output && b.upload && b.download
                 ? static_cast<uint8_t*>(device->map_transfer_buffer(b.upload, false))
                 : nullptr;
  gpu::CommandBuffer* cb = up != nullptr ? device->acquire_command_buffer() : nullptr;
  if (cb == nullptr) {
    if (up != nullptr) device->unmap_transfer_buffer(b.upload);
    error = "setup failed: " + device->error();
    return false;
  }
  // The CPU lists still have instance counts of 0, as the shader's results went to GPU buffers.
  // The second run therefore starts from the same state as the frame's own.
  std::memcpy(up, lists.entries.data(), entry_bytes);
  if (command_bytes > 0) std::memcpy(up + entry_bytes, lists.commands.data(), command_bytes);
  device->unmap_transfer_buffer(b.upload);
  gpu::CopyPass* copy = gpu::begin_copy_pass(cb);
  gpu::upload_to_buffer(copy, {b.upload, 0}, {b.entries, 0, static_cast<uint32_t>(entry_bytes)}, false);
  if (command_bytes > 0) {
    gpu::upload_to_buffer(copy, {b.upload, static_cast<uint32_t>(entry_bytes)},
                          {b.commands, 0, static_cast<uint32_t>(command_bytes)}, false);
  }
  gpu::end_copy_pass(copy);
  const gpu::StorageBufferReadWriteBinding rw[2] = {{b.output, false}, {b.commands, false}};
  if (gpu::ComputePass* pass = gpu::begin_compute_pass(cb, nullptr, 0, rw, 2)) {
    gpu::bind_compute_pipeline(pass, c.pipeline);
    // The usable flags keep the instance buffers of vanished sets from being bound.
    record_cull_dispatches(pass, cb, lists.jobs, b.entries, &usable);
    gpu::end_compute_pass(pass);
  }
  // Recorded after the compute pass in the same command buffer, so the copies read what the
  // dispatches wrote.
  copy = gpu::begin_copy_pass(cb);
  if (command_bytes > 0) {
    gpu::download_from_buffer(copy, {b.commands, 0, static_cast<uint32_t>(command_bytes)}, {b.download, 0});
  }
  gpu::download_from_buffer(copy, {b.output, 0, static_cast<uint32_t>(output_bytes)},
                            {b.download, static_cast<uint32_t>(command_bytes)});
  // The instance streams are read back as well, so the CPU applies its rule to the very bytes the
  // shader read.
  for (const auto& [id, s] : streams) {
    const uint64_t bytes = uint64_t{s.count} * sizeof(MultiMeshGpuInstance3D);
    gpu::download_from_buffer(copy, {s.buffer, 0, static_cast<uint32_t>(bytes)},
                              {b.download, static_cast<uint32_t>(command_bytes + output_bytes + s.offset)});
  }
  gpu::end_copy_pass(copy);
  const gpu::Fence fence = device->submit_and_acquire_fence(cb);
  if (!fence) {
    error = "submit failed: " + device->error();
    return false;
  }
  // The download buffer has its contents once the fence has signalled, so the mapping must wait
  // for it. The fence is released before the result is tested, which covers both outcomes.
  const bool finished = device->wait_for_fences(true, &fence, 1);
  device->release_fence(fence);
  if (!finished) {
    error = "wait failed: " + device->error();
    return false;
  }
  const auto* down = static_cast<const uint8_t*>(device->map_transfer_buffer(b.download, false));
  if (down == nullptr) {
    error = "map failed: " + device->error();
    return false;
  }
  CullReport3D report;
  CullSideTotals3D camera, shadow;
  CullReadBack3D back;
  back.commands = down;
  back.command_count = lists.command_count();
  back.output = down + command_bytes;
  back.output_count = lists.output_total;
  std::vector<uint32_t> camera_list, shadow_list;
  for (size_t j = 0; j < lists.jobs.size(); ++j) {
    const MultiMeshCullJob3D& job = lists.jobs[j];
    if (!usable[j]) {
      // The whole job counts as skipped, with all its entries.
      report.skipped_entries += job.uniforms.entry_count;
      continue;
    }
    // A usable job got its stream in the first loop, so this lookup does not create an empty one.
    const Stream& s = streams[job.multimesh_id];
    back.stream = down + command_bytes + output_bytes + s.offset;
    back.stream_count = s.count;
    const uint32_t end = job.uniforms.first_entry + job.uniforms.entry_count;
    for (uint32_t e = job.uniforms.first_entry; e < end && e < lists.entries.size(); ++e) {
      const MultiMeshCullEntry3D& entry = lists.entries[e];
      // The sum is made in 64 bits so that it cannot wrap. An entry from 90 with 20 instances
      // needs 110, so a stream of 100 leaves it out.
      if (uint64_t{s.count} < uint64_t{entry.first} + entry.count) continue;  // the set shrank since
      ++report.checked_entries;
      report.instances_tested += entry.count;
      camera_list.clear();
      shadow_list.clear();
      uint64_t ambiguous = 0;
      for (uint32_t k = 0; k < entry.count; ++k) {
        const uint32_t i = entry.first + k;
        MultiMeshGpuInstance3D g;
        std::memcpy(&g, back.instance(i), sizeof(g));
        // The CPU takes the same decision from the same entry and uniforms. Both sides come from
        // one call, so the ambiguous count is shared by the camera and the shadow comparison.
        const CullFlags3D f = cull_instance_checked(g, entry, job.uniforms);
        if (f.camera) camera_list.push_back(i);
        if (f.shadow) shadow_list.push_back(i);
        ambiguous += f.ambiguous ? 1 : 0;
      }
      compare_cull_side("camera", entry.camera_commands, entry.camera_base, camera_list, ambiguous, entry,
                        static_cast<int32_t>(e), back, camera, report);
      compare_cull_side("shadow", entry.shadow_commands, entry.shadow_base, shadow_list, ambiguous, entry,
                        static_cast<int32_t>(e), back, shadow, report);
    }
  }
  device->unmap_transfer_buffer(b.download);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto side = [](const CullSideTotals3D& s) {
    return nlohmann::json{{"ambiguous", s.ambiguous}, {"cpu", s.cpu}, {"gpu", s.gpu}};
  };
  nlohmann::json j;  // keys come out sorted
  j["camera"] = side(camera);
  j["shadow"] = side(shadow);
  j["checked_entries"] = report.checked_entries;
  // Counts the jobs of the frame, including the skipped ones; a job split into pieces still counts
  // once.
  j["dispatches"] = lists.jobs.size();
  j["entries"] = lists.entries.size();
  j["instances_tested"] = report.instances_tested;
  j["mismatched_entries"] = report.mismatched_entries;
  nlohmann::json list = nlohmann::json::array();
  for (const CullMismatch3D& m : report.mismatches) {
    list.push_back({{"ambiguous", m.ambiguous}, {"count", m.count}, {"cpu", m.cpu}, {"entry", m.entry},
                    {"first", m.first}, {"gpu", m.gpu}, {"side", m.side}});
  }
  j["mismatches"] = list;
  j["ms"] = ms;
  j["order_checked"] = report.order_checked;
  j["order_mismatches"] = report.order_mismatches;
  j["skipped_entries"] = report.skipped_entries;
  report_text = j.dump();
  return true;
}

}  // namespace game
