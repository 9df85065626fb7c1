// The visibility fade of a draw, dithered. It rides in the w of the
// flat-shading centre, a flat input every mesh vertex shader passes on:
// the flat-shading flag (0 or 1) + 2 k + 64 when fading in, k the
// sixteenths of the pixels dropped. A draw fading in drops the pixels one
// fading out keeps, so a pair of cross-fading draws covers each pixel once.
bool mesh3d_flat(vec4 centre) { return mod(centre.w, 2.0) > 0.5; }

// A 4 x 4 ordered threshold in (0, 1), its pattern shifted by the frame's
// dither offsets (they move it every TAA frame, so the history blends it).
float mesh3d_dither_threshold(vec2 frag, vec2 offset) {
  ivec2 p = ivec2(floor(frag + offset)) & 3;
  const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
  return (bayer[p.x + 4 * p.y] + 0.5) / 16.0;
}

void mesh3d_fade_discard(vec4 centre, vec2 offset) {
  float fading_in = step(63.5, centre.w);
  float k = floor((centre.w - 64.0 * fading_in) * 0.5);
  float t = mesh3d_dither_threshold(gl_FragCoord.xy, offset);
  if (mix(t, 1.0 - t, fading_in) < k / 16.0) discard;
}
