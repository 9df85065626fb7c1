// The --validate log capture, driven through real SDL log calls: what it
// keeps, how it marks severities, and that every line is still forwarded.
#include "tools/validate_capture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"

namespace game {
namespace {

using nlohmann::json;

// Logs lines through SDL with the capture installed in front of a recorder, then compares what the
// capture kept with what was passed on. CaptureScope builds that chain for one test and takes it
// down again: SDL calls the capture, which stores matching JSON objects and hands the line to
// record, which fills this struct. SDL's output function is global to the process, so each scope
// must end before the next one starts. The verdict tests at the end check how a set of findings is
// turned into pass or fail.
struct Forwarded {
  std::vector<std::string> messages;
  std::vector<int> priorities;
};

// SDL passes userdata back untouched, so it must be the Forwarded that was registered along with
// this function. The text is copied into a std::string because the message pointer is good only
// during the call.
void record(void* userdata, int, SDL_LogPriority priority, const char* message) {
  auto* f = static_cast<Forwarded*>(userdata);
  f->messages.push_back(message);
  f->priorities.push_back(priority);
}

// Installs the capture in front of a recording output function, and puts the
// engine's output back afterwards.
class CaptureScope {
 public:
  // The order builds the chain from the back: the engine's output goes in first so that it is the
  // one saved, then the recorder replaces it, and the capture comes last so that it finds the
  // recorder as its previous output. Saving any later would make the destructor restore the
  // recorder, whose Forwarded is gone by then.
  explicit CaptureScope(bool with_previous) {
    platform::install_log_output();
    SDL_LogGetOutputFunction(&saved_function_, &saved_userdata_);
    SDL_LogSetOutputFunction(with_previous ? &record : nullptr, &forwarded);
    install_validate_log_capture(capture);
  }
  ~CaptureScope() {
    // The capture comes off first, while its members are still alive, and the saved engine output
    // goes in last so that it is what remains. A test may already have removed the capture itself,
    // so a second removal has to be harmless.
    remove_validate_log_capture(capture);
    SDL_LogSetOutputFunction(saved_function_, saved_userdata_);
  }
  ValidateLogCapture capture;
  // SDL holds the address of this member while the scope is active, so a scope must stay where it
  // was built and not be copied or moved.
  Forwarded forwarded;

 private:
  SDL_LogOutputFunction saved_function_ = nullptr;
  void* saved_userdata_ = nullptr;
};

TEST(ValidateLogCapture, KeepsEveryLoggedDiagnosticLine) {
  struct Case {
    const char* name;
    SDL_LogPriority priority;
    std::string message;
    bool captured;
    json severity;  // null: no "severity" key in the captured object
  };
  // The two cases with text in front fit a parse that starts at the first brace: "[render] {...}"
  // leaves a whole object, while "a { b {...}" leaves "{ b {", which is not JSON. In the last
  // column nullptr becomes a JSON null, which also fills the slot where nothing is captured.
  const std::vector<Case> cases = {
      {"warning without severity gets one", SDL_LOG_PRIORITY_WARN, R"({"code":"scene3d.mesh.missing"})", true,
       "warning"},
      {"error without severity keeps none", SDL_LOG_PRIORITY_ERROR, R"({"code":"scene3d.mesh.missing"})", true,
       nullptr},
      {"critical is captured like error", SDL_LOG_PRIORITY_CRITICAL, R"({"code":"loader.x"})", true, nullptr},
      {"warning keeps its own severity", SDL_LOG_PRIORITY_WARN, R"({"code":"mesh.x","severity":"error"})", true,
       "error"},
      {"text before the object is ignored", SDL_LOG_PRIORITY_ERROR, R"([render] {"code":"render3d.x"})", true,
       nullptr},
      {"white space after the object", SDL_LOG_PRIORITY_ERROR, "{\"code\":\"gltf.x\"}  \t", true, nullptr},
      {"trailing text breaks the parse", SDL_LOG_PRIORITY_ERROR, R"({"code":"gltf.x"} and more)", false, nullptr},
      {"another brace in front", SDL_LOG_PRIORITY_ERROR, R"(a { b {"code":"gltf.x"})", false, nullptr},
      {"code equal to the whole-code prefix", SDL_LOG_PRIORITY_ERROR, R"({"code":"scene.node_type.unknown"})", true,
       nullptr},
      {"code longer than the whole-code prefix", SDL_LOG_PRIORITY_ERROR,
       R"({"code":"scene.node_type.unknown.extra"})", true, nullptr},
      // Every family is a finding: a failed video or font load is as much one as a mesh.
      {"code of no dotted family", SDL_LOG_PRIORITY_ERROR, R"({"code":"scene3d"})", true, nullptr},
      {"failed video open", SDL_LOG_PRIORITY_ERROR, R"({"code":"video.open.failed"})", true, nullptr},
      {"failed font load", SDL_LOG_PRIORITY_ERROR, R"({"code":"font.face.load_failed"})", true, nullptr},
      {"empty code", SDL_LOG_PRIORITY_ERROR, R"({"code":""})", false, nullptr},
      {"refused atlas sprite", SDL_LOG_PRIORITY_ERROR, R"({"code":"sprite.reference.unknown"})", true, nullptr},
      {"refused particle file", SDL_LOG_PRIORITY_ERROR, R"({"code":"particles.module.unknown"})", true, nullptr},
      {"unsafe scene path", SDL_LOG_PRIORITY_ERROR, R"({"code":"scene.asset_path.unsafe"})", true, nullptr},
      {"unsafe prefab path", SDL_LOG_PRIORITY_ERROR, R"({"code":"scene.prefab.path_unsafe"})", true, nullptr},
      {"unsafe atlas path", SDL_LOG_PRIORITY_ERROR, R"({"code":"sprite_atlas.path.unsafe"})", true, nullptr},
      {"code that is not text", SDL_LOG_PRIORITY_ERROR, R"({"code":7})", false, nullptr},
      {"no code", SDL_LOG_PRIORITY_ERROR, R"({"message":"mesh.x"})", false, nullptr},
      {"not an object", SDL_LOG_PRIORITY_ERROR, R"(["mesh.x"])", false, nullptr},
      {"comments are not JSON", SDL_LOG_PRIORITY_ERROR, R"({"code":"mesh.x" /* c */})", false, nullptr},
      {"info is never captured", SDL_LOG_PRIORITY_INFO, R"({"code":"scene3d.mesh.missing"})", false, nullptr},
      {"no brace at all", SDL_LOG_PRIORITY_ERROR, "plain text", false, nullptr},
  };
  for (const Case& c : cases) {
    // A new scope per case starts with empty vectors, so the counts below belong to this one
    // message.
    CaptureScope scope(/*with_previous=*/true);
    // The text goes through "%s" so that a percent sign in a message could not be read as a
    // format.
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, c.priority, "%s", c.message.c_str());
    // This has to be an ASSERT because diagnostics[0] is read next. It leaves the whole test, so
    // the cases after a wrong count are not run.
    ASSERT_EQ(scope.capture.diagnostics.size(), c.captured ? 1u : 0u) << c.name;
    if (c.captured) {
      const json& d = scope.capture.diagnostics[0];
      // The missing key is tested with contains, since operator[] on a const json object must not
      // be asked for a key that is absent.
      if (c.severity.is_null()) {
        EXPECT_FALSE(d.contains("severity")) << c.name;
      } else {
        EXPECT_EQ(d["severity"], c.severity) << c.name;
      }
    }
    // Captured or not, the line reaches the previous output unchanged.
    ASSERT_EQ(scope.forwarded.messages.size(), 1u) << c.name;
    EXPECT_EQ(scope.forwarded.messages[0], c.message) << c.name;
    EXPECT_EQ(scope.forwarded.priorities[0], c.priority) << c.name;
  }
}

TEST(ValidateLogCapture, EngineLogLinesReachItWholeAndInOrder) {
  CaptureScope scope(/*with_previous=*/true);
  const std::string long_fix(6000, 'x');  // past SDL's own message limit
  // A line cut at the limit would lose its closing quote and brace and no longer parse, so both
  // the count of 2 and the full "fix" text show that it arrived whole.
  platform::log_warning(R"({"code":"anim.clip.missing","fix":"%s"})", long_fix.c_str());
  platform::log_error(R"({"code":"loader.settings.bad"})");
  ASSERT_EQ(scope.capture.diagnostics.size(), 2u);
  EXPECT_EQ(scope.capture.diagnostics[0]["code"], "anim.clip.missing");
  EXPECT_EQ(scope.capture.diagnostics[0]["fix"], long_fix);
  EXPECT_EQ(scope.capture.diagnostics[0]["severity"], "warning");
  EXPECT_EQ(scope.capture.diagnostics[1]["code"], "loader.settings.bad");
  // Two calls give two forwarded lines, so the long one was not split into pieces.
  EXPECT_EQ(scope.forwarded.messages.size(), 2u);
}

// With a null previous output the capture has nobody to pass the line to and must not call through
// the null pointer. The recorder was never installed, so its list stays empty.
TEST(ValidateLogCapture, WithoutAPreviousOutputItStillCaptures) {
  CaptureScope scope(/*with_previous=*/false);
  SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_ERROR, R"({"code":"terrain.region.bad"})");
  EXPECT_EQ(scope.capture.diagnostics.size(), 1u);
  EXPECT_TRUE(scope.forwarded.messages.empty());
}

TEST(ValidateLogCapture, RemovalPutsThePreviousOutputBack) {
  CaptureScope scope(/*with_previous=*/true);
  // From here SDL calls the recorder directly: the line shows up there once and the capture stays
  // empty. The scope's destructor then removes the same capture a second time.
  remove_validate_log_capture(scope.capture);
  SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_ERROR, R"({"code":"terrain.region.bad"})");
  EXPECT_TRUE(scope.capture.diagnostics.empty());
  EXPECT_EQ(scope.forwarded.messages.size(), 1u);
}

TEST(ValidateVerdict, AMaterialFileRefusalFailsTheRun) {
  // A node whose material file is missing is dropped from the scene.
  CaptureScope scope(/*with_previous=*/false);
  // The object has no "severity" and is logged as an error, so the capture adds none, and the
  // verdict counts a finding without severity as an error. The same text logged as a warning would
  // be stored with "warning" and let the run pass.
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "%s",
               R"({"code":"material3d.file.missing","detail":"'assets/materials/rock.material3d.json' could not be read","fix":"x","key":"material","node":"/Rock","path":"scenes/main.json"})");
  ASSERT_EQ(scope.capture.diagnostics.size(), 1u);
  EXPECT_TRUE(any_error_diagnostic(scope.capture.diagnostics.begin(), scope.capture.diagnostics.end()));
}

TEST(ValidateVerdict, AnyErrorDiagnostic) {
  struct Case {
    std::vector<json> values;
    bool error;
  };
  // A finding is let off only when it is an object whose severity is exactly the string "warning".
  // Another spelling, a number or a value that is no object fails the run, one such finding among
  // warnings is enough, and an empty range passes.
  const std::vector<Case> cases = {
      {{}, false},
      {{{{"code", "a.b"}, {"severity", "warning"}}}, false},
      {{{{"code", "a.b"}}}, true},  // no severity counts as an error
      {{{{"code", "a.b"}, {"severity", "error"}}}, true},
      {{{{"code", "a.b"}, {"severity", "Warning"}}}, true},
      {{{{"code", "a.b"}, {"severity", 1}}}, true},
      {{json::array()}, true},  // not an object
      {{{{"code", "a.b"}, {"severity", "warning"}}, {{"code", "c.d"}}}, true},
  };
  for (const Case& c : cases) {
    // The dump shows which JSON values the nested braces really built, which is hard to tell from
    // the table.
    EXPECT_EQ(any_error_diagnostic(c.values.begin(), c.values.end()), c.error) << json(c.values).dump();
  }
}

}  // namespace
}  // namespace game
