// The 3D physics members as scripts meet them: the checks of collision
// objects and rigid bodies (nothing stored on a refusal), axis locks,
// impulses, collision shapes handed between nodes, RayCast3D results, area
// overlaps and the area signals, and the typed signal declarations.
#include "luau/runtime/luau_state.h"
#include "physics3d_script_fixture.h"
#include "script/api/node_classes.h"
#include "script/api/members/node_members.h"
#include "script/bind/typed_bind_registry.h"

namespace api_test {
using namespace game::luau;
namespace {

using Physics3DMembersTest = Physics3DScriptTest;

TEST_F(Physics3DMembersTest, RefusedValuesSayWhatIsWrongAndChangeNothing) {
  // The shared start of the mask messages, ending right before the value. The NaN case uses it
  // alone because the text for NaN varies.
  const std::string mask = "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got ";
  // 4294967296 is 2^32, one past the largest 32-bit mask. A value of the wrong type is reported as
  // argument #3, since __newindex receives the handle, the key and then the value. The last case
  // proves the upper limit is accepted and then puts the mask back to 1.
  expect_errors({
      {"Crate.collision_mask = -1", mask + "-1.000000)"},
      {"Crate.collision_layer = 1.5", mask + "1.500000)"},
      {"Crate.collision_layer = 4294967296", mask + "4294967296.000000)"},
      {"Crate.collision_mask = 0/0", mask},
      {"Crate.collision_mask = 'all'", "invalid argument #3"},
      {"Crate.friction = -0.1", "friction must be a finite number >= 0 (got -0.100000)"},
      {"Crate.bounce = 1.5", "bounce must be a finite number in [0, 1] (got 1.500000)"},
      {"Crate.mass = 0", "RigidBody3D.mass (kg) must be a finite number > 0 (got 0.000000)"},
      {"Crate.mass = math.huge", "RigidBody3D.mass (kg) must be a finite number > 0 (got inf)"},
      {"Crate.linear_damp = -1", "a RigidBody3D damp (1/s) must be a finite number >= 0 (got -1.000000)"},
      {"Crate.angular_damp = 0/0", "a RigidBody3D damp (1/s) must be a finite number >= 0 (got "},
      {"Crate.freeze_mode = 'Static'", "RigidBody3D.freeze_mode must be 'static' or 'kinematic', got 'Static'"},
      {"Crate.axis_lock_linear_x = 1", "a RigidBody3D axis lock must be true or false"},
      {"Crate.axis_lock_angular_y = nil", "a RigidBody3D axis lock must be true or false"},
      {"Crate.lock_rotation = 'yes'", "a RigidBody3D axis lock must be true or false"},
      {"Crate.can_sleep = 1", "invalid argument #3"},
      {"Crate.linear_velocity = Vec3(0/0, 0, 0)", "Vec3 components must be finite"},
      {"Ray.collision_mask = -1", mask + "-1.000000)"},
      {"Ray.is_colliding = true", "is_colliding is read-only (the cast sets it)"},
      {"Floor.collision_mask = 4294967295; Floor.collision_mask = 1", "ok"},
  });
  // Each field still holds what it had before the refused writes. lock_bits at 0 also shows that
  // 1, nil and 'yes' were not converted to a boolean on the way in.
  EXPECT_EQ(crate_->collision_mask(), 1u);
  EXPECT_EQ(crate_->collision_layer(), 1u);
  EXPECT_EQ(crate_->friction(), 1.0f);
  EXPECT_EQ(crate_->dynamics().mass, 1.0f);
  EXPECT_EQ(crate_->dynamics().lock_bits, 0);
  EXPECT_EQ(ray_->collision_mask, 1u);
}

TEST_F(Physics3DMembersTest, StoredValuesReachTheWorld) {
  ASSERT_TRUE(run("Crate.collision_layer = 4294967295; Crate.collision_mask = 6; Crate.friction = 0.25; "
                  "Crate.bounce = 1; Crate.mass = 3; Crate.gravity_scale = -2; Crate.freeze_mode = 'kinematic'; "
                  "Crate.can_sleep = false"));
  // Looks up the server's own record, so the checks below read what the world simulates with and
  // not the node's copy. No frame runs between the writes and this lookup.
  const game::PhysicsServer3D::BodyRecord* r = tree_->physics_server_3d().find_body(crate_->body_id());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->collision_layer, 0xFFFFFFFFu);
  EXPECT_EQ(r->collision_mask, 6u);
  EXPECT_EQ(r->friction, 0.25f);
  EXPECT_EQ(r->bounce, 1.0f);
  EXPECT_EQ(r->rigid.mass, 3.0f);
  EXPECT_EQ(r->rigid.gravity_scale, -2.0f);
  // The world keeps the mode as a number, 1 for 'kinematic', while scripts read the name back
  // below.
  EXPECT_EQ(r->rigid.freeze_mode, 1);
  EXPECT_EQ(r->rigid.can_sleep, 0);
  // freeze is still false: choosing a freeze mode does not freeze the body.
  EXPECT_EQ(eval("Crate.collision_layer, Crate.mass, Crate.freeze_mode, Crate.can_sleep, Crate.freeze"),
            "4294967295\t3\tkinematic\tfalse\tfalse");
}

// A body turned by a script is turned in the world at once: the 20 x 1 x 20
// floor stood on its edge no longer lies under x = 5, and lies there again
// when turned back.
TEST_F(Physics3DMembersTest, TurningABodyReachesTheWorld) {
  // The ray runs at x = 5 and z = 5 so that it misses the floor whichever way it is stood up.
  // Turned about z, the slab is only 1 m thick along x; after look_at it is thin along z.
  const std::string down = "Engine.physics3d_raycast(Vec3(5, 15, 5), Vec3(5, -15, 5))";
  EXPECT_EQ(eval(down + ".collider.name"), "Floor");
  // Each pair ends with the floor flat again, because the next pair starts from there. look_at
  // gets z as its up vector, since the default y would be parallel to a straight upward view.
  const char* const turns[][2] = {
      {"Floor:rotate(Vec3(0, 0, 1), math.pi / 2)", "Floor:rotate(Vec3(0, 0, 1), -math.pi / 2)"},
      {"Floor:rotate_object_local(Vec3(0, 0, 1), math.pi / 2)", "Floor:rotate_z(-math.pi / 2)"},
      {"Floor:rotate_z(math.pi / 2)", "Floor.rotation = Vec3(0, 0, 0)"},
      {"Floor:look_at(Vec3(0, 10, 0), Vec3(0, 0, 1))", "Floor.rotation_degrees = Vec3(0, 0, 0)"},
  };
  for (const auto& [turn, back] : turns) {
    ASSERT_TRUE(run(turn)) << turn;
    // A miss makes the whole result nil, so .collider.name is appended only where a hit is
    // expected. No frame runs between the turn and the ray.
    EXPECT_EQ(eval(down), "nil") << turn;
    ASSERT_TRUE(run(back)) << back;
    EXPECT_EQ(eval(down + ".collider.name"), "Floor") << back;
  }
}

// The locks are six bits: linear x, y, z are 1, 2, 4 and angular x, y, z are 8, 16, 32. A write
// that would give 0x3F is refused and the earlier bits stay.
TEST_F(Physics3DMembersTest, AxisLocksNeverLockEveryAxis) {
  const std::string all = "physics3d.rigid.all_axes_locked: every axis would be locked \xE2\x80\x94 set freeze = true instead";
  // Five locks, then the sixth.
  ASSERT_TRUE(run("Crate.axis_lock_linear_x = true; Crate.axis_lock_linear_y = true; Crate.axis_lock_linear_z = true; "
                  "Crate.axis_lock_angular_x = true; Crate.axis_lock_angular_y = true"));
  EXPECT_EQ(error_of("Crate.axis_lock_angular_z = true"), all);
  // 1 + 2 + 4 + 8 + 16 = 0x1F: the five accepted locks, without the refused 32. The world's record
  // has to agree with the node.
  EXPECT_EQ(crate_->dynamics().lock_bits, 0x1F);
  EXPECT_EQ(tree_->physics_server_3d().find_body(crate_->body_id())->rigid.lock_bits, 0x1F);
  // Two angular bits are not a rotation lock; the linear three forbid one.
  EXPECT_EQ(eval("Crate.lock_rotation, Crate.axis_lock_angular_x, Crate.axis_lock_angular_z"), "false\ttrue\tfalse");
  // lock_rotation sets all three angular bits at once, so with the linear three already set it
  // would complete the full lock.
  EXPECT_EQ(error_of("Crate.lock_rotation = true"), all);
  // The order matters: linear y has to be released before rotation is locked, or the last write
  // would raise. What remains is 1 + 4 + 56 = 0x3D.
  ASSERT_TRUE(run("Crate.lock_rotation = false; Crate.axis_lock_linear_y = false; Crate.lock_rotation = true"));
  EXPECT_EQ(crate_->dynamics().lock_bits, 0x3D);
  EXPECT_EQ(eval("Crate.lock_rotation, Crate.axis_lock_linear_y"), "true\tfalse");
  // lock_rotation = true first, then the linear axes: the third raises.
  ASSERT_TRUE(run("Crate.axis_lock_linear_x = false; Crate.axis_lock_linear_z = false; Crate.lock_rotation = true; "
                  "Crate.axis_lock_linear_x = true; Crate.axis_lock_linear_y = true"));
  EXPECT_EQ(error_of("Crate.axis_lock_linear_z = true"), all);
  // 1 + 2 + 56 = 0x3B: linear x and y went in, and the refused linear z left its bit 4 clear.
  EXPECT_EQ(crate_->dynamics().lock_bits, 0x3B);
}

TEST_F(Physics3DMembersTest, ImpulsesAndVelocitiesMoveTheBody) {
  // Gravity and damping are switched off so the velocities come out exact: an impulse of 4 on a
  // mass of 2 gives 2 m/s, readable without running a frame.
  ASSERT_TRUE(run("Crate.gravity_scale = 0; Crate.linear_damp = 0; Crate.mass = 2; "
                  "Crate:apply_central_impulse(Vec3(4, 0, 0))"));
  EXPECT_EQ(eval("Crate.linear_velocity.x"), "2");
  ASSERT_TRUE(run("Crate.linear_velocity = Vec3(0, 0, -3)"));
  // Writing a velocity replaces it: the 2 m/s along x from the impulse is gone.
  EXPECT_EQ(eval("Crate.linear_velocity.z, Crate.linear_velocity.x"), "-3\t0");
  ASSERT_TRUE(run("Crate.angular_velocity = Vec3(0, 1, 0)"));
  EXPECT_EQ(eval("Crate.angular_velocity.y"), "1");
  // An impulse of 2 on a mass of 2 gives 1 m/s upwards. The second argument is the offset from the
  // centre: (1, 0, 0) x (0, 2, 0) = (0, 0, 2), a positive turn about z. Its size depends on the
  // inertia, so only the sign is tested.
  ASSERT_TRUE(run("Crate.linear_velocity = Vec3(0, 0, 0); Crate:apply_impulse(Vec3(0, 2, 0), Vec3(1, 0, 0))"));
  // Off the centre the same impulse also spins the body about z.
  EXPECT_EQ(eval("Crate.linear_velocity.y, Crate.angular_velocity.z > 0"), "1\ttrue");
  const double x_before = crate_->get_position().x;
  ASSERT_TRUE(run("Crate.linear_velocity = Vec3(6, 0, 0)"));
  frames(6);
  // At 6 m/s the body covers 0.3 m in 0.05 s, so the bound proves movement without pinning the
  // exact distance.
  EXPECT_GT(crate_->get_position().x, x_before + 0.3);
  EXPECT_EQ(error_of("Crate:apply_impulse(Vec3(1, 0, 0), Vec3(0, 0, 0), 3)"), "too many arguments (expected at most 2)");
  // Called with a dot, the first argument becomes the receiver, so a static body reaches the
  // method and has to be turned away by its type.
  EXPECT_EQ(error_of("Crate.apply_central_force(Floor, Vec3(1, 0, 0))"),
            "RigidBody3D.apply_central_force: receiver is not a RigidBody3D");
  EXPECT_EQ(eval("Crate.sleeping"), "false");
}

TEST_F(Physics3DMembersTest, ShapesRoundTripAndConcaveShapesStayOnStaticBodies) {
  auto* crate_shape = static_cast<game::CollisionShape3D*>(crate_->get_node("Shape"));
  // Scripts see full sizes while the node stores half extents: (1, 2, 3) is kept as (0.5, 1, 1.5).
  // Assigning the shape to itself would shrink it if reading gave the halves back as the size.
  ASSERT_TRUE(run("local s = Crate:get_node('Shape'); s.shape = Shape3D.box(Vec3(1, 2, 3)); s.shape = s.shape"));
  EXPECT_EQ(crate_shape->shape.half_extents.y, 1.0);  // the size survives the halving
  EXPECT_EQ(eval("Crate:get_node('Shape').shape.size.z"), "3");
  EXPECT_EQ(tree_->physics_server_3d().body_shape(crate_->body_id(), 0)->shape.half_extents.z, 1.5);

  // A mesh from a scene file, read back and handed on: a static body takes
  // it, a rigid body, a character and an area refuse it.
  const std::vector<game::Vec3d> quad = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  auto* mesh = static_cast<game::CollisionShape3D*>(floor_->get_node("Shape"));
  // Two triangles over four corners, 0-1-2 and 1-3-2. The mesh is set from C++ because scripts are
  // refused when they try to describe one in a table.
  mesh->shape = game::BodyShape3D::triangle_mesh(game::make_trimesh_shape_3d(quad, {0, 1, 2, 1, 3, 2}));
  auto extra = std::make_unique<game::StaticBody3D>("Ledge");
  extra->add_child(std::make_unique<game::CollisionShape3D>("Shape"));
  auto* ledge = tree_->root()->add_child(std::move(extra));
  // Must follow the two steps above: the prelude reads the floor's shape and looks up Ledge, so
  // both have to be there before the next snippet runs.
  prelude_ += "local mesh = Floor:get_node('Shape').shape; local Ledge = root:get_node('Ledge'); ";
  const std::string concave =
      "physics3d.shape.unsupported_for_body: a trimesh is concave \xE2\x80\x94 a RigidBody3D / CharacterBody3D / "
      "Area3D takes convex shapes only";
  // The same mesh is refused or accepted depending on the body that owns the shape node. A
  // hand-written table with kind 'trimesh' is refused as well, since it carries only a count and
  // no mesh.
  expect_errors({
      {"Crate:get_node('Shape').shape = mesh", concave},
      {"Hero:get_node('Shape').shape = mesh", concave},
      {"Zone:get_node('Shape').shape = mesh", concave},
      {"Crate:get_node('Shape').shape = {kind = 'trimesh', triangles = 2}",
       "Shape3D: a trimesh comes from the scene JSON"},
      {"Crate:get_node('Shape').shape = 5",
       "Shape3D: expected a shape table (Shape3D.box / sphere / capsule / cylinder / convex), got number"},
      {"Ledge:get_node('Shape').shape = mesh", "ok"},
  });
  EXPECT_EQ(eval("mesh.kind, mesh.triangles"), "trimesh\t2");
  // The refused writes left the crate's box in place.
  EXPECT_EQ(crate_shape->shape.kind, game::BodyShape3D::Box);
  auto* ledge_shape = static_cast<game::CollisionShape3D*>(ledge->get_node("Shape"));
  EXPECT_EQ(ledge_shape->shape.kind, game::BodyShape3D::Trimesh);
  // Compares the handles and not the contents, so a mesh handed on by a script stays shared
  // between both nodes.
  EXPECT_EQ(ledge_shape->shape.trimesh, mesh->shape.trimesh);  // the same mesh, not a copy
  const auto* ledge_body = static_cast<game::PhysicsCollisionObject3D*>(ledge);
  EXPECT_EQ(tree_->physics_server_3d().body_shape(ledge_body->body_id(), 0)->shape.kind, game::BodyShape3D::Trimesh);
}

TEST_F(Physics3DMembersTest, RayCastReportsItsLastHit) {
  // Before the first cast there is no hit to report, and the collider is nil instead of an error.
  EXPECT_EQ(eval("Ray.is_colliding, Ray:get_collider()"), "false\tnil");
  ASSERT_TRUE(run("Ray:force_raycast_update()"));
  EXPECT_EQ(eval("Ray.is_colliding, Ray:get_collider().name, Ray:get_collision_point().y, "
                 "Ray:get_collision_normal().y"),
            "true\tFloor\t0\t1");
  // The floor was hit through mask bit 1, which 2 does not contain. The new miss must also clear
  // the stored collider, or the old Floor would still be reported.
  ASSERT_TRUE(run("Ray.collision_mask = 2; Ray:force_raycast_update()"));
  EXPECT_EQ(eval("Ray.is_colliding, Ray:get_collider()"), "false\tnil");
  ASSERT_TRUE(run("Ray.collision_mask = 1; Ray.enabled = false; Ray.target_position = Vec3(0, -2, 0); "
                  "Ray.exclude_parent = false"));
  EXPECT_EQ(eval("Ray.enabled, Ray.target_position.y, Ray.exclude_parent"), "false\t-2\tfalse");
  expect_errors({
      // The 3D physics flags want a boolean, not any value's truthiness.
      {"Ray.enabled = 1", "invalid argument #3 to 'NodeHandle.__newindex' (boolean expected, got number)"},
      {"Ray.exclude_parent = nil", "invalid argument #3 to 'NodeHandle.__newindex' (boolean expected, got nil)"},
      {"Ray:get_collider(1)", "RayCast3D.get_collider: takes no arguments"},
      {"Ray.get_collider(Plain)", "RayCast3D.get_collider: receiver is not a RayCast3D"},
      {"Ray.get_collision_point(Floor)", "RayCast3D.get_collision_point: receiver is not a RayCast3D"},
  });
}

TEST_F(Physics3DMembersTest, AreasListAndSignalWhatTheyOverlap) {
  auto* inside = add<game::RigidBody3D>("Inside", {-5, 1, 0}, game::BodyShape3D::sphere(0.3f));
  auto* also = add<game::Area3D>("Also", {-5, 1, 0.5}, game::BodyShape3D::box({1, 1, 1}));
  // Without gravity the sphere stays inside the areas during the frames below. The lambda changes
  // that one field and leaves the other parameters at their defaults.
  inside->set_dynamics([] {
    game::RigidBodyParams3D p;
    p.gravity_scale = 0;
    return p;
  }());
  prelude_ += "local Also = root:get_node('Also'); ";
  // Zone enters the tree again after Also: it keeps its lower id, so the
  // order below is the ids', not the order the areas entered in.
  game::Node* zone_parent = zone_->parent();
  // remove_child hands ownership back and add_child takes it again, so this is the same node with
  // the same id. Dropping the result in between would destroy it.
  zone_ = static_cast<game::Area3D*>(zone_parent->add_child(zone_parent->remove_child(zone_)));
  // The expected order below rests on this, so the test stops here if the ids are not as assumed.
  ASSERT_LT(zone_->node_id(), also->node_id());
  // Also gets no area_entered handler, so its meeting with Zone prints only from Zone's side:
  // three lines and not four.
  ASSERT_TRUE(run("Zone.signals.body_entered:connect_unmanaged(function(other) print('Zone entered', other.name) end); "
                  "Also.signals.body_entered:connect_unmanaged(function(other) print('Also entered', other.name) end); "
                  "Zone.signals.area_entered:connect_unmanaged(function(other) print('Zone area', other.name) end)"));
  frames(2);
  const std::vector<std::string> lines = printed();
  // Areas in ascending node-id order, each with the other node as argument.
  const std::vector<std::string> want = {"Zone entered\tInside", "Zone area\tAlso", "Also entered\tInside"};
  EXPECT_EQ(lines, want);
  EXPECT_EQ(eval("(function() local b = Zone:get_overlapping_bodies() return #b, b[1].name end)()"), "1\tInside");
  EXPECT_EQ(eval("(function() local a = Zone:get_overlapping_areas() return #a, a[1].name end)()"), "1\tAlso");
  expect_errors({
      {"Zone:get_overlapping_bodies(1)", "Area3D.get_overlapping_bodies: takes no arguments"},
      {"Zone.get_overlapping_areas(Crate)", "Area3D.get_overlapping_areas: receiver is not an Area3D"},
      {"Zone:emit('body_entered', Crate)", "emit: 'body_entered' is emitted by the engine"},
  });

  // The hook itself: an unknown kind is an entry; a gone node emits nothing.
  const size_t before = printed().size();
  // Kind 9 is handled like a body entry, even though the crate was not listed as overlapping. The
  // second call uses an id that belongs to no node and must print nothing, hence exactly one new
  // line.
  game::area_signal_hook(*tree_, zone_->node_id(), 9, crate_->node_id());
  game::area_signal_hook(*tree_, zone_->node_id(), 0, 987654321);
  ASSERT_EQ(printed().size(), before + 1);
  EXPECT_EQ(printed().back(), "Zone entered\tCrate");
  // The hook has to leave the Lua stack as it found it; a leftover value would pile up with each
  // signal.
  EXPECT_EQ(lua_gettop(vm_.state()), 0);

  // A body freed inside the area leaves no hole in the list.
  tree_->root()->remove_child(inside);
  // The returned owner was dropped, so the sphere is already destroyed and inside dangles. The
  // list is read without a frame in between, so it has to skip the dead body by itself.
  EXPECT_EQ(eval("#Zone:get_overlapping_bodies()"), "0");
  (void)also;
}

// Needs no tree or VM: it registers the classes and reads their declarations from the shared
// registry, which is what typed scripts are checked against.
TEST(Physics3DSignalTypes, AreaAndHitboxSignalsAreDeclared) {
  game::register_node_classes();
  const game::TypedBindRegistry& reg = game::TypedBindRegistry::instance();
  const game::TypedClassDecl* signal = reg.find_class("EngineSignal");
  ASSERT_NE(signal, nullptr);
  for (const char* m : {"connect", "connect_table", "connect_unmanaged", "disconnect"}) {
    ASSERT_NE(signal->find_member(m), nullptr) << m;
    // For connect the text is "function connect(self, ...: any): ...any"; the four methods share
    // this one loose signature.
    EXPECT_EQ(game::BindDecl::method_text(*signal->find_member(m)), std::string("function ") + m + "(self, ...: any): ...any");
  }
  const struct {
    const char* cls;
    const char* signals;
    std::vector<const char*> names;
  } groups[] = {
      {"Area3D", "Area3DSignals", {"body_entered", "body_exited", "area_entered", "area_exited", "tree_entered", "tree_exited"}},
      {"RaycastHitbox3D", "RaycastHitbox3DSignals", {"hit", "tree_entered", "tree_exited"}},
  };
  for (const auto& g : groups) {
    const game::TypedClassDecl* decl = reg.find_class(g.signals);
    ASSERT_NE(decl, nullptr) << g.signals;
    // The equal count together with the lookups below makes the list exact: a signal added to
    // either class fails here until its name is listed.
    EXPECT_EQ(decl->members.size(), g.names.size());
    for (const char* n : g.names) {
      ASSERT_NE(decl->find_member(n), nullptr) << n;
      EXPECT_EQ(decl->find_member(n)->type, "EngineSignal");
    }
    // Each class declares signals with its own table type, so Area3D gives "signals:
    // Area3DSignals" and a hitbox does not offer body_entered.
    const game::ClassMemberSignature* s = reg.find_class(g.cls)->find_member("signals");
    ASSERT_NE(s, nullptr) << g.cls;
    EXPECT_EQ(game::BindDecl::method_text(*s), std::string("signals: ") + g.signals);
  }
}

}  // namespace
}  // namespace api_test
