#pragma once
// What a lit surface receives at a world point, worked out on the CPU the
// way the lit shaders work it out: the environment (sky SH9 or ambient), the
// ProbeGI volume's probes blended in by coverage and, with a roughness, the
// sky's prefiltered radiance and the reflection boxes. The request and the
// report of the probe sample tool, the frame snapshot it reads and the pure
// lookups over the atlases read back from the GPU.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/math/vec3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"
#include "renderer/render3d/sky/sky_blocks.h"
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct ReflectionProbeRecord3D;

// The two probe sections of the frame's fragment block, on their own.
using ProbeGIUniforms = UniformBlock3D<64>;
using ReflectionProbeUniforms = UniformBlock3D<896>;

struct ProbeSampleRequest {
  std::vector<Vec3d> points;  // world positions
  // With a normal every point is sampled for it alone, else for the six axes.
  bool has_normal = false;
  Vec3d normal{};
  // With a roughness (used clamped to [0, 1]) and PBR shading the specular
  // part is worked out too.
  bool has_roughness = false;
  float roughness = 0.0f;
};

struct ProbeNormalSample {
  std::string name;  // "normal", or "+x", "-x", "+y", "-y", "+z", "-z"
  Vec3d direction{};
  Vec3d result{};
  Vec3d gi{};
  Vec3d environment{};
  Vec3d specular{};
};

// One probe of the GI lookup. In a point's report the weight is its share of
// the normalised corner weights over the normals, the visibility and the
// irradiance (energy applied) its means; as one corner of a lookup it holds
// that corner's floored visibility, final weight and raw atlas irradiance.
struct ProbeGIContribution {
  int32_t probe = 0;
  int32_t cell[3] = {0, 0, 0};
  Vec3d position{};
  float weight = 0.0f;
  float visibility = 0.0f;
  Vec3d irradiance{};
};

struct ReflectionContribution {
  int32_t record = 0;  // index into the frame's reflection records
  Vec3d origin{};
  Vec3d size{};
  float fade = 0.0f;
  float weight = 0.0f;
  float intensity = 0.0f;
  bool box_projection = false;
  Vec3d radiance{};
};

struct ProbePointReport {
  Vec3d position{};
  float coverage = 0.0f;
  std::string source;  // "probes", "blend" or "environment"
  std::string note;
  Vec3d result{};
  float luminance = 0.0f;
  Vec3d gi{};
  Vec3d environment{};
  std::vector<ProbeNormalSample> normals;
  std::vector<ProbeGIContribution> gi_contributions;  // largest weight first
  float reflection_weight = 0.0f;
  std::vector<ReflectionContribution> reflections;
  bool specular_evaluated = false;
  Vec3d specular{};
};

struct ProbeSampleReport {
  std::string state;        // the probe bake's state name
  std::string shading;      // "pbr" or "lambert"
  std::string environment;  // "sky_sh9", "sky_average" or "ambient"
  Vec3d ambient{};
  Vec3d camera_position{};
  bool orthographic = false;
  bool gi_volume = false;
  Vec3d grid_origin{};
  Vec3d grid_spacing{};
  int32_t probe_counts[3] = {0, 0, 0};
  Vec3d volume_origin{};
  Vec3d volume_size{};
  float gi_energy = 0.0f;
  float bias_distance = 0.0f;
  int32_t reflection_probes = 0;
  std::vector<ProbePointReport> points;
  double elapsed_ms = 0.0;
  uint64_t bytes_read_back = 0;
  std::string code, message, hint;  // empty on success

  // Stores the failure; always false, so a caller can return it.
  bool fail(std::string code_text, std::string message_text, std::string hint_text);
};

// A texture read back: RGBA16F texels, row-major.
struct RgbaHalfImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> texels;  // width x height x 4 halves
  bool valid() const {
    return width > 0 && height > 0 && texels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  }
};

// The frame as the evaluation reads it, all in world space.
struct ProbeSampleSnapshot {
  bool pbr = false;
  Vec3d ambient{};
  SkyEnvironmentBlock sky{};
  Vec3d camera_position{};
  Vec3d camera_forward{0.0, 0.0, -1.0};
  bool orthographic = false;
  ProbeGIUniforms gi{};
  ReflectionProbeUniforms reflections{};
  RgbaHalfImage probe_atlas;  // empty unless read back
  RgbaHalfImage sky_atlas;
};

// ---- the point ------------------------------------------------------------------

ProbePointReport evaluate_probe_point(const ProbeSampleSnapshot& snapshot, const Vec3d& point,
                                      const ProbeSampleRequest& request, const std::vector<int32_t>& selection,
                                      const std::vector<ReflectionProbeRecord3D>& records);
// Every requested point in order, with the reflection boxes the camera
// chose (the frame's choice: by the camera, not by the point).
void evaluate_probe_points(const ProbeSampleSnapshot& snapshot, const ProbeSampleRequest& request,
                           const std::vector<ReflectionProbeRecord3D>& records, ProbeSampleReport& report);
// The request's normal (normalised; zero stays zero), or the six axes.
std::vector<ProbeNormalSample> probe_sample_normals(const ProbeSampleRequest& request);

// ---- the GI volume --------------------------------------------------------------

ProbeGrid3D grid_from_gi_uniforms(const ProbeGIUniforms& block);
float point_coverage(const ProbeGIUniforms& block, const Vec3d& point);
// 1 between the outermost probes, falling to 0 one spacing beyond them.
float probe_grid_coverage(const ProbeGrid3D& grid, const Vec3d& point);

using ProbeIrradianceLookup = std::function<Vec3d(int32_t probe, const Vec3d& direction)>;
// (mean distance, mean squared distance) of a probe toward a direction.
using ProbeDistanceLookup = std::function<std::array<double, 2>(int32_t probe, const Vec3d& direction)>;
// The eight probes around the biased point, trilinear, wrap-shaded and
// weighted by their Chebyshev visibility; `corners` (optional) gets each one.
Vec3d ddgi_irradiance(const ProbeGrid3D& grid, float bias_distance, const Vec3d& point, const Vec3d& normal,
                      const Vec3d& view, const ProbeIrradianceLookup& irradiance, const ProbeDistanceLookup& distance,
                      std::array<ProbeGIContribution, 8>* corners);
// Where probe `index` looks toward `direction` in its atlas tile.
std::array<float, 2> probe_tile_uv(const ProbeGIUniforms& block, int32_t index, const Vec3d& direction, float tile,
                                   float interior, float row_offset);

// ---- images and the sky ---------------------------------------------------------

// Bilinear, edges clamped; zero for an image that is not valid or a
// coordinate that is not finite.
std::array<float, 4> sample_rgba_half(const RgbaHalfImage& image, float u, float v);
// The sky's octahedral mapping.
std::array<float, 2> octahedral_uv(const Vec3d& direction);
Vec3d sky_block_irradiance(const SkyEnvironmentBlock& sky, const Vec3d& direction);
Vec3d sky_sh9_irradiance(const SkySH9& sh, const Vec3d& direction);
// The prefiltered sky toward `direction` at a roughness, from the atlas.
Vec3d sky_block_radiance(const SkyEnvironmentBlock& sky, const RgbaHalfImage& atlas, const Vec3d& direction,
                         float roughness);

// ---- the reflection boxes ---------------------------------------------------------

struct ReflectionSlotSample {
  int32_t slot = 0;
  float fade = 0.0f;
  float weight = 0.0f;
  float intensity = 0.0f;
  bool box_projection = false;
  Vec3d radiance{};
};
struct ReflectionRadiance {
  Vec3d sum{};
  float total = 0.0f;
  std::vector<ReflectionSlotSample> slots;
};
// The boxes around `point` in slot order until their weight reaches 1;
// without an atlas the radiance is zero and only the weights count.
ReflectionRadiance reflection_probes_radiance(const ReflectionProbeUniforms& block, const RgbaHalfImage* atlas,
                                              const Vec3d& point, const Vec3d& direction, float roughness);
float reflection_box_fade(const Vec3d& local, const Vec3d& half_extents, float blend_distance);
Vec3d box_project_direction(const Vec3d& local, const Vec3d& direction, const Vec3d& half_extents,
                            const Vec3d& capture_offset);
Vec3d rough_reflection_direction(const Vec3d& normal, const Vec3d& view, float roughness);
float specular_horizon(const Vec3d& direction, const Vec3d& normal);

}  // namespace game
