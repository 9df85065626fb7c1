// Command buffers: acquire, use tracking, submission, fences, recycling.
// Every submission gets a serial; an object used by it stays alive (and is
// not reused by cycling) until that submission's fence has signalled.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "gpu/vulkan/backend.h"
#include "gpu/vulkan/swapchain.h"
#include "platform/log.h"
#include "platform/termination_signals.h"

namespace game::gpu {

void Device::Impl::mark_lost(const std::string& why) {
  if (!lost) fail("GPU lost: " + why);
  lost = true;
  lost_by_timeout = false;
}

bool Device::Impl::refuse_if_lost(const char* call) {
  if (!lost || recovered_from_timeout()) return false;
  fail(std::string(call) + ": the GPU is lost (submitted work never finished)");
  return true;
}

VkResult Device::Impl::fence_status(const CommandBuffer& cb) {
  if (hang_serial != 0 && cb.serial >= hang_serial) return VK_NOT_READY;
  if (desc.slow_submission_ms != 0 && std::chrono::steady_clock::now() < cb.slow_done) return VK_NOT_READY;
  return vkGetFenceStatus(device, cb.fence);
}

CommandBuffer* Device::Impl::acquire_command_buffer() {
  if (refuse_if_lost("acquire_command_buffer")) return nullptr;
  poll();
  CommandBuffer* cb = nullptr;
  if (!free_cbs.empty()) {
    cb = free_cbs.back();
    free_cbs.pop_back();
  } else {
    auto made = std::make_unique<CommandBuffer>();
    made->device = this;
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (!check(vkAllocateCommandBuffers(device, &ai, &made->cmd), "vkAllocateCommandBuffers"))
      return nullptr;
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    if (!check(vkCreateFence(device, &fci, nullptr, &made->fence), "vkCreateFence")) {
      vkFreeCommandBuffers(device, command_pool, 1, &made->cmd);
      return nullptr;
    }
    made->render_pass.cb = made.get();
    made->compute_pass.cb = made.get();
    made->copy_pass.cb = made.get();
    cb = made.get();
    all_cbs.push_back(std::move(made));
  }
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (!check(vkBeginCommandBuffer(cb->cmd, &bi), "vkBeginCommandBuffer")) {
    free_cbs.push_back(cb);
    return nullptr;
  }
  cb->token = next_token++;
  cb->recording = true;
  return cb;
}

void Device::Impl::use(CommandBuffer& cb, vk::Tracked& object) {
  if (object.recording_token == cb.token) return;
  object.recording_token = cb.token;
  ++object.recording_uses;
  cb.used.push_back(&object);
}

VkCommandBuffer Device::Impl::setup_commands() {
  if (pending_setup) return pending_setup;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (!free_setup_cmds.empty()) {
    cmd = free_setup_cmds.back();
    free_setup_cmds.pop_back();
  } else {
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (!check(vkAllocateCommandBuffers(device, &ai, &cmd), "vkAllocateCommandBuffers (setup)"))
      return VK_NULL_HANDLE;
  }
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (!check(vkBeginCommandBuffer(cmd, &bi), "vkBeginCommandBuffer (setup)")) {
    free_setup_cmds.push_back(cmd);
    return VK_NULL_HANDLE;
  }
  pending_setup = cmd;
  return cmd;
}

bool Device::Impl::submit(CommandBuffer& cb, uint64_t* serial_out) {
  if (refuse_if_lost("submit")) {
    cancel(cb);
    return false;
  }
  // Layout set-up of objects created since the last submission runs first.
  if (pending_setup) {
    cb.setup = pending_setup;
    pending_setup = VK_NULL_HANDLE;
    for (vk::Tracked* t : setup_used) cb.used.push_back(t);
    setup_used.clear();
  }
  bool ok = true;
  if (cb.presents && swapchain) ok = swapchain->prepare_present(*this, cb);
  flush_barriers(cb);
  if (cb.setup && !check(vkEndCommandBuffer(cb.setup), "vkEndCommandBuffer (setup)")) ok = false;
  if (!check(vkEndCommandBuffer(cb.cmd), "vkEndCommandBuffer")) ok = false;
  uint64_t serial = next_serial++;
  if (ok) {
    VkCommandBuffer cmds[2];
    uint32_t n = 0;
    if (cb.setup) cmds[n++] = cb.setup;
    cmds[n++] = cb.cmd;
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = n;
    si.pCommandBuffers = cmds;
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSemaphore signal = VK_NULL_HANDLE;
    if (cb.presents && swapchain && cb.acquire_semaphore) {
      si.waitSemaphoreCount = 1;
      si.pWaitSemaphores = &cb.acquire_semaphore;
      si.pWaitDstStageMask = &wait_stage;
      signal = swapchain->render_finished(cb.swapchain_image);
      si.signalSemaphoreCount = 1;
      si.pSignalSemaphores = &signal;
    }
    ok = check(vkQueueSubmit(queue, 1, &si, cb.fence), "vkQueueSubmit");
  }
  for (vk::Tracked* t : cb.used) {
    --t->recording_uses;
    if (ok) t->last_submit = std::max(t->last_submit, serial);
  }
  cb.used.clear();
  cb.recording = false;
  if (!ok) {
    // Nothing reached the GPU; the command buffer goes straight back.
    cb.presents = false;
    recycle(cb);
    poll();
    return false;
  }
  cb.serial = serial;
  if (desc.slow_submission_ms != 0) {
    slow_last_done = std::max(slow_last_done, std::chrono::steady_clock::now()) +
                     std::chrono::milliseconds(desc.slow_submission_ms);
    cb.slow_done = slow_last_done;
  }
  in_flight.push_back(&cb);
  ++counters.submitted;
  if (cb.headless_frame || cb.presents) {
    frame_serials.push_back(serial);
    if (desc.hang_after_frames != 0 && ++frames_submitted == desc.hang_after_frames) hang_serial = serial + 1;
  }
  if (serial_out) *serial_out = serial;
  if (cb.presents && swapchain) ok = swapchain->present(*this, cb);
  poll();
  return ok;
}

void Device::Impl::cancel(CommandBuffer& cb) {
  for (vk::Tracked* t : cb.used) --t->recording_uses;
  cb.used.clear();
  cb.recording = false;
  vkEndCommandBuffer(cb.cmd);  // its result does not matter: the buffer is reset next
  recycle(cb);
}

void Device::Impl::recycle(CommandBuffer& cb) {
  if (cb.serial) vkResetFences(device, 1, &cb.fence);
  vkResetCommandBuffer(cb.cmd, 0);
  if (cb.setup) {
    vkResetCommandBuffer(cb.setup, 0);
    free_setup_cmds.push_back(cb.setup);
    cb.setup = VK_NULL_HANDLE;
  }
  release_cb_descriptors(cb);
  if (swapchain && cb.acquire_semaphore) swapchain->return_semaphore(cb.acquire_semaphore);
  cb.acquire_semaphore = VK_NULL_HANDLE;
  cb.swapchain_texture = nullptr;
  cb.presents = false;
  cb.headless_frame = false;
  cb.serial = 0;
  cb.render_pass.open = cb.compute_pass.open = cb.copy_pass.open = false;
  cb.barrier_images.clear();
  cb.barrier_memory = false;
  free_cbs.push_back(&cb);
}

void Device::Impl::poll() {
  for (auto it = in_flight.begin(); it != in_flight.end();) {
    CommandBuffer* cb = *it;
    VkResult r = fence_status(*cb);
    if (r == VK_SUCCESS) {
      it = in_flight.erase(it);
      recycle(*cb);
    } else {
      if (r == VK_ERROR_DEVICE_LOST) mark_lost("vkGetFenceStatus: VK_ERROR_DEVICE_LOST");
      else if (r != VK_NOT_READY) check(r, "vkGetFenceStatus");
      ++it;
    }
  }
  uint64_t oldest = next_serial;
  for (CommandBuffer* cb : in_flight) oldest = std::min(oldest, cb->serial);
  completed_serial = oldest - 1;
  while (!frame_serials.empty() && frame_serials.front() <= completed_serial) frame_serials.pop_front();
  collect_garbage();
}

size_t Device::Impl::finished_in_flight() {
  size_t n = 0;
  for (const CommandBuffer* cb : in_flight) n += fence_status(*cb) == VK_SUCCESS ? 1 : 0;
  return n;
}

bool Device::Impl::recovered_from_timeout() {
  if (!lost_by_timeout) return false;
  for (uint64_t s : timed_out_serials) {
    for (const CommandBuffer* cb : in_flight) {
      if (cb->serial == s && fence_status(*cb) != VK_SUCCESS) return false;
    }
  }
  lost = false;
  lost_by_timeout = false;
  timed_out_serials.clear();
  platform::log_warning("[gpu] the work that outlasted the %u ms time-out has finished: the GPU is back",
                        desc.fence_timeout_ms);
  poll();
  return true;
}

bool Device::Impl::wait_serial(const std::vector<uint64_t>& serials, bool wait_all) {
  if (refuse_if_lost("wait_for_fences")) return false;
  std::vector<CommandBuffer*> pending;
  bool any_done = false;
  for (uint64_t s : serials) {
    bool found = false;
    for (CommandBuffer* cb : in_flight) {
      if (cb->serial == s) {
        pending.push_back(cb);
        found = true;
      }
    }
    if (!found) any_done = true;
  }
  if (pending.empty() || (any_done && !wait_all)) {
    poll();
    return true;
  }
  std::vector<VkFence> fences;
  for (const CommandBuffer* cb : pending) fences.push_back(cb->fence);
  const auto done = [&] {
    size_t n = 0;
    for (const CommandBuffer* cb : pending) n += fence_status(*cb) == VK_SUCCESS ? 1 : 0;
    return wait_all ? n == pending.size() : n > 0;
  };
  // Never an unbounded wait, and never one a quit cannot cut short: the
  // wait runs in short slices. A hardware device whose work does not finish
  // within the time-out is lost (a hang there is a device loss). A CPU
  // device is busy, not hung, while any of its work still finishes or while
  // its threads (ours: it runs in this process) still burn CPU time on one
  // long submission: it is lost only when neither happens for the whole
  // time-out. A shader that loops for ever still burns CPU, so the busy
  // device gets a hard limit of ten time-outs in all.
  const auto bound = std::chrono::milliseconds(desc.fence_timeout_ms);
  const auto slice = std::min<std::chrono::nanoseconds>(bound, std::chrono::milliseconds(20));
  const platform::BlockingWaitNote note("vkWaitForFences (the GPU's work)");
  const auto start = std::chrono::steady_clock::now();
  auto progress_at = start;
  size_t finished_count = finished_in_flight();
  // The process's CPU time, read every quarter time-out (at most a second
  // apart): a tenth of a core's worth over that stretch is work, not a stall
  // (the main thread only sleeps here, an idle engine's other threads use a
  // percent or two, and a rasteriser starved by a loaded machine still gets
  // more than a tenth).
  const auto process_cpu = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  };
  const auto cpu_interval = std::min<std::chrono::nanoseconds>(bound / 4, std::chrono::seconds(1));
  auto cpu_checked_at = start;
  auto cpu_at_check = software ? process_cpu() : std::chrono::nanoseconds{};
  const auto hard_bound = bound * 10;
  VkResult r = VK_TIMEOUT;
  for (;;) {
    if (done()) {
      r = VK_SUCCESS;
      break;
    }
    r = vkWaitForFences(device, static_cast<uint32_t>(fences.size()), fences.data(), wait_all ? VK_TRUE : VK_FALSE,
                        static_cast<uint64_t>(slice.count()));
    if (r != VK_SUCCESS && r != VK_TIMEOUT) break;
    if (r == VK_SUCCESS) {
      if (done()) break;
      // Signalled, but a test hook holds the work back.
      std::this_thread::sleep_for(slice);
      r = VK_TIMEOUT;
    }
    if (platform::termination_requested()) {
      fail("wait_for_fences: the run is ending; the GPU's work is left unfinished");
      poll();
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (software) {
      const size_t n = finished_in_flight();
      if (n != finished_count) {
        finished_count = n;
        progress_at = now;
      }
      if (now - cpu_checked_at >= cpu_interval) {
        const auto cpu = process_cpu();
        if ((cpu - cpu_at_check) * 10 >= now - cpu_checked_at && now - start < hard_bound) progress_at = now;
        cpu_at_check = cpu;
        cpu_checked_at = now;
      }
    }
    if (now - (software ? progress_at : start) >= bound) break;
  }
  if (r == VK_TIMEOUT) {
    mark_lost("vkWaitForFences: submitted work did not finish within " + std::to_string(desc.fence_timeout_ms) +
              " ms");
    lost_by_timeout = true;
    timed_out_serials.clear();
    for (const CommandBuffer* cb : pending) timed_out_serials.push_back(cb->serial);
  } else if (r == VK_ERROR_DEVICE_LOST) {
    mark_lost("vkWaitForFences: VK_ERROR_DEVICE_LOST");
  }
  const bool ok = r == VK_SUCCESS || (r != VK_TIMEOUT && r != VK_ERROR_DEVICE_LOST && check(r, "vkWaitForFences"));
  poll();
  return ok;
}

bool Device::Impl::wait_idle() {
  // Every submission has a fence: waiting for them all keeps the time-out;
  // the queue's own idle wait then has nothing left to block on.
  std::vector<uint64_t> serials;
  for (const CommandBuffer* cb : in_flight) serials.push_back(cb->serial);
  if (!serials.empty() && !wait_serial(serials, true)) return false;
  if (refuse_if_lost("wait_for_idle")) return false;
  bool ok = check(vkQueueWaitIdle(queue), "vkQueueWaitIdle");
  poll();
  return ok;
}

void Device::Impl::destroy_commands() {
  if (!device) return;
  vkDeviceWaitIdle(device);
  if (pending_setup) {
    vkEndCommandBuffer(pending_setup);
    free_setup_cmds.push_back(pending_setup);
    pending_setup = VK_NULL_HANDLE;
  }
  for (vk::Tracked* t : setup_used) --t->recording_uses;
  setup_used.clear();
  for (auto& cb : all_cbs) {
    if (cb->recording) cancel(*cb);
  }
  poll();
  for (auto& cb : all_cbs) {
    vkDestroyFence(device, cb->fence, nullptr);
    vkFreeCommandBuffers(device, command_pool, 1, &cb->cmd);
  }
  all_cbs.clear();
  free_cbs.clear();
  in_flight.clear();
  for (VkCommandBuffer c : free_setup_cmds) vkFreeCommandBuffers(device, command_pool, 1, &c);
  free_setup_cmds.clear();
}

}  // namespace game::gpu
