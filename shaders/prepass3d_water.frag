#version 450
// The prepass of water surfaces: the waves' normal (from the vertex stage)
// tilted by the same ripples the colour pass draws, through the camera
// basis, and the water's roughness, so the screen-space effects see the
// surface the colour pass shades.
layout(location = 0) in vec3 v_position;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) in vec4 v_color;
layout(location = 4) in vec2 v_uv2;
layout(location = 5) flat in vec4 v_flat_centre;
layout(location = 0) out vec4 out_normal_roughness;
layout(set = 2, binding = 0) uniform sampler2D ripple_texture;
layout(set = 3, binding = 0) uniform PrepassDraw { vec4 camera_x; vec4 camera_y; vec4 camera_z; vec4 values; vec4 material; vec4 dither; } prepass;
layout(set = 3, binding = 2) uniform WaterFragment { vec4 rows[47]; } water;
void main() {
  vec4 head = water.rows[29];  // time, refraction, depth, ripple map present
  vec4 foam = water.rows[35];  // shore foam, crest foam, ripple strength, 1 / ripple scale
  vec4 flow = water.rows[37];
  // The map's ripples only: the procedural ones are too fine for the effects.
  vec2 world_xz = water.rows[30].xz + (vec2(water.rows[31].w, water.rows[32].w) + v_uv2.x * water.rows[31].xz +
                                       v_uv2.y * water.rows[32].xz);
  vec2 p = (world_xz - flow.xy * head.x) * foam.w;
  vec2 slope = (texture(ripple_texture, p).xy * 2.0 - 1.0) * foam.z * clamp(head.w, 0.0, 1.0);
  vec3 n = normalize(normalize(v_normal) + vec3(-slope.x, 0.0, -slope.y));
  n = gl_FrontFacing ? n : -n;
  vec3 view_n = vec3(dot(n, prepass.camera_x.xyz), dot(n, prepass.camera_y.xyz), dot(n, prepass.camera_z.xyz));
  out_normal_roughness = vec4(view_n * 0.5 + 0.5, clamp(prepass.material.y, 0.0, 1.0));
}
