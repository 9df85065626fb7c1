// What a CPU device runs the volumetric fog and the probe lighting with: a
// software device gets the smaller froxel grid and the probe look-up without
// visibility taps exactly when its screen-space effects are reduced; a
// hardware GPU and a run that keeps the full effects keep the project's
// settings, and --render-caps says which.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "renderer/render3d/effects/cpu_fog_probes_3d.h"

namespace game {
namespace {

TEST(CpuFogProbes3D, OnlyASoftwareDeviceWhoseRunAllowsItIsReduced) {
  struct Case {
    bool software, allowed, reduced;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false},
                       Case{false, false, false}}) {
    const CpuFogProbes3D choice = cpu_fog_probes_for(choose_cpu_device_effects(c.software, c.allowed));
    SCOPED_TRACE(::testing::Message() << "software " << c.software << " allowed " << c.allowed);
    EXPECT_EQ(choice.reduced, c.reduced);
    EXPECT_EQ(choice.fog_volume_size_max, c.reduced ? 32 : 0);
    EXPECT_EQ(choice.fog_volume_depth_max, c.reduced ? 32 : 0);
    EXPECT_EQ(choice.probe_visibility, !c.reduced);
  }
}

TEST(CpuFogProbes3D, TheGridIsCappedAndASmallerProjectGridKept) {
  const CpuFogProbes3D cpu = cpu_fog_probes_for(choose_cpu_device_effects(true, true));
  struct Case {
    int32_t size, depth, want_size, want_depth;
  };
  for (const Case c : {Case{64, 64, 32, 32}, Case{128, 16, 32, 16}, Case{16, 128, 16, 32}, Case{32, 32, 32, 32}}) {
    Render3DSettings::VolumetricFog project;
    project.volume_size = c.size;
    project.volume_depth = c.depth;
    project.use_filter = false;
    const Render3DSettings::VolumetricFog got = fog_settings_within(project, cpu);
    EXPECT_EQ(got.volume_size, c.want_size) << c.size;
    EXPECT_EQ(got.volume_depth, c.want_depth) << c.depth;
    EXPECT_FALSE(got.use_filter) << "the filter stays the project's";
    const Render3DSettings::VolumetricFog gpu = fog_settings_within(project, cpu_fog_probes_for(choose_cpu_device_effects(false, true)));
    EXPECT_EQ(gpu.volume_size, c.size);
    EXPECT_EQ(gpu.volume_depth, c.depth);
  }
}

TEST(CpuFogProbes3D, TheReportSaysWhatTheDeviceRunsWith) {
  EXPECT_EQ(nlohmann::json::parse("{" + cpu_fog_probes_json(cpu_fog_probes_for(choose_cpu_device_effects(true, true))) + "}"),
            nlohmann::json::parse(R"({"fog_probes_3d":{"volumetric_fog_size_max":32,"volumetric_fog_depth_max":32,
                                      "probe_visibility":false,"reason":"software_rasteriser"}})"));
  EXPECT_EQ(nlohmann::json::parse("{" + cpu_fog_probes_json(cpu_fog_probes_for(choose_cpu_device_effects(false, true))) + "}"),
            nlohmann::json::parse(R"({"fog_probes_3d":{"volumetric_fog_size_max":null,"volumetric_fog_depth_max":null,
                                      "probe_visibility":true,"reason":null}})"));
}

}  // namespace
}  // namespace game
