// build/tavric-flex FILE: lays out the layout document in FILE and prints one
// JSON line per node in pre-order; a bad file prints one error line, status 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json_line.h"
#include "platform/log.h"
#include "ui/flex/layout_document.h"

namespace {

// Turns a failure into the exit status: main returns this result directly, so a bad document
// always ends with status 1.
int bad(const std::string& path, const std::string& message) {
  std::string line = game::JsonLine()
                         .str("code", "flex.bad_document")
                         .str("message", message)
                         .str("path", path)
                         .build();
  // The JSON line is passed as an argument to "%s" because a path or message may itself contain a
  // percent sign.
  game::platform::log_error("%s", line.c_str());
  return 1;
}

}  // namespace

const char* const kHelp =
    "usage: tavric-flex FILE\n"
    "Lays out the flexbox tree in FILE and prints one JSON line per node (pre-order) with its box.\n"
    "FILE: {\"available\": [320, 180], \"root\": {\"id\": \"row\", \"style\": {\"flex_direction\": 2, "
    "\"width\": 320, \"height\": 40},\n"
    "  \"children\": [{\"id\": \"a\", \"style\": {\"width\": 100}}, {\"id\": \"b\", \"style\": {\"flex_grow\": 1}}]}}\n"
    "Enumerations are numbers in the engine's order (flex_direction: 0 column, 1 column-reverse, 2 row,\n"
    "3 row-reverse); a node may carry \"measure\": {\"width\", \"height\"} or {\"text\", \"char\", \"line\"}.\n";

// Status 0 means help or a laid-out document, 1 a bad document, 2 a wrong argument count. Help
// goes to stdout, while the usage error goes to the log.
int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc != 2) {
    game::platform::log_error("usage: tavric-flex FILE");
    return 2;
  }
  const std::string path = argv[1];
  // Binary mode hands the bytes to the parser without newline translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) return bad(path, "cannot read the file");
  std::stringstream text;
  // An empty file inserts nothing and sets the failbit of `text`, but str() still returns an empty
  // string, so parse() decides what that means.
  text << in.rdbuf();
  game::flex::LayoutDocument doc;
  std::string error;
  if (!doc.parse(text.str(), error)) return bad(path, error);
  doc.calculate();
  for (const std::string& line : doc.lines()) std::printf("%s\n", line.c_str());
  return 0;
}
