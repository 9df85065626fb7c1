// The fixed-tick animation pass and what hangs on it: bone attachments that
// follow a joint, event delivery to the process hook before the physics
// hooks of the same tick, editor mode, and render-time pose blending.
#include "anim3d/animation_pass.h"

#include <cmath>
#include <cstring>

#include "anim3d/bone_attachment_3d.h"
#include "anim_node_fixture.h"

namespace game::testing_anim {
namespace {

using Json = nlohmann::json;

// What the hook and the physics hooks saw, in order.
std::vector<std::string> g_record;
// When both values are set, the hook removes that node while events are being delivered. An id is
// kept instead of a pointer, so a node that is already gone is simply not found.
SceneTree* g_free_in_hook_tree = nullptr;
uint64_t g_free_in_hook_id = 0;

// Writes one "node:kind:name" entry per event, so a test can compare the whole order of calls as a
// list of strings. The entry is added before any node is removed, which means that the event that
// triggers the removal is still recorded.
void recording_hook(SceneTree& tree, uint64_t id, const AnimationEvent3D& e) {
  Node* n = tree.find_node(id);
  g_record.push_back((n ? n->name() : std::string("?")) + ":" + animation_event_kind_name(e.kind) + ":" + e.name);
  if (g_free_in_hook_tree == &tree && g_free_in_hook_id != 0) {
    Node* victim = tree.find_node(g_free_in_hook_id);
    // The node handed back by remove_child is not kept, so it is destroyed right here, in the
    // middle of the delivery.
    if (victim) victim->parent()->remove_child(victim);
    // Cleared so that later events do not repeat the removal.
    g_free_in_hook_id = 0;
  }
}

// Writes to the same record as the event hook, which makes the order between events and physics
// visible.
struct PhysicsRecorder : Node3D {
  using Node3D::Node3D;
  void physics_process(float) override { g_record.push_back("physics"); }
};

// The hook and the record are shared by the whole process and not owned by the tree, so each test
// starts from an empty record and has to remove the hook again. A hook left behind would go on
// recording in tests that follow.
class PassTest : public AnimTreeTest {
 protected:
  void SetUp() override {
    g_record.clear();
    set_animation_event_hook(recording_hook);
  }
  void TearDown() override {
    set_animation_event_hook(nullptr);
    g_free_in_hook_tree = nullptr;
    g_free_in_hook_id = 0;
  }
  // A hero whose run has a marker at every tick start (markers at 0, 1/60, 2/60).
  AnimationPlayer3D* marked_hero(const std::string& name) {
    MeshInstance3D* mesh = add_mesh(name, hero_skin());
    return add(mesh, "Anim", [](AnimationPlayer3D& p) {
      ClipDecl3D d{"hero.run", {}};
      // At 60 ticks a second the first tick runs to about 0.0167 s and crosses 0.01, and the
      // second runs to about 0.0333 s and crosses 0.03. Each of the first two ticks therefore
      // yields exactly one marker, and the third yields none.
      d.settings.markers = {{0.01f, "step1", ""}, {0.03f, "step2", ""}};
      p.clip_decls.push_back(d);
      p.autoplay = "hero.run";
    });
  }
};

TEST_F(PassTest, EachTickDeliversItsOwnEventsBeforeThePhysicsHooks) {
  tree.set_physics_interpolation(true);  // the native physics hooks then run once per tick
  marked_hero("A");
  tree.root()->add_child(std::make_unique<PhysicsRecorder>("Rec"));
  // A frame of 1/30 s holds two ticks. If events were gathered for the whole frame, both steps
  // would appear before the first "physics"; the expected record alternates instead.
  tree.update(1.0f / 30.0f);
  EXPECT_EQ(tree.ticks_this_frame(), 2);
  EXPECT_EQ(g_record, (std::vector<std::string>{"Anim:marker:step1", "physics", "Anim:marker:step2", "physics"}));
  EXPECT_GT(tree.animation_ms, 0.0f);
}

// Both heroes reach "step1" in the same tick. The player under A is served first and its event
// frees the one under B, so the delivery has to notice that the second player is gone and go on
// without touching it.
TEST_F(PassTest, APlayerFreedByTheHookIsSkippedAndWithoutAHookEventsAreDropped) {
  AnimationPlayer3D* a = marked_hero("A");
  AnimationPlayer3D* b = marked_hero("B");
  // Both players are called "Anim" by the helper. The new name makes an event from this one
  // recognisable in the record if it were delivered.
  b->set_name("Second");
  g_free_in_hook_tree = &tree;
  g_free_in_hook_id = b->node_id();
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(g_record, (std::vector<std::string>{"Anim:marker:step1"}));
  // Delivery does not empty the queue: the event can still be read from the player after the tick.
  EXPECT_EQ(a->events.size(), 1u);

  set_animation_event_hook(nullptr);
  g_record.clear();
  tree.update(1.0f / 60.0f);
  // Without a hook the player still collects its events; only the call is left out. This second
  // tick crosses the marker at 0.03 s and has replaced "step1" in the queue.
  EXPECT_TRUE(a->events.size() == 1u && a->events[0].name == "step2");
  tree.update(1.0f / 60.0f);
  EXPECT_TRUE(a->events.empty());  // the next tick empties the queue
  EXPECT_TRUE(g_record.empty());
}

// Two ways for the pass to have no work: no animation node in the tree, and an editor view set on
// it. In both cases the measured time stays exactly 0.
TEST_F(PassTest, NothingRunsInTheEditorOrWithoutAnimationNodes) {
  tree.root()->add_child(std::make_unique<Node3D>("Empty"));
  tree.update(1.0f / 30.0f);
  EXPECT_EQ(tree.animation_ms, 0.0f);

  StubEditorView editor;
  tree.set_editor_view(&editor);
  AnimationPlayer3D* p = marked_hero("A");
  p->mixer.play_track(0, 0.0f, 1.0f, 1.0f);  // even a playing track does not move
  // A copy, since the pose in the skeleton is the one an unwanted tick would overwrite. It is
  // compared byte by byte afterwards, so even the smallest change would show.
  const std::vector<BonePose3D> before = p->target_mesh()->skeleton()->pose;
  tree.update(1.0f / 30.0f);
  EXPECT_TRUE(g_record.empty());
  EXPECT_EQ(tree.animation_ms, 0.0f);
  EXPECT_EQ(0, std::memcmp(before.data(), p->target_mesh()->skeleton()->pose.data(),
                           before.size() * sizeof(BonePose3D)));
  // The view is a local of this test, so the tree must let go of it before it goes out of scope.
  tree.set_editor_view(nullptr);
}

TEST_F(PassTest, AnAttachmentSitsOnItsBoneAndFollowsItEveryTick) {
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  // The offset separates mesh space from world space. The skeleton's global poses are relative to
  // the mesh, so the sword's world x must be 5 plus the x of the hand.
  hero->set_position(Vec3d{5.0, 0.0, 0.0});
  add_player(hero, "hero.run");
  auto* sword = add<BoneAttachment3D>(hero, "Sword", [](BoneAttachment3D& a) { a.bone_name = "hand"; });
  // The bones of the hero are root, spine, hand and tail, so "hand" is index 2. It is resolved
  // when the node enters the tree, before any tick.
  EXPECT_EQ(sword->bone_index, 2);
  EXPECT_DOUBLE_EQ(sword->get_global_transform().origin.y, 2.0);  // on the rest pose at once
  // Thirty ticks are half a second, the middle of the one-second run clip, where the spine is
  // bent.
  for (int i = 0; i < 30; ++i) tree.update(1.0f / 60.0f);
  const Transform3D hand = hero->skeleton()->global_poses[2];
  EXPECT_GT(std::abs(hand.origin.x), 0.1);  // the bent spine carries the hand sideways
  const Transform3D g = sword->get_global_transform();
  EXPECT_NEAR(g.origin.x, 5.0 + hand.origin.x, 1e-9);
  EXPECT_NEAR(g.origin.y, hand.origin.y, 1e-9);
}

// Moved under another skinned mesh, an attachment looks its bone up again in
// that mesh's skin, silently; without the bone there it stops following.
TEST_F(PassTest, AnAttachmentMovedToAnotherSkinFindsItsBoneThere) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  auto* sword = add<BoneAttachment3D>(hero, "Sword", [](BoneAttachment3D& a) { a.bone_name = "hand"; });
  ASSERT_EQ(sword->bone_index, 2);
  // A skin with a single bone: "hand" sits at index 0 here, and the old index 2 would lie past its
  // end. Its rest height of 3 differs from the 2 of the hero, so the position shows which skin was
  // used.
  auto short_skin = std::make_shared<SkinData3D>();
  BonePose3D up;
  up.translation = Vec3d{0.0, 3.0, 0.0};
  short_skin->bones.push_back({"hand", -1, up});
  MeshInstance3D* imp = add_mesh("Imp", short_skin, "assets/imp.glb");
  // remove_child passes ownership of the node on and add_child takes it, so the same attachment
  // moves over and arrives with the index from its old skin. The tick that follows is what
  // replaces it.
  auto* moved = static_cast<BoneAttachment3D*>(imp->add_child(hero->remove_child(sword)));
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(moved->bone_index, 0);
  EXPECT_DOUBLE_EQ(moved->get_transform().origin.y, 3.0);

  auto boneless = std::make_shared<SkinData3D>();
  boneless->bones.push_back({"root", -1, {}});
  MeshInstance3D* slime = add_mesh("Slime", boneless, "assets/slime.glb");
  moved = static_cast<BoneAttachment3D*>(slime->add_child(imp->remove_child(moved)));
  tree.update(1.0f / 60.0f);
  // With no bone to follow, the transform from the previous skin is kept and not reset, hence
  // still a height of 3.
  EXPECT_EQ(moved->bone_index, -1);
  EXPECT_DOUBLE_EQ(moved->get_transform().origin.y, 3.0) << "it stays where it was";
  EXPECT_TRUE(json_lines(log).empty());
}

// Four attachments with one problem each: a name that differs by case only, a name that does not
// exist, a name two bones share, and a parent that is not a skinned mesh. Each gives one line, in
// the order the nodes were added.
TEST_F(PassTest, AttachmentProblemsNameTheBoneAndListAtMost24Names) {
  testkit::LogCapture log;
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  auto* wrong = add<BoneAttachment3D>(hero, "Sword", [](BoneAttachment3D& a) { a.bone_name = "Hand"; });
  auto many = std::make_shared<SkinData3D>();
  // A chain of 26 bones in which each has the one before it as parent, and the first has -1. Bone
  // 3 has an empty name, to show that unnamed bones are left out of the list in the message.
  for (int i = 0; i < 26; ++i) many->bones.push_back({i == 3 ? "" : "b" + std::to_string(i), i - 1, {}});
  // The second "b1" makes that name ambiguous for "Twin".
  many->bones.push_back({"b1", 25, {}});
  MeshInstance3D* big = add_mesh("Big", many, "assets/big.glb");
  add<BoneAttachment3D>(big, "Gem", [](BoneAttachment3D& a) { a.bone_name = "nope"; });
  add<BoneAttachment3D>(big, "Twin", [](BoneAttachment3D& a) { a.bone_name = "b1"; });
  add<BoneAttachment3D>(tree.root(), "Loose", [](BoneAttachment3D& a) { a.bone_name = "hand"; });
  const std::vector<Json> lines = json_lines(log);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(log.messages()[0],
            R"j({"code":"bone.name.unknown","detail":"'Hand' is not a bone of assets/hero.glb (bones: root, spine, )j"
            R"j(hand, tail)","fix":"use a node name of the glTF file (a joint, or an animated node / an ancestor of )j"
            R"j(one); inspect-scene lists them under the mesh's `skin`","key":"bone_name","node":"/Hero/Sword"})j");
  std::string names;
  // Rebuilds the list as the message gives it: b0 to b24 without the unnamed bone 3 are 24 names,
  // the limit. The bones after that are covered by the "..." in the expected text.
  for (int i = 0; i < 25; ++i) {
    if (i != 3) names += (names.empty() ? "" : ", ") + ("b" + std::to_string(i));
  }
  EXPECT_EQ(lines[1]["detail"], "'nope' is not a bone of assets/big.glb (bones: " + names + ", ...)");
  EXPECT_EQ(lines[2]["code"], "bone.name.ambiguous");
  EXPECT_EQ(lines[3]["code"], "bone.parent.not_skinned");
  EXPECT_EQ(wrong->bone_index, -1);
  // An attachment without a bone must also be left alone by the ticks that follow.
  const Transform3D before = wrong->get_transform();
  tree.update(1.0f / 60.0f);
  EXPECT_EQ(wrong->get_transform().origin.y, before.origin.y);
}

TEST_F(PassTest, RenderTimeBlendsDifferPerFrameAndTheTickPoseComesBack) {
  tree.set_physics_interpolation(true);
  MeshInstance3D* hero = add_mesh("Hero", hero_skin());
  add_player(hero, "hero.run");
  tree.update(1.0f / 60.0f);
  tree.update(1.0f / 60.0f);  // two posed ticks: a previous pose to blend from
  SkeletonInstance3D& s = *hero->skeleton();
  // The matrices of the tick are the reference: blending writes into this same vector, and
  // restoring has to bring back exactly these values.
  const std::vector<float> tick = s.skinning_matrices;

  interpolate_skinned_poses(tree);
  // The list names the skeletons that were blended, so that the restore knows which ones to put
  // back. It must be empty again afterwards.
  ASSERT_EQ(tree.skinned_interpolation_list().size(), 1u);
  const std::vector<float> frame1 = s.skinning_matrices;
  restore_skinned_poses(tree);
  EXPECT_EQ(s.skinning_matrices, tick);
  EXPECT_TRUE(tree.skinned_interpolation_list().empty());

  // 2 ms are less than a tick of 1/60 s, so the simulation stands still and only the blend
  // position moves on. The second frame must then differ from the first although both blend the
  // same two poses.
  tree.update(0.002f);  // no tick: the frame lies later between the same two ticks
  ASSERT_EQ(tree.ticks_this_frame(), 0);
  interpolate_skinned_poses(tree);
  const std::vector<float> frame2 = s.skinning_matrices;
  restore_skinned_poses(tree);
  EXPECT_NE(frame1, tick);
  EXPECT_NE(frame2, frame1);
  EXPECT_EQ(s.skinning_matrices, tick);

  // With interpolation off nothing is blended and nothing is listed, so the matrices equal those
  // of the tick without a restore.
  tree.set_physics_interpolation(false);
  interpolate_skinned_poses(tree);
  EXPECT_TRUE(tree.skinned_interpolation_list().empty());
  EXPECT_EQ(s.skinning_matrices, tick);
}

}  // namespace
}  // namespace game::testing_anim
