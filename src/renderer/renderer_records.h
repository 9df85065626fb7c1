#pragma once
// Records that cross the renderer interface beyond the 2D ones of
// render_types.h: text metrics, UI styles and transforms, colour filters,
// capture targets, the 3D tool reports. The 3D submission records belong to
// the 3D renderer and are only named here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/color_matrix.h"
#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "core/math/vec3d.h"
#include "gpu/types.h"
#include "renderer/render_types.h"
#include "text/font_metrics.h"  // FontMetrics
#include "text/text_layout.h"   // TextLine, WrappedText

namespace game {

// ---- 3D records (defined by the 3D renderer) --------------------------------
struct Camera3DRecord;
struct EnvironmentSettings;
struct LightList3D;
struct MeshVertex3D;
struct SkinVertex3D;
struct MeshLodRange;
struct SurfaceMaterial3D;
struct DrawOptions3D;
struct JointPalette3D;
struct SpriteQuad3D;
struct ParticleBatch3D;
struct ParticleQuad3D;
struct TrailSettings3D;
struct TrailPoint3D;
struct MultiMeshInstance3DRecord;
struct MultiMeshDraw3D;
struct InstanceCull3D;
struct TerrainUpload3D;
struct TerrainDraw3D;
struct FogVolumeRecord;
struct ProbeVolumeRecord;
struct DecalRecord;
struct ReflectionProbeRecord;
struct ProbeSampleRequest;
struct ProbeSampleResult;

struct ProbeBakeStatus {
  bool probes = false;
  std::string state = "none";  // "none", "waiting", "baking", "ready", "failed"
  std::string cache;
  std::string verdict;
  std::string detail;
  uint64_t key = 0;
  uint64_t check_value = 0;
  uint32_t gi_probes = 0;
  uint32_t reflection_probes = 0;
  double bake_ms = 0.0;
  uint64_t bake_value_a = 0;
  uint64_t bake_value_b = 0;
  uint64_t bake_frames = 0;
  std::string error;
};

struct PipelineWaits {
  uint64_t count = 0;
  double ms = 0.0;
};

// ---- UI ---------------------------------------------------------------------
struct UITransform {
  Transform2D transform{};
  bool present = false;
};

struct UIBoxShadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color{0, 0, 0, 0};
  bool inset = false;
};

struct UIBoxStyle {
  // Corner radii: the four horizontal, then the four vertical ones
  // (top-left, top-right, bottom-right, bottom-left).
  std::array<float, 8> radii{};
  float border_width = 0.0f;
  Color border_color{0, 0, 0, 0};
  std::array<UIBoxShadow, 5> shadows{};
  uint32_t shadow_count = 0;
  float backdrop_blur = 0.0f;
  float opacity = 1.0f;
};

struct UITextShadow {
  float x = 0, y = 0, blur = 0;
  Color color{0, 0, 0, 0};
};

struct UITextStyle {
  int face = 0;
  float outline_width = 0.0f;
  Color outline_color{0, 0, 0, 0};
  std::array<UITextShadow, 4> shadows{};
  uint32_t shadow_count = 0;
  float letter_spacing = 0.0f;
};

// ---- capture ----------------------------------------------------------------
enum class CaptureTarget : uint8_t { Scene = 0, Window = 1, DisplayFloat = 2 };

struct WindowCaptureFrame {
  gpu::Texture texture{};
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace game
