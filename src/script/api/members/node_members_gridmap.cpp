// The script members of GridMap: its layers, the read-only cell size, the
// collision layer and mask, and the cell edits and lookups. A cell is a Luau
// vector of whole numbers; every argument is checked before the grid changes.
// And of Terrain3D: its layers, collision layer and mask (pushed to every
// attached region body), and its read-only height scale and spacing.
#include <cmath>
#include <optional>
#include <string>

#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "script/api/arg_readers.h"
#include "script/api/members/node_members.h"
#include "script/bind/node_class_bind.h"
#include "script/bind/script_error.h"
#include "script/bind/typed_members.h"
#include "script/nodes/node_handle.h"
#include "world/terrain_3d.h"

namespace game {

// A cell argument, read by read_gridmap_cell_arg.
struct GridCellArg {
  // The wrapper gives a cell a C++ type of its own. Cells and points are both Luau vectors, and
  // the parameter type decides how one is read: map_to_local takes a GridCellArg and refuses
  // fractions, local_to_map takes a plain Vec3.
  GridKey3D key;
};

// Declared here because the ScriptValue specialization calls it, and defined further down because
// it needs is_whole_in.
GridKey3D read_gridmap_cell_arg(lua_State* L, int index);

// Has to stand before the first typed_method with a GridCellArg parameter, since a template must
// be specialized before the use that would instantiate it.
template <>
struct ScriptValue<GridCellArg> {
  static constexpr const char* type = "vector";
  static GridCellArg read(lua_State* L, int i) { return {read_gridmap_cell_arg(L, i)}; }
};

using namespace game::luau;

namespace {

const ValueCheck kRenderLayers{ValueCheck::kMask, 0.0, 1048575.0, false, "",
                               "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = "
                               "layer 1; got %f)"};
const ValueCheck kLayerMask{ValueCheck::kMask, 0.0, 4294967295.0, false, "", kLayerMaskMessage};

// Both bounds are included: for 0..23, the values 0 and 23 pass, while 24, 2.5 and NaN fail. A
// value that passes can be cast to int32_t without loss for the ranges used here.
bool is_whole_in(double v, double lo, double hi) { return std::isfinite(v) && v == std::floor(v) && v >= lo && v <= hi; }

// Text for the unknown-item error, such as "0 floor, 3 wall" for two items with these ids and
// names. A grid without a library gives an empty list.
std::string item_list(const MeshLibrary3D* library) {
  std::string out;
  if (!library) return out;
  for (const MeshLibrary3D::Item& item : library->items) {
    if (!out.empty()) out += ", ";
    out += std::to_string(item.id) + " " + item.name;
  }
  return out;
}

// The grid is touched only in the call at the end. Every check that can raise an error comes
// before it, so a failed call leaves the cell as it was.
int set_cell(lua_State* L) {
  const char* name = "GridMap.set_cell";
  auto* grid = dynamic_cast<GridMap*>(check_node_receiver(L, name).node);
  if (!grid) raise_script_error(L, "%s: receiver is not a GridMap", name);
  // Four slots are self, cell, item and the optional orient.
  if (lua_gettop(L) > 4) raise_script_error(L, "%s: too many arguments (expected cell, item, orient?)", name);
  const GridKey3D cell = read_gridmap_cell_arg(L, 2);
  const double item = luau::luaL_checknumber(L, 3);
  if (!is_whole_in(item, 0.0, GridMap::kMaxItem)) {
    raise_script_error(L, "%s: item must be an integer MeshLibrary id, got %f", name, item);
  }
  const MeshLibrary3D* library = grid->mesh_library().get();
  const int32_t id = static_cast<int32_t>(item);
  // The missing library is tested first, so find_item is never called on null. A whole number in
  // range is not enough: the id must exist in this grid's library.
  if (!library || !library->find_item(id)) {
    const std::string items = item_list(library);
    raise_script_error(L, "gridmap.item.unknown: %s: the MeshLibrary has no item %d (items: %s)", name, id,
                       items.c_str());
  }
  double orient = 0.0;
  // A missing orient means 0. It is not read back from the cell, so replacing an item without
  // giving orient resets its rotation.
  if (!is_absent(L, 4)) {
    orient = luau::luaL_checknumber(L, 4);
    if (!is_whole_in(orient, 0.0, GridMap::kMaxOrient)) {
      raise_script_error(L, "%s: orient must be an integer in 0..23 (the 24 orthogonal rotations), got %f", name,
                         orient);
    }
  }
  grid->set_cell_item(cell, static_cast<uint32_t>(id), static_cast<uint32_t>(orient));
  return 0;
}

Vec3 to_vec3(const Vec3d& v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

}  // namespace

GridKey3D read_gridmap_cell_arg(lua_State* L, int index) {
  const Vec3 v = check_vec3_arg(L, index);
  // Widening float to double is exact, and a float holds every whole number in the cell range, so
  // the test sees just what the script passed.
  const double c[3] = {v.x, v.y, v.z};
  for (double x : c) {
    // A fraction is refused and not rounded: (1.5, 0, 0) is an error, as the caller most likely
    // has a position and should convert it with local_to_map. The message shows all three
    // components, whichever one failed.
    if (!is_whole_in(x, GridMap::kMinCell, GridMap::kMaxCell)) {
      raise_script_error(L,
                         "GridMap: a cell is a vector of integers in [-32768, 32767], got (%g, %g, %g) (use "
                         "grid:local_to_map(point) for a position)",
                         c[0], c[1], c[2]);
    }
  }
  return {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])};
}

void register_gridmap_terrain_classes() {
  using G = GridMap;
  NodeClassBind b("GridMap", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<G*>(v.node); });
  // The render layers are a plain field, whereas the collision layer and mask below go through
  // setters. Writing those fields directly would bypass whatever the setters do besides storing.
  b.typed_prop<G, uint32_t>(
      "layers", +[](G* g) { return g->render_layers; }, +[](G* g, uint32_t v) { g->render_layers = v; },
      &kRenderLayers);
  b.typed_prop_read_only<G, Vec3>(
      "cell_size", +[](G* g) { return to_vec3(g->cell_size); },
      "GridMap.cell_size is read-only (set `cell_size` in the scene JSON)");
  b.typed_prop<G, uint32_t>(
      "collision_layer", +[](G* g) { return g->collision_layer(); },
      +[](G* g, uint32_t v) { g->set_collision_layer(v); }, &kLayerMask);
  b.typed_prop<G, uint32_t>(
      "collision_mask", +[](G* g) { return g->collision_mask(); }, +[](G* g, uint32_t v) { g->set_collision_mask(v); },
      &kLayerMask);
  b.raw_method("set_cell", set_cell, "(self, cell: vector, item: number, orient: number?): ()");
  // An empty cell returns no value instead of 0, because 0 is a valid item id.
  b.typed_method<G, std::optional<int32_t>>("get_cell", {"cell"}, +[](G* g, GridCellArg c) -> std::optional<int32_t> {
    const std::optional<GridCellValue3D> value = g->get_cell(c.key);
    if (!value) return std::nullopt;
    return value->item;
  });
  // The same holds here: 0 is a valid orient, so an empty cell must be told apart from an
  // unrotated item.
  b.typed_method<G, std::optional<int32_t>>(
      "get_cell_orient", {"cell"}, +[](G* g, GridCellArg c) -> std::optional<int32_t> {
        const std::optional<GridCellValue3D> value = g->get_cell(c.key);
        if (!value) return std::nullopt;
        return value->orient;
      });
  b.typed_method<G, bool>("clear_cell", {"cell"}, +[](G* g, GridCellArg c) { return g->erase_cell(c.key); });
  // The conversion is a static function, so the grid's own cell_size has to be passed in.
  // local_to_map must use the same one for the two to match.
  b.typed_method<G, Vec3>("map_to_local", {"cell"},
                          +[](G* g, GridCellArg c) { return to_vec3(GridMap::map_to_local(c.key, g->cell_size)); });
  // The key comes back as a vector of whole numbers, the form that the cell arguments of the other
  // methods expect.
  b.typed_method<G, Vec3>("local_to_map", {"point"}, +[](G* g, Vec3 p) {
    const GridKey3D k = GridMap::local_to_map({p.x, p.y, p.z}, g->cell_size);
    return Vec3{static_cast<float>(k.x), static_cast<float>(k.y), static_cast<float>(k.z)};
  });

  using T = Terrain3D;
  // A second binding object for the second class. Members of Terrain3D must be added to t, as b
  // still refers to GridMap.
  NodeClassBind t("Terrain3D", "Node3D", [](const NodeView& v) -> void* { return dynamic_cast<T*>(v.node); });
  t.typed_prop<T, uint32_t>(
      "layers", +[](T* n) { return n->render_layers; }, +[](T* n, uint32_t v) { n->render_layers = v; },
      &kRenderLayers);
  t.typed_prop<T, uint32_t>(
      "collision_layer", +[](T* n) { return n->collision_layer(); },
      +[](T* n, uint32_t v) { n->set_collision_layer(v); }, &kLayerMask);
  t.typed_prop<T, uint32_t>(
      "collision_mask", +[](T* n) { return n->collision_mask(); }, +[](T* n, uint32_t v) { n->set_collision_mask(v); },
      &kLayerMask);
  // The numbers are returned as double, the type of a Luau number, and have no setter.
  t.typed_prop_read_only<T, double>(
      "height_scale", +[](T* n) { return static_cast<double>(n->height_scale); },
      "Terrain3D.height_scale is read-only (set `height_scale` in the scene JSON)");
  t.typed_prop_read_only<T, double>(
      "vertex_spacing", +[](T* n) { return static_cast<double>(n->vertex_spacing); },
      "Terrain3D.vertex_spacing is read-only (set `vertex_spacing` in the scene JSON)");
}

}  // namespace game
