#version 450
#extension GL_GOOGLE_include_directive : require
// The sky behind the world read from its baked equirect image alone: no
// blur, no fog volume, no clouds. A software rasteriser runs every branch
// of sky3d.frag for every pixel; this variant carries only the one look-up.
#include "sky3d_common.glsl"
layout(location = 0) in vec2 v_ndc;
layout(location = 0) out vec4 out_color;
layout(set = 2, binding = 0) uniform sampler2D sky_source;
layout(set = 2, binding = 1) uniform sampler2D sky_atlas;
layout(set = 2, binding = 2) uniform sampler3D fog_volume;
layout(set = 2, binding = 3) uniform sampler2D cloud_lookup;
layout(set = 2, binding = 4) uniform sampler2D cloud_map;
layout(set = 2, binding = 5) uniform sampler2D cloud_noise;
// The rows of sky3d.frag's block; this variant reads 0-8.
layout(set = 3, binding = 0) uniform SkyBlock { vec4 rows[29]; } sky;

void main() {
  vec3 view = vec3((v_ndc.x + sky.rows[3].x) / sky.rows[3].y, (v_ndc.y + sky.rows[3].z) / sky.rows[3].w, -1.0);
  vec3 d = normalize(vec3(dot(sky.rows[0].xyz, view), dot(sky.rows[1].xyz, view), dot(sky.rows[2].xyz, view)));
  vec3 s = vec3(dot(sky.rows[4].xyz, d), dot(sky.rows[5].xyz, d), dot(sky.rows[6].xyz, d));
  vec3 c = textureLod(sky_source, sky_equirect_uv(s), sky.rows[7].w).rgb * sky.rows[7].y;
  c = mix(c, sky.rows[8].rgb, clamp(sky.rows[7].z, 0.0, 1.0));
  out_color = vec4(c, 1.0);
}
