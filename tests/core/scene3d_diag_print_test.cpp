// The two diagnostic lines as the log sees them: member order, priority, and
// texts that pass through unchanged.
#include "core/scene3d_diag_print.h"

#include <gtest/gtest.h>

#include "testkit/log_capture.h"

namespace {

using game::platform::LogPriority;

TEST(Scene3DDiagPrint, NodeAndSceneLines) {
  testkit::LogCapture log;
  // The percent signs would be misread if a printer passed these texts on as a printf format, and
  // the quotes around sure must come out escaped for the line to stay valid JSON.
  const game::Scene3DDiag diag{"scene3d.fov.invalid", "fov%d", "'fov%d' must be 100% \"sure\"", "write it"};
  game::print_node3d_diag(diag, "scenes/main.json", "Cam");
  game::print_scene3d_diag(LogPriority::Warning, diag, "scenes/main.json");
  game::print_scene3d_diag(LogPriority::Error, diag, "scenes/other.json");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 3u);
  // print_node3d_diag takes no priority argument, and its record arrives as an Error.
  EXPECT_EQ(records[0].priority, LogPriority::Error);
  // Members stand in byte order of their names. The node line gives the scene file as path, the
  // scene line further down as file.
  EXPECT_EQ(records[0].message,
            R"({"code":"scene3d.fov.invalid","detail":"'fov%d' must be 100% \"sure\"","fix":"write it","key":"fov%d",)"
            R"("node":"Cam","path":"scenes/main.json"})");
  EXPECT_EQ(records[1].priority, LogPriority::Warning);
  EXPECT_EQ(records[1].message,
            R"({"code":"scene3d.fov.invalid","detail":"'fov%d' must be 100% \"sure\"","file":"scenes/main.json",)"
            R"("fix":"write it","key":"fov%d"})");
  EXPECT_EQ(records[2].priority, LogPriority::Error);
  EXPECT_NE(records[2].message.find(R"("file":"scenes/other.json")"), std::string::npos);
}

}  // namespace
