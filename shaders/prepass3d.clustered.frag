#version 450
#extension GL_GOOGLE_include_directive : require
// The prepass with the cluster lists and the decal records bound, for the
// frames whose decals are clustered.
layout(set = 2, binding = 0) uniform sampler2D albedo_texture;
layout(set = 2, binding = 1) uniform sampler2D normal_texture;
layout(set = 2, binding = 2) uniform sampler2D metallic_roughness_texture;
layout(set = 2, binding = 3) uniform sampler2D decal_atlas;
layout(std430, set = 2, binding = 4) readonly buffer ClusterGrid { uint cluster_data[]; } cluster_grid;
layout(std430, set = 2, binding = 5) readonly buffer ClusterDecals { vec4 decal_data[]; } cluster_decals;
layout(set = 3, binding = 0) uniform PrepassDraw { vec4 camera_x; vec4 camera_y; vec4 camera_z; vec4 values; vec4 material; vec4 dither; } prepass;
layout(set = 3, binding = 1) uniform PrepassFrame { vec4 rows[9]; } frame;
#define PREPASS3D_DECALS 1
#include "prepass3d_body.glsl"
