// The 2D draw slots. Recording into per-layer draw lists and batching come
// with the draw-list executor; until then every draw is dropped, which is
// what the interface promises outside a frame.
#include "renderer/sdl_gpu_renderer.h"

namespace game {

void SDLGpuRenderer::draw_sprite(const Transform2D&, const Texture&, const Rect2&, const Rect2&, const Color&,
                                 const Material*, bool, uint32_t) {}
void SDLGpuRenderer::draw_quad(const Transform2D&, const Rect2&, const Color&, const Material*) {}
void SDLGpuRenderer::draw_mesh(const Transform2D&, const Texture&, const MeshVertex2D*, int, const uint16_t*, int,
                               uint32_t, const Color&) {}
void SDLGpuRenderer::draw_textured_mesh(const Transform2D&, const Texture&, const MeshVertex2D*, int,
                                        const uint16_t*, int, uint32_t, const Color&) {}
void SDLGpuRenderer::draw_colored_mesh(const Transform2D&, const MeshVertex2D*, int, const uint16_t*, int, uint32_t,
                                       const Color&) {}
int SDLGpuRenderer::create_tile_chunk_mesh(const TileChunkVertex*, int, const uint16_t*, int) { return 0; }
void SDLGpuRenderer::destroy_tile_chunk_mesh(int) {}
void SDLGpuRenderer::draw_tile_chunk(const Transform2D&, const Texture&, int, const Color&) {}
bool SDLGpuRenderer::view_rect_2d(Rect2&) { return false; }

}  // namespace game
