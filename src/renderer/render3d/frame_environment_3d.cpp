/*
 * Turns the camera, the lights and the environment settings into one frame's uniform block,
 * matrices and counters. build_frame_lights fades, culls and sorts the positional lights into a
 * FrameLightSet3D, and build_environment_uniforms then reads that set, so it has to be filled
 * first. pack_gpu_light writes each forward light as rows relative to the render origin, which is
 * the camera position. capture_light_set derives a second set from the first, for a region instead
 * of the camera.
 */
#include "renderer/render3d/frame_environment_3d.h"

#include <algorithm>
#include <cmath>

#include "core/math/transform3d.h"
#include "renderer/render3d/shadows/shadow_uniforms_3d.h"

namespace game {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// An empty std::function tests false and would throw if called, so without a converter the colour
// passes unchanged.
Color convert_color(const ColorConverter3D& convert, const Color& c) { return convert ? convert(c) : c; }

// Smoothstep on a clamped input: 0 and below give 0, 1 and above give 1, and 0.25 gives 0.0625 *
// 2.5 = 0.15625.
float smooth_fade(double t) {
  const double g = std::clamp(t, 0.0, 1.0);
  return static_cast<float>(g * g * (3.0 - 2.0 * g));
}

// Falls back only when all three components are below 1e-5 in size, where a direction has no
// usable length to normalize by.
Vec3d unit_or(const Vec3d& v, const Vec3d& fallback) {
  if (std::fabs(v.x) < 1e-5 && std::fabs(v.y) < 1e-5 && std::fabs(v.z) < 1e-5) return fallback;
  return v.normalized();
}

}  // namespace

GpuLight3D pack_gpu_light(const LightRecord3D& light, const ColorConverter3D& convert, int32_t shadow_slot,
                          const Vec3d& origin) {
  GpuLight3D g;
  float* v = g.v.data();
  // Subtracts in double and narrows afterwards. For a light at x = 100000.01 and an origin at
  // 100000 this keeps the 0.01, which narrowing first would lose because floats are about 0.008
  // apart there.
  v[0] = static_cast<float>(light.position.x - origin.x);
  v[1] = static_cast<float>(light.position.y - origin.y);
  v[2] = static_cast<float>(light.position.z - origin.z);
  // Stored as a reciprocal: range 5 gives 0.2. The floor keeps a zero range finite, at about 1000.
  v[3] = 1.0f / std::max(light.range, 0.001f);
  const Color c = convert_color(convert, Color{light.color.r, light.color.g, light.color.b, 1.0f});
  // Energy scales the colour after conversion, so the result may exceed 1. Negative energy counts
  // as zero.
  const float e = std::max(light.energy, 0.0f);
  v[4] = c.r * e;
  v[5] = c.g * e;
  v[6] = c.b * e;
  v[7] = light.attenuation;
  // Omni lights leave entries 8 to 13 at zero, so entry 13 tells the two kinds apart. The cone
  // angle is stored as its cosine: 45 degrees gives about 0.707.
  if (light.kind == 1) {
    const Vec3d d = unit_or(light.direction, {0.0, 0.0, -1.0});
    v[8] = static_cast<float>(d.x);
    v[9] = static_cast<float>(d.y);
    v[10] = static_cast<float>(d.z);
    v[11] = std::cos(light.spot_angle * 0.017453292f);
    v[12] = 1.0f / std::max(light.spot_angle_attenuation, 0.0001f);
    v[13] = 1.0f;
  }
  // Shifted by one so that -1 (no shadow) becomes 0 and slot 0 becomes 1.
  v[14] = static_cast<float>(shadow_slot + 1);
  // A float holds whole numbers exactly only up to 2^24, so just the low 20 layer bits are sent; a
  // full mask becomes 1048575.
  v[16] = static_cast<float>(light.light_cull_mask & 0xFFFFFu);
  v[17] = std::max(light.volumetric_fog_energy, 0.0f);
  return g;
}

// Replaces the positional part of the set and leaves its directional fields alone. The input must
// not be set.visible, which is cleared before the lights are read.
void build_frame_lights(const std::vector<LightRecord3D>& lights, const RenderView3D& camera, FrameLightSet3D& set) {
  set.positional_count = 0;
  set.dropped = set.culled = set.faded = 0;
  set.visible.clear();
  set.scene = lights;
  std::array<Plane, 6> planes;
  Mat4d::get_frustum_planes(camera.projection, camera.camera, planes);
  const Vec3d eye = camera.camera.origin;

  struct Kept {
    float key;
    size_t index;
  };
  std::vector<Kept> kept;
  std::vector<LightRecord3D> faded_copies;
  faded_copies.reserve(lights.size());
  kept.reserve(lights.size());
  for (size_t i = 0; i < lights.size(); ++i) {
    LightRecord3D l = lights[i];
    const double d = eye.distance_to(l.position);
    if (l.distance_fade) {
      const double begin = l.fade_begin, length = l.fade_length, shadow = l.fade_shadow;
      // With begin 40 and length 10, a light at 45 keeps half its energy and one past 50 is
      // dropped. A length of 0 cuts it off right after begin.
      if (d > begin + length) {
        ++set.faded;
        // Faded-out lights are stored too, because kept holds indices into the input list and
        // faded_copies has to line up with it entry for entry.
        faded_copies.push_back(l);
        continue;
      }
      if (d > begin && length > 0.0) l.energy *= smooth_fade(1.0 - (d - begin) / length);
      // The shadow fades on its own distance, sharing only the length. With fade_shadow 30, begin
      // 40 and length 10, a light at 42 has lost its shadow but still has about 0.9 of its energy.
      if (d > shadow + length) {
        l.shadow = 0;
      } else if (d > shadow && length > 0.0) {
        l.shadow_opacity *= smooth_fade(1.0 - (d - shadow) / length);
      }
    }
    faded_copies.push_back(l);
    bool outside = false;
    for (const Plane& p : planes) {
      // Culls only when the whole sphere lies beyond one plane: with range 5, a centre 6 outside
      // goes and one 4 outside stays. A sphere near a corner of the view can pass without touching
      // it.
      if (p.normal.dot(l.position) - p.d > static_cast<double>(l.range)) {
        outside = true;
        break;
      }
    }
    if (outside) {
      ++set.culled;
      continue;
    }
    kept.push_back({static_cast<float>(d * d), i});
  }
  // Squared distance sorts the same as distance. The stable sort leaves equally distant lights in
  // scene order, which settles ties for the last forward slot.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.key < b.key; });
  set.visible.reserve(kept.size());
  for (const Kept& k : kept) {
    set.visible.push_back(faded_copies[k.index]);
    // With 11 lights kept, visible gets 11, the fixed array the nearest 8, and dropped becomes 3.
    if (set.positional_count < kMaxForwardLights3D) {
      set.positional[static_cast<size_t>(set.positional_count++)] = faded_copies[k.index];
    } else {
      ++set.dropped;
    }
  }
}

// Starts from a default set, so culled and faded stay 0 and the result's own scene list stays
// empty.
FrameLightSet3D capture_light_set(const FrameLightSet3D& frame, const AABB& region) {
  FrameLightSet3D out;
  out.directional_count = frame.directional_count;
  out.directional = frame.directional;
  out.extra_directional = frame.extra_directional;
  // A set built by hand (no scene list) offers what it has.
  std::vector<LightRecord3D> fallback;
  // The scene list comes first because visible and positional already carry the camera's fading
  // and culling; they serve only when it is empty.
  const std::vector<LightRecord3D>* source = &frame.scene;
  if (frame.scene.empty()) {
    if (!frame.visible.empty()) {
      source = &frame.visible;
    } else {
      // The clamp keeps the end iterator inside the fixed array whatever the count says.
      const size_t n = static_cast<size_t>(std::clamp(frame.positional_count, 0, kMaxForwardLights3D));
      fallback.assign(frame.positional.begin(), frame.positional.begin() + static_cast<std::ptrdiff_t>(n));
      source = &fallback;
    }
  }
  const Vec3d lo = region.position, hi = region.position + region.size, centre = region.center();
  struct Kept {
    double key;
    size_t index;
  };
  std::vector<Kept> kept;
  for (size_t i = 0; i < source->size(); ++i) {
    const LightRecord3D& l = (*source)[i];
    // The light's sphere against the region: squared distance to the box.
    const Vec3d near{std::clamp(l.position.x, lo.x, hi.x), std::clamp(l.position.y, lo.y, hi.y),
                     std::clamp(l.position.z, lo.z, hi.z)};
    // Without the floor, a negative range would turn positive when squared: -3 would reach as far
    // as 3.
    const double reach = std::max(static_cast<double>(l.range), 0.0);
    const Vec3d gap = l.position - near, off = l.position - centre;
    // A light inside the box has a zero gap and is kept whatever its range. Exact contact also
    // counts: range 3 at a distance of 3 stays.
    if (gap.dot(gap) > reach * reach) continue;
    kept.push_back({off.dot(off), i});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.key < b.key; });
  for (const Kept& k : kept) {
    LightRecord3D l = (*source)[k.index];
    // The capture has no positional shadow maps of its own.
    l.shadow = 0;
    out.visible.push_back(l);
    if (out.positional_count < kMaxForwardLights3D) {
      out.positional[static_cast<size_t>(out.positional_count++)] = l;
    } else {
      ++out.dropped;
    }
  }
  return out;
}

// For 16777217.0 the high part rounds to 16777216 and the low part is 1. The fourth entries are
// set to zero.
void split_double_to_floats(const Vec3d& v, std::array<float, 4>& high, std::array<float, 4>& low) {
  const double in[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i) {
    // Stored as a float before the subtraction: without the store GCC 12
    // keeps the double and the low part comes out 0.
    volatile float h = static_cast<float>(in[i]);
    high[i] = h;
    low[i] = static_cast<float>(in[i] - static_cast<double>(high[i]));
  }
  high[3] = low[3] = 0.0f;
}

FrameEnvironment3D build_environment_uniforms(const RenderView3D& camera, const EnvironmentSettings& env,
                                              const FrameLightSet3D& lights, const Color& default_background,
                                              const ColorConverter3D& convert, const Render3DSettings& settings,
                                              double time) {
  FrameEnvironment3D fe;
  fe.camera.camera = camera.camera;
  fe.camera.projection = camera.projection;
  fe.camera.orthographic = camera.orthographic;
  fe.camera.near_plane = camera.near_plane;
  fe.camera.far_plane = camera.far_plane;

  fe.time = time;
  fe.wind_x = env.wind.direction_x;
  fe.wind_z = env.wind.direction_z;
  fe.wind_strength = env.wind.strength;
  fe.gust_amplitude = env.wind.gust_amplitude;
  fe.gust_frequency = env.wind.gust_frequency;
  // Gusts swing around the base strength: strength 2 with amplitude 0.5 varies from 1 to 3, and at
  // 0.2 Hz first peaks after 1.25 s. An amplitude above 1 would go negative, hence the floor.
  fe.wind_now = std::max(0.0f, static_cast<float>((std::sin(fe.gust_frequency * kTwoPi * time) * fe.gust_amplitude +
                                                   1.0) * fe.wind_strength));
  fe.wetness = std::clamp(env.wetness, 0.0f, 1.0f);

  fe.view_projection = make_view_projection(camera.projection, camera.camera.affine_inverse());
  fe.origin = camera.camera.origin;
  // The same camera moved to zero gives a matrix for positions that already have fe.origin
  // subtracted. fe.planes, by contrast, come from the unmoved camera and need absolute positions.
  Transform3D at_origin = camera.camera;
  at_origin.origin = Vec3d{};
  fe.relative_view_projection = make_view_projection(camera.projection, at_origin.affine_inverse());
  Mat4d::get_frustum_planes(camera.projection, camera.camera, fe.planes);

  const Color ambient = convert_color(convert, env.ambient_color);
  const float ae = std::max(env.ambient_energy, 0.0f);
  fe.draw_template[1] = {ambient.r * ae, ambient.g * ae, ambient.b * ae, 0.0f};
  if (lights.directional_count > 0) {
    const DirectionalLightRecord3D& d = lights.directional;
    const Vec3d dir = unit_or(d.direction, {0.0, 1.0, 0.0});
    // The fourth value flags that a sun exists, and choose_decal_tier tests it. Without a sun the
    // row still holds an upward direction, but with 0 there.
    fe.draw_template[2] = {static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z), 1.0f};
    const Color c = convert_color(convert, d.color);
    const float e = std::max(d.energy, 0.0f);
    fe.draw_template[3] = {c.r * e, c.g * e, c.b * e, 0.0f};
    fe.light_cull_mask = d.light_cull_mask;
    fe.shadow_caster_mask = d.shadow_caster_mask;
    fe.has_directional = 1;
    fe.volumetric_fog_energy = std::max(d.volumetric_fog_energy, 0.0f);
    fe.directional_blur = std::clamp(d.shadow_blur, 0.0f, 4.0f);
    fe.shadow_mode = d.shadow_mode;
  } else {
    fe.draw_template[2] = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  fe.background = convert_color(convert, env.background_color_set ? env.background_color : default_background);
  fe.shading_steps = settings.shading_steps;
  fe.shading_model = settings.shading_model == ShadingModel::Pbr ? 1 : 0;
  fe.dropped = lights.dropped + lights.extra_directional;
  fe.culled = lights.culled;
  fe.faded = lights.faded;
  // Has to come before the block is written: cascade0.valid and the light_slot table are read
  // below, and nothing else here fills them.
  build_frame_shadows(fe, lights, settings);

  EnvironmentBlock3D& b = fe.block;
  b.set(4, static_cast<float>(fe.shading_steps));
  b.set(8, fe.cascade0.valid ? 1.0f : 0.0f);
  b.set(12, fe.directional_blur);
  // 16..27: the camera position minus the origin, zero with this origin.
  const EnvironmentFogSettings& fog = env.fog;
  // Three states in one float: 0 for off, 1 for mode 0 and 2 for any other mode.
  b.set(28, fog.enabled ? static_cast<float>(fog.mode == 0 ? 1 : 2) : 0.0f);
  // The camera looks along its negative z axis, so the basis axis is negated.
  const Vec3d fwd = unit_or(Vec3d{-camera.camera.basis.z_axis.x, -camera.camera.basis.z_axis.y,
                                  -camera.camera.basis.z_axis.z},
                            {0.0, 0.0, -1.0});
  b.set4(32, static_cast<float>(fwd.x), static_cast<float>(fwd.y), static_cast<float>(fwd.z),
         camera.orthographic ? 1.0f : 0.0f);
  const Color fc = convert_color(convert, fog.color);
  b.set(48, fc.r);
  b.set(52, fc.g);
  b.set(56, fc.b);
  b.set(60, std::max(fog.density, 0.0f));
  // An end of zero or less means the camera's far plane. The begin is then held just below the
  // end: begin 120 with end 100 becomes 99.999.
  const float fog_end = fog.depth_end > 0.0f ? fog.depth_end : camera.far_plane;
  b.set(64, std::min(fog.depth_begin, fog_end - 0.001f));
  b.set(68, fog_end);
  b.set(72, fog.curve);
  // Made relative to the render origin like the light positions: fog height 20 with the camera at
  // y = 100 gives -80.
  b.set(80, static_cast<float>(static_cast<double>(fog.height) - fe.origin.y));
  b.set(84, fog.height_density);
  std::array<float, 4> high{}, low{};
  split_double_to_floats(fe.origin, high, low);
  b.set4(96, high[0], high[1], high[2], 0.0f);
  b.set4(112, low[0], low[1], low[2], 0.0f);
  write_shadow_uniforms(fe, lights, convert);

  // The positional lights, in list order, each as five rows.
  const int32_t n = std::clamp(lights.positional_count, 0, kMaxForwardLights3D);
  b.set(0, static_cast<float>(n));
  for (int32_t i = 0; i < n; ++i) {
    const LightRecord3D& l = lights.positional[static_cast<size_t>(i)];
    const GpuLight3D g = pack_gpu_light(l, convert, fe.positional.light_slot[static_cast<size_t>(i)], fe.origin);
    for (uint32_t k = 0; k < 5; ++k) {
      // Grouped by row, not by light: row k of all eight lights is contiguous, 8 * 16 = 128 bytes.
      // Row 2 of light 3 sits at 256 + 256 + 48 = 560. choose_decal_tier reads this layout back,
      // so both must change together.
      const uint32_t at = 256 + 128 * k + 16 * static_cast<uint32_t>(i);
      b.set4(at, g.v[4 * k], g.v[4 * k + 1], g.v[4 * k + 2], g.v[4 * k + 3]);
    }
    if (l.kind == 1) {
      ++fe.spot_count;
    } else {
      ++fe.omni_count;
    }
  }
  return fe;
}

}  // namespace game
