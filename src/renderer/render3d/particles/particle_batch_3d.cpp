// The CPU half of the 3D particle batch: culling and queueing submissions,
// writing camera-relative vertices, merging with the blended meshes, the
// flat-shading light and the statistics.
#include "renderer/render3d/particles/particle_batch_3d.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/draw_values_3d.h"
#include "renderer/render3d/shadows/shadow_casters_3d.h"

namespace game {
namespace {

// The steps of rendering.shading_steps: below 2 smooth.
float quantise(float x, int32_t steps) {
  // Values land on evenly spaced levels from 0 to 1: with steps = 3, x = 0.5 gives floor(1.5) = 1
  // and so 1 / 2 = 0.5. The min catches x = 1, where floor gives 3 and the result would be 1.5.
  // The smooth path returns x unclamped, so a light stronger than 1 keeps its strength there.
  if (steps < 2) return x;
  const float s = static_cast<float>(steps);
  return std::min(std::floor(s * std::clamp(x, 0.0f, 1.0f)), s - 1.0f) / (s - 1.0f);
}

float clamp01(float a) { return std::clamp(a, 0.0f, 1.0f); }

}  // namespace

int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double elapsed_ms_since(int64_t start_ns) { return static_cast<double>(steady_now_ns() - start_ns) / 1.0e6; }

// One colour serves the whole emitter, so the cost is per draw and not per particle. The sum is
// not clamped: several lights can push a channel past 1.
Color shade_particle_emitter(const FrameEnvironment3D& env, const Vec3d& point, const Vec3d& normal,
                             uint32_t layers) {
  Vec3d n = normal;
  // A near-zero normal has no direction to normalise, so +Z takes its place.
  if (std::fabs(n.x) < 1e-5 && std::fabs(n.y) < 1e-5 && std::fabs(n.z) < 1e-5) {
    n = {0.0, 0.0, 1.0};
  } else {
    n = n.normalized();
  }
  const int32_t steps = env.shading_steps;
  const auto& t = env.draw_template;
  float r = t[1][0], g = t[1][1], b = t[1][2];

  const float intensity = (env.light_cull_mask & layers) != 0 ? t[2][3] : 0.0f;
  const Vec3d sun{t[2][0], t[2][1], t[2][2]};
  const float s = quantise(static_cast<float>(std::max(0.0, n.dot(sun))) * intensity, steps);
  r += t[3][0] * s;
  g += t[3][1] * s;
  b += t[3][2] * s;

  // The positional lights as the colour pass reads them: five rows of eight,
  // positions relative to the view origin.
  const int32_t count = std::min(std::max(static_cast<int32_t>(env.block.at(0)), 0), 8);
  const Vec3d p = point - env.origin;
  for (int32_t i = 0; i < count; ++i) {
    float row[5][4];
    for (uint32_t k = 0; k < 5; ++k) {
      // A row holds eight lights of 16 bytes, so rows lie 128 bytes apart: light 2, row 3,
      // component 1 is at 256 + 384 + 32 + 4 = 676.
      for (uint32_t c = 0; c < 4; ++c) row[k][c] = env.block.at(256 + 128 * k + 16 * static_cast<uint32_t>(i) + 4 * c);
    }
    const auto mask = static_cast<uint32_t>(row[4][0]);
    if ((mask & layers & 0xFFFFFu) == 0) continue;
    const Vec3d to_light = Vec3d{row[0][0], row[0][1], row[0][2]} - p;
    const double d = to_light.length();
    const Vec3d l = to_light / std::max(d, 1e-4);
    // row[0][3] holds the inverse of the range; zero or less gives the shortest range, 0.001,
    // instead of a division by zero.
    const double range = row[0][3] > 0.0f ? 1.0 / row[0][3] : 0.001;
    const double q = d / std::max(range, 0.001);
    // The window 1 - q^4, squared, takes the light smoothly to 0 at its range: at half the range
    // it is 0.9375 squared, about 0.88. Past the range the max holds it at 0, as squaring a
    // negative value would bring the light back.
    const double fall = std::max(1.0 - q * q * q * q, 0.0);
    double attenuation = fall * fall * std::pow(std::max(d, 1e-4), -static_cast<double>(row[1][3]));
    if (row[3][1] > 0.5f) {
      const double cut = std::clamp(static_cast<double>(row[2][3]), -1.0, 1.0);
      const double c = (-l).dot(Vec3d{row[2][0], row[2][1], row[2][2]});
      const double span = 1.0 - cut;
      // For a cone with cut below 1, tt runs from 0 on the axis to 1 at the edge: cut = 0.5 and c
      // = 0.75 give 0.25 / 0.5 = 0.5, and k = 1 then leaves half the light. Outside the cone
      // max(cut, c) is cut, so tt is 1 and nothing is left.
      const double tt = span > 0.0 ? (1.0 - std::max(cut, c)) / span : 0.0;
      const double k = row[3][0] > 0.0f ? row[3][0] : 1.0;
      attenuation *= 1.0 - std::pow(std::max(tt, 1e-4), k);
    }
    const float ls = quantise(static_cast<float>(std::max(0.0, n.dot(l)) * attenuation), steps);
    r += row[1][0] * ls;
    g += row[1][1] * ls;
    b += row[1][2] * ls;
  }
  return Color{r, g, b, 1.0f};
}

// Must come before the frame's expect, set_budget and push calls, since it wipes what they leave.
// frame_ready_ stays false until upload succeeds, so draw records nothing before that.
void ParticleBatch3D::begin_frame() {
  draws_.clear();
  expected_ = 0;
  staging_.clear();
  quads_this_frame_ = 0;
  clamp_logged_ = false;
  stats_ = ParticleBatchStats3D{};
  frame_ready_ = false;
}

void ParticleBatch3D::convert_rgb(float r, float g, float b, float out[3]) const {
  Color c{r, g, b, 1.0f};
  if (setup_.convert_color) c = setup_.convert_color(c);
  out[0] = c.r;
  out[1] = c.g;
  out[2] = c.b;
}

// The first half of push_quads and push_trail. Culling comes before anything is written to d or
// staged, so on false the caller can simply return.
bool ParticleBatch3D::prepare_draw(const FrameEnvironment3D& env, const AABB& box, const Vec3d& reference,
                                   ParticleDraw3D& d) {
  if (box_outside_planes(box, env.planes)) return false;
  d.depth = static_cast<float>(AABB{reference, {}}.sort_depth(env.camera.camera, env.camera.orthographic,
                                                                static_cast<double>(env.camera.near_plane)));
  d.view_projection = env.relative_view_projection.to_float();
  // Offsets 32 to 175: the frame's nine constants; 176 on stay zero.
  for (size_t k = 0; k < 9; ++k) {
    const auto& c = env.draw_template[k];
    // k = 0 lands at byte 32 and k = 8 at 160, ending at 175; draw may later lay the fog rows over
    // the zeros from 176.
    d.fragment.set4(32 + 16 * static_cast<uint32_t>(k), c[0], c[1], c[2], c[3]);
  }
  return true;
}

// Queues one emitter's quads as one draw and returns true only when a draw was added. queued
// counts the call before the texture and culling checks, so it can exceed the number of draws. The
// quads are turned into staged vertices at once, and the caller's array is not kept.
bool ParticleBatch3D::push_quads(const FrameEnvironment3D& env, const ParticleBatchParams3D& params,
                                 const ParticleQuad3D* quads, int32_t count, int32_t sequence) {
  if (count <= 0 || quads == nullptr) return false;
  ++stats_.queued;
  stats_.build_ms += params.build_ms;
  if (params.texture == nullptr) return false;
  ParticleDraw3D d;
  if (!prepare_draw(env, params.world_box, params.origin, d)) {
    ++stats_.culled;
    return false;
  }
  d.texture = params.texture;
  d.blend = std::clamp(params.blend, 0, 3);
  d.render_priority = params.render_priority;
  d.flat_shading = params.flat_shading;
  d.disable_fog = params.disable_fog;
  d.linear_filter = params.linear_filter;
  const Color light = params.flat_shading ? shade_particle_emitter(env, params.origin, params.facing_normal, params.layers)
                                          : Color{1.0f, 1.0f, 1.0f, 1.0f};
  d.fragment.set4(0, light.r, light.g, light.b, 0.0f);
  d.fragment.set4(16, mode_code_for_kind(2, d.blend), params.disable_fog ? 1.0f : 0.0f, 0.0f, 0.0f);

  const int32_t room = std::max(kParticleBatchMaxQuads3D - quads_this_frame_, 0);
  // With 3990 quads already staged and 25 submitted, room is 10: ten are written and clamped grows
  // by 15. With no room at all the function returns before adding a draw. The warning is logged
  // once a frame, while the count goes on.
  if (count > room) {
    if (!clamp_logged_) {
      clamp_logged_ = true;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.particles.clamped")
          .integer("quads", count)
          .integer("room", room)
          .integer("max", kParticleBatchMaxQuads3D)
          .str("fix",
               "the 3D particles of one frame are bounded by the alive budget (kParticles3DMaxAlive); keep every "
               "Particles3D in one scene tree");
      platform::log_warning("%s", line.build().c_str());
    }
    stats_.clamped += count - room;
    if (room == 0) return false;
    count = room;
  }
  const int64_t start = steady_now_ns();
  // Read before write_quad_vertices grows staging_: the old size is where this draw's vertices
  // begin.
  d.first_vertex = static_cast<int32_t>(staging_.size());
  d.quads = count;
  d.sequence = sequence;
  d.index = static_cast<int32_t>(draws_.size());
  write_quad_vertices(quads, count, params.uv_rotated, env.origin);
  quads_this_frame_ += count;
  stats_.quads += count;
  stats_.vertex_ms += elapsed_ms_since(start);
  stats_.flat += d.flat_shading ? 1 : 0;
  stats_.fog_disabled += d.disable_fog ? 1 : 0;
  stats_.linear += d.linear_filter ? 1 : 0;
  ++stats_.blend[static_cast<size_t>(d.blend)];
  draws_.push_back(d);
  return true;
}

// Appends four vertices per particle to staging_. The shared index buffer makes two triangles of
// each four, so the corners must go round the quad in order, as upload's index pattern expects.
void ParticleBatch3D::write_quad_vertices(const ParticleQuad3D* quads, int32_t count, bool uv_rotated,
                                          const Vec3d& origin) {
  const size_t first = staging_.size();
  staging_.resize(first + 4 * static_cast<size_t>(count));
  ParticleVertex3D* v = staging_.data() + first;
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  float last[3] = {0.0f, 0.0f, 0.0f};
  // Without this flag a first particle of colour 0, 0, 0 would match the initial last and skip the
  // conversion.
  bool have = false;
  for (int32_t i = 0; i < count; ++i, v += 4) {
    const ParticleQuad3D& q = quads[i];
    // Neighbouring particles mostly share a colour: convert once per run.
    if (!have || q.color[0] != last[0] || q.color[1] != last[1] || q.color[2] != last[2]) {
      convert_rgb(q.color[0], q.color[1], q.color[2], rgb);
      last[0] = q.color[0];
      last[1] = q.color[1];
      last[2] = q.color[2];
      have = true;
    }
    const float a = clamp01(q.color[3]);
    // Subtracting the origin before narrowing to float keeps precision for particles far from the
    // world origin.
    const Vec3d c = q.centre - origin;
    const Vec3d corners[4] = {c - q.axis_a + q.axis_b, c + q.axis_a + q.axis_b, c + q.axis_a - q.axis_b,
                              c - q.axis_a - q.axis_b};
    const float u0 = q.uv[0], v0 = q.uv[1], u1 = q.uv[2], v1 = q.uv[3];
    const float plain[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // The same rectangle shifted by one corner: corner 0 takes u1, v0, which plain gives to corner
    // 1, so the image turns by a quarter.
    const float turned[4][2] = {{u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}};
    const float(*uv)[2] = uv_rotated ? turned : plain;
    for (int k = 0; k < 4; ++k) {
      v[k] = ParticleVertex3D{static_cast<float>(corners[k].x), static_cast<float>(corners[k].y),
                              static_cast<float>(corners[k].z), uv[k][0], uv[k][1], rgb[0], rgb[1], rgb[2], a};
    }
  }
}

// Like push_quads, but with its own counters. count is in quads, so vertices must hold four
// entries for each. A missing texture is allowed here, as draw puts the fallback in its place.
bool ParticleBatch3D::push_trail(const FrameEnvironment3D& env, const TrailRibbonParams3D& params,
                                 const TrailRibbonVertex3D* vertices, int32_t count, int32_t sequence) {
  if (count <= 0 || vertices == nullptr) return false;
  ++stats_.trail_queued;
  stats_.trail_build_ms += params.build_ms;
  ParticleDraw3D d;
  if (!prepare_draw(env, params.bounds, params.centre, d)) {
    ++stats_.trail_culled;
    return false;
  }
  d.is_trail = true;
  d.texture = params.texture;
  d.linear_filter = true;
  const float k = std::max(params.brightness, 0.0f);
  d.fragment.set4(0, k, k, k, 0.0f);
  d.fragment.set4(16, mode_code_for_kind(2, 0), 0.0f, clamp01(params.light_emission), 0.0f);
  const int64_t start = steady_now_ns();
  // Trails are not bounded by the particles' room of the frame.
  d.quads = std::min(count, kParticleBatchMaxQuads3D);
  d.first_vertex = static_cast<int32_t>(staging_.size());
  d.sequence = sequence;
  d.index = static_cast<int32_t>(draws_.size());
  // d.quads is held to 4000 because the shared index buffer describes no more quads than that in
  // one draw.
  write_trail_vertices(vertices, d.quads, env.origin);
  stats_.trail_quads += d.quads;
  stats_.trail_vertex_ms += elapsed_ms_since(start);
  stats_.trail_textured += params.texture != nullptr ? 1 : 0;
  draws_.push_back(d);
  return true;
}

void ParticleBatch3D::write_trail_vertices(const TrailRibbonVertex3D* vertices, int32_t quads, const Vec3d& origin) {
  const size_t n = 4 * static_cast<size_t>(quads);
  const size_t first = staging_.size();
  staging_.resize(first + n);
  float rgb[3];
  for (size_t i = 0; i < n; ++i) {
    const TrailRibbonVertex3D& s = vertices[i];
    convert_rgb(s.r, s.g, s.b, rgb);
    staging_[first + i] = ParticleVertex3D{static_cast<float>(s.x - origin.x), static_cast<float>(s.y - origin.y),
                                           static_cast<float>(s.z - origin.z), s.u, s.v, rgb[0], rgb[1], rgb[2],
                                           clamp01(s.a)};
  }
}

// Meshes before the first one of alpha_class 2 go out in their given order; the rest are merged
// with the sorted particles. The merge compares just the two heads, so the tail of order must
// already be sorted by priority and then far to near.
void ParticleBatch3D::build_draw_list(const std::vector<DrawRecord3D>& meshes, const std::vector<uint32_t>& order,
                                      std::vector<MergedDraw3D>& out) const {
  out.clear();
  out.reserve(order.size() + draws_.size());
  size_t m = 0;
  for (; m < order.size() && meshes[order[m]].alpha_class != 2; ++m) out.push_back({false, order[m]});
  std::vector<uint32_t> sorted(draws_.size());
  // Sorting indexes leaves draws_ in place, since the merged entries name positions in it that
  // draw looks up.
  for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<uint32_t>(i);
  std::stable_sort(sorted.begin(), sorted.end(), [this](uint32_t ia, uint32_t ib) {
    const ParticleDraw3D& a = draws_[ia];
    const ParticleDraw3D& b = draws_[ib];
    if (a.render_priority != b.render_priority) return a.render_priority < b.render_priority;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.index < b.index;
  });
  size_t p = 0;
  while (m < order.size() && p < sorted.size()) {
    const DrawRecord3D& mesh = meshes[order[m]];
    const ParticleDraw3D& part = draws_[sorted[p]];
    // Equal priority and depth fall back to submission: sequence is the number of meshes queued
    // before the particles, so with sequence = 5 meshes 0 to 4 go first and mesh 5 comes after.
    const bool mesh_first =
        mesh.priority < part.render_priority ||
        (mesh.priority == part.render_priority &&
         (mesh.view_depth > part.depth ||
          (mesh.view_depth == part.depth && static_cast<int64_t>(mesh.submission_index) < part.sequence)));
    if (mesh_first) {
      out.push_back({false, order[m++]});
    } else {
      out.push_back({true, sorted[p++]});
    }
  }
  for (; m < order.size(); ++m) out.push_back({false, order[m]});
  for (; p < sorted.size(); ++p) out.push_back({true, sorted[p]});
}

// Call it after the frame's upload and draw calls, which fill upload_ms and the two draws counts.
// vertices is derived as four per particle quad and leaves the trails out.
void ParticleBatch3D::write_stats(std::ostream& out) const {
  const ParticleBatchStats3D& s = stats_;
  out << ",\"particles3d\":{\"queued\":" << s.queued << ",\"draws\":" << s.draws << ",\"culled\":" << s.culled
      << ",\"quads\":" << s.quads << ",\"vertices\":" << 4 * s.quads << ",\"clamped\":" << s.clamped
      << ",\"flat\":" << s.flat << ",\"fog_disabled\":" << s.fog_disabled << ",\"linear\":" << s.linear
      << ",\"blend\":{\"normal\":" << s.blend[0] << ",\"additive\":" << s.blend[1] << ",\"multiply\":" << s.blend[2]
      << ",\"screen\":" << s.blend[3] << "}" << ",\"build_ms\":" << s.build_ms << ",\"vertex_ms\":" << s.vertex_ms
      << ",\"upload_ms\":" << s.upload_ms << ",\"alive\":" << s.budget.alive << ",\"limit\":" << s.budget.limit
      << ",\"dropped\":" << s.budget.dropped << ",\"dropped_total\":" << s.budget.dropped_total
      << ",\"process_ms\":" << s.budget.process_ms << "}" << ",\"trail3d\":{\"queued\":" << s.trail_queued
      << ",\"draws\":" << s.trail_draws << ",\"culled\":" << s.trail_culled << ",\"quads\":" << s.trail_quads
      << ",\"textured\":" << s.trail_textured << ",\"build_ms\":" << s.trail_build_ms
      << ",\"vertex_ms\":" << s.trail_vertex_ms << "}";
}

}  // namespace game
