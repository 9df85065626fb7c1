// The frame graph: declarations, validation, culling, lifetimes, histories
// and the JSON dump of the last frame.
#include "renderer/graph/render_graph.h"

#include <nlohmann/json.hpp>

#include "renderer/graph/render_stages.h"

namespace game {
namespace {

// Indexed by pool number, so the order has to match the kPool constants.
const char* const kPoolNames[15] = {"post_display",  "backdrop_blur.a",       "backdrop_blur.b",
                                    "ui_blur.a",     "ui_blur.b",             "bloom.level",
                                    "screen_post.composite", "screen_post.image", "display",
                                    "ui_layer",      "above_ui",              "dof.coc",
                                    "history",       "scene3d.motion",        "fxaa.color"};

// These pools hold several textures, so texture_ref_name() adds the index to the name: index 3 in
// the history pool shows as "history[3]".
bool pool_has_slots(uint8_t pool) {
  return pool == kPoolUiBlurA || pool == kPoolUiBlurB || pool == kPoolBloomLevel || pool == kPoolHistory;
}

bool same_desc(const RGTextureDesc& a, const RGTextureDesc& b) {
  return a.stage == b.stage && a.format == b.format && a.depth == b.depth && a.size.mode == b.size.mode &&
         a.size.downscale == b.size.downscale && a.size.width == b.size.width && a.size.height == b.size.height;
}

}  // namespace

const char* render_target_pool_name(uint8_t pool) { return pool < 15 ? kPoolNames[pool] : "unknown"; }

std::string texture_ref_name(const RenderTextureRef& ref) {
  switch (ref.category) {
    case 1: return "scene";
    case 2: return "composite";
    case 3: return "window_capture";
    case 4: return "swapchain";
    case 5: return "ui_group";
    case 6: {
      std::string name = render_target_pool_name(ref.pool);
      if (pool_has_slots(ref.pool)) name += "[" + std::to_string(ref.index) + "]";
      return name;
    }
    case 7: return "shadow_map";
    case 8: return "shadow_atlas";
    default: return "";
  }
}

// Mode 0 is an exact size and ignores downscale. In the other modes each halving rounds up and
// yields at least 1: a width of 5 with downscale 2 goes 5, 3, 2.
void RGSize::resolve(const Extents& e, uint32_t& w, uint32_t& h) const {
  switch (mode) {
    case 0: w = width; h = height; return;
    case 1: w = e.scene_w; h = e.scene_h; break;
    case 2: w = e.window_w; h = e.window_h; break;
    case 3: w = e.image_w; h = e.image_h; break;
    default: w = 0; h = 0; break;
  }
  for (int i = 0; i < downscale; ++i) {
    w = std::max<uint32_t>(1, (w + 1) >> 1);
    h = std::max<uint32_t>(1, (h + 1) >> 1);
  }
}

std::string rg_size_label(const RGSize& size) {
  std::string label;
  switch (size.mode) {
    case 0: return "fixed";
    case 1: label = "scene"; break;
    case 2: label = "window"; break;
    case 3: label = "image"; break;
    default: break;
  }
  // Shows the divisor, not the number of halvings: downscale 2 on the scene size gives "scene/4".
  // The cap of 63 keeps the 64-bit shift defined.
  if (size.downscale != 0) label += "/" + std::to_string(1ull << std::min<int>(size.downscale, 63));
  return label;
}

const char* rg_kind_name(uint8_t kind) {
  switch (kind) {
    case kRGImported: return "imported";
    case kRGPersistent: return "persistent";
    case kRGHistory: return "history";
    default: return "transient";
  }
}

// Makes the previous frame's handles invalid, while histories_ carries over. It has to run before
// resources are declared, because their sizes resolve against these extents.
void RenderGraph::begin_frame(const RGSize::Extents& extents, TextureAllocator allocator) {
  ++frame_;
  extents_ = extents;
  allocator_ = std::move(allocator);
  resources_.clear();
  passes_.clear();
  errors_.clear();
  history_of_resource_.clear();
  compiled_ = false;
  for (HistoryEntry& h : histories_) {
    // Swaps the two slots of a history declared in the frame before. If frame 7 had parity 0, slot
    // 0 was current; in frame 8 parity is 1, so slot 0 becomes previous and slot 1 takes the new
    // writes.
    if (h.last_declared_frame + 1 == frame_) h.parity ^= 1;
  }
}

// The handle is the index into resources_, and history_of_resource_ grows in step so that the same
// index works for both; -1 there marks a resource that is not a history.
int32_t RenderGraph::add_resource(RGResource r) {
  r.desc.size.resolve(extents_, r.width, r.height);
  r.first_pass = r.last_pass = -1;
  resources_.push_back(std::move(r));
  history_of_resource_.push_back(-1);
  return static_cast<int32_t>(resources_.size() - 1);
}

int32_t RenderGraph::import_texture(std::string name, gpu::Texture texture, const RGTextureDesc& desc, bool output) {
  RGResource r;
  r.name = std::move(name);
  r.kind = kRGImported;
  r.desc = desc;
  r.texture = texture;
  r.output = output;
  return add_resource(std::move(r));
}

int32_t RenderGraph::import_buffer(std::string name, gpu::Buffer buffer, uint32_t bytes, bool output) {
  RGResource r;
  r.name = std::move(name);
  r.kind = kRGImported;
  r.is_buffer = true;
  r.buffer = buffer;
  r.buffer_bytes = bytes;
  r.output = output;
  return add_resource(std::move(r));
}

int32_t RenderGraph::create_transient(std::string name, const RGTextureDesc& desc) {
  RGResource r;
  r.name = std::move(name);
  r.kind = kRGTransient;
  r.desc = desc;
  // Resolved ahead of add_resource() so that the allocator is handed a resource with its final
  // width and height.
  r.desc.size.resolve(extents_, r.width, r.height);
  if (allocator_) r.texture = allocator_(r);
  return add_resource(std::move(r));
}

int32_t RenderGraph::create_persistent(std::string name, gpu::Texture texture, const RGTextureDesc& desc) {
  RGResource r;
  r.name = std::move(name);
  r.kind = kRGPersistent;
  r.desc = desc;
  r.texture = texture;
  return add_resource(std::move(r));
}

// Finds or adds the history by name, then declares a read-only previous and a writable current
// handle. The entry's position in histories_ picks the pool indices and links both handles back to
// the entry.
RGHistoryHandles RenderGraph::declare_history(std::string name, const RGTextureDesc& desc) {
  size_t pos = 0;
  while (pos < histories_.size() && histories_[pos].name != name) ++pos;
  if (pos == histories_.size()) {
    HistoryEntry e;
    e.name = name;
    histories_.push_back(std::move(e));
  }
  HistoryEntry& entry = histories_[pos];
  uint32_t w = 0, h = 0;
  desc.size.resolve(extents_, w, h);
  // A changed description or size makes the old contents unusable, so the write stamp drops to 0
  // and valid comes out false this frame.
  if (!same_desc(entry.desc, desc) || entry.width != w || entry.height != h) {
    entry.desc = desc;
    entry.width = w;
    entry.height = h;
    entry.last_written_frame = 0;
  }
  RGHistoryHandles out;
  // The previous texture counts only if the history was both declared and written in the frame
  // directly before. The test for 0 matters when frame_ is 1, where 0 + 1 == frame_ would hold for
  // a history never written. last_declared_frame is updated afterwards because this test needs its
  // old value.
  out.valid = entry.last_written_frame != 0 && entry.last_declared_frame + 1 == frame_ &&
              entry.last_written_frame + 1 == frame_;
  entry.last_declared_frame = frame_;
  for (int which = 0; which < 2; ++which) {
    const bool previous = which == 0;
    const int slot = previous ? 1 - entry.parity : entry.parity;
    RGResource r;
    r.name = name + (previous ? ".previous" : ".current");
    r.kind = kRGHistory;
    r.read_only = previous;
    r.desc = desc;
    r.desc.pool = kPoolHistory;
    // The entry at position 3 uses indices 6 and 7. The index follows the slot, not the role, so a
    // texture stays in place when previous and current swap.
    r.desc.pool_index = static_cast<uint8_t>(2 * pos + slot);
    r.desc.size.resolve(extents_, r.width, r.height);
    if (allocator_) histories_[pos].textures[slot] = allocator_(r);
    r.texture = histories_[pos].textures[slot];
    const int32_t handle = add_resource(std::move(r));
    history_of_resource_[handle] = static_cast<int32_t>(pos);
    (previous ? out.previous : out.current) = handle;
  }
  return out;
}

// Passes run in the order they are added. Add them before compile(), since adding one does not
// clear compiled_.
void RenderGraph::add_pass(RGPass pass) { passes_.push_back(std::move(pass)); }

std::string RenderGraph::pass_label(const RGPass& pass) {
  std::string label = pass.name != nullptr ? pass.name : "";
  if (pass.index >= 0) label += "[" + std::to_string(pass.index) + "]";
  return label;
}

// Validates, culls, then computes lifetimes. Problems are collected in errors_ without stopping
// the later steps, so dump_json() can still show the whole frame; the result is false if there
// were any.
bool RenderGraph::compile() {
  errors_.clear();
  std::vector<bool> written(resources_.size(), false);
  for (const RGPass& pass : passes_) {
    for (int32_t h : pass.reads) {
      if (!valid_handle(h)) {
        errors_.push_back(pass_label(pass) + " reads an undeclared resource (handle " + std::to_string(h) + ")");
        continue;
      }
      const RGResource& r = resources_[h];
      // Only contents made within the frame need an earlier write; imports, persistent resources
      // and the previous history get theirs from elsewhere. Reads are checked before the pass's
      // own writes, so a pass cannot satisfy its own read.
      const bool checked = r.kind == kRGTransient || (r.kind == kRGHistory && !r.read_only);
      if (checked && !written[h]) {
        errors_.push_back(pass_label(pass) + " reads " + r.name + " before any pass wrote it this frame");
      }
    }
    for (int32_t h : pass.writes) {
      if (!valid_handle(h)) {
        errors_.push_back(pass_label(pass) + " writes an undeclared resource (handle " + std::to_string(h) + ")");
        continue;
      }
      const RGResource& r = resources_[h];
      if (r.kind == kRGHistory && r.read_only) {
        errors_.push_back(pass_label(pass) + " writes " + r.name + " (last frame's history is read-only)");
      }
      written[h] = true;
    }
  }

  std::vector<bool> live(resources_.size(), false);
  for (size_t i = 0; i < resources_.size(); ++i) {
    const RGResource& r = resources_[i];
    // The roots of culling are results that outlast this frame's passes. An import not marked as
    // output is no root, so writing it does not by itself keep a pass.
    live[i] = r.output || r.kind == kRGPersistent || (r.kind == kRGHistory && !r.read_only);
  }
  // Runs backwards so that later readers are settled first. If A writes x, B reads x and writes an
  // output, and C writes a transient nobody reads, then C is culled, B is kept and makes x live,
  // and that keeps A. A write does not clear liveness, so earlier writers of a live resource stay
  // too.
  for (size_t k = passes_.size(); k-- > 0;) {
    RGPass& pass = passes_[k];
    bool needed = pass.side_effect;
    for (int32_t h : pass.writes) needed = needed || (valid_handle(h) && live[h]);
    pass.culled = !needed;
    if (!needed) continue;
    for (int32_t h : pass.reads) {
      if (valid_handle(h)) live[h] = true;
    }
  }

  for (RGResource& r : resources_) r.first_pass = r.last_pass = -1;
  for (size_t j = 0; j < passes_.size(); ++j) {
    const RGPass& pass = passes_[j];
    if (pass.culled) continue;
    auto touch = [&](int32_t h) {
      if (!valid_handle(h)) return;
      RGResource& r = resources_[h];
      // Positions count culled passes as well, matching "order" in the dump. A resource touched by
      // kept passes 1 and 4 gets first 1 and last 4; one used by culled passes alone stays at -1.
      if (r.first_pass < 0) r.first_pass = static_cast<int32_t>(j);
      r.last_pass = static_cast<int32_t>(j);
    };
    for (int32_t h : pass.reads) touch(h);
    for (int32_t h : pass.writes) touch(h);
  }

  // Counts a frame once even if compile() runs again. The key leaves out the index, so three kept
  // passes sharing a name add 3.
  if (frame_ != pass_runs_frame_) {
    pass_runs_frame_ = frame_;
    for (const RGPass& pass : passes_) {
      if (!pass.culled) ++pass_runs_[pass.name != nullptr ? pass.name : ""];
    }
  }
  compiled_ = true;
  return errors_.empty();
}

void RenderGraph::execute(const PassHook& hook) {
  if (!compiled_) compile();
  for (size_t i = 0; i < passes_.size(); ++i) {
    RGPass& pass = passes_[i];
    if (pass.culled) {
      // Dropping the body frees what it captured. Bodies that have run are dropped too, so a
      // second call in the same frame does not repeat them.
      pass.execute = nullptr;
      continue;
    }
    if (hook) hook(pass, i);
    if (pass.execute) pass.execute();
    pass.execute = nullptr;
    for (int32_t w : pass.writes) {
      if (!valid_handle(w) || history_of_resource_[w] < 0 || resources_[w].read_only) continue;
      // A culled pass never gets here, so its history is not stamped and the next
      // declare_history() reports it as not valid unless another pass wrote it.
      histories_[history_of_resource_[w]].last_written_frame = frame_;
    }
  }
}

// Drops histories not declared this frame, so call it after the declarations. It also has to
// follow execute(), which uses positions in histories_ that erasing would shift. Walking backwards
// keeps the positions still to be visited unchanged.
void RenderGraph::release_stale_histories(const TextureRelease& release) {
  for (size_t k = histories_.size(); k-- > 0;) {
    HistoryEntry& e = histories_[k];
    if (e.last_declared_frame == frame_) continue;
    for (int s = 0; s < 2; ++s) {
      if (!e.textures[s] || !release) continue;
      RGResource r;
      r.name = e.name;
      r.kind = kRGHistory;
      r.desc = e.desc;
      r.desc.pool = kPoolHistory;
      r.desc.pool_index = static_cast<uint8_t>(2 * k + s);
      r.width = e.width;
      r.height = e.height;
      r.texture = e.textures[s];
      release(r);
    }
    histories_.erase(histories_.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

const RGResource* RenderGraph::resource(int32_t handle) const {
  // The pointer goes into the resources_ vector, so a later declaration or begin_frame() can leave
  // it dangling.
  return valid_handle(handle) ? &resources_[handle] : nullptr;
}

gpu::Texture RenderGraph::resource_texture(int32_t handle) const {
  return valid_handle(handle) ? resources_[handle].texture : gpu::Texture{};
}

std::string RenderGraph::dump_json() const {
  using nlohmann::json;
  json root = json::object();
  root["frame"] = frame_;
  root["extents"] = {{"image", {extents_.image_w, extents_.image_h}},
                     {"scene", {extents_.scene_w, extents_.scene_h}},
                     {"window", {extents_.window_w, extents_.window_h}}};
  auto names = [&](const std::vector<int32_t>& handles) {
    json a = json::array();
    // A bad handle shows as "?", so a frame that failed validation can still be dumped.
    for (int32_t h : handles) a.push_back(valid_handle(h) ? resources_[h].name : std::string("?"));
    return a;
  };
  json passes = json::array();
  json culled = json::array();
  for (size_t i = 0; i < passes_.size(); ++i) {
    const RGPass& p = passes_[i];
    json o = {{"culled", p.culled}, {"name", p.name != nullptr ? p.name : ""}, {"order", i},
              {"reads", names(p.reads)}, {"writes", names(p.writes)}, {"side_effect", p.side_effect}};
    if (p.index >= 0) o["index"] = p.index;
    if (!p.internal.empty()) o["internal"] = p.internal;
    passes.push_back(std::move(o));
    if (p.culled) culled.push_back(pass_label(p));
  }
  json resources = json::array();
  json crossing = json::array();
  for (const RGResource& r : resources_) {
    json o;
    if (r.is_buffer) {
      o = {{"bytes", r.buffer_bytes}, {"first_pass", r.first_pass}, {"kind", rg_kind_name(r.kind)},
           {"last_pass", r.last_pass}, {"name", r.name}, {"output", r.output}, {"type", "buffer"}};
    } else {
      const char* format = r.desc.depth ? (depth_format_name_ != nullptr ? depth_format_name_(r.desc.format) : "other")
                                        : texture_format_name(r.desc.format);
      o = {{"depth", r.desc.depth}, {"first_pass", r.first_pass}, {"format", format}, {"h", r.height},
           {"kind", rg_kind_name(r.kind)}, {"last_pass", r.last_pass}, {"name", r.name}, {"output", r.output},
           {"size", rg_size_label(r.desc.size)}, {"type", "texture"}, {"w", r.width}};
      if (r.kind == kRGTransient || r.kind == kRGHistory) {
        o["pool"] = texture_ref_name(RenderTextureRef{6, r.desc.pool, r.desc.pool_index});
      }
      if (r.desc.samples > 1) o["samples"] = r.desc.samples;
      if (r.kind == kRGPersistent || r.kind == kRGHistory) crossing.push_back(r.name);
    }
    resources.push_back(std::move(o));
  }
  root["passes"] = std::move(passes);
  root["resources"] = std::move(resources);
  root["culled"] = std::move(culled);
  root["frame_crossing"] = std::move(crossing);
  root["errors"] = errors_;
  json runs = json::object();
  for (const auto& [name, n] : pass_runs_) runs[name] = n;
  root["pass_runs"] = std::move(runs);
  // Writes one compact line. The replace handler substitutes invalid UTF-8 in names, where the
  // library's default would throw.
  return root.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace game
