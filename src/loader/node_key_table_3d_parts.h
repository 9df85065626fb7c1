#pragma once
// The 3D area's key tables, one file per family, and the key lists several
// types share. A type lists only the keys its own reader adds: the keys of
// its base type come from the base's row. Shared lists that are no type of
// their own (a drawable's draw range, a light's colour and shadow) are
// joined into each type's list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "loader/node_key_table.h"

namespace game::node_keys_3d {

// The render layers of a lit 3D drawable.
inline constexpr NodeKeyInfo kRenderLayerKeys[] = {
    {"layers", "integer", "1", "bit mask of the 20 render layers the node is in (bit 0 = layer 1); lights pick them"},
};

// A drawable's level-of-detail bias and visibility range (GeometryInstance3D).
inline constexpr NodeKeyInfo kDrawRangeKeys[] = {
    {"lod_bias", "number", "1", "in [0.001, 128]: above 1 keeps a mesh's finer levels of detail further away"},
    {"visibility_range_begin", "number", "0", "metres from the camera where the node starts to show (0 = no near limit)"},
    {"visibility_range_begin_margin", "number", "0", "metres around visibility_range_begin the switch or fade spans"},
    {"visibility_range_end", "number", "0", "metres from the camera where the node stops showing (0 = no far limit)"},
    {"visibility_range_end_margin", "number", "0", "metres around visibility_range_end the switch or fade spans"},
    {"visibility_range_fade_mode", "string", "\"disabled\"",
     "\"disabled\" (switch at the distances), \"self\" (dither over the margins) or \"dependencies\" (fade the HLOD "
     "details that name this node as visibility_parent)"},
};

// A board's or a mesh's sway in the wind.
inline constexpr NodeKeyInfo kSwayKeys[] = {
    {"sway", "object", "", "sway in the wind: {amplitude, frequency, weight}; absent = still"},
    {"sway.amplitude", "number", "", "required in sway: metres in [0, 10] the swaying end moves at wind strength 1"},
    {"sway.frequency", "number", "1", "swings per second in (0, 16], game time"},
    {"sway.weight", "string", "\"top\"",
     "\"top\" (the base stays), \"bottom\" (the top stays: a hanging lantern) or \"uniform\""},
};

// The inline 3D material block ("material": {...} on a mesh or a terrain).
inline constexpr NodeKeyInfo kMaterialBlockKeys[] = {
    {"material.$extends", "string", "", "a *.material3d.json whose keys this block starts from"},
    {"material.albedo_texture", "string", "", "project-relative image of the surface colour"},
    {"material.albedo_color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] sRGB tint, x the albedo texture"},
    {"material.texture_filter", "string", "\"linear\"", "\"linear\" or \"nearest\" (pixel art)"},
    {"material.unshaded", "boolean", "false", "true draws the albedo as is, without light"},
    {"material.cull", "string", "\"back\"", "faces not drawn: \"back\", \"front\" or \"none\" (two-sided)"},
    {"material.transparency", "string", "\"opaque\"", "\"opaque\", \"alpha_test\" (cut out) or \"blend\""},
    {"material.alpha_threshold", "number", "0.5", "in [0, 1]: the alpha below which alpha_test cuts a texel"},
    {"material.uv_scale", "array|object", "[1, 1]", "[u, v] texture repeats per face"},
    {"material.blend_mode", "string", "\"normal\"", "\"normal\", \"additive\", \"multiply\" or \"screen\""},
    {"material.uv_offset", "array|object", "[0, 0]", "[u, v] texture offset, after uv_scale"},
    {"material.uv_scroll", "array|object", "[0, 0]", "[u, v] texture scroll per second, game time"},
    {"material.normal_texture", "string", "", "project-relative normal map (OpenGL, +Y up)"},
    {"material.normal_scale", "number", "1", "in [-16, 16]: x the normal map's strength"},
    {"material.specular", "number", "0", "in [0, 1]: the highlight's strength (lambert projects only)"},
    {"material.roughness", "number", "0.5", "in [0, 1]: 0 = a tight highlight, 1 = spread out"},
    {"material.wet_response", "number", "0", "in [0, 1]: how much environment.wetness reaches the surface"},
    {"material.disable_fog", "boolean", "false", "true = the surface takes no fog"},
    {"material.metallic", "number", "0", "in [0, 1]: 0 = dielectric, 1 = metal (pbr projects only)"},
    {"material.metallic_roughness_texture", "string", "",
     "project-relative image: G x roughness, B x metallic (pbr projects only)"},
    {"material.emission", "array|object", "[0, 0, 0, 1]", "[r, g, b, a] light the surface gives off (pbr projects only)"},
    {"material.emission_energy", "number", "1", ">= 0: x emission (pbr projects only)"},
    {"material.emission_texture", "string", "", "project-relative image x emission (pbr projects only)"},
    {"material.ao_texture", "string", "", "project-relative image: R = ambient occlusion (pbr projects only)"},
    {"material.ao_strength", "number", "1", "in [0, 1]: how much ao_texture darkens (pbr projects only)"},
    {"material.shader", "string", "", "\"project/<name>.frag\": a surface shader of the project (pbr projects only)"},
    {"material.shader_params", "array", "", "up to 4 float4s the surface shader reads; needs shader"},
    {"material.backlight", "array|object", "[0, 0, 0, 1]",
     "[r, g, b, a] light from behind that comes through the surface (pbr projects only)"},
    {"material.thin_occluder", "boolean", "false", "true = the screen-space AO takes the surface as a thin sheet"},
};

// A light's colour, energy and shadow (every light type).
inline constexpr NodeKeyInfo kLightKeys[] = {
    {"color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] sRGB colour of the light"},
    {"energy", "number", "1", "in [0, 10000]: x the light's strength"},
    {"shadow", "boolean", "false", "true = the light casts shadows"},
    {"shadow_blur", "number", "1", "in [0, 4]: shadow filter radius in texels (0 = one hard tap)"},
    {"shadow_opacity", "number", "1", "in [0, 1]: how much light a shadow blocks"},
    {"shadow_color", "array|object", "[0, 0, 0, 1]", "[r, g, b, 1] the colour the blocked light keeps"},
    {"light_cull_mask", "integer", "4294967295", "bit mask of the render layers the light lights"},
    {"shadow_caster_mask", "integer", "4294967295", "bit mask of the render layers that cast its shadow"},
    {"light_volumetric_fog_energy", "number", "1", ">= 0: x the light's glow in the volumetric fog"},
};

// The collision layers of a body or an area.
inline constexpr NodeKeyInfo kCollisionLayerKeys[] = {
    {"collision_layer", "integer", "1", "bit mask of the physics layers the object is in"},
    {"collision_mask", "integer", "1", "bit mask of the physics layers it collides with"},
};

// The families, each in its own file.
std::span<const NodeTypeKeys> scene_node_tables();     // Node3D, Camera3D
std::span<const NodeTypeKeys> drawable_tables();       // boards, meshes, grid, terrain, particles, water
std::span<const NodeTypeKeys> effect_tables();         // fog, probes, decal, lights, audio, animation
std::span<const NodeTypeKeys> physics_tables();        // shapes, bodies, ray, joints
std::span<const NodeTypeKeys> rigging_tables();        // navigation, hitbox, trail, skeleton modifiers, spring bones

}  // namespace game::node_keys_3d
