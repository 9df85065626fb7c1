// build/tavric-css --document ... --frames N --dt S as a game author meets
// it: the document's animations and transitions play in a scene tree, each
// event is a line, then the nodes as the last frame left them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"

namespace {

using nlohmann::json;

// Absolute, so the test does not depend on the folder it is started from.
const std::string kDoc = std::string(TAVRIC_SOURCE_DIR) + "/tests/fixtures/ui_animation/doc.json";

testkit::ProcessResult run_css(const std::vector<std::string>& args) {
  return testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-css", args);
}

struct Output {
  std::vector<json> events;
  std::map<std::string, json> nodes;  // by id
};

// Sorts the output by the key "event": events keep the order in which they were printed, since
// that order is tested, and nodes are found by id. A node line without an id makes
// get<std::string>() throw, and of two nodes with the same id the later one would win.
Output parse(const testkit::ProcessResult& r) {
  Output out;
  for (const auto& l : r.out_lines()) {
    json j = json::parse(l);
    if (j.contains("event")) out.events.push_back(j);
    else out.nodes[j["id"].get<std::string>()] = j;
  }
  return out;
}

TEST(TavricCssAnimation, EventsOfFourFramesInOrder) {
  // Four steps of 0.5 s play 2 s, and the first frame already advances the animations by one step.
  // The spinner's 1 s turn therefore wraps in frames 2 and 4, and the 2 s pulse of beat wraps in
  // frame 4.
  const auto r = run_css({"--document", kDoc, "--frames", "4", "--dt", "0.5"});
  ASSERT_EQ(r.exit_code, 0);
  const Output out = parse(r);
  const json expected = json::parse(R"([
    {"frame":1,"event":"transitionstart","id":"twice","name":"background-color","property":"background-color","elapsed":0.0},
    {"frame":1,"event":"animationstart","id":"twice","name":"fade","index":0},
    {"frame":1,"event":"animationstart","id":"grow","name":"grow","index":0},
    {"frame":1,"event":"animationstart","id":"spinner","name":"-tavric-tw-spin","index":0},
    {"frame":1,"event":"animationstart","id":"beat","name":"-tavric-tw-pulse","index":0},
    {"frame":2,"event":"animationiteration","id":"twice","name":"fade","index":1},
    {"frame":2,"event":"animationiteration","id":"spinner","name":"-tavric-tw-spin","index":1},
    {"frame":3,"event":"transitionend","id":"twice","name":"background-color","property":"background-color","elapsed":1.0},
    {"frame":3,"event":"animationend","id":"grow","name":"grow","index":0},
    {"frame":4,"event":"animationend","id":"twice","name":"fade","index":1},
    {"frame":4,"event":"animationiteration","id":"spinner","name":"-tavric-tw-spin","index":2},
    {"frame":4,"event":"animationiteration","id":"beat","name":"-tavric-tw-pulse","index":1}
  ])");
  // Array equality checks the count and the order of the events too. The order of keys inside an
  // object does not matter.
  EXPECT_EQ(json(out.events), expected);
  ASSERT_EQ(out.nodes.size(), 5u);
  // The key is absent, not 1: an ended animation without a forwards fill leaves no value behind in
  // the style.
  EXPECT_FALSE(out.nodes.at("twice")["style"].contains("opacity"));  // ended and reverted
  // The animation ended in frame 3, and its last width is still there a frame later.
  EXPECT_EQ(out.nodes.at("grow")["style"]["width"], json::parse(R"({"unit":"Px","value":30.0})"));  // forwards
  // Exactly one 2 s pulse has passed, so the opacity is back at its starting value.
  EXPECT_EQ(out.nodes.at("beat")["style"]["opacity"], 1.0);
}

TEST(TavricCssAnimation, LiveValuesInTheMiddleOfAFrame) {
  // Three steps of 0.25 s stop at 0.75 s, inside the first iteration of each animation, so the
  // values below are interpolated.
  const auto r = run_css({"--document", kDoc, "--frames", "3", "--dt", "0.25"});
  ASSERT_EQ(r.exit_code, 0);
  const Output out = parse(r);
  EXPECT_NEAR(out.nodes.at("twice")["style"]["opacity"].get<double>(), 0.65, 1e-5);
  // grow runs for 1.5 s, so 0.75 s is half the way to 30.
  EXPECT_NEAR(out.nodes.at("grow")["style"]["width"]["value"].get<double>(), 15.0, 1e-4);
  // The pulse falls from 1 to 0.5 in its first second; three quarters of that fall leave 1 - 0.375
  // = 0.625.
  EXPECT_NEAR(out.nodes.at("beat")["style"]["opacity"].get<double>(), 0.625, 1e-5);
  // Three quarters of a turn, in radians.
  EXPECT_NEAR(out.nodes.at("spinner")["transform"]["rotation"].get<double>(), 1.5 * M_PI, 1e-4);
  EXPECT_EQ(out.nodes.at("spinner")["transform"]["scale"], json::parse("[1.0,1.0]"));
}

TEST(TavricCssAnimation, ArgumentAndDocumentErrors) {
  // Exit code 2 stands for bad arguments, and 1, further down, for a document that is refused.
  EXPECT_EQ(run_css({"--document", kDoc, "--dt", "0.5"}).exit_code, 2);  // --dt needs --frames
  EXPECT_EQ(run_css({"--document", kDoc, "--frames", "-1"}).exit_code, 2);
  // "inf" reads as a number, but a step has to be finite.
  EXPECT_EQ(run_css({"--document", kDoc, "--frames", "2", "--dt", "inf"}).exit_code, 2);
  // Zero frames: the document only enters the tree.
  const auto zero = run_css({"--document", kDoc, "--frames", "0"});
  EXPECT_EQ(zero.exit_code, 0);
  // Even the start events wait for the first frame.
  EXPECT_TRUE(parse(zero).events.empty());
  const std::string bad = std::string(TAVRIC_BINARY_DIR) + "/ui_animation_bad_doc.json";
  {
    // The block ends the stream's life, which flushes and closes the file before the tool reads
    // it.
    std::ofstream f(bad);
    // The id "a" names no node in this tree either, but the unknown property is what gets
    // reported.
    f << R"({"path": "ui/x.html", "tree": {"tag": "body"}, "transitions": [{"id": "a", "property": "nope", "duration": 1}]})";
  }
  const auto r = run_css({"--document", bad, "--frames", "1"});
  EXPECT_EQ(r.exit_code, 1);
  // Stops the test here, as the next line indexes the first entry.
  ASSERT_EQ(r.err_lines().size(), 1u);
  const json line = json::parse(r.err_lines()[0]);
  EXPECT_EQ(line["code"], "css.bad_document");
  EXPECT_EQ(line["message"], "unknown transition property 'nope'");
}

}  // namespace
