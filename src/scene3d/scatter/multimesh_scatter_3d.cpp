// The scatter side of a MultiMeshInstance3D: resolving each rule's ground,
// waiting for the terrain regions it reads, posting the expansion as a
// loader job and taking its result; and the scene-wide failure and wait
// reports the loaders run after building nodes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_loader.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "scene3d/meshes/multimesh_instance_3d.h"
#include "scene3d/scatter/scatter_job_3d.h"

namespace game {

namespace {

// While this is null no node counts as a terrain, so surfaces can resolve to mesh instances alone.
ScatterTerrainHook g_terrain_hook = nullptr;
// Numbers every job submission of the process, so each job key is unique.
uint64_t g_scatter_submissions = 0;

// The tests run in this order so that the hook is not called with a null node; callers can pass
// the result of get_node straight in.
bool terrain_view(Node* node, ScatterTerrainView3D& view) {
  return node != nullptr && g_terrain_hook != nullptr && g_terrain_hook(*node, view);
}

std::shared_ptr<ScatterExpandInput3D> make_scatter_input() { return std::make_shared<ScatterExpandInput3D>(); }

void log_scatter_failure(const std::string& code, const std::string& detail, const std::string& fix,
                         const std::string& file, const std::string& node) {
  JsonLine line;
  line.str("code", code).str("detail", detail).str("file", file).str("fix", fix).str("key", "scatter").str("node",
                                                                                                          node);
  // The line goes through "%s" because names and paths in it may contain percent signs, which must
  // not be read as format directives.
  platform::log_error("%s", line.build().c_str());
}

// Pre-order walk that also descends below a multimesh node. It iterates the live child lists, so
// the visitor must not add or remove nodes.
template <class Visit>
void visit_multimeshes(Node* node, const Visit& visit) {
  if (node == nullptr) return;
  if (auto* mm = dynamic_cast<MultiMeshInstance3D*>(node)) visit(*mm);
  for (const std::unique_ptr<Node>& child : node->children()) visit_multimeshes(child.get(), visit);
}

}  // namespace

void set_scatter_terrain_hook(ScatterTerrainHook hook) { g_terrain_hook = hook; }

// The loader is borrowed. The token stands for its lifetime: submit_scatter_job and poll_scatter
// check that it has not expired before they touch the pointer.
void MultiMeshInstance3D::set_scatter_loader(AssetLoader* loader, std::weak_ptr<const int> token) {
  loader_ = loader;
  loader_token_ = std::move(token);
}

// Instances and chunks are taken even from a failed result, so whatever was expanded can still be
// drawn. The failure texts are stored but not marked as reported; poll_scatter hands them out
// later.
void MultiMeshInstance3D::apply_scatter_result(ScatterExpandResult3D&& result) {
  final_instances = std::move(result.instances);
  chunks = std::move(result.chunks);
  instances_coloured = result.has_colors;
  if (result.ok) {
    scatter_state = ScatterState::done;
    return;
  }
  scatter_state = ScatterState::failed;
  failure_code = std::move(result.code);
  failure_detail = std::move(result.detail);
  failure_fix = std::move(result.fix);
}

// Runs at once on the calling thread with no rules in the input. It serves nodes without scatter
// rules and is also the fallback when a surface cannot be resolved.
void MultiMeshInstance3D::expand_explicit_only() {
  ScatterExpandInput3D input;
  input.instances = instances;
  input.chunk_size = chunk_size;
  input.mesh_bounds = mesh_lod_bounds();
  apply_scatter_result(expand_scatter(input));
}

// Copies what the expansion needs from the node, so a job does not have to read the node itself.
// False means a rule's surface is unusable, and the three texts describe the first such rule. True
// can still leave pending_regions filled, in which case the input is incomplete and must not be
// submitted.
bool MultiMeshInstance3D::prepare_scatter_input(ScatterExpandInput3D& input, std::string& code, std::string& detail,
                                                std::string& fix) {
  input = ScatterExpandInput3D{};
  input.instances = instances;
  input.rules = scatter;
  input.chunk_size = chunk_size;
  input.mesh_bounds = mesh_lod_bounds();
  // Surfaces run parallel to the rules by index; a rule that names no surface keeps its default
  // entry.
  input.surfaces.resize(scatter.size());
  pending_regions.clear();
  // Takes world positions into this node's space, where the instances live.
  const Transform3D inverse = get_global_transform().affine_inverse();
  for (size_t i = 0; i < scatter.size(); ++i) {
    const ScatterRule3D& rule = scatter[i];
    if (rule.surface.empty()) continue;
    const std::string label = "scatter[" + std::to_string(i) + "].surface";
    Node* target = get_node(rule.surface);
    ScatterSurface3D& surface = input.surfaces[i];
    ScatterTerrainView3D view;
    if (target == nullptr) {
      code = "scene3d.scatter.surface_missing";
      detail = label + " '" + rule.surface + "' does not name a node (relative to " + name() + ")";
      fix = "write the NodePath from the MultiMeshInstance3D, e.g. \"../Ground\" for a sibling";
      return false;
    }
    // The terrain test comes first. A view without heights falls through to the mesh test below.
    if (terrain_view(target, view) && view.heights != nullptr) {
      surface.kind = static_cast<uint8_t>(ScatterGround3D::Terrain);
      surface.step = view.vertex_spacing;
      for (int k = 0; k < 4; ++k) surface.cells[k] = view.cells[k];
      // The terrain grid follows only its origin: rotation and scale are ignored.
      Transform3D grid;
      grid.origin = view.global_origin;
      surface.to_node = inverse * grid;
      // The input gets its own copy of the heights record, so it does not depend on the terrain's
      // record staying as it is while a job runs.
      surface.heights = std::make_shared<const TerrainHeights3D>(*view.heights);
      if (view.data_regions != nullptr) {
        std::vector<TerrainRegionCoord3D> needed;
        scatter_rule_terrain_regions(rule, make_scatter_sampler(surface), view.heights->region_size,
                                     *view.data_regions, needed);
        for (const TerrainRegionCoord3D& coord : needed) {
          if (view.heights->find_region(coord)) continue;
          // A region that failed to load will not arrive, so waiting for it would hold the scatter
          // back for good.
          if (view.region_failed != nullptr && view.region_failed(*target, coord)) continue;
          pending_regions.push_back({rule.surface, coord});
        }
      }
      continue;
    }
    auto* ground = dynamic_cast<MeshInstance3D*>(target);
    // A multimesh node is refused as ground even when the cast to MeshInstance3D succeeds.
    if (ground == nullptr || dynamic_cast<MultiMeshInstance3D*>(target) != nullptr) {
      code = "scene3d.scatter.surface_unsupported";
      detail = label + " '" + rule.surface + "' is not a Terrain3D or a MeshInstance3D";
      fix = "scatter over a Terrain3D (its heightfield) or a MeshInstance3D (its triangles); without \"surface\" the "
            "rule fills \"area\" on the node's y = 0 plane";
      return false;
    }
    surface.kind = static_cast<uint8_t>(ScatterGround3D::Mesh);
    surface.to_node = inverse * ground->get_global_transform();
    // Both are stored; make_scatter_sampler falls back to the primitive when the mesh is null.
    surface.mesh = ground->mesh();
    surface.primitive = ground->primitive();
  }
  return true;
}

// With a live loader the node ends up running and poll_scatter collects the result. Otherwise the
// expansion happens right here, and the state is done or failed on return.
void MultiMeshInstance3D::submit_scatter_job(const std::shared_ptr<ScatterExpandInput3D>& input) {
  if (loader_ != nullptr && !loader_token_.expired()) {
    // The counter keeps keys apart when names repeat: two nodes called Trees could get "1#Trees"
    // and "2#Trees".
    const std::string key = std::to_string(++g_scatter_submissions) + "#" + name();
    AssetSpec spec;
    make_scatter_job_spec(spec, input, key, "MultiMeshInstance3D " + name());
    job_handle = loader_->request(std::move(spec), 0);
    scatter_state = ScatterState::running;
    return;
  }
  apply_scatter_result(expand_scatter(*input));
}

// Calling this again after the first start does nothing and returns true, even on a failed node.
// True therefore means no new failure to report, not that the scatter is finished.
bool MultiMeshInstance3D::start_scatter(std::string& code, std::string& detail, std::string& fix) {
  if (scatter_state != ScatterState::not_started) return true;
  if (scatter.empty()) {
    expand_explicit_only();
    return true;
  }
  std::shared_ptr<ScatterExpandInput3D> input = make_scatter_input();
  if (prepare_scatter_input(*input, code, detail, fix)) {
    if (pending_regions.empty()) {
      submit_scatter_job(input);
    } else {
      // The input built so far is dropped; poll_scatter builds a fresh one once the regions are
      // there.
      scatter_state = ScatterState::waiting_regions;
    }
    return true;
  }
  // The explicit instances still draw.
  expand_explicit_only();
  // Must follow the fallback expansion, which sets the state itself and would otherwise leave the
  // node marked done.
  scatter_state = ScatterState::failed;
  failure_code = code;
  failure_detail = detail;
  failure_fix = fix;
  // The caller receives the failure through the out parameters now, so poll_scatter must not
  // deliver it a second time.
  failure_reported = true;
  return false;
}

// Returns false once for a failure that has texts to report, and true while waiting, running,
// finished or already reported. Block affects a running job only; missing terrain regions are not
// waited for here.
bool MultiMeshInstance3D::poll_scatter(bool block, std::string& code, std::string& detail, std::string& fix) {
  // After a successful start the code goes on, so one blocking call can both submit a job and
  // collect it.
  if (scatter_state == ScatterState::not_started && !start_scatter(code, detail, fix)) return false;
  if (scatter_state == ScatterState::waiting_regions) {
    std::vector<PendingTerrainRegion3D> kept;
    for (PendingTerrainRegion3D& pending : pending_regions) {
      Node* target = get_node(pending.terrain_path);
      ScatterTerrainView3D view;
      // If the terrain is gone or has no heights, the wait ends here and preparing the input again
      // decides what the surface now is.
      if (!terrain_view(target, view) || view.heights == nullptr) continue;
      if (view.heights->find_region(pending.coord)) continue;
      if (view.region_failed != nullptr && view.region_failed(*target, pending.coord)) continue;
      kept.push_back(std::move(pending));
    }
    pending_regions = std::move(kept);
    if (!pending_regions.empty()) return true;
    std::shared_ptr<ScatterExpandInput3D> input = make_scatter_input();
    // Everything is resolved anew because the first input was made without these regions. This
    // call also refills pending_regions, which is why the list is tested again afterwards.
    if (!prepare_scatter_input(*input, code, detail, fix)) {
      scatter_state = ScatterState::failed;
      failure_code = code;
      failure_detail = detail;
      failure_fix = fix;
      failure_reported = true;
      return false;
    }
    if (!pending_regions.empty()) return true;
    submit_scatter_job(input);
  }
  if (scatter_state == ScatterState::running) {
    if (loader_ == nullptr || loader_token_.expired()) {
      // Without its loader the handle is meaningless, so it is cleared and not released. No
      // failure code is set, which leaves nothing to report.
      job_handle = 0;
      scatter_state = ScatterState::failed;
      return true;
    }
    if (!loader_->is_done(job_handle)) {
      if (!block) return true;
      loader_->wait({job_handle});
    }
    // The shared pointer keeps the result alive after the handle is released; its contents are
    // then moved into the node.
    std::shared_ptr<ScatterExpandResult3D> result = loader_->get_result<ScatterExpandResult3D>(job_handle);
    loader_->release(job_handle);
    job_handle = 0;
    if (result) {
      apply_scatter_result(std::move(*result));
    } else {
      scatter_state = ScatterState::failed;
    }
  }
  // Delivers failures stored by apply_scatter_result, whether from a job or from an expansion run
  // in place.
  if (scatter_state == ScatterState::failed && !failure_reported && !failure_code.empty()) {
    failure_reported = true;
    code = failure_code;
    detail = failure_detail;
    fix = failure_fix;
    return false;
  }
  return true;
}

std::vector<std::string> MultiMeshInstance3D::pending_region_names() const {
  std::vector<std::string> out;
  out.reserve(pending_regions.size());
  for (const PendingTerrainRegion3D& p : pending_regions) {
    // Gives text such as "../Ground [2, -1]", using the path as the rule wrote it.
    out.push_back(p.terrain_path + " [" + std::to_string(p.coord.x) + ", " + std::to_string(p.coord.z) + "]");
  }
  return out;
}

// Starts the nodes that have not been started. The walk goes on after a failure, so one call logs
// each node that fails to start.
bool report_scatter_failures(const std::vector<Node*>& roots, const std::string& file) {
  bool ok = true;
  for (Node* root : roots) {
    visit_multimeshes(root, [&](MultiMeshInstance3D& node) {
      if (node.scatter_state != ScatterState::not_started) return;
      std::string code, detail, fix;
      if (node.start_scatter(code, detail, fix)) return;
      ok = false;
      log_scatter_failure(code, detail, fix, file, node.name());
    });
  }
  return ok;
}

bool report_scatter_waits(const std::vector<Node*>& roots, const std::string& file, bool block, bool report_waiting) {
  bool ok = true;
  for (Node* root : roots) {
    visit_multimeshes(root, [&](MultiMeshInstance3D& node) {
      if (node.scatter_state == ScatterState::done || node.scatter_state == ScatterState::failed) return;
      std::string code, detail, fix;
      if (!node.poll_scatter(block, code, detail, fix)) {
        ok = false;
        log_scatter_failure(code, detail, fix, file, node.name());
        return;
      }
      if (!report_waiting || node.scatter_state != ScatterState::waiting_regions) return;
      std::string regions = "[";
      for (const std::string& name : node.pending_region_names()) {
        // A size above 1 means an entry already follows the opening bracket, so a comma is due.
        if (regions.size() > 1) regions += ",";
        regions += json_quote(name);
      }
      regions += "]";
      JsonLine line;
      line.str("code", "scene3d.scatter.surface_waiting")
          .str("file", file)
          .str("fix",
               "a rule reads the ground 1-2 samples past its area (the normals): the world's terrain `range` must "
               "reach the cells that scatter + a cell's diagonal (the regions next to a cell come with it); a "
               "resident scatter over a streamed terrain needs an `area` inside that range, or belongs in the cells "
               "(docs/open-world.md「SCATTERSTREAM」)")
          .str("key", "scatter")
          .str("message",
               "the scatter waits for terrain regions that are not attached: it is expanded (and drawn) once they are")
          .str("node", node.name())
          .raw("regions", regions);
      // Waiting is logged as information and leaves ok true, since the scatter can still complete.
      platform::log_info("%s", line.build().c_str());
    });
  }
  return ok;
}

}  // namespace game
