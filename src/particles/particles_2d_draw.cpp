// Drawing of a Particles2D: the quads go as one run to draw_sprites (the
// renderer batches them by texture, material and blend), the ribbons of many
// particles share one textured mesh per 16-bit index batch.
#include <algorithm>
#include <cmath>

#include "assets/texture.h"
#include "renderer/renderer.h"
#include "scene/nodes2d/sprite_2d.h"
#include "particles/particles_2d.h"

namespace game {

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
// Ribbons share a batch until the next one would pass the last 16-bit index.
constexpr size_t kMaxRibbonVertices = 65535;

Color to_color(const ParticleRgba& c) { return Color{c[0], c[1], c[2], c[3]}; }

}  // namespace

// The sorts are stable, so particles of equal age keep their pool order and do not swap places
// between frames. The returned list is the node's own and is overwritten by the next call.
const std::vector<int32_t>& Particles2D::build_draw_order() {
  draw_order_.clear();
  for (size_t i = 0; i < pool_.size(); ++i) {
    if (pool_[i].alive) draw_order_.push_back(static_cast<int32_t>(i));
  }
  const ParticleDrawOrder order = resource.draw_order;
  if (order == ParticleDrawOrder::OldestFirst) {
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [this](int32_t a, int32_t b) { return pool_[a].age > pool_[b].age; });
  } else if (order == ParticleDrawOrder::YoungestFirst) {
    std::stable_sort(draw_order_.begin(), draw_order_.end(),
                     [this](int32_t a, int32_t b) { return pool_[a].age < pool_[b].age; });
  }
  return draw_order_;
}

// Relies on the points being in ascending time. With points at 0.2 (x = 0) and 0.4 (x = 10), time
// 0.3 gives f = 0.5 and x = 5. Times before the first point hold that point, times at or past the
// particle's age give its current position, and times between the last point and that age give the
// last point.
Vec2 Particles2D::sample_trail_position(size_t slot, float time) const {
  const ParticleState2D& p = pool_[slot];
  const std::vector<TrailPoint2D>& points = trail(slot);
  if (time >= p.age || points.empty()) return p.position;
  if (time <= points.front().time) return points.front().position;
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].time < time) continue;
    const TrailPoint2D& a = points[i - 1];
    const TrailPoint2D& b = points[i];
    const float span = b.time - a.time;
    // Two points with the same time would divide by zero, so the earlier one is taken.
    const float f = span > 0.0f ? std::clamp((time - a.time) / span, 0.0f, 1.0f) : 0.0f;
    return a.position + (b.position - a.position) * f;
  }
  return points.back().position;
}

void Particles2D::draw_2d(Renderer& renderer) {
  if (!texture || !texture->has_gpu_texture() || alive_count <= 0) return;
  const float tw = static_cast<float>(texture->width);
  const float th = static_cast<float>(texture->height);
  if (tw <= 0.0f || th <= 0.0f) return;

  // An unset region means the whole texture.
  const Rect2 r = (region.w > 0.0f && region.h > 0.0f) ? region : Rect2{0.0f, 0.0f, tw, th};
  DrawSetup setup;
  // A rotated region is drawn whole, even when the resource has a sheet.
  setup.sheet = resource.has_sheet && !rotated;
  const float tiles_x = static_cast<float>(std::max(resource.sheet_tiles_x, 1));
  const float tiles_y = static_cast<float>(std::max(resource.sheet_tiles_y, 1));
  const Vec2 cell = setup.sheet ? Vec2{r.w / tiles_x, r.h / tiles_y} : Vec2{r.w, r.h};
  // On a 256 x 128 texture, a full region with 4 x 2 tiles has 64 x 64 cells, so one cell spans
  // 0.25 by 0.5 in uv.
  setup.uv = {r.x / tw, r.y / th, cell.x / tw, cell.y / th};
  // A sheet cell is never a trimmed sprite: its own size is the whole cell.
  const Vec2 trim = setup.sheet ? Vec2{} : trim_offset;
  const Vec2 untrimmed = setup.sheet ? Vec2{} : source_size;
  setup.quad = sprite_quad_rect({0.0f, 0.0f}, {0.5f, 0.5f}, cell, trim, untrimmed, false, false, rotated, {}, false);
  // The pixel length that a particle's size is measured against. A trimmed sprite uses its
  // untrimmed size, so trimming does not change how large it appears.
  setup.reference_size = (!setup.sheet && source_size.x > 0.0f && source_size.y > 0.0f)
                             ? std::max(source_size.x, source_size.y)
                             : std::max(cell.x, cell.y);

  const bool local = resource.space != ParticleSpace::World;
  const Transform2D node_transform = get_global_transform();
  // Ribbon points are in the same space as particle positions: local ones need the node's
  // transform, world ones already include it.
  const Transform2D mesh_transform = local ? node_transform : Transform2D{};

  if (above_ui) renderer.set_draw_above_ui(true);
  if (resource.has_trails) draw_trails(renderer, setup, mesh_transform);
  // The quads go to the renderer as one run: they share the texture, the
  // quad, the material, the flag and the blend.
  sprite_draws_.clear();
  // Any order other than the two age orders, view depth included, draws in pool order here.
  const ParticleDrawOrder order = resource.draw_order;
  if (order != ParticleDrawOrder::OldestFirst && order != ParticleDrawOrder::YoungestFirst) {
    // Pool order is the pool itself: one walk over it, no list of slots.
    for (const ParticleState2D& p : pool_) {
      if (p.alive) draw_particle(p, setup, node_transform, local);
    }
  } else {
    for (int32_t slot : build_draw_order()) draw_particle(pool_[slot], setup, node_transform, local);
  }
  renderer.draw_sprites(*texture, sprite_draws_.data(), sprite_draws_.size(), setup.quad, material, rotated,
                        static_cast<uint32_t>(resource.blend));
  if (above_ui) renderer.set_draw_above_ui(false);
}

void Particles2D::draw_particle(const ParticleState2D& p, const DrawSetup& setup, const Transform2D& node_transform,
                                bool local) {
  const float t = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
  const ParticleSizeColor sc = evaluate_size_color(p, setup.reference_size);

  Rect2 uv = setup.uv;
  if (setup.sheet) {
    const int32_t tiles_x = std::max(resource.sheet_tiles_x, 1);
    const int32_t frame = resource.sheet_frame(t, p.start_frame, p.random[kRand2SheetFrame]);
    // Frames run row by row: with 4 columns, frame 5 is column 1, row 1.
    uv.x += static_cast<float>(frame % tiles_x) * uv.w;
    uv.y += static_cast<float>(frame / tiles_x) * uv.h;
  }

  const float ref = setup.reference_size;
  float angle = 0.0f;
  Vec2 scale{1.0f, 1.0f};
  if (resource.has_stretched) {
    const float k = ref > 0.0f ? 1.0f / ref : 1.0f;
    const float speed = p.final_velocity.length();
    angle = speed > 1e-4f ? std::atan2(p.final_velocity.y, p.final_velocity.x) : 0.0f;
    // The length along the velocity grows with speed. At speed 100, speed_scale 0.1, size 32,
    // length_scale 1 and reference 64, the length is 42, giving a scale of about 0.66 along the
    // motion and 0.5 across it.
    const float length = speed * resource.speed_scale + sc.size * resource.length_scale;
    scale = {std::max(length * k, 1e-5f), std::max(sc.size * k, 1e-5f)};
  } else {
    angle = p.rotation * kDegToRad;
    if (ref > 0.0f) {
      // The quad is in pixels, so size 32 on a reference of 64 scales it by 0.5. The small floor
      // keeps a zero or negative size from collapsing or mirroring the quad.
      const float s = std::max(sc.size / ref, 1e-5f);
      scale = {s, s};
    }
  }
  // A local particle is placed in the node's space first and then carried by the node.
  const Transform2D particle = Transform2D::from_rotation_scale(p.position, angle, scale);
  sprite_draws_.push_back(SpriteDraw2D{local ? node_transform * particle : particle, uv, to_color(sc.color)});
}

void Particles2D::draw_trails(Renderer& renderer, const DrawSetup& setup, const Transform2D& mesh_transform) {
  ribbon_vertices_.clear();
  ribbon_indices_.clear();
  for (size_t slot = 0; slot < pool_.size(); ++slot) {
    const ParticleState2D& p = pool_[slot];
    // A particle still at age 0 has no past to draw a ribbon through.
    if (!p.alive || p.age <= 0.0f || trail(slot).empty()) continue;
    build_ribbon(slot, setup, renderer, mesh_transform);
  }
  flush_trail_batch(renderer, mesh_transform);
}

// Samples the trail at n + 1 evenly spaced times from the particle (k = 0) back to the tail (k =
// n), then turns each sample into a left and a right vertex. Appends to the shared lists and may
// flush them first, so the transform passed in must be the one used for the whole batch.
void Particles2D::build_ribbon(size_t slot, const DrawSetup& setup, Renderer& renderer,
                               const Transform2D& mesh_transform) {
  const ParticleState2D& p = pool_[slot];
  const int32_t n = std::max(resource.trail_sections, 2);
  trail_samples_.clear();
  bool moved = false;
  for (int32_t k = 0; k <= n; ++k) {
    const float e = static_cast<float>(k) / static_cast<float>(n);
    // At age 1.0 with a trail_lifetime of 0.5 and 5 sections, the times are 1.0, 0.9 and so on
    // down to 0.5. A particle younger than the window repeats time 0 at the tail.
    const float time = std::max(p.age - e * resource.trail_lifetime, 0.0f);
    const Vec2 at = sample_trail_position(slot, time);
    if (k > 0 && (at - trail_samples_.front().position).length() > 0.001f) moved = true;
    trail_samples_.push_back({at, time, e});
  }
  // All samples lie at the head, so there is no direction to build a ribbon along.
  if (!moved) return;

  const size_t count = 2 * static_cast<size_t>(n) + 2;
  // The flush must come before `first` is read: it empties the vertex list, and the indices below
  // count from `first`. A ribbon is never split between batches; with 8 sections it needs 18
  // vertices.
  if (ribbon_vertices_.size() + count > kMaxRibbonVertices) flush_trail_batch(renderer, mesh_transform);
  const size_t first = ribbon_vertices_.size();

  const Rect2& uv = setup.uv;
  // A copy whose age is set back for each sample, so size and colour over lifetime are those the
  // particle had at that point of the trail.
  ParticleState2D at_sample = p;
  for (int32_t k = 0; k <= n; ++k) {
    const TrailSample& s = trail_samples_[k];
    // The direction runs from the next older sample to the next newer one, which smooths the
    // corners; the two ends use the one neighbour they have.
    const Vec2 toward = k == 0 ? trail_samples_[0].position - trail_samples_[1].position
                               : trail_samples_[k - 1].position - trail_samples_[std::min(k + 1, n)].position;
    Vec2 d = toward;
    // Neighbouring samples can coincide, as the repeated ones at time 0 do. The velocity, then a
    // fixed axis, stands in so that the division by the length below stays finite.
    if (d.length() <= 0.001f) d = p.final_velocity;
    if (d.length() <= 0.001f) d = {1.0f, 0.0f};
    d = d * (1.0f / d.length());
    const Vec2 m{-d.y, d.x};

    at_sample.age = s.time;
    const ParticleSizeColor sc = evaluate_size_color(at_sample, setup.reference_size);
    const float width = resource.trail_width_over_trail.evaluate(s.fraction, p.random[kRand2TrailWidth]);
    // Half the width goes to each side of the centre line; a negative width counts as zero.
    const float half = std::max(width * sc.size, 0.0f) * 0.5f;
    ParticleRgba c = sc.color;
    const ParticleRgba over = resource.trail_color_over_trail.evaluate(s.fraction, p.random[kRand2TrailColor]);
    for (int i = 0; i < 4; ++i) c[i] *= over[i];

    // Across the ribbon runs u, and v runs from the head at 0 to the tail at 1 within the region
    // or first sheet cell.
    Vec2 uv_a{uv.x, uv.y + s.fraction * uv.h};
    Vec2 uv_b{uv.x + uv.w, uv.y + s.fraction * uv.h};
    if (rotated) {
      // The region lies turned on its page: the page's u runs along the ribbon.
      uv_a = {uv.x + (1.0f - s.fraction) * uv.w, uv.y};
      uv_b = {uv.x + (1.0f - s.fraction) * uv.w, uv.y + uv.h};
    }
    const Vec2 a = s.position - m * half;
    const Vec2 b = s.position + m * half;
    ribbon_vertices_.push_back({a.x, a.y, uv_a.x, uv_a.y, c[0], c[1], c[2], c[3], 0.0f, 0.0f, 0.0f, 1.0f});
    ribbon_vertices_.push_back({b.x, b.y, uv_b.x, uv_b.y, c[0], c[1], c[2], c[3], 0.0f, 0.0f, 0.0f, 1.0f});
  }
  for (int32_t k = 0; k < n; ++k) {
    // Sample k owns vertices 2k and 2k + 1 after `first`, so each section joins its pair to the
    // next: for base 0 the triangles are 0, 1, 2 and 1, 3, 2.
    const auto base = static_cast<uint16_t>(first + 2 * static_cast<size_t>(k));
    const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                              static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                              static_cast<uint16_t>(base + 2)};
    ribbon_indices_.insert(ribbon_indices_.end(), quad, quad + 6);
  }
}

// Draws what has gathered and empties both lists, so the next ribbon's indices start at 0 again.
// The tint is white because the vertices already carry their colour.
void Particles2D::flush_trail_batch(Renderer& renderer, const Transform2D& mesh_transform) {
  if (!ribbon_vertices_.empty() && !ribbon_indices_.empty()) {
    renderer.draw_textured_mesh(mesh_transform, *texture, ribbon_vertices_.data(),
                                static_cast<int>(ribbon_vertices_.size()), ribbon_indices_.data(),
                                static_cast<int>(ribbon_indices_.size()), static_cast<uint32_t>(resource.blend),
                                Color{1.0f, 1.0f, 1.0f, 1.0f});
  }
  ribbon_vertices_.clear();
  ribbon_indices_.clear();
}

}  // namespace game
