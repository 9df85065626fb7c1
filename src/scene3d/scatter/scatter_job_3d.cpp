/*
 * Expands explicit instances and scatter rules into one list and chunks it, either directly or as
 * the decode callable of an asset job. Rules run in order and append to the same list, so each one
 * leaves less room for the next. A failed rule is reported inside the result, and the job still
 * returns a normal object.
 */
#include "scene3d/scatter/scatter_job_3d.h"

#include <algorithm>
#include <chrono>

namespace game {

namespace {

bool coloured(const MultiMeshInstanceData3D& inst) {
  // Written as "not equal" so that a NaN component counts as a colour.
  return !(inst.color[0] == 1.0f && inst.color[1] == 1.0f && inst.color[2] == 1.0f && inst.color[3] == 1.0f);
}

}  // namespace

ScatterExpandResult3D expand_scatter(const ScatterExpandInput3D& input) {
  const auto start = std::chrono::steady_clock::now();
  ScatterExpandResult3D result;
  result.instances = input.instances;
  result.rule_stats.resize(input.rules.size());
  const ScatterSampler3D no_ground;
  for (size_t i = 0; i < input.rules.size() && result.ok; ++i) {
    const ScatterSampler3D sampler =
        i < input.surfaces.size() ? make_scatter_sampler(input.surfaces[i]) : no_ground;
    // The min keeps the unsigned subtraction from wrapping: with 1,100,000 explicit instances the
    // room is 0 rather than a huge number.
    const uint64_t room =
        kMultiMeshInstanceCap - std::min<uint64_t>(result.instances.size(), kMultiMeshInstanceCap);
    std::string message;
    if (!expand_scatter_rule(input.rules[i], static_cast<uint32_t>(i), sampler, room, result.instances,
                             result.rule_stats[i], message)) {
      result.ok = false;
      result.code = "scene3d.multimesh.too_many_instances";
      result.detail = "scatter[" + std::to_string(i) + "]: " + message;
      result.fix = "lower density, narrow the area / density_map, or split the scatter over several nodes";
    }
  }
  // Earlier rules may already have appended, so the list is reset here, before the colour flag and
  // the chunks are derived from it.
  if (!result.ok) result.instances = input.instances;
  result.has_colors = std::any_of(result.instances.begin(), result.instances.end(), coloured);
  build_multimesh_chunks(result.instances, input.chunk_size, input.mesh_bounds, result.chunks);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  result.elapsed_ms = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e6;
  return result;
}

std::shared_ptr<void> run_scatter_job(const std::shared_ptr<const ScatterExpandInput3D>& input,
                                      std::thread::id submitter, AssetError& /*error*/) {
  // A null input yields an empty result that still has ok set.
  auto result = std::make_shared<ScatterExpandResult3D>(input ? expand_scatter(*input) : ScatterExpandResult3D{});
  result->ran_off_thread = std::this_thread::get_id() != submitter;
  return result;
}

AssetSpec& make_scatter_job_spec(AssetSpec& spec, std::shared_ptr<const ScatterExpandInput3D> input,
                                 const std::string& tag, const std::string& label) {
  spec = AssetSpec{};
  spec.key = "scatter:" + tag;
  spec.kind = "scatter";
  spec.source = label;
  spec.version = 0;
  spec.resident = false;
  // The thread id is taken now, on the calling thread; the captured pointer keeps the input alive
  // as long as the callable exists.
  spec.decode = [input = std::move(input), submitter = std::this_thread::get_id()](AssetError& error) {
    return run_scatter_job(input, submitter, error);
  };
  return spec;
}

}  // namespace game
