#version 450
// Shadow caster fragment shader: depth only; alpha-tested draws cut out
// what their albedo (times the vertex alpha when coloured) leaves below the
// threshold. The switches are arithmetic, not branches: a software
// rasterizer recompiles a shader for every change of a branched-on value.
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec2 v_uv2;
layout(location = 2) in float v_alpha;
layout(set = 2, binding = 0) uniform sampler2D albedo_texture;
layout(set = 3, binding = 0) uniform ShadowFragment {
  vec4 alpha;        // alpha-test flag, threshold, alpha, vertex coloured
  vec4 scroll_row0;  // per-pixel scrolling: row 0, then 1
  vec4 scroll_row1;  // per-pixel scrolling: row 1, then 0
} draw;
// Cleared for casters that are not alpha-tested: nothing is sampled or
// discarded, so the rasteriser keeps its early depth test.
layout(constant_id = 0) const bool SHADOW_CUTOUT = true;
void main() {
  if (!SHADOW_CUTOUT) return;
  vec2 scrolled = vec2(draw.scroll_row0.x * v_uv2.x + draw.scroll_row0.y * v_uv2.y + draw.scroll_row0.z,
                       draw.scroll_row1.x * v_uv2.x + draw.scroll_row1.y * v_uv2.y + draw.scroll_row1.z);
  vec2 uv = mix(v_uv, scrolled, clamp(draw.scroll_row0.w, 0.0, 1.0));
  float a = texture(albedo_texture, uv).a * draw.alpha.z * mix(1.0, v_alpha, clamp(draw.alpha.w, 0.0, 1.0));
  // Not alpha-tested: a threshold nothing is below.
  if (a < mix(-1.0, draw.alpha.y, clamp(draw.alpha.x, 0.0, 1.0))) discard;
}
