/*
 * Keeps what the code under test submits in plain public containers, to be checked afterwards. 2D,
 * UI and frame calls go through record() into `calls`, in order and with the 2D draw state of that
 * moment. 3D meshes, boards, lines, particles, trails, multimeshes and effect records go into
 * typed lists of their own, so their order against `calls` is not kept. Queries are answered from
 * public fields or with fixed values, which a test sets before it drives the scene. Nothing is
 * cleared between frames: a test that wants one frame clears the lists itself.
 */
#pragma once
// A Renderer that draws nothing and records every call, for scene and UI
// tests that check what would be drawn, in which order and with which state.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/meshes/joint_palette_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/particles/particle_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/renderer.h"

namespace testkit {

// Overrides that neither record nor store anything are there to satisfy the interface, with
// answers such as false, 0 or an empty result.
class RecordingRenderer : public game::Renderer {
 public:
  // One row for very different calls: a field the call has no value for keeps its default, so a
  // default rect may just mean that the call's geometry was not recorded.
  struct Call {
    std::string what;          // "draw_sprite", "select_canvas_layer 2", ...
    // Kept as an address for comparing identity; it is not owned and may dangle once the test
    // frees the resource.
    const void* source = nullptr;  // texture or material the call named
    game::Transform2D transform{};
    game::Rect2 rect{};
    game::Color color{};
    game::DrawState2D state{};  // the 2D draw state at the call
    game::Rect2 uv{};           // draw_sprite only
    bool rotated = false;       // draw_sprite only
    const game::Material* material = nullptr;  // draw_sprite only
  };
  std::vector<Call> calls;
  // The quads are copied, so they stay readable after the caller reuses its array.
  struct ParticleSubmission {
    game::ParticleBatchParams3D params;
    std::vector<game::ParticleQuad3D> quads;
  };
  std::vector<ParticleSubmission> particle_submissions;
  bool snap = false;
  // Answers both render3d_available and can_draw_3d, so the two can't disagree.
  bool available_3d = false;
  // A running sum over the calls, not the last value.
  uint32_t skipped_3d = 0;
  // Holds the last report only.
  game::ParticleBudget3D particles3d_budget{};
  // The one source for the logical, drawable, layer and viewport sizes, so changing it keeps them
  // all in step.
  game::Vec2 logical{320.0f, 180.0f};

  // Just the call names, in order, which makes a whole sequence easy to compare with an expected
  // list.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.what);
    return out;
  }

  // There is no device, so code that uploads through it has to cope with null.
  game::gpu::Device* gpu_device() override { return nullptr; }
  void begin_frame(const game::CameraFunction& camera) override {
    frame_active_ = true;
    // An empty camera function gives the default transform. The result is what camera_2d() returns
    // until the next begin_frame.
    camera_ = camera ? camera(logical) : game::Transform2D{};
    record("begin_frame");
  }
  void draw_sprite(const game::Transform2D& t, const game::Texture& texture, const game::Rect2& uv,
                   const game::Rect2& dest, const game::Color& color, const game::Material* material, bool rotated,
                   uint32_t) override {
    // record() fills the shared fields and the lines below complete the same entry through
    // calls.back(), so no other call may be recorded in between.
    record("draw_sprite", &texture, t, dest, color);
    calls.back().uv = uv;
    calls.back().rotated = rotated;
    calls.back().material = material;
    last_uv = uv;
  }
  void draw_quad(const game::Transform2D& t, const game::Rect2& dest, const game::Color& color,
                 const game::Material* material) override {
    // The material goes into `source` here, since a quad has no texture; the `material` field
    // stays null.
    record("draw_quad", material, t, dest, color);
  }
  void draw_mesh(const game::Transform2D& t, const game::Texture& texture, const game::MeshVertex2D*, int, const uint16_t*,
                 int, uint32_t, const game::Color& color) override {
    // Vertices and indices are not kept, only the texture, transform and colour.
    record("draw_mesh", &texture, t, {}, color);
  }
  void draw_textured_mesh(const game::Transform2D& t, const game::Texture& texture, const game::MeshVertex2D*, int,
                          const uint16_t*, int, uint32_t, const game::Color& color) override {
    record("draw_textured_mesh", &texture, t, {}, color);
  }
  void draw_colored_mesh(const game::Transform2D& t, const game::MeshVertex2D*, int, const uint16_t*, int, uint32_t,
                         const game::Color& color) override {
    // No texture is involved, so `source` is null.
    record("draw_colored_mesh", nullptr, t, {}, color);
  }
  int create_tile_chunk_mesh(const game::TileChunkVertex*, int, const uint16_t*, int) override {
    // Named with the id about to be returned: the first chunk logs "create_tile_chunk_mesh 1" and
    // returns 1.
    record("create_tile_chunk_mesh " + std::to_string(chunks_ + 1));
    return ++chunks_;
  }
  // Destroying does not lower the counter, so an id is not handed out twice.
  void destroy_tile_chunk_mesh(int id) override { record("destroy_tile_chunk_mesh " + std::to_string(id)); }
  void draw_tile_chunk(const game::Transform2D& t, const game::Texture& texture, int chunk_id,
                       const game::Color& color) override {
    record("draw_tile_chunk " + std::to_string(chunk_id), &texture, t, {}, color);
  }
  bool view_rect_2d(game::Rect2& out) override {
    // `out` is left untouched when the view is not known.
    if (view_known) out = view;
    return view_known;
  }
  game::Transform2D camera_2d() override { return camera_; }
  bool render3d_available() override { return available_3d; }
  void count_skipped_3d_draws(uint32_t n) override { skipped_3d += n; }
  void report_particles3d_budget(const game::ParticleBudget3D& b) override { particles3d_budget = b; }
  void set_anti_aliasing(const game::AntiAliasingSettings& s) override { aa_ = s; }
  game::AntiAliasingSettings anti_aliasing() override { return aa_; }
  // Stays at the defaults whatever set_anti_aliasing was given, so the project's settings and the
  // current ones can differ.
  game::AntiAliasingSettings project_anti_aliasing() override { return {}; }
  void end_frame() override {
    // Logged while the frame still counts as active.
    record("end_frame");
    frame_active_ = false;
  }
  game::Vec2 logical_size() override { return logical; }
  game::Vec2 logical_size_default() override { return logical; }
  void drawable_size(uint32_t& w, uint32_t& h) override {
    // The cast drops fractions: a logical width of 320.5 gives 320.
    w = static_cast<uint32_t>(logical.x);
    h = static_cast<uint32_t>(logical.y);
  }
  // Scale 1 keeps logical units and pixels the same, so expected positions need no conversion.
  float stretch_scale() override { return 1.0f; }
  game::Vec2 layer_logical_size(int) override { return logical; }
  game::Rect2 layer_viewport_rect(int) override { return {0.0f, 0.0f, logical.x, logical.y}; }
  float layer_stretch_scale(int) override { return 1.0f; }
  // No layers are reported, although selecting one is still recorded.
  std::vector<int> canvas_layer_ids() override { return {}; }
  void select_canvas_layer(int layer) override { record("select_canvas_layer " + std::to_string(layer)); }
  void set_draw_above_ui(bool on) override { record(on ? "above_ui on" : "above_ui off"); }
  game::Rect2 viewport_rect() override { return {0.0f, 0.0f, logical.x, logical.y}; }
  void set_frame_index(uint64_t) override {}
  void set_scene_generation(uint64_t) override {}
  void set_frame_time(double, double) override {}
  bool wait_for_gpu_idle() override { return true; }
  bool snap_2d_transforms_to_pixel() override { return snap; }
  void set_postprocess_material(const game::Material* material) override {
    // Null is stored too, so a test can see that the material was taken off.
    postprocess_material = material;
    record("set_postprocess_material", material);
  }
  void set_screen_material(const game::Texture* lut, const game::Material* material) override {
    // The entry names the material; the texture is found only in screen_lut.
    record("set_screen_material", material);
    screen_lut = lut;
  }
  void clear_3d_resources() override { record("clear_3d_resources"); }
  void set_probe_scene(const std::string& scene) override { record("set_probe_scene " + scene); }

  // The slots the scene tests do not look at: trivial answers.
  void draw_scene_3d(const game::RenderView3D& camera, const game::EnvironmentSettings& environment,
                     const game::FrameLightSet3D& lights) override {
    // The name goes into `calls` once per scene, while the three records below are overwritten, so
    // only the last scene's inputs can be read.
    record("draw_scene_3d");
    last_camera_3d = camera;
    last_environment_3d = environment;
    last_lights_3d = lights;
  }
  game::RenderView3D last_camera_3d{};
  game::EnvironmentSettings last_environment_3d{};
  game::FrameLightSet3D last_lights_3d{};
  bool read_pixel(int, int, std::array<float, 4>&, std::string&) override { return false; }
  // Mesh ids from 1 (0 for every mesh while refuse_meshes is set); each
  // create and destroy is listed by id.
  int create_mesh_3d(const game::MeshVertex3D*, uint32_t, const uint32_t*, int) override { return new_mesh_id(); }
  // Listed without checking that the id exists, so a mesh destroyed twice appears twice.
  void destroy_mesh_3d(int id) override { destroyed_meshes.push_back(id); }
  int create_skinned_mesh_3d(const game::MeshVertex3D*, const game::SkinInfluence3D*, uint32_t, const uint32_t*,
                             int) override {
    return new_mesh_id();
  }
  // Static and skinned meshes share this one sequence, so an id is unique across both. A refused
  // mesh uses up no id and is not listed.
  int new_mesh_id() {
    if (refuse_meshes) return 0;
    created_meshes.push_back(next_mesh_id);
    return next_mesh_id++;
  }
  // Can be switched in the middle of a test; ids go on from where they stopped.
  bool refuse_meshes = false;
  int next_mesh_id = 1;
  std::vector<int> created_meshes;
  std::vector<int> destroyed_meshes;
  void set_mesh_lods(int, const game::MeshLodSet3D&) override {}
  // Each mesh draw, static or skinned, in submission order.
  struct MeshDraw3D {
    game::Transform3D world{};
    uint32_t mesh = 0;
    game::DrawParams3D params{};
    game::UvTransform3D uv{};
    uint64_t key = 0;
    bool skinned = false;
    game::JointPalette3D joints{};
  };
  // Static and skinned draws share the list so that their relative order is kept; `skinned` tells
  // them apart.
  std::vector<MeshDraw3D> mesh_draws_3d;
  void draw_mesh_3d(const game::Transform3D& world, uint32_t mesh, const game::DrawParams3D& params,
                    const game::UvTransform3D& uv, uint64_t key) override {
    // A static draw gets an empty joint palette.
    mesh_draws_3d.push_back({world, mesh, params, uv, key, false, {}});
  }
  void draw_skinned_mesh_3d(const game::Transform3D& world, uint32_t mesh, const game::DrawParams3D& params,
                            const game::UvTransform3D& uv, const game::JointPalette3D& joints, uint64_t key) override {
    // The palette is stored in the entry together with the transform and parameters.
    mesh_draws_3d.push_back({world, mesh, params, uv, key, true, joints});
  }
  // Each board draw, in submission order.
  struct SpriteDraw3D {
    game::Transform3D world{};
    game::DrawParams3D params{};
    game::UvTransform3D uv{};
    uint64_t key = 0;
  };
  std::vector<SpriteDraw3D> sprite_draws_3d;
  void draw_sprite_3d(const game::Transform3D& world, const game::DrawParams3D& params, const game::UvTransform3D& uv,
                      uint64_t key) override {
    sprite_draws_3d.push_back({world, params, uv, key});
  }
  // Each 3D line submission: its segment count, colour, depth test and the
  // segments' end points in pairs.
  struct LineDraw3D {
    int count = 0;
    game::Color color{};
    int depth_tested = 0;
    // Two points per segment, so 3 segments give 6 points.
    std::vector<game::Vec3d> points;
  };
  std::vector<LineDraw3D> line_draws_3d;
  void draw_lines_3d(const game::Vec3d* segments, int count, const game::Color& color, int depth_tested) override {
    // The count is stored as passed, even when a null array or a count of zero or less leaves
    // `points` empty. A test can therefore see an empty submission.
    line_draws_3d.push_back({count, color, depth_tested,
                             segments != nullptr && count > 0
                                 ? std::vector<game::Vec3d>(segments, segments + static_cast<size_t>(count) * 2)
                                 : std::vector<game::Vec3d>{}});
  }
  void draw_particles_3d(const game::ParticleBatchParams3D& params, const game::ParticleQuad3D* quads,
                         int count) override {
    // Reads count quads from the array, so the caller must supply at least that many.
    particle_submissions.push_back({params, std::vector<game::ParticleQuad3D>(quads, quads + count)});
  }
  struct TrailSubmission {
    game::TrailRibbonParams3D params;
    std::vector<game::TrailRibbonVertex3D> vertices;  // four per quad
  };
  std::vector<TrailSubmission> trail_submissions;
  void draw_trail_3d(const game::TrailRibbonParams3D& params, const game::TrailRibbonVertex3D* vertices,
                     int quads) override {
    // Two quads read 8 vertices. A null array or no quads stores the parameters with an empty list
    // instead of skipping the call.
    trail_submissions.push_back(
        {params, vertices != nullptr && quads > 0
                     ? std::vector<game::TrailRibbonVertex3D>(vertices, vertices + static_cast<size_t>(quads) * 4)
                     : std::vector<game::TrailRibbonVertex3D>{}});
  }
  // Instance sets: refused (0) unless accept_multimeshes is set, then ids
  // from 1 with their instance counts; each chunk draw in submission order.
  int create_multimesh_3d(const game::MultiMeshInstanceData3D*, int count) override {
    // Zero is the refusal, as with meshes, and leaves no trace in created_multimeshes.
    if (!accept_multimeshes) return 0;
    // Only the id and instance count are kept; the instance data itself is not.
    created_multimeshes.push_back({next_multimesh_id, count});
    return next_multimesh_id++;
  }
  void destroy_multimesh_3d(int id) override { destroyed_multimeshes.push_back(id); }
  void draw_multimesh_3d(const game::Transform3D& world, uint32_t mesh, const game::DrawParams3D& params,
                         const game::UvTransform3D&, const game::MultiMeshDrawArgs3D& args, uint64_t key) override {
    // The UV transform is not stored for these draws, unlike for single meshes.
    multimesh_draws_3d.push_back({world, mesh, params, args, key});
  }
  struct MultiMeshSet {
    int id = 0;
    int count = 0;
  };
  struct MultiMeshDraw {
    game::Transform3D world{};
    uint32_t mesh = 0;
    game::DrawParams3D params{};
    game::MultiMeshDrawArgs3D args{};
    uint64_t key = 0;
  };
  // Off by default, so a test that needs instance sets has to ask for them before the scene
  // creates any.
  bool accept_multimeshes = false;
  int next_multimesh_id = 1;
  std::vector<MultiMeshSet> created_multimeshes;
  std::vector<int> destroyed_multimeshes;
  std::vector<MultiMeshDraw> multimesh_draws_3d;
  void set_multimesh_gpu_cull(bool) override {}
  bool multimesh_gpu_cull() override { return false; }
  bool verify_multimesh_cull(std::string&, std::string&) override { return false; }
  // Terrain is refused with id 0, and its draws and removals leave no record.
  int upload_terrain(const game::TerrainUploadDesc3D&) override { return 0; }
  bool update_terrain(int, const game::TerrainUploadDesc3D&) override { return false; }
  void destroy_terrain(int) override {}
  void draw_terrain(const game::TerrainDraw3D&) override {}
  bool can_draw_3d() override { return available_3d; }
  bool probe_capture_recording() override { return false; }
  // The effect nodes' records, in submission order.
  std::vector<game::FogVolumeRecord3D> fog_volumes;
  // These lists grow over frames, so a node that submits once per frame adds one entry for each
  // frame run.
  std::vector<game::ProbeGIRecord3D> probe_gi;
  std::vector<game::DecalRecord3D> decals;
  std::vector<game::ReflectionProbeRecord3D> reflection_probes;
  void submit_fog_volume(const game::FogVolumeRecord3D& r) override { fog_volumes.push_back(r); }
  void submit_probe_gi(const game::ProbeGIRecord3D& r) override { probe_gi.push_back(r); }
  void submit_decal(const game::DecalRecord3D& r) override { decals.push_back(r); }
  void submit_reflection_probe(const game::ReflectionProbeRecord3D& r) override { reflection_probes.push_back(r); }
  void set_probe_cache_mode(uint8_t) override {}
  game::ProbeBakeStatus probe_bake_status() override { return {}; }
  bool take_probe_bake(std::vector<uint8_t>&, std::string&) override { return false; }
  bool sample_probes(const game::ProbeSampleRequest&, game::ProbeSampleReport&) override { return false; }
  void draw_ui_rect(float, float, float, float, const game::Color& color) override {
    // Only the colour is kept: the rectangle in this entry is empty, unlike that of draw_ui_box.
    record("draw_ui_rect", nullptr, {}, {}, color);
  }
  // Filter, mask, group and clip calls record just their names; a test checks the nesting by the
  // order of pushes and pops.
  void push_color_filter(const std::vector<game::ColorMatrix>&) override { record("push_color_filter"); }
  void pop_color_filter() override { record("pop_color_filter"); }
  void push_ui_mask(std::shared_ptr<UIMask>) override { record("push_ui_mask"); }
  void pop_ui_mask() override { record("pop_ui_mask"); }
  void begin_filter_group(std::shared_ptr<UIFilterGroup>) override { record("begin_filter_group"); }
  void end_filter_group() override { record("end_filter_group"); }
  void draw_ui_box(float x, float y, float w, float h, const game::Color& fill, const game::UIBoxStyle&,
                   const game::UITransform&) override {
    // The style and UI transform are dropped, so the rect is the one passed in, before any
    // transform.
    record("draw_ui_box", nullptr, {}, {x, y, w, h}, fill);
  }
  void draw_world_ui_box(const game::Transform2D& t, float x, float y, float w, float h, const game::Color& color,
                         const game::UIBoxStyle&) override {
    // Keeps both the world transform and the local rect, without combining them.
    record("draw_world_ui_box", nullptr, t, {x, y, w, h}, color);
  }
  void draw_text(const game::Transform2D& t, const char* text, float, float, float, const game::Color& color,
                 const game::UITextStyle&) override {
    // Null text is recorded as empty. The name then ends in a space, as in "draw_text ", which an
    // exact comparison must include.
    record(std::string("draw_text ") + (text ? text : ""), nullptr, t, {}, color);
  }
  void draw_ui_texture(float x, float y, float w, float h, const game::Texture& texture, const game::Color& tint,
                       const game::UITransform&) override {
    record("draw_ui_texture", &texture, {}, {x, y, w, h}, tint);
  }
  void draw_ui_material(float x, float y, float w, float h, const game::Texture& texture, const game::Color& tint,
                        const std::string& shader, const std::array<float, 4>&, const game::UITransform&) override {
    // The shader name is part of the entry's name, so drawing the same texture with another shader
    // gives a different string.
    record("draw_ui_material " + shader, &texture, {}, {x, y, w, h}, tint);
  }
  void draw_ui_text(const char* text, float x, float y, float, const game::Color& color, const game::UITransform&,
                    const game::UITextStyle&) override {
    // Only the position is known, so the rect's width and height are 0.
    record(std::string("draw_ui_text ") + (text ? text : ""), nullptr, {}, {x, y, 0, 0}, color);
  }
  int find_font(const char*, int, bool) override { return 0; }
  game::FontMetrics font_metrics(float size, int) override {
    // Made-up metrics that grow in step with the size, so layout can be worked out by hand: size
    // 14 gives 11.2, -2.8, 2.8, -1.4, 1, 4.2, 1 and 7.
    return {0.8f * size, -0.2f * size, 0.2f * size, -0.1f * size, size / 14, 0.3f * size, size / 14, 0.5f * size};
  }
  void push_scissor(const game::Rect2&) override { record("push_scissor"); }
  void push_clip_rect(const game::Rect2&, const game::UITransform&) override { record("push_clip_rect"); }
  void push_clip_shape(const game::Rect2&, const std::array<float, 8>&, const game::UITransform&) override {
    record("push_clip_shape");
  }
  void pop_clip() override { record("pop_clip"); }
  // Text has no width here, so a layout test must not depend on measured text.
  float measure_text(const char*, float, int, float) override { return 0.0f; }
  game::WrappedText wrap_text(const std::string&, float, float, int, float, bool) override { return {}; }
  // All zeros until set_ui_base_rect is called; from then on it returns what was set.
  std::array<float, 4> ui_base_rect() override { return base_rect_; }
  void set_ui_base_rect(const std::array<float, 4>& r) override { base_rect_ = r; }
  // An empty JSON object, so a caller that parses the answer still succeeds.
  std::string inspect_render_stats() override { return "{}"; }
  std::string inspect_render_graph() override { return "{}"; }
  void set_command_trace_enabled(bool) override {}
  void set_ui_canvas_layer(int layer) override { record("set_ui_canvas_layer " + std::to_string(layer)); }
  void set_post_settings(const game::PostSettings& s) override { post_ = s; }
  // Returns what was last set, so code that reads, changes and writes back the settings works as
  // expected.
  game::PostSettings post_settings() override { return post_; }
  void reset_3d_history() override {}
  game::PipelineWaits pipeline_waits_this_frame() override { return {}; }
  uint64_t pipeline_job_count() override { return 0; }
  uint64_t wait_pipeline_jobs() override { return 0; }
  void set_window_capture_enabled(bool) override {}
  game::WindowCaptureFrame window_capture_frame() override { return {}; }
  void set_fixed_time(double, double) override {}
  void clear_fixed_time() override {}
  bool save_screenshot(const std::string&, uint32_t& w, uint32_t& h, game::CaptureTarget) override {
    // Both sizes are set to 0 before failing, so the caller does not read stale values.
    w = h = 0;
    return false;
  }

  // Borrowed from the last set call and valid only as long as the caller's material lives.
  const game::Material* postprocess_material = nullptr;
  const game::Texture* screen_lut = nullptr;

  // The UV rect of the latest draw_sprite; other draws leave it alone.
  game::Rect2 last_uv{};
  // What view_rect_2d reports (2D culling off by default).
  bool view_known = false;
  // Used only while view_known is set.
  game::Rect2 view{};

 private:
  void record(std::string what, const void* source = nullptr, const game::Transform2D& t = {},
              const game::Rect2& rect = {}, const game::Color& color = {}) {
    // draw_state_2d is inherited from Renderer and copied here, so a later change of state does
    // not alter earlier entries. This is the only place that adds to `calls`.
    calls.push_back(Call{std::move(what), source, t, rect, color, draw_state_2d});
  }
  game::Transform2D camera_{};
  game::AntiAliasingSettings aa_{};
  // Both the number of chunks created and the last id given out.
  int chunks_ = 0;
  std::array<float, 4> base_rect_{};
  game::PostSettings post_{};
};

}  // namespace testkit
