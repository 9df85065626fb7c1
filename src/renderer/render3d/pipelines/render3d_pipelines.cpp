// The 3D colour and line pipelines: recipes built as keyed jobs on the
// pipeline workers, warm-up of every kind of draw when it is first
// submitted, and the accounting of the frames that had to wait.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <ostream>

#include "core/json_line.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/meshes/mesh_vertex_input_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_features_3d.h"

namespace game {
namespace {

// The slot's address names its build job, so a slot must stay at the same address while a job for
// it is pending. A real slot never yields 0, the key that submit refuses.
uint64_t slot_key(const gpu::GraphicsPipeline* slot) { return reinterpret_cast<uintptr_t>(slot); }

std::string surface_shader_stem(uint16_t id) { return surface_shader_stem_3d(id); }

const char* engine_stem(bool pbr) { return pbr ? "mesh3d_pbr.frag" : "mesh3d.frag"; }

}  // namespace

// Returns the pending fragment shader of a stem, or makes one. Only shaders that still have to be
// compiled enter the cache; one the renderer already holds is wrapped afresh on each call. The
// cache key is the stem alone, so every request for a stem must pass the same buffer counts. The
// result is never null, but with no loader or a failed load it wraps no job and its shader() gives
// null.
std::shared_ptr<SharedFragment3D> Render3D::shared_fragment_shader(const std::string& stem, uint32_t uniform_buffers,
                                                                   uint32_t storage_buffers) {
  auto it = fragment_cache_.find(stem);
  if (it != fragment_cache_.end()) return it->second;
  std::shared_ptr<FragmentShaderJob3D> job;
  if (setup_.fragment_job) {
    job = setup_.fragment_job(stem, uniform_buffers, storage_buffers);
  } else if (setup_.fragment_shader) {
    // The renderer's loader caches by stem: a stem is read and created once.
    const gpu::Shader s = setup_.fragment_shader(stem, uniform_buffers, storage_buffers);
    if (s) {
      job = std::make_shared<FragmentShaderJob3D>();
      job->stem = stem;
      job->shader = s;
    }
  }
  auto shared = std::make_shared<SharedFragment3D>(job);
  if (job && !job->shader) fragment_cache_[stem] = shared;
  return shared;
}

// Takes back one use counted by build_pipeline_async. The last one to leave hands the compiled
// shader to adopt, on the render thread, and drops the cache entry, so a later request for the
// stem asks the setup functions again. Shaders the renderer already held need none of this and
// return at once.
void Render3D::release_fragment_user(const std::shared_ptr<SharedFragment3D>& fragment) {
  if (!fragment || !fragment->job() || fragment->job()->shader) return;
  fragment->users -= 1;
  if (fragment->users > 0 || fragment->finished) return;
  fragment->finished = true;
  // A build cancelled before it ran loaded nothing: nothing to register. A
  // load that failed is registered too (the renderer reports a missing
  // sRGB-encoded variant there) and is not cached.
  if (fragment->ready() && fragment->job()->adopt) fragment->job()->adopt(fragment->shader());
  auto it = fragment_cache_.find(fragment->job()->stem);
  if (it != fragment_cache_.end() && it->second == fragment) fragment_cache_.erase(it);
}

// Returns true when a build of this slot is pending, which tells the caller not to queue another.
// A warm request leaves `out` null and lets the build go on; otherwise it waits and reads the
// slot, which is still null when the build failed.
bool Render3D::take_pending_pipeline(gpu::GraphicsPipeline* slot, bool warm, gpu::GraphicsPipeline& out) {
  out = {};
  if (!jobs_ || !jobs_->contains(slot_key(slot))) return false;
  if (!warm) {
    jobs_->wait_for(slot_key(slot));
    out = *slot;
  }
  return true;
}

// Queues the build of one slot and, unless warm, waits for it. The build function works on the
// recipe and writes only to `built`; the done callback then installs the pipeline, updates the
// counters and reports failures on the render thread. The caller must have checked that the slot
// has no pending job: submit would drop a second one, and the fragment uses counted here would
// never be given back.
gpu::GraphicsPipeline Render3D::build_pipeline_async(gpu::GraphicsPipeline* slot,
                                                     std::shared_ptr<PipelineRecipe3D> recipe, bool warm,
                                                     std::function<void(const PipelineBuilt3D&)> on_built) {
  if (!jobs_ || !recipe || setup_.device == nullptr) return {};
  // The stats count one build for a pipeline and its narrowed forms, as the
  // full forms alone would be built: the first one queued.
  const uint64_t counted = slot_key(recipe->counted_as != nullptr ? recipe->counted_as : slot);
  // The map value tells whether any form was installed. If a narrowed form is queued first it
  // counts under warmed_, and the full form queued after it goes to narrow_.warmed.
  const bool first_queued = counted_slots_.emplace(counted, false).second;
  if (warm) ++(first_queued ? warmed_ : narrow_.warmed);
  // Counted before submitting, so the shared shaders stay cached for other recipes until the done
  // callback releases them.
  if (recipe->fragment) recipe->fragment->users += 1;
  if (recipe->motion_fragment) recipe->motion_fragment->users += 1;
  auto built = std::make_shared<PipelineBuilt3D>();
  gpu::Device* device = setup_.device;
  // May run on a worker, so it captures no `this`. The shared pointers keep recipe and result
  // alive, and the job's mutex makes `built` visible to the render thread before the done callback
  // reads it.
  auto build = [device, recipe, built]() -> void* {
    if (!recipe->fragment) return nullptr;
    // The first build to get here compiles the stem; others sharing it block until that is
    // finished.
    const gpu::Shader s = recipe->fragment->shader();
    built->fragment_ok = static_cast<bool>(s);
    if (!s || !recipe->vertex_shader) return nullptr;
    gpu::GraphicsPipelineCreateInfo info;
    // The motion form needs both its shaders. If either is missing the plain description is built
    // instead, so the surface is still drawn, and the flag lets the render thread report it.
    if (recipe->motion_fragment) {
      const gpu::Shader m = recipe->motion_fragment->shader();
      if (m && recipe->motion_vertex_shader) {
        info = recipe->motion_create.materialize(recipe->motion_vertex_shader, m);
        built->motion = true;
      } else {
        info = recipe->create.materialize(recipe->vertex_shader, s);
        built->motion_unavailable = true;
      }
    } else {
      info = recipe->create.materialize(recipe->vertex_shader, s);
    }
    built->pipeline = device->create_graphics_pipeline(info);
    if (!built->pipeline) built->error = device->error();
    return built->pipeline ? built.get() : nullptr;
  };
  // Remembered so that a result finishing after reset_pipelines can be told from a current one.
  const uint64_t generation = pipeline_generation_;
  auto done = [this, slot, counted, generation, recipe, built, on_built](PipelineJobs3D::Done& d) {
    // Released before the early returns below: cancelled and outdated builds counted their uses
    // too.
    release_fragment_user(recipe->fragment);
    release_fragment_user(recipe->motion_fragment);
    if (d.cancelled) return;
    // The pipeline was made from settings that no longer hold. It never reaches its slot, so it
    // has to be released here or nothing would own it.
    if (generation != pipeline_generation_) {
      if (built->pipeline && setup_.device != nullptr) setup_.device->release_graphics_pipeline(built->pipeline);
      return;
    }
    if (on_built) on_built(*built);
    if (!built->pipeline) {
      // mesh_pipeline looks here before it builds, so a broken pipeline is not tried again on each
      // draw. reset_pipelines clears the set.
      failed_pipeline_slots_.insert(slot_key(slot));
      // Nothing installed: the next build of it is counted as its first.
      const auto c = counted_slots_.find(counted);
      if (c != counted_slots_.end() && !c->second) counted_slots_.erase(c);
      return;
    }
    *slot = built->pipeline;
    // Creates the entry again if a failed sibling erased it, so the first form that does get
    // installed is the one counted.
    bool& installed = counted_slots_[counted];
    const bool first = !installed;
    installed = true;
    if (!first) {
      // Another form of a pipeline already installed: only its own counters.
      if (d.waited_for) {
        ++narrow_.waited;
        narrow_.waited_ms += d.wait_ms;
      } else {
        ++narrow_.built_ahead;
      }
    } else if (d.waited_for) {
      // A getter that had to wait: never the load's own work.
      log_pipeline_wait(recipe->label,
                           built->motion && recipe->motion_fragment ? motion_stem(recipe->stem) : recipe->stem,
                           recipe->variant, d.wait_ms, d.build_ms);
    } else {
      ++built_ahead_;
    }
  };
  // Both functions go to the job store, which runs `done` from within wait_for below or from a
  // later collect. The slot is therefore written on the render thread only.
  jobs_->submit(slot_key(slot), std::move(build), std::move(done));
  if (warm) return {};
  // A build no worker has taken yet runs right here. After a failure the slot is still null, and
  // that is what the caller gets.
  jobs_->wait_for(slot_key(slot));
  return *slot;
}

// Meant for pipelines built in place, outside the job store: line_pipeline passes its one measured
// time as both the wait and the build.
void Render3D::log_pipeline_created(const char* label, const std::string& stem, const std::string& variant,
                                    double wait_ms, double build_ms) {
  // A build made in the frame, the load's included: the first frame's
  // lines say so in their fix.
  log_pipeline_wait(label, stem, variant, wait_ms, build_ms);
}

// Adds one wait to the running totals and to the frame's own, keeps it as the last wait for
// write_pipeline_stats, and logs it as a JSON line. Waits for further forms of an already
// installed pipeline do not come here; they are counted in narrow_.
void Render3D::log_pipeline_wait(const char* label, const std::string& stem, const std::string& variant,
                                 double wait_ms, double build_ms) {
  ++waited_;
  waited_ms_ += wait_ms;
  ++frame_waits_;
  frame_wait_ms_ += wait_ms;
  last_wait_kind_ = label != nullptr ? label : "";
  last_wait_stem_ = stem;
  last_wait_variant_ = variant;
  last_wait_ms_ = wait_ms;
  last_wait_frame_ = scene_frames_;
  // Up to the first scene frame a wait is part of loading and logged as information; from the
  // second on it is a hitch during play and logged as a warning.
  const bool loading = scene_frames_ <= 1;
  const char* fix = loading ? "the scene's first frame builds what it shows (its load)"
                            : "a kind of draw seen for the first time while in view (spawned / streamed in view): it "
                              "is built ahead when its node is in the scene a frame before it is seen; "
                              "docs/open-world.md\xe3\x80\x8cPIPELINE\xe3\x80\x8d";
  char numbers[160];
  // Starts with a comma and holds only numbers, so it can be spliced unquoted between the variant
  // and the message.
  std::snprintf(numbers, sizeof(numbers), ",\"ms\":%.2f,\"build_ms\":%.2f,\"frame\":%llu", wait_ms, build_ms,
                static_cast<unsigned long long>(scene_frames_));
  const std::string text = "{\"code\":\"render3d.pipeline.created\",\"kind\":" + json_quote(last_wait_kind_) +
                           ",\"stem\":" + json_quote(stem) + ",\"variant\":" + json_quote(variant) + numbers +
                           ",\"message\":\"the frame waited for a pipeline it draws with (built in the frame, not "
                           "ahead)\",\"fix\":" + json_quote(fix) + "}";
  if (loading) {
    platform::log_info("%s", text.c_str());
  } else {
    platform::log_warning("%s", text.c_str());
  }
}

void Render3D::report_motion_unavailable(const std::string& stem, bool skinned) {
  // Once for the renderer's life, whichever check finds it first.
  if (motion_unavailable_reported_) return;
  motion_unavailable_reported_ = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.motion.shader_unavailable")
      .str("shader", motion_stem(stem))
      .str("vertex", skinned ? "mesh3d_skinned_motion.vert" : "mesh3d_motion.vert")
      .str("message",
           "the scene3d pass writes motion vectors but this surface's motion variant could not be loaded: it draws "
           "without them (TAA ghosts it under motion)")
      .str("fix",
           "rebuild the engine (CMakeLists.txt builds <base>.motion.frag and mesh3d_motion.vert) and the project's "
           "shaders (tavric shaders build)");
  platform::log_error("%s", line.build().c_str());
}

// Remembers that a shader is missing, so mesh_pipeline stops asking for it, and logs the cause
// once per key. Surface shaders take the first branch, whatever `pbr` says; the engine's own
// shaders take the rest.
void Render3D::report_shader_unavailable(uint16_t surface_shader, bool clustered, bool pbr) {
  if (surface_shader != 0) {
    // Two keys per surface shader: id 3 gives 6 for the plain form and 7 for the clustered one.
    // mesh_pipeline looks them up by the same formula, so the two places must change together.
    const uint64_t key = static_cast<uint64_t>(surface_shader) * 2 + (clustered ? 1 : 0);
    missing_surface_shaders_.insert(key);
    // A missing clustered form is recorded but not logged, and the plain form is logged only the
    // first time it is found missing.
    if (clustered || !reported_shader_keys_.insert(key).second) return;
    const std::string stem = surface_shader_stem(surface_shader);
    JsonLine line = JsonLine::in_order();
    if (stem == "mesh3d_water.frag") {
      line.str("code", "render3d.water.shader_unavailable")
          .str("shader", stem)
          .str("message", "a WaterSurface3D draws with this engine shader but it could not be loaded: the water is not drawn")
          .str("fix",
               "rebuild the engine so build/shaders holds mesh3d_water.frag and its vertex variants (CMakeLists.txt "
               "compile_hlsl_shader); an exported game.pak ships them with the 3D shaders (tools/game_pak.py)");
    } else if (stem == "mesh3d_terrain.frag") {
      line.str("code", "render3d.terrain.shader_unavailable")
          .str("shader", stem)
          .str("message",
               "a layered Terrain3D draws with this engine shader but it could not be loaded: the layered terrain is "
               "not drawn")
          .str("fix",
               "rebuild the engine so build/shaders holds mesh3d_terrain.frag (CMakeLists.txt compile_hlsl_shader); "
               "an exported game.pak ships it with the 3D shaders (tools/game_pak.py)");
    } else {
      line.str("code", "render3d.surface_shader.unavailable")
          .str("shader", stem)
          .str("message",
               "a 3D material names this surface shader but its compiled output could not be loaded: the meshes that "
               "use it are not drawn")
          .str("fix",
               "create <project>/shaders/<name>.frag.hlsl that includes tavric_surface3d.hlsli and defines void "
               "surface(SurfaceInput i, inout Surface s), then tavric shaders build --project <project> (it names the "
               "line glslc refuses). Added while the game runs: the running engine compiles nothing \xe2\x80\x94 "
               "build, and it retries on the next scene load (reset-scene)");
    }
    platform::log_error("%s", line.build().c_str());
    return;
  }
  // Recorded without a log line; mesh_pipeline then returns null for clustered engine-shaded
  // requests of this shading.
  if (clustered) {
    missing_clustered_[pbr ? 1 : 0] = true;
    return;
  }
  if (!pbr) return;
  // Engine keys sit above every surface shader key.
  const uint64_t key = (uint64_t{1} << 40) + (pbr ? 1 : 0);
  if (!reported_shader_keys_.insert(key).second) return;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.pbr.shader_unavailable")
      .str("shader", "mesh3d_pbr.frag")
      .str("message",
           "rendering.shading_model is \"pbr\" but the PBR mesh shader could not be loaded: the project's lit meshes "
           "are not drawn")
      .str("fix",
           "rebuild the engine so build/shaders holds mesh3d_pbr.frag (CMakeLists.txt compile_hlsl_shader); an "
           "exported game.pak ships it with the 3D shaders (tools/game_pak.py)");
  platform::log_error("%s", line.build().c_str());
}

// Folds feature sets that need no pipeline of their own into one, so that they share a slot.
// draw_pipeline applies it and then calls mesh_pipeline, which applies it again: a second pass
// must not change the result, or the two would look at different slots.
uint32_t Render3D::effective_features(uint16_t surface_shader, bool clustered, uint32_t features) const {
  if (!shader_takes_features(surface_shader) || all_shader_features_ || features == kShaderAllFeatures) {
    return kShaderAllFeatures;
  }
  // The forward shaders have no cluster list to walk instead of their rows.
  if (!clustered) return features & ~kShaderClusterNarrowings;
  // A clustered set that lights from the forward rows keeps their band and
  // kinds; one that walks the cluster's list takes one band for every
  // clustered frame (the load warms these sets before the first frame's
  // clusters say whether their lists hold a light).
  if ((features & kShaderForwardLampRows) != 0) return features;
  return with_lamp_band(features | kShaderLampKinds, 8);
}

// Finds the place where a pipeline is kept, without building it. Full feature sets live in fixed
// tables by geometry, shading and clustering; narrowed ones live in a map. `create` matters only
// to the map: when false, an unknown narrowed set gives null.
gpu::GraphicsPipeline* Render3D::color_pipeline_slot(uint32_t index, bool lit_pbr, bool skinned,
                                                    uint16_t surface_shader, bool clustered, bool instanced,
                                                    bool terrain, uint32_t features, bool create) {
  // The tables hold 15 entries: 3 opaque cull modes and 4 blend modes times 3 cull modes.
  if (index >= 15) return nullptr;
  if (features != kShaderAllFeatures) {
    return feature_pipeline_slot(index, lit_pbr, skinned, surface_shader, clustered, instanced, terrain, features,
                                 create);
  }
  return terrain               ? terrain_.color_slot(lit_pbr, clustered, index, surface_shader)
         : instanced           ? &multimesh_.mesh_pipelines[lit_pbr ? 1 : 0][clustered ? 1 : 0][index]
         : surface_shader != 0 ? &surface_pipelines_[surface_shader][skinned ? 1 : 0][clustered ? 1 : 0][index]
         : skinned             ? &skinned_mesh_pipelines_[lit_pbr ? 1 : 0][clustered ? 1 : 0][index]
                               : &mesh_pipelines_[lit_pbr ? 1 : 0][clustered ? 1 : 0][index];
}

gpu::GraphicsPipeline* Render3D::feature_pipeline_slot(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader,
                                                      bool clustered, bool instanced, bool terrain, uint32_t features,
                                                      bool create) {
  // The feature bits fill the low half. The index starts at bit 32 and, being at most 14, fits the
  // four bits below pbr at 36; the surface shader id comes last because it is the widest. Index 4
  // with pbr sets bits 34 and 36.
  const uint64_t key = (features & kShaderFeatureKeyMask) | (uint64_t{index} << 32) | (uint64_t{pbr} << 36) |
                       (uint64_t{skinned} << 37) | (uint64_t{instanced} << 38) | (uint64_t{terrain} << 39) |
                       (uint64_t{clustered} << 40) | (uint64_t{surface_shader} << 41);
  auto it = feature_pipelines_.find(key);
  if (it != feature_pipelines_.end()) return it->second.get();
  if (!create) return nullptr;
  auto& slot = feature_pipelines_[key];
  // Allocated on its own so that its address survives when the map grows: a pending job is keyed
  // by that address and its callback writes through it.
  slot = std::make_unique<gpu::GraphicsPipeline>();
  return slot.get();
}

// Picks a pipeline for a draw now, waiting only if nothing usable is built. It tries the exact
// set, then the set its kind was warmed with, then the full shader. `want` is what this draw
// needs, `kind_features` what its kind was warmed with; a wider set draws correctly and merely
// does more work.
gpu::GraphicsPipeline Render3D::draw_pipeline(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader,
                                              bool clustered, bool instanced, bool terrain, uint32_t want,
                                              uint32_t kind_features) {
  want = effective_features(surface_shader, clustered, want);
  // With no workers, queuing ahead would gain nothing, so the exact set is built while the draw
  // waits.
  if (want == kShaderAllFeatures || !jobs_ || jobs_->worker_count() == 0) {
    return mesh_pipeline(index, pbr, skinned, surface_shader, clustered, instanced, terrain, false, want);
  }
  kind_features = effective_features(surface_shader, clustered, kind_features);
  const bool lit_pbr = pbr || surface_shader != 0;
  // Looks without creating, so asking for a set that nobody has requested adds no empty slot to
  // the map.
  const auto built = [&](uint32_t features) {
    const gpu::GraphicsPipeline* slot =
        color_pipeline_slot(index, lit_pbr, skinned, surface_shader, clustered, instanced, terrain, features, false);
    return slot != nullptr ? *slot : gpu::GraphicsPipeline{};
  };
  if (const gpu::GraphicsPipeline own = built(want)) return own;
  // Not built yet: queue it, and draw with a built set that covers it (the
  // one its kind was warmed with, else the full shader).
  mesh_pipeline(index, pbr, skinned, surface_shader, clustered, instanced, terrain, true, want);
  // A set that lacks a feature the draw wants must not stand in for it, hence the covering test.
  const bool kind_covers = kind_features != want && shader_features_cover(kind_features, want);
  if (kind_covers) {
    if (const gpu::GraphicsPipeline kind = built(kind_features)) return kind;
  }
  if (const gpu::GraphicsPipeline full = built(kShaderAllFeatures)) return full;
  // Nothing built covers it: wait, for the warmed set when it covers (it
  // was queued first); a set that cannot be built falls back to the full shader.
  const gpu::GraphicsPipeline waited = mesh_pipeline(index, pbr, skinned, surface_shader, clustered, instanced,
                                                     terrain, false, kind_covers ? kind_features : want);
  if (waited) return waited;
  return mesh_pipeline(index, pbr, skinned, surface_shader, clustered, instanced, terrain, false, kShaderAllFeatures);
}

// Returns the pipeline of one kind of colour draw, building it if needed. Checks run from cheap to
// costly: installed slot, pending job, known failure, known missing shader. Only then is a recipe
// put together and handed to build_pipeline_async. With `ahead` the call does not wait and returns
// null until the build is installed; null without it means this pipeline cannot be had.
gpu::GraphicsPipeline Render3D::mesh_pipeline(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader,
                                              bool clustered, bool instanced, bool terrain, bool ahead,
                                              uint32_t features) {
  if (index >= 15 || setup_.device == nullptr) return {};
  // Terrain and instanced geometry come with their own vertex programs;
  // static, skinned, instanced and terrain geometry, engine-shaded or with a
  // surface shader, is built here.
  if (terrain && (skinned || instanced)) return {};
  if (instanced && !load_instanced_shaders()) return {};
  if (terrain && !terrain_.ensure_pipelines(setup_.vertex_shader)) return {};
  // Surface shaders are treated as PBR throughout, for their slot as well as for their buffer
  // counts.
  const bool lit_pbr = pbr || surface_shader != 0;
  features = effective_features(surface_shader, clustered, features);
  gpu::GraphicsPipeline* slot =
      color_pipeline_slot(index, lit_pbr, skinned, surface_shader, clustered, instanced, terrain, features, true);
  if (slot == nullptr) return {};
  if (*slot) return *slot;
  gpu::GraphicsPipeline pending;
  // Has to come before the failure test and the recipe: a second submit for a pending slot would
  // be dropped.
  if (take_pending_pipeline(slot, ahead, pending)) return pending;
  if (failed_pipeline_slots_.count(slot_key(slot)) != 0) return {};

  std::string stem = surface_shader != 0 ? surface_shader_stem(surface_shader) : engine_stem(lit_pbr);
  if (surface_shader != 0 &&
      missing_surface_shaders_.count(static_cast<uint64_t>(surface_shader) * 2 + (clustered ? 1 : 0)) != 0) {
    return {};
  }
  if (clustered) {
    if (surface_shader == 0 && missing_clustered_[lit_pbr ? 1 : 0]) return {};
    stem = clustered_stem(stem);
  }
  // A surface shader id without a stem has nothing to load. It is reported now, as no build will
  // run that could report it.
  if (stem.empty() || (surface_shader != 0 && surface_shader_stem(surface_shader).empty())) {
    report_shader_unavailable(surface_shader, clustered, lit_pbr);
    return {};
  }
  // A surface shader's vertex() replaces the mesh vertex shader of static
  // geometry; terrain pieces are lifted by the terrain vertex shader.
  const bool hooked =
      !terrain && !skinned && !instanced && surface_shader != 0 && resolve_surface_vertex_hook(surface_shader);
  // Later assignments override earlier ones, so each geometry ends with its own vertex shader. If
  // that one failed to load, the null shader stops the build below instead of falling back to a
  // mismatched one.
  gpu::Shader vertex_shader = terrain ? terrain_.vertex_shader() : mesh_vs_;
  if (skinned) vertex_shader = ensure_skinned_shaders() ? skinned_vs_ : gpu::Shader{};
  if (hooked) vertex_shader = surface_vertex_hook_shader(surface_shader, 0);
  if (instanced) vertex_shader = multimesh_.mesh_vs;
  if (!vertex_shader) return {};

  auto recipe = std::make_shared<PipelineRecipe3D>();
  recipe->label = "mesh";
  recipe->stem = stem;
  recipe->variant = pipeline_kind_name(index, skinned, instanced, terrain, clustered, false);
  if (hooked) recipe->variant += " vertex()";
  recipe->vertex_shader = vertex_shader;
  recipe->fragment = shared_fragment_shader(stem, lit_pbr ? 4 : 2, clustered ? 3 : 0);

  const TargetFormats3D& f = target_formats_;
  MeshVertexInput3D input;
  fill_mesh_vertex_input(skinned, input);
  gpu::ColorTargetDescription targets[2];
  // For opaque indices the subtraction wraps around, but the mode is then never read because
  // blending is off.
  targets[0] = color_target_for_blend(f.color, index > 2, (index - 3) / 3);
  const bool has_motion = f.motion != gpu::TextureFormat::Invalid;
  // A pipeline must declare every target of its pass. The plain fragment shader writes no motion,
  // so a zero write mask keeps what the motion target already holds.
  if (has_motion) {
    targets[1].format = f.motion;
    targets[1].blend_state.enable_color_write_mask = true;
    targets[1].blend_state.color_write_mask = 0;
  }
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_input_state = instanced ? instanced_vertex_input() : input.state();
  info.primitive_type = gpu::PrimitiveType::TriangleList;
  info.rasterizer_state.fill_mode = gpu::FillMode::Fill;
  // Index 13 gives (13 - 3) % 3 = 1, front culling, and its blend mode is (13 - 3) / 3 = 3,
  // screen.
  const uint32_t cull = index < 3 ? index : (index - 3) % 3;
  info.rasterizer_state.cull_mode = cull == 0 ? gpu::CullMode::Back : cull == 1 ? gpu::CullMode::Front : gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.rasterizer_state.enable_depth_clip = true;
  info.multisample_state.sample_count = f.samples;
  info.depth_stencil_state.enable_depth_test = true;
  // Greater passes because depth is reversed here: nearer surfaces have the larger value. Equal
  // must pass too, so that a surface can draw over its own earlier depth.
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
  // Blended draws are tested against depth but leave it alone, so they do not hide what is drawn
  // after them.
  info.depth_stencil_state.enable_depth_write = index < 3;
  info.target_info.color_target_descriptions = targets;
  info.target_info.num_color_targets = has_motion ? 2 : 1;
  info.target_info.depth_stencil_format = f.depth;
  info.target_info.has_depth_stencil_target = f.depth != gpu::TextureFormat::Invalid;
  info.label = terrain ? "scene3d terrain" : "scene3d mesh";
  // A narrowed feature set specialises the fragment shader (constant 0).
  if (features != kShaderAllFeatures) {
    // Points at the local parameter, which is fine because store copies the value before this
    // function returns.
    info.fragment_constants = &features;
    info.num_fragment_constants = 1;
  }
  // Copied before the motion form is set up: the edits to targets[1] and info further down then
  // reach motion_create alone.
  recipe->create.store(info);
  if (features != kShaderAllFeatures) {
    // Ties the narrowed form to the slot of its full form, so that the statistics count both as
    // one pipeline.
    recipe->counted_as = color_pipeline_slot(index, lit_pbr, skinned, surface_shader, clustered, instanced, terrain,
                                             kShaderAllFeatures, true);
  }
  // Opaque draws write the motion target through the motion variant; the
  // plain one masks it off.
  if (has_motion && index < 3) {
    if (ensure_motion_shaders()) {
      recipe->motion_vertex_shader = terrain     ? terrain_.motion_vertex_shader()
                                     : instanced ? multimesh_.motion_vs
                                     : hooked  ? surface_vertex_hook_shader(surface_shader, 1)
                                     : skinned ? skinned_motion_vs_
                                               : motion_vs_;
      recipe->motion_fragment = shared_fragment_shader(motion_stem(stem), lit_pbr ? 4 : 2, clustered ? 3 : 0);
      // Turning the mask off lets the motion variant write the target, the one difference in fixed
      // state from the plain form.
      targets[1].blend_state.enable_color_write_mask = false;
      info.vertex_shader = recipe->motion_vertex_shader;
      recipe->motion_create.store(info);
    } else {
      report_motion_unavailable(stem, skinned);
    }
  }

  // Runs on the render thread just before the slot is filled, and is skipped for cancelled or
  // outdated builds. Everything is captured by value because a warm build finishes after this
  // function has returned.
  auto report = [this, surface_shader, clustered, lit_pbr, skinned, instanced, terrain, index,
                 stem](const PipelineBuilt3D& built) {
    if (built.motion && built.pipeline) {
      // Generation and index of the handle together identify the pipeline, so a later one reusing
      // the index is not mistaken for a motion pipeline.
      motion_pipelines_.insert((uint64_t{built.pipeline.generation} << 32) | built.pipeline.index);
    }
    if (!built.fragment_ok) {
      report_shader_unavailable(surface_shader, clustered, lit_pbr);
      return;
    }
    // The plain variant stands in: the surface draws without motion vectors.
    if (built.motion_unavailable) report_motion_unavailable(stem, skinned);
    if (!built.pipeline) {
      const char* family = skinned ? "skinned " : instanced ? "instanced " : terrain ? "terrain " : "";
      platform::log_error("[render3d] %s%s pipeline %zu: %s", family, stem.c_str(), static_cast<size_t>(index),
                          built.error.c_str());
    }
  };
  return build_pipeline_async(slot, recipe, ahead, report);
}

// Builds one of the two line pipelines directly on the render thread, not as a job: kind 0 draws
// over everything, kind 1 is tested against depth. A failed build is remembered and not repeated
// until the next reset. A missing vertex shader is not remembered, so the call works once it has
// been loaded.
gpu::GraphicsPipeline Render3D::line_pipeline(int kind) {
  if (kind < 0 || kind > 1 || setup_.device == nullptr) return {};
  gpu::GraphicsPipeline& slot = line_pipelines_[static_cast<size_t>(kind)];
  if (slot) return slot;
  if (failed_pipeline_slots_.count(slot_key(&slot)) != 0 || !line_vs_) return {};
  const auto start = std::chrono::steady_clock::now();
  const gpu::Shader fs = setup_.fragment_shader ? setup_.fragment_shader("line3d.frag", 0, 0) : gpu::Shader{};
  if (!fs) {
    failed_pipeline_slots_.insert(slot_key(&slot));
    return {};
  }
  const TargetFormats3D& f = target_formats_;
  const gpu::VertexBufferDescription buffer{0, sizeof(LineVertex3D), gpu::VertexInputRate::Vertex, 0};
  // The position takes bytes 0-11 and the colour starts at 12; both offsets must match the layout
  // of LineVertex3D.
  const gpu::VertexAttribute attributes[2] = {{0, 0, gpu::VertexElementFormat::Float3, 0},
                                              {1, 0, gpu::VertexElementFormat::Float4, 12}};
  gpu::ColorTargetDescription targets[2];
  targets[0] = color_target_for_blend(f.color, true, 0);
  const bool has_motion = f.motion != gpu::TextureFormat::Invalid;
  if (has_motion) {
    // Lines write no motion vectors, but the pass still has the target, so it is declared and
    // masked off.
    targets[1].format = f.motion;
    targets[1].blend_state.enable_color_write_mask = true;
    targets[1].blend_state.color_write_mask = 0;
  }
  gpu::GraphicsPipelineCreateInfo info;
  info.vertex_shader = line_vs_;
  info.fragment_shader = fs;
  info.vertex_input_state = {&buffer, 1, attributes, 2};
  info.primitive_type = gpu::PrimitiveType::LineList;
  info.rasterizer_state.cull_mode = gpu::CullMode::None;
  info.rasterizer_state.front_face = gpu::FrontFace::Clockwise;
  info.multisample_state.sample_count = f.samples;
  info.depth_stencil_state.enable_depth_test = kind == 1;
  info.depth_stencil_state.compare_op = gpu::CompareOp::GreaterOrEqual;
  info.depth_stencil_state.enable_depth_write = false;
  info.target_info.color_target_descriptions = targets;
  info.target_info.num_color_targets = has_motion ? 2 : 1;
  info.target_info.depth_stencil_format = f.depth;
  info.target_info.has_depth_stencil_target = f.depth != gpu::TextureFormat::Invalid;
  info.label = "scene3d lines";
  slot = setup_.device->create_graphics_pipeline(info);
  if (!slot) {
    failed_pipeline_slots_.insert(slot_key(&slot));
    platform::log_error("[render3d] line pipeline: %s", setup_.device->error().c_str());
    return {};
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  log_pipeline_created("lines", "line3d.frag", kind == 1 ? "depth_test" : "overlay", ms, ms);
  return slot;
}

// Queues the pipelines a submitted draw will need, before it is seen. It derives the same index
// the draw uses, then warms the colour pipeline and, where they apply, its clustered, prepass and
// shadow companions. Each kind passes once per feature set, so calling this for every submitted
// draw is cheap.
void Render3D::warm_pipeline_for_draw(const DrawParams3D& params, bool sprite, bool skinned, bool instanced,
                                      bool terrain) {
  // Nothing is queued ahead while a bake records its captures; the
  // scene-start recording (a cached bake that may load) warms as usual.
  if (!jobs_ || jobs_->worker_count() == 0 || probe_capture_.for_bake) return;
  const DrawPipelineKeys3D k = select_draw_pipeline_keys(frame_env_, params, sprite ? 1 : 0);
  const bool blended = k.alpha_class == 2;
  const uint32_t cull = std::min<uint32_t>(k.cull, 2);
  const uint32_t blend = std::min<uint32_t>(k.blend_mode, 3);
  // Blend mode 2 with cull 1 gives 2 * 3 + 3 + 1 = 10; opaque draws use the cull value itself, 0
  // to 2.
  const uint32_t index = blended ? blend * 3 + 3 + cull : cull;
  const bool prepass = !sprite && !blended;
  const bool shadow = !blended && params.casts_shadows != 0;
  const auto warm_kind = [&](uint32_t i, uint32_t features) {
    const bool pbr = k.pbr != 0 || k.shader_id != 0;
    // The feature set joins the key: a kind seen with new features is
    // warmed again, and counts once among the kinds.
    const uint64_t kind_key = pipeline_kind_key(i, pbr, skinned, instanced, terrain, prepass, shadow, k.shader_id);
    // The kind key uses the low 32 bits and the features the bits above. The top bit marks the
    // full set, so it cannot be confused with a narrowed set whose masked bits are the same.
    const uint64_t key = kind_key | (uint64_t{features & kShaderFeatureKeyMask} << 32) |
                         (uint64_t{features == kShaderAllFeatures} << 63);
    if (!kind_feature_keys_.insert(key).second) return;
    pipeline_kind_keys_.insert(kind_key);
    PipelineKind3D kind;
    kind.index = i;
    kind.features = features;
    kind.pbr = pbr ? 1 : 0;
    kind.skinned = skinned ? 1 : 0;
    kind.instanced = instanced ? 1 : 0;
    kind.terrain = terrain ? 1 : 0;
    kind.stem_id = k.shader_id;
    kind.cull = static_cast<uint8_t>(cull);
    kind.prepass = prepass ? 1 : 0;
    pipeline_kinds_.push_back(kind);
    mesh_pipeline(i, pbr, skinned, k.shader_id, false, instanced, terrain, true, features);
    // The clustered form is a separate pipeline and is warmed only once clustered_warm_ is set.
    if (clustered_warm_) mesh_pipeline(i, pbr, skinned, k.shader_id, true, instanced, terrain, true, features);
    // The prepass and shadow getters take the stem only when its vertex() moves this draw.
    const uint16_t hook =
        !skinned && !instanced && !terrain && resolve_surface_vertex_hook(k.shader_id) ? k.shader_id : 0;
    // No prepass pipelines are built ahead unless a screen effect is on, and none for blended
    // draws or sprites.
    if (prepass && screen_effects_.any()) {
      prepass_pipeline(cull, skinned, instanced, hook, false, terrain, true);
      if (decal_warm_) prepass_pipeline(cull, skinned, instanced, hook, true, terrain, true);
    }
    // Without a valid first cascade or a used positional shadow, this frame has no shadow pass to
    // build for.
    if (shadow && (frame_env_.cascade0.valid || frame_env_.positional.used > 0)) {
      shadow_pipeline(cull, skinned, instanced, hook, terrain, true, params.alpha_class == 1);
    }
  };
  warm_kind(index, k.features);
  // Terrain is also drawn without culling, so that variant is warmed as well: index 2 when opaque,
  // blend * 3 + 5 when blended, for example 5 for normal blending.
  if (terrain && cull != 2) warm_kind(blended ? blend * 3 + 5 : 2, k.features);
  // A layered terrain's flat pieces draw without the triplanar sides, and
  // without the last layers their slope keeps at zero weight (the
  // stitching ring, culled both ways, never does).
  if (terrain && k.features != kShaderAllFeatures) {
    const uint32_t flat = k.features & ~kShaderTerrainTriplanar;
    if (flat != k.features) warm_kind(index, flat);
    const uint32_t layer_bits = (k.features & kShaderTerrainLayerMask) >> kShaderTerrainLayerShift;
    // Steps through the masks of the lowest layers that are narrower than this one. With
    // layer_bits 7 it warms 0, 1 and 3; the full mask 7 was already warmed above.
    for (uint32_t fewer = 0; fewer < layer_bits; fewer = fewer * 2 + 1) {
      warm_kind(index, (flat & ~kShaderTerrainLayerMask) | (fewer << kShaderTerrainLayerShift));
    }
  }
}

// Invalidates all builds under way and forgets what was learnt about kinds and failures, while
// installed pipelines stay in their slots.
void Render3D::reset_pipelines() {
  // Raised before drain, because drain runs the done callbacks: they must see the new number to
  // release their pipelines instead of installing them.
  ++pipeline_generation_;
  if (jobs_) jobs_->drain();
  failed_pipeline_slots_.clear();
  pipeline_kinds_.clear();
  kind_feature_keys_.clear();
  pipeline_kind_keys_.clear();
  clustered_warm_ = decal_warm_ = false;
  // Builds of the old generation installed nothing: their slots stay empty.
  for (auto it = counted_slots_.begin(); it != counted_slots_.end();) {
    it = it->second ? std::next(it) : counted_slots_.erase(it);
  }
}

// Empties every pipeline slot and releases what it held.
void Render3D::drop_all_pipelines() {
  // Comes first, so no pending job is left that could still write through a slot cleared below.
  reset_pipelines();
  // No form is installed any more, so the next build of each pipeline counts as its first again.
  counted_slots_.clear();
  // These entries name handles that are about to be released.
  motion_pipelines_.clear();
  gpu::Device* device = setup_.device;
  for (auto& shading : mesh_pipelines_) {
    for (auto& family : shading) {
      for (gpu::GraphicsPipeline& p : family) {
        // Without a device the handles are only cleared; nothing can be released through it.
        if (device != nullptr && p) device->release_graphics_pipeline(p);
        p = {};
      }
    }
  }
  for (gpu::GraphicsPipeline& p : line_pipelines_) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
    p = {};
  }
  for (gpu::GraphicsPipeline& p : shadow_pipelines_) {
    if (device != nullptr && p) device->release_graphics_pipeline(p);
    p = {};
  }
  release_prepass_pipelines();
  release_instanced_pipelines();
  release_variant_pipelines();
  for (auto& [id, hook] : surface_hooks_) {
    for (gpu::GraphicsPipeline& p : hook.pipelines) {
      if (device != nullptr && p) device->release_graphics_pipeline(p);
      p = {};
    }
  }
  // The terrain's shadow and prepass pipelines draw into targets of their own formats.
  terrain_.release_pipelines(device);
}

void Render3D::write_pipeline_stats(std::ostream& out) const {
  const auto flag = [](bool b) { return b ? "true" : "false"; };
  out << ",\"pipelines\":{\"workers\":" << (jobs_ ? jobs_->worker_count() : 0)
      << ",\"pending\":" << (jobs_ ? jobs_->pending_count() : 0) << ",\"kinds\":" << pipeline_kind_keys_.size()
      << ",\"clustered_warm\":" << flag(clustered_warm_) << ",\"decal_warm\":" << flag(decal_warm_)
      << ",\"warmed\":" << warmed_ << ",\"built_ahead\":" << built_ahead_ << ",\"waited\":" << waited_
      << ",\"waited_ms\":" << waited_ms_ << ",\"frame\":{\"waited\":" << frame_waits_
      << ",\"waited_ms\":" << frame_wait_ms_ << "},\"scene_frames\":" << scene_frames_;
  // Left out until something has waited, since the last_wait_ fields mean nothing before that.
  if (waited_ != 0) {
    out << ",\"last\":{\"kind\":" << json_quote(last_wait_kind_) << ",\"stem\":" << json_quote(last_wait_stem_)
        << ",\"variant\":" << json_quote(last_wait_variant_) << ",\"ms\":" << last_wait_ms_
        << ",\"frame\":" << last_wait_frame_ << "}";
  }
  out << "}";
}

}  // namespace game
