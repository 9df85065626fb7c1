// The bake-inputs key of a probe capture and the export of a finished bake.
#include <array>
#include <cstring>
#include <set>

#include "core/fnv1a64.h"
#include "renderer/render3d/probes/probe_key_3d.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"

namespace game {
namespace {

void hash_floats(uint64_t& state, const double* values, size_t count) {
  std::array<float, 12> f{};
  for (size_t i = 0; i < count; ++i) f[i] = static_cast<float>(values[i]);
  hash64_append(state, f.data(), count * 4);
}

}  // namespace

uint64_t Render3D::probe_bake_scene_key() {
  uint64_t h = kHash64Start;
  hash64_u64(h, 1);
  hash64_u64(h, probes_.signature());
  hash64_u64(h, setup_.settings.shading_model == ShadingModel::Pbr ? 1 : 0);
  hash64_u64(h, static_cast<uint64_t>(static_cast<int64_t>(probes_.config().shadow_size)));
  // The capture's frame constants. Its camera stands over the probe bounds
  // (already in the signature), never at the player's camera; the members
  // derived from it are cleared so only lighting, fog and sky values count.
  EnvironmentBlock3D block = probe_capture_.frame.block;
  std::memset(&block.f[16 / 4], 0, 12);   // camera position minus origin (byte 28, the fog mode, stays)
  std::memset(&block.f[32 / 4], 0, 16);   // view direction, orthographic flag
  std::memset(&block.f[96 / 4], 0, 32);   // the origin as two floats
  hash64_append(h, block.f.data(), kEnvironmentBlockBytes3D);
  hash64_append(h, probe_capture_.frame.draw_template.data(), sizeof(probe_capture_.frame.draw_template));
  hash64_append(h, sky_.environment_block().f.data(), sizeof(sky_.environment_block().f));
  hash64_u64(h, sky_.atlas_texture() ? 1 : 0);
  const std::vector<ProbeCaptureDraw>& draws = probe_capture_.draws;
  hash64_u64(h, draws.size());
  std::set<std::string> shaders(probe_bake_shader_list().begin(), probe_bake_shader_list().end());
  for (const ProbeCaptureDraw& d : draws) {
    const GpuMesh3D* mesh = find_mesh(static_cast<int>(d.mesh_id));
    hash64_u64(h, mesh != nullptr ? mesh->geometry_hash : 0);
    const Basis& b = d.transform.basis;
    const Vec3d& o = d.transform.origin;
    const double transform[12] = {b.x_axis.x, b.x_axis.y, b.x_axis.z, b.y_axis.x, b.y_axis.y, b.y_axis.z,
                                  b.z_axis.x, b.z_axis.y, b.z_axis.z, o.x,        o.y,        o.z};
    hash_floats(h, transform, 12);
    const double bounds[6] = {d.local_bounds.position.x, d.local_bounds.position.y, d.local_bounds.position.z,
                              d.local_bounds.size.x,     d.local_bounds.size.y,     d.local_bounds.size.z};
    hash_floats(h, bounds, 6);
    hash64_append(h, d.uv.row0, 12);
    hash64_append(h, d.uv.row1, 12);
    hash64_u64(h, d.vertex_colored != 0 ? 1 : 0);
    hash_draw_material(h, d.params, probe_files_);
    const std::string& stem = shader_stem_by_id(d.params.surface_shader.id);
    if (!stem.empty() && project_shader_source_path(stem).empty()) shaders.insert(stem);
  }
  for (const std::string& name : shaders) {
    hash64_string(h, name);
    hash64_u64(h, probe_files_.shader(name));
  }
  return h;
}

bool Render3D::export_probe_bake(std::vector<uint8_t>& bytes, std::string& error) {
  ProbeCacheHeader header;
  std::string scene;
  if (!probe_capture_.scene.empty() && setup_.read_file && setup_.read_file(probe_capture_.scene, scene)) {
    header.scene_hash = fnv1a64(scene);
  }
  return probes_.export_bake(header, bytes, error);
}

}  // namespace game
