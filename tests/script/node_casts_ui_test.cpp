// The cast cache of UI nodes and world UI panels.
#include <gtest/gtest.h>

#include "script/nodes/node_view.h"
#include "ui/ui_widgets.h"
#include "ui/world_ui.h"

namespace game {
namespace {

// The nodes are plain locals outside any tree, so the casts depend on the object's type alone.
TEST(NodeCastsUi, UiNodesAndWorldUiPanelsAreCast) {
  UIRoot root;
  UIImage image;
  WorldUI panel("Plate");
  Node plain("n");
  EXPECT_EQ(compute_node_casts(&root).as_ui_node, &root);
  EXPECT_EQ(compute_node_casts(&image).as_ui_node, &image);
  EXPECT_EQ(compute_node_casts(&image).as_node2d, nullptr);
  // One panel fills two fields, as WorldUI and as Node2D, yet it is not a UINode despite its name.
  const NodeCasts p = compute_node_casts(&panel);
  EXPECT_EQ(p.as_world_ui, &panel);
  EXPECT_EQ(p.as_node2d, &panel);
  EXPECT_EQ(p.as_ui_node, nullptr);
  EXPECT_EQ(compute_node_casts(&plain).as_ui_node, nullptr);
  EXPECT_EQ(compute_node_casts(&plain).as_world_ui, nullptr);
}

}  // namespace
}  // namespace game
