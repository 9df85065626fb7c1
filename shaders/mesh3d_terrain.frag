#version 450
#extension GL_GOOGLE_include_directive : require
// Layered terrain shader (PBR, forward lights and decals).
#include "mesh3d_blocks.glsl"
layout(set = 2, binding = 0) uniform sampler2D albedo_texture;
layout(set = 2, binding = 1) uniform sampler2DShadow sun_shadow_map;
layout(set = 2, binding = 2) uniform sampler2D normal_texture;
layout(set = 2, binding = 3) uniform sampler2D metallic_roughness_texture;
layout(set = 2, binding = 4) uniform sampler2D emission_texture;
layout(set = 2, binding = 5) uniform sampler2D decal_atlas;
layout(set = 2, binding = 6) uniform sampler2D sky_radiance;
layout(set = 2, binding = 7) uniform sampler2DShadow shadow_atlas;
layout(set = 2, binding = 8) uniform sampler2D occlusion_result;
layout(set = 2, binding = 9) uniform sampler2DArray layer_albedo_height;
layout(set = 2, binding = 10) uniform sampler2DArray layer_normal_roughness_ao;
layout(set = 2, binding = 11) uniform sampler2D splat_map;
layout(set = 2, binding = 12) uniform sampler3D fog_volume;
layout(set = 2, binding = 13) uniform sampler2D reflection_result;
layout(set = 2, binding = 14) uniform sampler2D probe_atlas;
layout(set = 2, binding = 15) uniform sampler2D occlusion_texture;
layout(set = 3, binding = 0) uniform DrawFragment { MESH3D_DRAW_MEMBERS } draw;
layout(set = 3, binding = 1) uniform Environment { MESH3D_ENVIRONMENT_MEMBERS(MESH3D_ENV_REST_FORWARD) } env;
// The PBR block, then the layer block: header rows 0 to 2, then per layer
// albedo + roughness, uv scale + normal scale + ao strength, slope range,
// height range, noise.
layout(set = 3, binding = 2) uniform PbrFragment { MESH3D_PBR_MEMBERS vec4 layer_rows[23]; } pbr;
layout(set = 3, binding = 3) uniform SkyFragment { MESH3D_SKY_MEMBERS } sky;
#include "mesh3d_terrain_body.glsl"
