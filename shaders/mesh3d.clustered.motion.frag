#version 450
#extension GL_GOOGLE_include_directive : require
// Lambert 3D mesh shader, clustered lights, with the motion-vector target.
#define MESH3D_CLUSTERED 1
#define MESH3D_MOTION 1
#include "mesh3d_blocks.glsl"
layout(set = 2, binding = 0) uniform sampler2D albedo_texture;
layout(set = 2, binding = 1) uniform sampler2DShadow sun_shadow_map;
layout(set = 2, binding = 2) uniform sampler2D normal_texture;
layout(set = 2, binding = 3) uniform sampler2DShadow shadow_atlas;
layout(set = 2, binding = 4) uniform sampler2D occlusion_result;
layout(set = 2, binding = 5) uniform sampler3D fog_volume;
layout(set = 2, binding = 6) uniform sampler2D probe_atlas;
layout(set = 2, binding = 7) uniform sampler2D decal_atlas;
layout(std430, set = 2, binding = 8) readonly buffer ClusterLights { vec4 light_data[]; } cluster_lights;
layout(std430, set = 2, binding = 9) readonly buffer ClusterGrid { uint cluster_data[]; } cluster_grid;
layout(std430, set = 2, binding = 10) readonly buffer ClusterDecals { uint decal_data[]; } cluster_decals;
layout(set = 3, binding = 0) uniform DrawFragment { MESH3D_DRAW_MEMBERS } draw;
layout(set = 3, binding = 1) uniform Environment { MESH3D_ENVIRONMENT_MEMBERS(MESH3D_ENV_REST_CLUSTERED) } env;
#include "mesh3d_body.glsl"
