#pragma once
// What the 3D renderer keeps for the probe bake's capture: the frame's
// opaque draws, the environment and lights as the bake started seeing them,
// and the capture's own frame constants.
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/probes/probe_bake_3d.h"

namespace game {

struct ProbeCaptureState3D {
  std::vector<ProbeCaptureDraw> draws;
  bool recording = false;       // armed for this frame
  bool for_bake = false;        // armed because a bake waits or runs
  // The first frame of a scene records too, before any probe record was
  // seen, so a cached bake loads and lights that very frame.
  bool scene_start = true;
  bool probes_ready = false;    // the bake is ready (refreshed every frame)
  bool shadow_ready = false;    // the capture shadow map holds this bake's sun
  EnvironmentSettings environment{};
  FrameLightSet3D lights{};
  FrameEnvironment3D frame{};   // the capture's frame constants
  // While a capture draws: the shadow map and probe atlas its meshes sample.
  bool capturing = false;
  gpu::Texture shadow_texture{};
  gpu::Texture probe_texture{};
  // The scene path that names the bake cache, and the cache mode.
  std::string scene;
  uint8_t cache_mode = 0;
};

}  // namespace game
