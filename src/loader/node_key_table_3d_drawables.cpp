// The lit 3D drawables: the boards, the meshes, the grid, the terrain, the
// particles and the water.
#include "loader/node_key_table_3d_parts.h"

namespace game::node_keys_3d {

namespace {

// pixel_size has no fixed default because it follows the project: at 100 pixels per unit a texel
// is 0.01 metres and a 64-texel image stands 0.64 metres tall. The two vertical directions differ:
// pivot counts down the image, so y 1 is its bottom, while a positive offset y moves the image up.
// The normal map, specular and wet_response rows are marked per_pixel, yet shading defaults to
// "flat", so a node that wants them sets shading too.
constexpr NodeKeyInfo kSprite3DOwnKeys[] = {
    {"texture", "string", "", "project-relative image the board shows"},
    {"sprite", "string", "", "an atlas sprite id instead of texture"},
    {"region", "array", "", "[x, y, w, h] texels of the texture to show; absent = the whole texture"},
    {"pivot", "array|object", "[0.5, 0.5]", "[x, y] normalised point of the image at the node (0.5, 1 = bottom centre)"},
    {"centered", "boolean", "true", "false puts the pivot at the corner; pivot wins when both are written"},
    {"offset", "array|object", "[0, 0]", "[x, y] texels the image moves (+y is up)"},
    {"flip_h", "boolean", "false", "mirror the image left to right"},
    {"flip_v", "boolean", "false", "mirror the image top to bottom"},
    {"modulate", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] sRGB tint"},
    {"pixel_size", "number", "", "metres per texel > 0; absent = 1 / world_3d.pixels_per_unit"},
    {"alpha_cut", "string", "\"discard\"", "\"discard\" (cut out below alpha_threshold) or \"disabled\""},
    {"alpha_threshold", "number", "0.5", "in [0, 1]: the alpha below which a texel is cut"},
    {"transparent", "boolean", "false", "true draws the board blended by its alpha"},
    {"billboard", "string", "\"disabled\"", "\"disabled\", \"enabled\" (faces the camera) or \"y_axis\" (turns about Y)"},
    {"double_sided", "boolean", "true", "false hides the board's back"},
    {"texture_filter", "string", "\"nearest\"", "\"nearest\" (pixel art) or \"linear\""},
    {"render_priority", "integer", "0", "in [-128, 127]: higher draws later among blended boards"},
    {"shading", "string", "\"flat\"", "\"unshaded\", \"flat\" (one light value) or \"per_pixel\""},
    {"cast_shadow", "string", "\"on\"", "\"on\" or \"off\""},
    {"blend_mode", "string", "\"normal\"", "\"normal\", \"additive\", \"multiply\" or \"screen\""},
    {"disable_fog", "boolean", "false", "true = the board takes no fog"},
    {"uv_offset", "array|object", "[0, 0]", "[u, v] texture offset (1 = one region)"},
    {"uv_scroll", "array|object", "[0, 0]", "[u, v] texture scroll per second, game time"},
    {"normal_texture", "string", "", "project-relative normal map of the same size as the texture (per_pixel)"},
    {"normal_scale", "number", "1", "in [-16, 16]: x the normal map's strength"},
    {"specular", "number", "0", "in [0, 1]: highlight strength (per_pixel)"},
    {"roughness", "number", "0.5", "in [0, 1]: 0 = a tight highlight, 1 = spread out"},
    {"wet_response", "number", "0", "in [0, 1]: how much environment.wetness reaches the board (per_pixel)"},
};
// The own rows come first and the shared lists follow in argument order. join() copies every row
// and drops no duplicates, so a key must stand in just one of the joined lists or it is listed
// twice. AnimatedSprite3D gets the joined rows through its base.
constexpr auto kSprite3DKeys = join(kSprite3DOwnKeys, kSwayKeys, kRenderLayerKeys, kDrawRangeKeys);

// The image and shading keys come through the base Sprite3D. frames on the node is a file path,
// but animations.*.frames is an array of regions, so the two share a name and not a type. Each
// animation picks one source, regions or sprites, and one timing: three frames at the default 8
// fps last 375 ms, while durations of [100, 100, 400] last 600 ms.
constexpr NodeKeyInfo kAnimatedSprite3DKeys[] = {
    {"frames", "string", "", "project-relative frames file: {\"texture\", \"animations\"}"},
    {"animations", "object", "{}", "{\"<name>\": animation} frames written on the node"},
    {"animations.*", "object", "", "one animation, named by the key: {frames or sprites, fps or durations, loop}"},
    {"animations.*.frames", "array", "", "[[x, y, w, h], ...] texel regions of the texture, one per frame"},
    {"animations.*.sprites", "array", "", "atlas sprite ids, one per frame (instead of frames)"},
    {"animations.*.fps", "number", "8", "frames per second; not with durations"},
    {"animations.*.durations", "array", "", "milliseconds > 0 per frame, one each; not with fps"},
    {"animations.*.loop", "string", "\"loop\"", "\"loop\", \"none\" or \"pingpong\""},
    {"default_animation", "string", "", "the animation shown first"},
    {"autoplay", "boolean", "false", "true plays default_animation from the start"},
    {"speed_scale", "number", "1", "x the animations' speed"},
};

constexpr NodeKeyInfo kMeshOwnKeys[] = {
    {"mesh", "string|object", "", "required: a .glb / .gltf path or an inline primitive {\"primitive\": ...}"},
    {"mesh.primitive", "string", "",
     "required in an inline mesh: \"box\", \"plane\", \"sphere\", \"cylinder\", \"capsule\" or \"prism\""},
    {"mesh.size", "array|object", "[1, 1, 1]",
     "box / prism: [x, y, z] metres; plane: [x, z] metres, default [2, 2]"},
    {"mesh.radius", "number", "0.5", "sphere / capsule: metres"},
    {"mesh.height", "number", "", "sphere: metres, default 2 x radius; cylinder / capsule: total metres, default 2"},
    {"mesh.radial_segments", "integer", "64", "sphere / cylinder / capsule: segments around, [4, 1024]"},
    {"mesh.rings", "integer", "", "sphere: default 32; cylinder: default 4; capsule: default 8 (per cap and side)"},
    {"mesh.top_radius", "number", "0.5", "cylinder: metres at the top (0 = a cone)"},
    {"mesh.bottom_radius", "number", "0.5", "cylinder: metres at the bottom"},
    {"mesh.cap_top", "boolean", "true", "cylinder: close the top"},
    {"mesh.cap_bottom", "boolean", "true", "cylinder: close the bottom"},
    {"mesh.left_to_right", "number", "0.5", "prism: the ridge across x, [-2, 2] (0 = over the left edge)"},
    {"cast_shadow", "string", "\"on\"", "\"on\" or \"off\""},
    {"extra_cull_margin", "number", "0", "metres in [0, 16384] the culled box grows by (as far as vertex() moves)"},
    {"material", "string|object", "", "the surface: an inline block or a *.material3d.json path; on a glTF a tint"},
};
// JSON object keys are strings, so a surface index is written in quotes, as in {"1": {...}}.
// material_override covers the whole mesh, the other key one surface at a time.
constexpr NodeKeyInfo kMaterialOverrideKeys[] = {
    {"material_override", "string|object", "", "a material block or file that replaces every surface's material"},
    {"surface_material_override", "object", "", "{\"<surface index>\": material} per surface of the mesh"},
};
// Six lists in one array. MultiMeshInstance3D names MeshInstance3D as its base and so takes all of
// these as well; a row added to any of the six reaches both types.
constexpr auto kMeshInstance3DKeys =
    join(kMeshOwnKeys, kMaterialBlockKeys, kMaterialOverrideKeys, kSwayKeys, kRenderLayerKeys, kDrawRangeKeys);

// Neither instances nor scatter is marked required alone, since either one will do. Density is per
// square metre: 2 over the area [0, 0, 10, 5], which is 50 square metres, comes to about 100
// copies where no map, slope, height or exclusion thins them. scale_y multiplies scale, so 2 and
// 1.5 make a copy 3 times as tall. An excluded path of width 2 bares 1 metre to each side of its
// line. With lods beginning at 20 and 60 metres, the node's own mesh serves up to 20, the first
// LOD from there to 60 and the second beyond.
constexpr NodeKeyInfo kMultiMeshInstance3DKeys[] = {
    {"instances", "array", "", "the copies: [{position, rotation, scale, color, custom}]; instances or scatter needed"},
    {"instances[].position", "array|object", "[0, 0, 0]", "[x, y, z] metres in the node's space"},
    {"instances[].rotation", "array|object", "[0, 0, 0]", "[x, y, z] degrees, Euler YXZ"},
    {"instances[].scale", "array|object", "[1, 1, 1]", "[x, y, z] factors"},
    {"instances[].color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] sRGB x the vertex colour"},
    {"instances[].custom", "array", "[0, 0, 0, 0]", "1 to 4 numbers the surface shader reads as instance_custom"},
    {"scatter", "array", "", "rules that place copies over a surface; instances or scatter needed"},
    {"scatter[].seed", "integer", "0", "in [0, 2147483647]: the seed of every random draw"},
    {"scatter[].surface", "string", "", "NodePath to the ground (a Terrain3D or a MeshInstance3D); absent = y 0"},
    {"scatter[].area", "array", "", "[x0, z0, x1, z1] metres of the node's space to fill; absent = the surface's"},
    {"scatter[].density", "number", "1", "copies per square metre, (0, 10000]"},
    {"scatter[].density_map", "string", "", "project-relative greyscale PNG: white = full density"},
    {"scatter[].slope", "array", "[0, 90]", "[min, max] degrees of ground slope that take copies"},
    {"scatter[].height", "array", "", "[min, max] metres of ground height that take copies; absent = any"},
    {"scatter[].scale", "array", "[1, 1]", "[min, max] uniform scale per copy"},
    {"scatter[].scale_y", "array", "[1, 1]", "[min, max] x the scale on the copy's y"},
    {"scatter[].rotation_y", "array", "[0, 360]", "[min, max] degrees of random yaw"},
    {"scatter[].align_to_normal", "number", "0", "in [0, 1]: 0 = upright, 1 = along the ground normal"},
    {"scatter[].offset_y", "number", "0", "metres along the copy's up (negative sinks it)"},
    {"scatter[].color", "array", "[[1, 1, 1, 1], [1, 1, 1, 1]]", "two sRGB colours each copy mixes at random"},
    {"scatter[].custom", "array", "[[0, 0, 0, 0], [0, 0, 0, 0]]", "two float4s each copy's instance_custom lies between"},
    {"scatter[].exclude", "array", "[]", "areas left bare: {\"rect\"} / {\"circle\"} / {\"path\", \"width\"}"},
    {"scatter[].exclude[].rect", "array", "", "[x0, z0, x1, z1] metres of the node's space left bare"},
    {"scatter[].exclude[].circle", "array", "", "[x, z, radius] metres left bare"},
    {"scatter[].exclude[].path", "array", "", "[[x, z], ...] 2 or more points of a bare band"},
    {"scatter[].exclude[].width", "number", "1", "metres > 0: the path's full width"},
    {"lods", "array", "[]", "coarser meshes by distance: [{mesh, visibility_range_begin, visibility_range_begin_margin}]"},
    {"lods[].mesh", "string|object", "", "required: the LOD's mesh, the same kind as the node's"},
    {"lods[].visibility_range_begin", "number", "", "required: metres where this mesh takes over, rising along lods"},
    {"lods[].visibility_range_begin_margin", "number", "0", "metres the crossfade spans (with fade mode \"self\")"},
    {"chunk_size", "number", "16", "metres in [0.5, 4096] of the culling chunks the copies are grouped in"},
};

// The cells come from one place, inline or a file, and the two keys exclude each other. Cell
// coordinates are counted in cells and not metres: with a cell_size of [2, 1, 2], cells at x 0 and
// x 3 lie 6 metres apart. The fifth number of a cell, its orientation, may be left out.
constexpr NodeKeyInfo kGridMapOwnKeys[] = {
    {"mesh_library", "string", "", "required: project-relative *.meshlib.json the cells' items come from"},
    {"cell_size", "array|object", "[1, 1, 1]", "[x, y, z] metres per cell"},
    {"cells", "array", "[]", "[[x, y, z, item, orient?], ...]; not with cells_file"},
    {"cells_file", "string", "", "project-relative *.grid.json holding the cells; not with cells"},
    {"collision_layer", "integer", "1", "bit mask of the physics layers the cells' colliders are in"},
    {"collision_mask", "integer", "1", "bit mask of the physics layers they collide with"},
};
// Neither the material lists nor the sway list is joined in, so a GridMap lists no surface keys of
// its own; its items come from the mesh library.
constexpr auto kGridMapKeys = join(kGridMapOwnKeys, kRenderLayerKeys, kDrawRangeKeys);

// The heights come from either heightmap or data_directory, which is why neither row is marked
// required. height_scale applies to the heightmap only, and its default puts white at just 1
// metre. The ground's extent follows from the samples and their spacing: 1025 samples along a side
// at 0.5 metres span 1024 x 0.5 = 512 metres.
constexpr NodeKeyInfo kTerrainOwnKeys[] = {
    {"heightmap", "string", "", "project-relative PNG of the heights (one region); this or data_directory"},
    {"data_directory", "string", "", "project-relative directory with terrain.json (tavric terrain import)"},
    {"height_scale", "number", "1", "metres at white, [0, 10000] (heightmap only)"},
    {"vertex_spacing", "number", "1", "metres between height samples, (0, 10000]"},
    {"mesh_size", "integer", "48", "even, [8, 256]: cells of a clipmap tile"},
    {"mesh_lods", "integer", "7", "[1, 10]: levels of the clipmap"},
    {"cast_shadow", "string", "\"on\"", "\"on\" or \"off\""},
    {"collision_layer", "integer", "1", "bit mask of the physics layers the ground is in"},
    {"collision_mask", "integer", "1", "bit mask of the physics layers it collides with"},
    {"material", "string|object", "", "the ground's material block or file; with terrain_layers a layered material"},
};
// These rows lie inside the terrain's material and are kept apart from kMaterialBlockKeys so that
// MeshInstance3D, which joins that list too, does not list them. The limit of four layers matches
// the splat map, whose four channels weigh one layer each. A slope or height bound with an empty
// default is no bound at all, not 0. Some rows depend on another: noise_coverage needs
// noise_scale, and macro_scale does nothing while macro_variation is at its default 0. uv_scale
// counts repeats over the whole terrain, so 128 on 512 metres repeats every 4 metres.
constexpr NodeKeyInfo kTerrainLayerKeys[] = {
    {"material.terrain_layers", "array", "", "1 to 4 layers mixed by splat map, slope, height and noise (pbr only)"},
    {"material.terrain_layers[].albedo_texture", "string", "", "project-relative image of the layer's colour"},
    {"material.terrain_layers[].height_texture", "string", "", "project-relative height image for the height blend"},
    {"material.terrain_layers[].normal_texture", "string", "", "project-relative normal map"},
    {"material.terrain_layers[].metallic_roughness_texture", "string", "", "project-relative image: G x roughness"},
    {"material.terrain_layers[].ao_texture", "string", "", "project-relative image: R = ambient occlusion"},
    {"material.terrain_layers[].albedo_color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] sRGB tint"},
    {"material.terrain_layers[].roughness", "number", "1", "in [0, 1]"},
    {"material.terrain_layers[].normal_scale", "number", "1", "in [-16, 16]"},
    {"material.terrain_layers[].ao_strength", "number", "1", "in [0, 1]"},
    {"material.terrain_layers[].uv_scale", "array|object", "[1, 1]", "[u, v] > 0: repeats across the whole terrain"},
    {"material.terrain_layers[].slope_min", "number", "", "degrees in [0, 90] where the layer starts; absent = no bound"},
    {"material.terrain_layers[].slope_max", "number", "", "degrees in [0, 90] where it ends; absent = no bound"},
    {"material.terrain_layers[].slope_fade", "number", "5", "degrees in [0.1, 90] of the slope edges"},
    {"material.terrain_layers[].height_min", "number", "", "terrain metres where the layer starts; absent = no bound"},
    {"material.terrain_layers[].height_max", "number", "", "terrain metres where it ends; absent = no bound"},
    {"material.terrain_layers[].height_fade", "number", "1", "metres > 0 of the height edges"},
    {"material.terrain_layers[].noise_scale", "number", "", "metres > 0 per noise patch; absent = no noise"},
    {"material.terrain_layers[].noise_coverage", "number", "0.5", "in [0, 1]: share the noise covers (needs noise_scale)"},
    {"material.splat_map", "string", "", "project-relative PNG: R, G, B, A = the weights of layers 0 to 3"},
    {"material.height_blend", "number", "0.1", "in [0.01, 1]: how sharply the layers' heights cut between them"},
    {"material.anti_tiling", "string", "\"hex\"", "\"hex\" (hides the repeats) or \"none\""},
    {"material.triplanar_slope", "array|object", "", "[start, end] degrees where cliffs switch to side projection"},
    {"material.macro_variation", "number", "0", "in [0, 1]: large-scale brightness variation"},
    {"material.macro_scale", "number", "40", "metres of a variation patch (needs macro_variation > 0)"},
};
// The layer rows follow the general material rows so that all material keys stay together.
// kDrawRangeKeys is left out here, unlike in the other joined lists of this file.
constexpr auto kTerrain3DKeys = join(kTerrainOwnKeys, kMaterialBlockKeys, kTerrainLayerKeys, kRenderLayerKeys);

// The look and motion of the particles are set in the resource, so the node adds only whether it
// emits and where it sorts. Particles2D has a key of the same name, but a resource for this node
// is marked "dimension": "3d".
constexpr NodeKeyInfo kParticlesOwnKeys[] = {
    {"particles", "string", "", "required: project-relative *.particles.json (a \"dimension\": \"3d\" resource)"},
    {"emitting", "boolean", "true", "false waits for emitting = true from a script"},
    {"render_priority", "integer", "0", "in [-128, 127]: higher draws later among blended draws"},
};
// The three own rows are followed by the render layer and draw range lists, in the same order as
// for the other drawables that take both.
constexpr auto kParticles3DKeys = join(kParticlesOwnKeys, kRenderLayerKeys, kDrawRangeKeys);

// Waves are given in one of two ways: wave_height, wave_length, wave_direction and choppiness
// describe a generated set, and waves replaces those four with an explicit list. The two measure
// height differently: wave_height runs from trough to crest and amplitude is half of that, so a
// wave 1 metre high has an amplitude of 0.5. With the default wave_height of 0 the water is calm.
// vertex_spacing is empty because it is derived: if the shortest wave is 4 metres long, vertices
// stand 4 / 8 = 0.5 metres apart, and a 10-metre side has 20 steps.
constexpr NodeKeyInfo kWaterOwnKeys[] = {
    {"size", "array|object", "[10, 10]", "[x, z] metres in (0, 65536], centred on the node"},
    {"vertex_spacing", "number", "", "metres > 0 between vertices; absent = an eighth of the shortest wave"},
    {"wave_height", "number", "0", "metres trough to crest of the longest generated wave (0 = calm)"},
    {"wave_length", "number", "8", "metres crest to crest of the longest generated wave"},
    {"wave_direction", "array|object", "", "[x, z] the waves travel; absent = the wind's direction"},
    {"choppiness", "number", "0.5", "in [0, 1]: how sharp the generated crests are"},
    {"waves", "array", "", "1 to 8 explicit waves instead of the four generated-set keys"},
    {"waves[].direction", "array|object", "", "required: [x, z] the wave travels"},
    {"waves[].wavelength", "number", "", "required: metres crest to crest, [0.01, 4096]"},
    {"waves[].amplitude", "number", "", "required: metres, half crest to trough, [0, 64]"},
    {"waves[].steepness", "number", "0.5", "in [0, 1]: 0 = a rounded sine"},
    {"waves[].phase", "number", "0", "radians where the wave starts"},
    {"ripple_strength", "number", "0.5", "in [0, 4]: how much the small ripples tilt the surface"},
    {"ripple_scale", "number", "1", "metres crest to crest of the longest ripple"},
    {"ripple_normal_texture", "string", "", "project-relative tiling normal map; absent = procedural ripples"},
    {"flow", "array|object", "[0, 0]", "[x, z] m/s the ripples and foam drift (a river)"},
    {"scattering_color", "array|object", "[0.04, 0.16, 0.18, 1]", "sRGB colour deep water takes"},
    {"refraction_color", "array|object", "[0.55, 0.85, 0.8, 1]", "sRGB light left after absorption_distance"},
    {"foam_color", "array|object", "[0.92, 0.95, 0.95, 1]", "sRGB colour of the foam"},
    {"absorption_distance", "number", "3", "metres of water after which refraction_color is left (small = murky)"},
    {"roughness", "number", "0.03", "in [0, 1]: the surface between the ripples"},
    {"refraction_strength", "number", "1", "in [0, 4]: how much the surface bends what lies under it"},
    {"shore_foam", "number", "0.4", "metres of depth over which foam gathers at the shore (0 = none)"},
    {"crest_foam", "number", "0.3", "in [0, 1]: foam on folding crests"},
};
// No material list is joined in: the water's colours, roughness and foam are keys of the node
// itself.
constexpr auto kWaterSurface3DKeys = join(kWaterOwnKeys, kRenderLayerKeys, kDrawRangeKeys);

// Two rows build on another row here: AnimatedSprite3D on Sprite3D and MultiMeshInstance3D on
// MeshInstance3D. The rest name Node3D, which has its row in another table. A base adds its keys
// to the type's own, so a list here must not repeat what its base already has. The keys column
// accepts both plain arrays and the std::array results of join(), since a span is made from
// either.
constexpr NodeTypeKeys kTables[] = {
    {"Sprite3D", "Node3D", kSprite3DKeys},
    {"AnimatedSprite3D", "Sprite3D", kAnimatedSprite3DKeys},
    {"MeshInstance3D", "Node3D", kMeshInstance3DKeys},
    {"MultiMeshInstance3D", "MeshInstance3D", kMultiMeshInstance3DKeys},
    {"GridMap", "Node3D", kGridMapKeys},
    {"Terrain3D", "Node3D", kTerrain3DKeys},
    {"Particles3D", "Node3D", kParticles3DKeys},
    {"WaterSurface3D", "Node3D", kWaterSurface3DKeys},
};

}  // namespace

// Sits outside the unnamed namespace so that node_key_tables_3d() can call it from another file.
// The rows are constant data, ready before any run-time initialisation, so the order in which the
// source files are initialised does not matter.
std::span<const NodeTypeKeys> drawable_tables() { return kTables; }

}  // namespace game::node_keys_3d
