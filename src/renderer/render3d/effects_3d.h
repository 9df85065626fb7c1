#pragma once
// The effect systems the 3D renderer holds as members: sky, probes,
// occlusion, volumetric fog, reflections, decals and water (water_3d.h).
// Their frame calls stand where the renderer makes them.
#include <ostream>
#include <vector>

#include "gpu/types.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/render3d/effects/decals_3d.h"
#include "renderer/render3d/effects/ssao_3d.h"
#include "renderer/render3d/effects/ssr_3d.h"
#include "renderer/render3d/effects/volumetric_fog_3d.h"
#include "renderer/render3d/probes/probes_3d.h"
#include "renderer/render3d/sky/sky3d.h"
#include "renderer/render3d/water/water_3d.h"
