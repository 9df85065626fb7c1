#version 450
#extension GL_GOOGLE_include_directive : require
// The prepass of opaque and alpha-tested draws.
layout(set = 2, binding = 0) uniform sampler2D albedo_texture;
layout(set = 2, binding = 1) uniform sampler2D normal_texture;
layout(set = 2, binding = 2) uniform sampler2D metallic_roughness_texture;
layout(set = 2, binding = 3) uniform sampler2D decal_atlas;
layout(set = 3, binding = 0) uniform PrepassDraw { vec4 camera_x; vec4 camera_y; vec4 camera_z; vec4 values; vec4 material; vec4 dither; } prepass;
#include "prepass3d_body.glsl"
