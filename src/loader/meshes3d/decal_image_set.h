#pragma once
// A decal's images: each named file is decoded once per kind (colour or
// data) and version and shared by every decal that names it, through a
// process-wide cache of weak handles. Main thread only; the cache has no lock.
#include <memory>
#include <string>
#include <unordered_map>

#include "core/scene3d_diag.h"

namespace game {

class SceneLoader;
struct DecalImage3D;
struct DecalSettings;

// Key: normalised path, "|colour|" or "|data|", the file's change stamp in
// decimal. Entries are never removed; a dead one is overwritten.
std::unordered_map<std::string, std::weak_ptr<const DecalImage3D>>& decal_image_cache();

// For albedo, normal, ORM and emission in turn: drops the slot's image, then
// for a named path shares the cached image or decodes the file (watched for
// hot reload once it exists). False at the first path that is outside the
// project, missing, undecodable or over 4096 a side; slots filled before it
// keep their images.
bool build_decal_image(SceneLoader& loader, DecalSettings& settings, Scene3DDiag& diag);

}  // namespace game
