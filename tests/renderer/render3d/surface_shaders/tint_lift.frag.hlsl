// A project surface shader for the tests: surface() paints the material
// the colour of its first three parameters, vertex() lifts every vertex by
// its fifth parameter.
#define TAVRIC_VERTEX_HOOK 1
#include "tavric_surface3d.hlsli"

void surface(SurfaceInput i, inout Surface s) {
  s.albedo = i.params[0].xyz;
  s.metallic = 0.0;
  s.roughness = 1.0;
}

void vertex(inout VertexInput v) { v.position.y += v.params[1].x; }
