/*
 * Checks the JSON lines that report configuration problems, from the escaping of single strings up
 * to whole records in the log. Diagnostics are formatted by config_diagnostic_line and printed by
 * print_config_diagnostics, whose output is read back through a LogCapture. The lower layers,
 * append_json_escaped and JsonLine, are tested directly, with nlohmann's parser as an independent
 * judge of whether malformed input still gives valid JSON. The log_once test shares state that
 * outlives a test, so it resets that state first.
 */
#include "core/config_diagnostic.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_line.h"
#include "core/log_once.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

TEST(ConfigDiagnosticLine, ErrorLineHasMembersInByteOrderAndNoSeverity) {
  // The initialisers run code, key, message, fix, while the line is sorted by name: "file" comes
  // before "fix" because 'l' is less than 'x'.
  ConfigDiagnostic d{"project.loader.parse.error", "loader", "'loader' must be an object, got array",
                     "Write 'loader' as an object."};
  EXPECT_EQ(config_diagnostic_line(d, "/p/project.json", DiagnosticSeverity::Error),
            "{\"code\":\"project.loader.parse.error\",\"file\":\"/p/project.json\","
            "\"fix\":\"Write 'loader' as an object.\",\"key\":\"loader\","
            "\"message\":\"'loader' must be an object, got array\"}");
}

TEST(ConfigDiagnosticLine, WarningLineEndsWithSeverityAndEmptyKeyStays) {
  ConfigDiagnostic d{"c.w", "", "m", "f"};
  EXPECT_EQ(config_diagnostic_line(d, "f.json", DiagnosticSeverity::Warning),
            "{\"code\":\"c.w\",\"file\":\"f.json\",\"fix\":\"f\",\"key\":\"\",\"message\":\"m\","
            "\"severity\":\"warning\"}");
}

// This record type has no key field, so the member is left out altogether, whereas an empty key in
// a ConfigDiagnostic is still written as "".
TEST(ConfigDiagnosticLine, SortingLayerRecordHasNoKey) {
  SortingLayerDiagnostic d{"project.sorting_layers.x", "m", "f"};
  EXPECT_EQ(config_diagnostic_line(d, "p", DiagnosticSeverity::Error),
            "{\"code\":\"project.sorting_layers.x\",\"file\":\"p\",\"fix\":\"f\",\"message\":\"m\"}");
}

TEST(JsonEscape, EscapesControlCharactersAndKeepsUtf8) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\"b", "a\\\"b"},       {"back\\slash", "back\\\\slash"}, {"line\nbreak", "line\\nbreak"},
      {"tab\there", "tab\\there"}, {"\b\f\r", "\\b\\f\\r"},       {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
      {"日本語 é", "日本語 é"},  {"\x7f", "\x7f"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_escaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A file's stray bytes quoted in a message used to reach the line raw, which
// made it invalid JSON; each byte that starts no well-formed UTF-8 sequence is
// now U+FFFD and well-formed text stays byte for byte.
TEST(JsonEscape, MalformedUtf8BecomesReplacementCharacters) {
  // U+FFFD encoded as UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
  };
  // The replacement goes byte by byte, not once per broken sequence: the three bytes of the
  // encoded surrogate give three marks. Bytes after a bad one are judged afresh, so in the last
  // row 0xff is replaced, the well-formed pair after it is kept and the quote is still escaped.
  // The literal "a\x80" "b" is split because 'b' would otherwise be read as another hex digit.
  const Case cases[] = {
      {"lone continuation byte", "a\x80" "b", "a" + r + "b"},
      {"Latin-1 byte", "caf\xe9", "caf" + r},
      {"truncated at the end", "x\xe6\x97", "x" + r + r},
      {"overlong slash", "\xc0\xaf", r + r},
      {"overlong three-byte", "\xe0\x80\xaf", r + r + r},
      {"surrogate", "\xed\xa0\x80", r + r + r},
      {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
      {"invalid lead bytes", "\xf8\xff", r + r},
      {"well-formed four-byte", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"highest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      {"valid after invalid", "\xff\xc3\xa9\"", r + "\xc3\xa9\\\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_escaped(out, c.in);
    EXPECT_EQ(out, c.out) << c.name;
    EXPECT_TRUE(nlohmann::json::accept("\"" + out + "\"")) << c.name;
  }
  JsonLine line;
  // The stray bytes stand in a value and in a member name, because both have to be escaped for the
  // line to parse.
  line.str("error", "last read: '\"application\":\xb7'").str("fi\xfele", "p");
  EXPECT_TRUE(nlohmann::json::accept(line.build())) << line.build();
}

TEST(PrintConfigDiagnostics, PrintsEveryRecordInOrderAtItsPriority) {
  testkit::LogCapture capture;
  ConfigDiagnostics list;
  // Both records carry the same code on purpose: printing must not merge them, and their keys show
  // that the order is kept.
  push_config_diagnostic(list, "same.code", "a", "first \"quoted\"\tline", "f");
  push_config_diagnostic(list, "same.code", "b", "second", "f");
  print_config_diagnostics(list, "project.json", DiagnosticSeverity::Error);
  auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].message.find("\"key\":\"a\""), std::string::npos);
  EXPECT_NE(records[0].message.find("first \\\"quoted\\\"\\tline"), std::string::npos);
  // Each record has to stay on a single line, so no raw line break may reach the log.
  EXPECT_EQ(records[0].message.find('\n'), std::string::npos);
  EXPECT_NE(records[1].message.find("\"key\":\"b\""), std::string::npos);
  EXPECT_EQ(records[0].priority, platform::LogPriority::Error);
  // Advisory records are warning lines, logged at warning priority.
  capture.clear();
  print_config_diagnostics(list, "project.json", DiagnosticSeverity::Warning);
  records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.priority, platform::LogPriority::Warning) << r.message;
    EXPECT_NE(r.message.find("\"severity\":\"warning\""), std::string::npos) << r.message;
  }
  // The same print function also takes sorting layer records.
  const std::vector<SortingLayerDiagnostic> layers = {{"project.sorting_layers.x", "m", "f"}};
  capture.clear();
  print_config_diagnostics(layers, "project.json", DiagnosticSeverity::Warning);
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].priority, platform::LogPriority::Warning);
}

TEST(LogOnce, SaysEachConditionOnce) {
  // log_once remembers names between calls, so without the reset an earlier use of the same name
  // in this process would make the first expectation fail.
  reset_log_once();
  EXPECT_TRUE(log_once("render.msaa.unsupported"));
  EXPECT_FALSE(log_once("render.msaa.unsupported"));
  EXPECT_TRUE(log_once("render.other"));
}

TEST(JsonLine, NumbersAndRawMembers) {
  JsonLine line;
  // The members are added out of order and come out sorted. 2.0 is written as 2, and the raw text
  // goes in unquoted, so it must already be valid JSON.
  line.num("b", 0.1).integer("a", -3).boolean("c", true).raw("d", "[1,2]").num("e", 2.0);
  EXPECT_EQ(line.build(), "{\"a\":-3,\"b\":0.1,\"c\":true,\"d\":[1,2],\"e\":2}");
}

// The same members set in the same order, built sorted and in added order;
// setting a member again (directly or by merge) replaces its value in place.
TEST(JsonLine, SortedAndAddedOrders) {
  // Takes the line by value, so the sorted and the in-order builder go through identical calls.
  const auto fill = [](JsonLine line) {
    JsonLine extra;
    extra.str("fix", "f2").str("after", "x");
    line.str("code", "c").integer("max", 32).integer("in_view", 40).str("Zeta", "z").str("fix", "f");
    // "max" changes from the number 32 to a string but keeps its second place in added order. The
    // merge likewise replaces "fix" where it stands and appends "after", which is new.
    line.str("max", "again").merge(extra);
    return line.build();
  };
  EXPECT_EQ(fill(JsonLine()), "{\"Zeta\":\"z\",\"after\":\"x\",\"code\":\"c\",\"fix\":\"f2\",\"in_view\":40,\"max\":\"again\"}");
  EXPECT_EQ(fill(JsonLine::in_order()),
            "{\"code\":\"c\",\"max\":\"again\",\"in_view\":40,\"Zeta\":\"z\",\"fix\":\"f2\",\"after\":\"x\"}");
  // Byte order: a non-ASCII name sorts after every ASCII one.
  EXPECT_EQ(JsonLine().str("\xc3\xa9", "e").str("z", "z").build(), "{\"z\":\"z\",\"\xc3\xa9\":\"e\"}");
  // A member set to an empty string still counts as present.
  EXPECT_TRUE(JsonLine::in_order().str("a", "").has("a"));
  EXPECT_FALSE(JsonLine::in_order().str("a", "").has("b"));
}

}  // namespace
}  // namespace game
