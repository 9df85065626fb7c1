// The inputs and uniform block members shared by the 3D mesh fragment
// shaders. The stage files declare each resource on one line (the build
// counts them there) with these member lists.

// Fragment block 0: the draw (144 bytes).
#define MESH3D_DRAW_MEMBERS \
  vec4 albedo;          /* shader-space rgb, alpha */ \
  vec4 ambient;         /* ambient colour times energy */ \
  vec4 sun_direction;   /* towards the sun; w 1 when it lights this draw */ \
  vec4 sun_color;       /* rgb; w the draw's render layers */ \
  vec4 flags;           /* unshaded, alpha test, threshold, blend code */ \
  vec4 uv2_row0;        /* second UV set: u scale, u shear, u offset, 1 when used */ \
  vec4 uv2_row1;        /* v shear, v scale, v offset, decal receiver */ \
  vec4 surface;         /* normal scale, specular strength, sharpness, vertex coloured */ \
  vec4 extra;           /* fog disabled, screen effects, dither x, dither y */

// The environment block's head; the rest is the forward light rows and the
// shadow, effect, probe, decal and cluster data behind them.
#define MESH3D_ENVIRONMENT_MEMBERS(REST) \
  vec4 head;            /* light count, shading steps, cascade 0 valid, shadow blur */ \
  vec4 camera;          /* camera position minus origin, fog mode */ \
  vec4 forward;         /* camera forward, orthographic */ \
  vec4 fog_color;       /* rgb, density */ \
  vec4 fog_depth;       /* begin, end, curve, 0 */ \
  vec4 fog_height;      /* height, height density, 0, 0 */ \
  vec4 origin_high; \
  vec4 origin_low; \
  mat4 cascade0; \
  vec4 cascade0_rows[4]; \
  vec4 lights[40];      /* row k of light i at 8 k + i */ \
  vec4 rest[REST];

// Fragment block 2: the PBR values (192 bytes).
#define MESH3D_PBR_MEMBERS \
  vec4 material;        /* metallic, roughness, occlusion strength, wetness */ \
  vec4 emission;        /* rgb, frame time */ \
  vec4 surface_input[9]; \
  vec4 backlight;

#define MESH3D_SKY_MEMBERS vec4 rows[20];

// 7184 bytes forward, 7280 with the light-cluster rows.
#define MESH3D_ENV_REST_FORWARD 393
#define MESH3D_ENV_REST_CLUSTERED 399

layout(location = 0) in vec3 v_position;  // relative to the render origin
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec2 v_uv;
layout(location = 3) in vec4 v_color;
layout(location = 4) in vec2 v_uv2;
layout(location = 5) flat in vec4 v_flat_centre;
layout(location = 0) out vec4 out_color;
#ifdef MESH3D_MOTION
// The motion vertex shaders hand the current and previous clip positions.
layout(location = 6) in vec4 v_clip;
layout(location = 7) in vec4 v_previous_clip;
layout(location = 1) out vec4 out_motion;
#endif
