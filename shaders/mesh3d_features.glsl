// The features a pipeline's draws use, fixed when the pipeline is built
// (specialisation constant 0), so a draw runs only the code of its own
// features. Every bit set (the default) keeps every feature, each still
// switched at run time by its uniform values; a cleared bit drops the code.
// Bits: 0 normal map, 1 decals, 2 probes, 3 screen-space effects, 4
// positional shadows, 5 fog (depth, height, aerial, volumetric), 6 lighting
// (clear: unshaded), 7 cut-outs (alpha test, visibility fade: without them
// nothing is discarded and the rasteriser tests depth before shading), 8-11
// how many forward lights are looked at (above 8: 8), 12 the probe look-up
// without its visibility taps (a CPU device's cheaper one: never part of
// the unspecialised default, which keeps them), 13 spot lamps among those
// walked, 14 omni lamps among them (with one kind alone the walk treats
// every row as that kind: a row of the other kind reaches none of the
// draw's pixels, so its colour there is zero either way), 15 the lambert
// highlight (clear: its strength is 0, so each light's half-vector and
// power go). Bits 16-22 are the terrain's (mesh3d_terrain_body.glsl);
// within bit 5 the fog's parts: 23 depth or height fog, 24 aerial
// perspective, 25 volumetric fog (a part the frame lacks leaves the
// colour as it is).
// Bits 27-30 narrow a specialised set (the default, bit 31 set too, keeps
// the code): 27 a clustered shader takes its decals from the cluster's
// lists alone (the frame bins its decals: the forward slots are empty), 28
// a clustered shader lights from the forward rows instead of
// the cluster's list (its lamp bits then count as a forward shader's), 29
// the probe look-up has no irradiance grid, 30 no reflection boxes.
layout(constant_id = 0) const uint MESH3D_FEATURES = 0xFFFFFFFFu;
const bool MESH3D_NORMAL_MAP = (MESH3D_FEATURES & 1u) != 0u;
const bool MESH3D_DECALS = (MESH3D_FEATURES & 2u) != 0u;
const bool MESH3D_PROBES = (MESH3D_FEATURES & 4u) != 0u;
const bool MESH3D_SCREEN_EFFECTS = (MESH3D_FEATURES & 8u) != 0u;
const bool MESH3D_POSITIONAL_SHADOWS = (MESH3D_FEATURES & 16u) != 0u;
const bool MESH3D_FOG = (MESH3D_FEATURES & 32u) != 0u;
const bool MESH3D_DEPTH_FOG = (MESH3D_FEATURES & 0x800000u) != 0u;
const bool MESH3D_AERIAL = (MESH3D_FEATURES & 0x1000000u) != 0u;
const bool MESH3D_VOLUMETRIC_FOG = (MESH3D_FEATURES & 0x2000000u) != 0u;
const bool MESH3D_LIT = (MESH3D_FEATURES & 64u) != 0u;
const bool MESH3D_CUTOUT = (MESH3D_FEATURES & 128u) != 0u;
// Bit 12 counts only in a specialised set: the default (bit 31 set too) keeps the taps.
const bool MESH3D_PROBE_VISIBILITY = (MESH3D_FEATURES & 0x80001000u) != 0x1000u;
const uint MESH3D_LAMP_BITS = (MESH3D_FEATURES >> 8u) & 15u;
const int MESH3D_LAMP_LIMIT = int(MESH3D_LAMP_BITS > 8u ? 8u : MESH3D_LAMP_BITS);
const bool MESH3D_SPOT_LAMPS = (MESH3D_FEATURES & 0x2000u) != 0u;
const bool MESH3D_OMNI_LAMPS = (MESH3D_FEATURES & 0x4000u) != 0u;
const bool MESH3D_HIGHLIGHT = (MESH3D_FEATURES & 0x8000u) != 0u;
const bool MESH3D_CLUSTER_DECALS_ONLY = (MESH3D_FEATURES & 0x88000000u) == 0x08000000u;
const bool MESH3D_CLUSTER_LIGHTS = (MESH3D_FEATURES & 0x90000000u) != 0x10000000u;
const bool MESH3D_PROBE_GRID = (MESH3D_FEATURES & 0xA0000000u) != 0x20000000u;
const bool MESH3D_PROBE_BOXES = (MESH3D_FEATURES & 0xC0000000u) != 0x40000000u;

// A lamp row's spot flag as the variant sees it: tested only when both
// kinds are walked.
bool mesh3d_spot_row(float flag) { return MESH3D_SPOT_LAMPS && (!MESH3D_OMNI_LAMPS || flag > 0.5); }
