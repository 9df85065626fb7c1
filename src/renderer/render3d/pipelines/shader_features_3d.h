#pragma once
// The features a 3D mesh, terrain or water fragment shader is built with
// (its pipeline's specialisation constant 0; shaders/mesh3d_features.glsl
// reads the same bits). A draw asks for the features it uses this frame; a
// pipeline built with more of them draws it the same, only slower, so a
// draw whose own variant is still being built borrows one that covers it.
#include <cstdint>

namespace game {

struct DrawRecord3D;
struct EnvironmentBlock3D;
struct TerrainLayers3D;
struct WaterSurfaceState;

inline constexpr uint32_t kShaderNormalMap = 1u;
inline constexpr uint32_t kShaderDecals = 2u;
inline constexpr uint32_t kShaderProbes = 4u;
inline constexpr uint32_t kShaderScreenEffects = 8u;
inline constexpr uint32_t kShaderPositionalShadows = 16u;
inline constexpr uint32_t kShaderFog = 32u;
inline constexpr uint32_t kShaderLit = 64u;
// Alpha test and visibility fade: without them a draw discards nothing.
inline constexpr uint32_t kShaderCutout = 128u;
// Bits 8-11: how many of the forward lights the shader walks (above 8: 8).
inline constexpr uint32_t kShaderLampShift = 8u;
inline constexpr uint32_t kShaderLampMask = 15u << kShaderLampShift;
// The probe look-up without its visibility taps: a CPU device's cheaper
// variant, set only by the renderer that chose it (never in the defaults).
inline constexpr uint32_t kShaderProbesWithoutVisibility = 1u << 12;
// The kinds of lamp among the forward lights walked: spot, omni (both: the
// row's flag picks; one: every row is taken as that kind).
inline constexpr uint32_t kShaderSpotLamps = 1u << 13;
inline constexpr uint32_t kShaderOmniLamps = 1u << 14;
inline constexpr uint32_t kShaderLampKinds = kShaderSpotLamps | kShaderOmniLamps;
// The lambert shader's highlight: cleared for a draw whose strength is 0.
inline constexpr uint32_t kShaderHighlight = 1u << 15;
// The layered terrain shader's own bits: how many of its four layers it
// walks (bits 16 to 18, one for each layer past the first, set from the
// lowest), and the paths only some terrains use: hex anti-tiling, the
// triplanar sides, the layers' noise masks, the macro variation. A cleared
// bit drops work whose result the terrain's values make zero or one, so
// the picture does not change.
inline constexpr uint32_t kShaderTerrainLayerShift = 16u;
inline constexpr uint32_t kShaderTerrainLayerMask = 7u << kShaderTerrainLayerShift;
inline constexpr uint32_t kShaderTerrainHex = 1u << 19;
inline constexpr uint32_t kShaderTerrainTriplanar = 1u << 20;
inline constexpr uint32_t kShaderTerrainNoise = 1u << 21;
inline constexpr uint32_t kShaderTerrainMacro = 1u << 22;
inline constexpr uint32_t kShaderTerrainBits = kShaderTerrainLayerMask | kShaderTerrainHex | kShaderTerrainTriplanar |
                                               kShaderTerrainNoise | kShaderTerrainMacro;

// The water shader's own bits: the ripple map's samples and the procedural
// ripple octaves. A surface uses one of them (neither without ripple
// strength); the other is weighted by zero. Only a water surface's draws
// read them, and those never read the terrain's, so they share bits 16-17.
inline constexpr uint32_t kShaderWaterRippleMap = 1u << 16;
inline constexpr uint32_t kShaderWaterProcedural = 1u << 17;
inline constexpr uint32_t kShaderWaterBits = kShaderWaterRippleMap | kShaderWaterProcedural;

// The parts of the fog (bit 5 is set with any of them): bit 23 depth or
// height fog, 24 aerial perspective, 25 volumetric fog. A part the frame
// lacks leaves the colour unchanged, so its code goes.
inline constexpr uint32_t kShaderDepthFog = 1u << 23;
inline constexpr uint32_t kShaderAerial = 1u << 24;
inline constexpr uint32_t kShaderVolumetricFog = 1u << 25;
inline constexpr uint32_t kShaderFogParts = kShaderDepthFog | kShaderAerial | kShaderVolumetricFog;

// Narrowings a draw's own set may carry (like bit 12 they count only in a
// specialised set: the default keeps the code). Bit 28: a clustered shader
// lights the draw from the forward rows, not its cluster's list: a draw
// only a clustered decal sends to those shaders, when the forward rows hold
// every light that can reach it. Bits 29 and 30: the probe look-up without
// the irradiance grid (it covers none of the draw) or without the
// reflection boxes (none meets the draw). Bit 27: a clustered shader takes
// its decals from the cluster's lists alone, for frames that bin their
// decals (the forward slots, walked in full otherwise, are then empty).
inline constexpr uint32_t kShaderClusterDecalsOnly = 1u << 27;
inline constexpr uint32_t kShaderForwardLampRows = 1u << 28;
inline constexpr uint32_t kShaderNoProbeGrid = 1u << 29;
inline constexpr uint32_t kShaderNoProbeBoxes = 1u << 30;
inline constexpr uint32_t kShaderNarrowings =
    kShaderClusterDecalsOnly | kShaderForwardLampRows | kShaderNoProbeGrid | kShaderNoProbeBoxes;
// The narrowings only the clustered shaders read.
inline constexpr uint32_t kShaderClusterNarrowings = kShaderClusterDecalsOnly | kShaderForwardLampRows;

// The bits a specialised pipeline is keyed by.
inline constexpr uint32_t kShaderFeatureKeyMask = 0xFFFFu | kShaderTerrainBits | kShaderFogParts | kShaderNarrowings;
// Every feature, each switched at run time by its uniform values: what the
// shaders do without a specialisation.
inline constexpr uint32_t kShaderAllFeatures = 0xFFFFFFFFu;

// The forward lights a mask walks (0 to 8).
uint32_t shader_lamp_limit(uint32_t features);
// The mask with its lamp count rounded up to the bands 0, 1, 2, 4, 8 (fewer
// variants to build; lights past the count are skipped at run time).
uint32_t with_lamp_band(uint32_t features, uint32_t lamps);
// True when a pipeline built with `have` draws what one built with `want`
// draws: every flag of want is in have, have walks at least as many lights
// and narrows nothing want keeps (a probe narrowing counts only where want
// reads the probes).
bool shader_features_cover(uint32_t have, uint32_t want);

// What this frame's environment block switches on: decals, probes, screen
// effects, positional shadows, fog, the forward light count and the kinds
// of those lights. `clustered` reads the cluster rows behind the forward
// block and keeps both lamp kinds (the cluster lists hold any light).
uint32_t frame_shader_features(const EnvironmentBlock3D& block, bool clustered);

// The draw's own features within the frame's: normal map, decals, screen
// effects, cut-outs, the lambert highlight by its words; unshaded draws keep only decals, fog and
// cut-outs. Forward
// draws (not `clustered`) walk only up to the last light whose range
// reaches their world bounds (given relative to the render origin: minimum
// corner, size), test the spot flag only when both kinds reach them, and
// read the positional atlas only when such a light has a slot in it. A
// draw that reads the probes drops the grid where the grid's coverage
// misses its bounds and the reflection boxes where none meets them (a draw
// whose vertices may leave its bounds keeps both).
uint32_t draw_shader_features(uint32_t frame, const EnvironmentBlock3D& block, const DrawRecord3D& record,
                              const double bounds_min[3], const double bounds_size[3], bool clustered);

// The features of a draw on the clustered shaders: its cluster's light
// list when `lamps_need_clusters` (a light beyond the forward rows may
// reach it), else the forward rows' lights as a forward draw takes them,
// marked with kShaderForwardLampRows (a decal alone sent it there); its
// decals from the cluster's lists alone when `decals_binned` and it takes
// decals (kShaderClusterDecalsOnly).
uint32_t clustered_draw_shader_features(uint32_t frame, const EnvironmentBlock3D& block, const DrawRecord3D& record,
                                        const double bounds_min[3], const double bounds_size[3],
                                        bool lamps_need_clusters, bool decals_binned);

// The terrain bits a layered terrain's packed layer values (the shader's
// header rows and layer rows) need: the layers it has, and each optional
// path only where a value switches it on.
uint32_t terrain_shader_features(const float* layer_params);

// `features` with the terrain bits a draw takes: none off a terrain; on one,
// its layers' (every terrain bit when it has no layer block).
uint32_t with_terrain_features(uint32_t features, bool terrain, const TerrainLayers3D* layers);

// `features` with the water bits a draw takes: none off a water surface; on
// one, the ripple path its settings use.
uint32_t with_water_features(uint32_t features, const WaterSurfaceState* water);

// The features a kind of draw is warmed with before its bounds are known:
// the frame's, with the draw's normal-map and unshaded words.
uint32_t kind_shader_features(uint32_t frame, bool normal_mapped, bool unshaded);

}  // namespace game
