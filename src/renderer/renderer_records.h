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
#include "core/mesh_vertex_3d.h"  // MeshVertex3D, SkinInfluence3D
#include "gpu/types.h"
#include "renderer/render_types.h"
#include "text/font_metrics.h"  // FontMetrics
#include "text/text_layout.h"   // TextLine, WrappedText

namespace game {

// ---- 3D records (defined by the 3D renderer) --------------------------------
struct RenderView3D;
struct EnvironmentSettings;
struct FrameLightSet3D;
struct MeshLodSet3D;
struct DrawParams3D;
struct UvTransform3D;
struct JointPalette3D;
struct ParticleBatchParams3D;
struct ParticleBudget3D;
struct ParticleQuad3D;
struct TrailRibbonParams3D;
struct TrailRibbonVertex3D;
struct MultiMeshDrawArgs3D;
struct TerrainUploadDesc3D;
struct TerrainDraw3D;
struct FogVolumeRecord3D;
struct ProbeGIRecord3D;
struct DecalRecord3D;
struct ReflectionProbeRecord3D;
struct ProbeSampleRequest;
struct ProbeSampleReport;

// One instance of a multimesh instance set, 20 floats: the 3x4 affine
// transform in the node's space as three rows (x, y, z, translation), so a
// point p maps to (row0 · (p, 1), row1 · (p, 1), row2 · (p, 1)); the sRGB
// colour that multiplies the vertex colour; and the custom value surface
// shaders read per instance.
struct MultiMeshInstanceData3D {
  float rows[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float custom[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MultiMeshInstanceData3D) == 80, "an instance is 20 floats");

// The probe bake as the renderer sees it at any time (slot 47).
struct ProbeBakeStatus {
  bool active = false;         // the frame has a ProbeGI or ReflectionProbe record
  std::string state = "none";  // "none", "waiting", "baking", "ready", "failed"
  std::string cache_path;      // the cache file examined last
  std::string cache_verdict;   // empty unless a key was computed or a cache loaded
  std::string cache_detail;
  uint64_t key = 0;            // the bake-inputs key
  uint64_t stored_key = 0;     // the examined cache file's key
  int32_t gi_probes = 0;
  int32_t reflection_probes = 0;
  double bake_ms = 0.0;
  double load_ms = 0.0;
  double key_ms = 0.0;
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
  float offset_x = 0, offset_y = 0;
  float blur = 0;  // below 0 counts as 0
  float spread = 0;
  Color color{0, 0, 0, 0};  // alpha already multiplied by the element's opacity
  bool inset = false;
};

// A styled UI box. Alphas are already multiplied by the element's opacity,
// except the two image tints.
struct UIBoxStyle {
  // Corner radii: the four horizontal, then the four vertical ones
  // (top-left, top-right, bottom-right, bottom-left). A negative vertical
  // radius stands for its corner's horizontal one.
  std::array<float, 8> radii{};
  float border_width = 0.0f;
  Color border_color{0, 0, 0, 0};
  std::array<UIBoxShadow, 5> shadows{};  // CSS order: the first is topmost
  int32_t shadow_count = 0;              // used clamped to [0, 5]
  float backdrop_blur = 0.0f;
  float opacity = 1.0f;
  // The gradient: gradient_a, gradient_b are the simple form's direction,
  // gradient_flag its has-via flag; gradient_data floats 0-11 are its from,
  // via and to colours, floats 12-59 the prepared gradient table (stop count,
  // kind, geometry, eight colours, eight positions), which wins when its
  // stop count is 2 or more.
  bool has_gradient = false;
  bool gradient_flag = false;
  float gradient_a = 0.0f;
  float gradient_b = 1.0f;
  std::array<float, 60> gradient_data{};
  const Texture* background_texture = nullptr;  // not owned
  Rect2 background_rect{};                      // relative to the box
  bool background_repeat_x = false;
  bool background_repeat_y = false;
  Color background_tint{1, 1, 1, 1};
  const Texture* border_image_texture = nullptr;  // not owned
  std::array<float, 4> border_image_slice{};
  std::array<float, 4> border_image_width{};
  uint8_t border_image_repeat_h = 0;  // 0 stretch, 1 repeat, 2 round, 3 space
  uint8_t border_image_repeat_v = 0;
  bool border_image_fill = false;
  Color border_image_tint{1, 1, 1, 1};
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

// One rounded and/or transformed clip rectangle: [0, width] x [0, height]
// in its local space, mapped to UI logical pixels by `transform`.
struct UIClipShape {
  Transform2D transform{};
  float width = 0.0f, height = 0.0f;
  std::array<float, 4> radius_x{};
  std::array<float, 4> radius_y{};
};

// ---- capture ----------------------------------------------------------------
enum class CaptureTarget : uint8_t { Scene = 0, Window = 1, DisplayFloat = 2 };

struct WindowCaptureFrame {
  gpu::Texture texture{};
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace game
