#version 450
#extension GL_GOOGLE_include_directive : require
// The sky behind the world: the panorama at the level that matches a screen
// pixel, or the procedural gradients and sun, optionally blurred from the
// prefiltered atlas, or the atmosphere's sky view and sun, brightened and
// fogged. The cloud layer is a variant of its own (sky3d.clouds.frag).
#include "sky3d_common.glsl"
layout(location = 0) in vec2 v_ndc;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D sky_source;
layout(set = 2, binding = 1) uniform sampler2D sky_atlas;
layout(set = 2, binding = 2) uniform sampler3D fog_volume;
layout(set = 2, binding = 3) uniform sampler2D cloud_lookup;
layout(set = 2, binding = 4) uniform sampler2D cloud_map;
layout(set = 2, binding = 5) uniform sampler2D cloud_noise;
// Rows: 0-2 camera basis, 3 projection terms, 4-6 sky rotation, 7 mode /
// energy / fog sky affect / level, 8 fog colour, 9-12 procedural colours,
// 13 exponents, 14 sun direction, 15 sun colour and disc, 16-18 blur,
// 19-21 atmosphere, 22 volumetric fog, 23-28 clouds.
layout(set = 3, binding = 0) uniform SkyBlock { vec4 rows[29]; } sky;
#include "sky3d_body.glsl"
