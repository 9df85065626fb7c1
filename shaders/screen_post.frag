#version 450
// The screen effects over the finished image, in one pass: chromatic
// aberration, colour adjust, the colour look-up strip, vignette and grain.
// Each effect is a specialisation constant, so a pipeline carries only the
// effects that are on (a vignette alone pays for a vignette).
layout(constant_id = 0) const bool kChromatic = false;
layout(constant_id = 1) const bool kColorAdjust = false;
layout(constant_id = 2) const bool kLut = false;
layout(constant_id = 3) const bool kVignette = false;
layout(constant_id = 4) const bool kGrain = false;
// The source holds sRGB-encoded values (an encoded stage), resp. the target
// takes them; otherwise both are linear.
layout(constant_id = 5) const bool kSourceEncoded = false;
layout(constant_id = 6) const bool kTargetEncoded = false;
// The pass writes the composite target, the source's size: the texel under
// the fragment is the one a sample at the pixel's centre reads, so it is
// fetched without filtering.
layout(constant_id = 7) const bool kAligned = false;

// The full-screen quad has w = 1 everywhere: no perspective divide.
layout(location = 0) noperspective in vec2 uv;
layout(location = 0) out vec4 frag;
layout(set = 2, binding = 0) uniform sampler2D source;
// The N x N x N strip as a volume (red across, green down, blue by slice).
layout(set = 2, binding = 1) uniform sampler3D lut;
layout(set = 3, binding = 0) uniform ScreenEffects {
  vec4 image_rect;     // R / drawable size: x, y, w, h
  vec4 origin_grain;   // R's x, y in pixels (0 when writing the image), grain scale px, frame index
  vec4 chromatic;      // x: intensity x 0.02
  vec4 color_adjust;   // brightness, contrast, saturation, 1
  vec4 lut_params;     // x: N, y: contribution
  vec4 vignette;       // intensity, radius, aspect factor, 1 / sqrt(A^2 + 1)
  vec4 vignette_color; // r, g, b as written (sRGB)
  vec4 grain;          // x: intensity
  vec4 output_white;   // x: output white (sRGB-encoded)
} u;

vec3 encode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 decode(vec3 c) {
  c = max(c, vec3(0.0));
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

vec4 sample_image(vec2 st) {
  vec2 lo = u.image_rect.xy, hi = u.image_rect.xy + u.image_rect.zw;
  return texture(source, clamp(u.image_rect.xy + st * u.image_rect.zw, lo, hi));
}

vec4 own_texel() { return texelFetch(source, ivec2(gl_FragCoord.xy), 0); }

// One trilinear fetch: texel centres sit at (0.5 + v (N - 1)) / N.
vec3 lut_lookup(vec3 e) {
  float n = u.lut_params.x;
  return texture(lut, clamp(e, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n).rgb;
}

float hash(vec3 p) {
  p = fract(p * vec3(0.1031, 0.1030, 0.0973));
  p += dot(p, p.yzx + 33.33);
  return fract((p.x + p.y) * p.z);
}

void main() {
  vec3 c;
  if (kChromatic) {
    vec2 shift = (uv - 0.5) * u.chromatic.x;
    c = vec3(sample_image(uv + shift).r, kAligned ? own_texel().g : sample_image(uv).g, sample_image(uv - shift).b);
  } else {
    c = kAligned ? own_texel().rgb : sample_image(uv).rgb;
  }
  // Grading works on encoded values (what a strip is painted in).
  vec3 e = kSourceEncoded ? c : encode(c);
  if (kColorAdjust) {
    e *= u.color_adjust.x;
    e = (e - 0.5) * u.color_adjust.y + 0.5;
    float luma = dot(e, vec3(0.2126, 0.7152, 0.0722));
    e = max(mix(vec3(luma), e, u.color_adjust.z), vec3(0.0));
  }
  if (kLut) {
    float white = max(u.output_white.x, 1e-5);
    e = mix(e, lut_lookup(e / white) * white, u.lut_params.y);
  }
  if (kVignette) {
    vec2 p = (uv - 0.5) * 2.0;
    p.x *= u.vignette.z;
    float d = length(p) * u.vignette.w;  // 1 at the corners
    float r = clamp(u.vignette.y, 0.0, 1.0);
    float v = smoothstep(r, max(r + 0.5, 1.0), d) * u.vignette.x;
    e = mix(e, u.vignette_color.rgb, clamp(v, 0.0, 1.0));
  }
  if (kGrain) {
    vec2 px = floor((gl_FragCoord.xy - u.origin_grain.xy) / max(u.origin_grain.z, 1.0));
    float noise = hash(vec3(px, mod(u.origin_grain.w, 4096.0))) - 0.5;
    e += noise * u.grain.x;
  }
  frag = vec4(kTargetEncoded ? e : decode(e), 1.0);
}
