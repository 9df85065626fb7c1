#pragma once
// A CollisionShape3D's "shape" object: box, sphere, capsule and cylinder
// from their sizes, a convex hull from points or a mesh declaration, a
// triangle mesh from a mesh declaration (an inline primitive, or a glTF file
// through the scene loader's resolver). The node's shape changes only when
// the whole object was accepted.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/mesh_spec_3d.h"
#include "core/scene3d_diag.h"

namespace game {

struct BodyShape3D;
struct MeshAsset3D;
struct MeshResolveError3D;

// A glTF path to its loaded mesh; null, with `error` filled, when it does
// not load. The scene loader binds one to its glTF loads.
using MeshResolver3D =
    std::function<std::shared_ptr<const MeshAsset3D>(const std::string& path, MeshResolveError3D& error)>;

// `resolver` may be null or empty: glTF meshes are then refused. On false
// `shape` is untouched; `mesh_source` is cleared first and set only for a
// hull or mesh built from a mesh declaration.
bool read_collision_shape_3d(const nlohmann::json& value, BodyShape3D& shape, std::optional<MeshSpec3D>& mesh_source,
                             Scene3DDiag& error, const MeshResolver3D* resolver);

// True (with `error` filled) when `shape` holds a key outside `allowed`.
bool check_shape_keys_3d(const nlohmann::json& shape, Scene3DDiag& error, std::string_view kind,
                         std::span<const std::string_view> allowed);

// code "scene3d.shape.invalid", key "shape".
Scene3DDiag make_shape_invalid_diag(std::string detail, std::string fix);

std::shared_ptr<const MeshAsset3D> resolve_mesh_3d(const MeshResolver3D& resolver, const std::string& path,
                                                   MeshResolveError3D& error);

void assign_mesh_source(std::optional<MeshSpec3D>& out, const MeshSpec3D& spec);

}  // namespace game
